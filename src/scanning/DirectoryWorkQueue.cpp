/*
 * Hands jobs to workers under one mutex. jobs_ is a stack taken from the back, active_ counts the
 * jobs that workers hold, and each blocked worker parks a Waiter on its own stack, with a pointer
 * to it in waiters_. A push goes to the newest waiter before it goes onto the stack. When nothing
 * is pending and active_ reaches zero, finishAllLocked wakes every waiter with nothing, which ends
 * the walk. cancel does the same and makes later pushes no-ops.
 */
#include "scanning/DirectoryWorkQueue.h"

void DirectoryWorkQueue::push(std::vector<Job> jobs)
{
    std::lock_guard guard(mutex_);
    pushLocked(jobs);
}

std::optional<DirectoryWorkQueue::Job> DirectoryWorkQueue::next()
{
    std::unique_lock lock(mutex_);
    return nextLocked(lock);
}

std::optional<DirectoryWorkQueue::Job> DirectoryWorkQueue::completeAndNext(std::vector<Job> children,
                                                                          const std::function<void()>& beforeWait)
{
    std::unique_lock lock(mutex_);
    // The worker goes on with its newest child itself, and waiting workers get the others:
    // handing a worker's only child to another costs a wake-up per folder of a deep chain.
    if (!children.empty() && !cancelled_) {
        Job own = std::move(children.back());
        children.pop_back();
        pushLocked(children);
        return own;   // one job done and one taken: as many held as before
    }
    if (active_ > 0)
        --active_;
    return nextLocked(lock, beforeWait);
}

void DirectoryWorkQueue::pushLocked(std::vector<Job>& jobs)
{
    if (cancelled_)
        return;
    for (auto& job : jobs) {
        if (!waiters_.empty()) {
            Waiter* waiter = waiters_.back();
            waiters_.pop_back();
            // Mirrors waiters_.size() so that the hint readers need no lock.
            waitingWorkers_.store(waiters_.size(), std::memory_order_relaxed);
            // A job handed to a waiter counts as held at once. Otherwise a worker that checked
            // active_ == 0 before the waiter woke could end the walk while the job was still
            // unrun.
            ++active_;
            waiter->job = std::move(job);
            waiter->resumed = true;
            waiter->wake.notify_one();
        } else {
            jobs_.push_back(std::move(job));
        }
    }
}

std::optional<DirectoryWorkQueue::Job> DirectoryWorkQueue::nextLocked(std::unique_lock<std::mutex>& lock,
                                                                     const std::function<void()>& beforeWait)
{
    // With no beforeWait, warned starts true, so the queue is checked once before waiting. With
    // one, it is called without the lock, and the queue is checked again, because jobs may have
    // come or the walk may have ended meanwhile.
    for (bool warned = !beforeWait;; warned = true) {
        if (cancelled_)
            return std::nullopt;
        if (!jobs_.empty()) {
            Job job = std::move(jobs_.back());
            jobs_.pop_back();
            ++active_;
            return job;
        }
        if (active_ == 0) {
            finishAllLocked();
            return std::nullopt;
        }
        if (warned)
            break;
        lock.unlock();
        beforeWait();
        lock.lock();
    }
    // This Waiter lives in this frame. pushLocked and finishAllLocked remove its pointer from
    // waiters_ before setting resumed, and the frame is left only after resumed is set, so the
    // pointer never outlives it.
    Waiter waiter;
    waiters_.push_back(&waiter);
    waitingWorkers_.store(waiters_.size(), std::memory_order_relaxed);
    waiter.wake.wait(lock, [&] { return waiter.resumed; });
    // This holds the job pushLocked handed over, or nothing when finishAllLocked woke the worker.
    return std::move(waiter.job);
}

void DirectoryWorkQueue::complete()
{
    std::lock_guard guard(mutex_);
    if (active_ > 0)
        --active_;
    // Completing the last held job with nothing pending ends the walk from here.
    if (active_ == 0 && jobs_.empty())
        finishAllLocked();
}

void DirectoryWorkQueue::cancel()
{
    std::lock_guard guard(mutex_);
    cancelled_ = true;
    jobs_.clear();
    finishAllLocked();
}

std::size_t DirectoryWorkQueue::activeCount() const
{
    std::lock_guard guard(mutex_);
    return active_;
}

void DirectoryWorkQueue::finishAllLocked()
{
    for (Waiter* waiter : waiters_) {
        waiter->resumed = true;
        waiter->wake.notify_one();
    }
    waiters_.clear();
    waitingWorkers_.store(0, std::memory_order_relaxed);
}
