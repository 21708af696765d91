/*
 * Tests the worker that runs requests one at a time on a thread named at construction, each with a
 * stop token, while answers reach the main thread through postToMainThread guarded by a QPointer.
 * Going away asks the running request to stop, drops those queued behind it, and, when the request
 * never ends, leaves its thread behind, counted by the process-wide leftBehind. abandon leaves the
 * running thread behind on demand, and later requests run on a replacement thread.
 */
#include "app/BackgroundWorker.h"

#include "app/BackgroundWork.h"
#include "app/support/AppTestSupport.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

class BackgroundWorkerTest : public ::testing::Test {
protected:
    BackgroundWorkerTest() { ensureCoreApplication(); }
};

} // namespace

TEST_F(BackgroundWorkerTest, RequestsRunInOrderOnOneNamedThreadAndAnswerOnTheMainThread)
{
    BackgroundWorker worker(QStringLiteral("Test worker"));
    // The owner lives through the test, so the guard stays valid and each posted answer is
    // delivered.
    QObject owner;
    QPointer<QObject> guard(&owner);
    std::vector<int> answered;
    std::vector<QString> threadNames;
    std::vector<QThread*> threads;
    std::vector<bool> onMainThread;
    // Each request posts its number, thread name and thread back; the check expects order 1, 2, 3
    // on one named thread that is not the main thread, with every answer run on the main thread.
    for (int i = 1; i <= 3; ++i)
        worker.request([guard, i, &threadNames, &threads, &answered, &onMainThread](std::stop_token) {
            QString name = QThread::currentThread()->objectName();
            QThread* thread = QThread::currentThread();
            postToMainThread(guard, [=, &threadNames, &threads, &answered, &onMainThread] {
                threadNames.push_back(name);
                threads.push_back(thread);
                answered.push_back(i);
                onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
            });
        });
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 3; }));
    EXPECT_EQ(answered, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(threadNames, (std::vector<QString>(3, QStringLiteral("Test worker"))));
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_EQ(threads[1], threads[2]);
    EXPECT_NE(threads[0], QCoreApplication::instance()->thread());
    EXPECT_EQ(onMainThread, (std::vector<bool>(3, true)));
}

// What happens to a request that runs while the worker goes away, by how it ends.
TEST_F(BackgroundWorkerTest, GoingAwayStopsTheRunningRequestAndLeavesBehindOnlyOneThatNeverEnds)
{
    // leftBehind counts threads left running when a worker goes away: 0 for a request that ends
    // when asked, 1 for one that never does.
    struct Case {
        const char* name;
        bool seesItsStop;   // the request ends once asked to stop; otherwise it blocks for good
        int leftBehind;
    };
    const Case cases[] = {
        {.name = "ends when asked", .seesItsStop = true, .leftBehind = 0},
        {.name = "blocks for good", .seesItsStop = false, .leftBehind = 1},
    };
    for (const Case& c : cases) {
        // leftBehind counts for the whole process, so each case compares against its own starting
        // value.
        const int before = BackgroundWorker::leftBehind();
        // Set once the case is checked, so that no thread left behind stays blocked past its case:
        // the leak check at the end has reported what such a thread holds as lost.
        auto never = std::make_shared<std::promise<void>>();
        auto started = std::make_shared<std::promise<void>>();
        auto later = std::make_shared<std::atomic<bool>>(false);
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        const auto begun = std::chrono::steady_clock::now();
        {
            BackgroundWorker worker(QStringLiteral("Test worker"));
            worker.request([c, never, started, stopped](std::stop_token stop) {
                started->set_value();
                // A stop callback wakes the request once its stop is requested; the other kind
                // waits on a promise set only after the case is checked.
                if (c.seesItsStop) {
                    std::promise<void> woken;
                    std::stop_callback wake(stop, [&] { woken.set_value(); });
                    woken.get_future().wait();
                    *stopped = true;
                } else {
                    never->get_future().wait();
                }
            });
            // Queued behind the blocked request; it must never run.
            worker.request([later](std::stop_token) { *later = true; });
            // Waits until the first request runs, so the worker goes away in the middle of it.
            started->get_future().wait();
        }
        const auto took = std::chrono::steady_clock::now() - begun;
        // Going away takes at most quitBound plus two seconds of slack, even when the request
        // never ends.
        EXPECT_LT(took, BackgroundWorker::quitBound + 2s) << c.name;
        EXPECT_EQ(BackgroundWorker::leftBehind(), before + c.leftBehind) << c.name;
        EXPECT_EQ(stopped->load(), c.seesItsStop) << c.name;
        EXPECT_FALSE(later->load()) << c.name << ": a request queued behind is dropped";
        // Lets the blocked thread finish now that the case has been checked.
        never->set_value();
    }
}

TEST_F(BackgroundWorkerTest, AnAbandonedThreadIsReplacedAndTheNextRequestRuns)
{
    BackgroundWorker worker(QStringLiteral("Test worker"));
    auto never = std::make_shared<std::promise<void>>();
    auto started = std::make_shared<std::promise<void>>();
    worker.request([never, started](std::stop_token) {
        started->set_value();
        never->get_future().wait();
    });
    started->get_future().wait();
    const int before = BackgroundWorker::leftBehind();
    // abandon leaves the blocked thread running and counts it at once.
    worker.abandon();
    EXPECT_EQ(BackgroundWorker::leftBehind(), before + 1);

    QObject owner;
    QPointer<QObject> guard(&owner);
    bool ran = false;
    // The next request runs on the replacement thread, and its answer reaches the main thread.
    worker.request([guard, &ran](std::stop_token) { postToMainThread(guard, [&ran] { ran = true; }); });
    EXPECT_TRUE(waitUntil([&] { return ran; }));
    never->set_value();
}
