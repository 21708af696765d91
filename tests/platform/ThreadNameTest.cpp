/*
 * Checks that ThreadName::set names the calling thread, reading the name back through
 * pthread_getname_np.
 */
#include "platform/ThreadName.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <string>
#include <thread>

TEST(ThreadName, NamesTheCallingThreadAndCutsALongNameToWhatLinuxKeeps)
{
    struct Case {
        std::string given;
        std::string shown;
    };
    const Case cases[] = {
        {.given = "scan-reader", .shown = "scan-reader"},
        {.given = "exactly15bytes!", .shown = "exactly15bytes!"},
        // The system refuses a longer name whole, which would leave the thread unnamed.
        {.given = "a-name-of-twenty-two-b", .shown = "a-name-of-twent"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Each case runs on a new thread, so the test thread keeps its name. The 16-byte buffer
        // holds 15 characters plus the terminator, which is what the 22-character name is cut to.
        std::thread([&] {
            ThreadName::set(c.given);
            char name[16] = {};
            ::pthread_getname_np(::pthread_self(), name, sizeof name);
            shown = name;
        }).join();
        EXPECT_EQ(shown, c.shown) << c.given;
    }
}
