#include "platform/ScratchSpace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// While it lives, no file of the process may grow past `bytes`: a disk that fills on the way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{.rlim_cur = bytes, .rlim_max = before_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

std::string readAll(const ScratchSpace& space, std::uint64_t from, std::size_t chunk)
{
    std::string read;
    std::vector<char> buffer(chunk);
    for (;;) {
        const std::size_t got = space.read(from + read.size(), buffer);
        if (got == 0)
            return read;
        read.append(buffer.data(), got);
    }
}

// The file takes the first bytes, refuses an append that would pass the limit (after writing
// part of it), and every byte after that waits in memory: all of it reads back once, in order,
// from any offset, with reads that cross from the file's part into memory.
TEST(ScratchSpace, KeepsEveryByteInOrderWhenTheFileRefusesMoreOnTheWay)
{
    const TempDir folder;
    constexpr rlim_t limit = 10'000;
    const FileSizeLimit filling(limit);
    {
        // The limit holds here, or the rest would prove nothing.
        std::optional<ScratchFile> probe = ScratchFile::create(folder.path());
        ASSERT_TRUE(probe);
        EXPECT_FALSE(probe->append(std::string(limit + 1, 'p')));
        EXPECT_EQ(probe->size(), 0u);
    }

    ScratchSpace space(folder.path());
    std::string written;
    for (int part = 0; part < 40; ++part) {
        const std::string bytes(700 + part, static_cast<char>('a' + part % 26));
        EXPECT_EQ(space.append(bytes), written.size()) << part;
        written += bytes;
    }
    ASSERT_GT(written.size(), 2 * limit);
    EXPECT_EQ(space.size(), written.size());

    for (const std::size_t chunk : {std::size_t{333}, std::size_t{4096}, written.size() + 1})
        EXPECT_EQ(readAll(space, 0, chunk), written) << chunk;
    // From offsets on both sides of where the file stopped taking bytes.
    for (const std::uint64_t from : {std::uint64_t{9'000}, std::uint64_t{9'999}, std::uint64_t{10'001},
                                     std::uint64_t{20'000}})
        EXPECT_EQ(readAll(space, from, 1'024), written.substr(from)) << from;

    space.clear();
    EXPECT_EQ(space.size(), 0u);
    EXPECT_EQ(space.append("again"), 0u);
    EXPECT_EQ(readAll(space, 0, 64), "again");
}

} // namespace
