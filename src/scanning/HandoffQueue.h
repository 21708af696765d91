#pragma once

#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <vector>

// Hands items from many producers to one consumer, first in first out. A producer waits
// while `capacity` items are queued, or while the weights of those queued and its own
// would pass `weightCapacity`, so producers run at most that far ahead. An item heavier
// than that alone goes into an empty queue. The consumer takes everything queued at once
// and wakes one waiting producer per take, which wakes the next once it has added its items
// while room is left: the consumer is the one who must not spend its time waking them all.
template <class Item>
class HandoffQueue {
public:
    explicit HandoffQueue(std::size_t capacity,
                          std::size_t weightCapacity = std::numeric_limits<std::size_t>::max())
        : capacity_(capacity > 0 ? capacity : 1), weightCapacity_(weightCapacity)
    {
    }

    void push(Item item, std::size_t weight = 1) { push(std::move(item), weight, [] {}); }

    // With `beforeWait` called, without the lock, when the producer finds no room: it must
    // let go of whatever the consumer may be waiting for.
    template <class BeforeWait>
    void push(Item item, std::size_t weight, BeforeWait&& beforeWait)
    {
        std::vector<Item> one;
        one.push_back(std::move(item));
        pushAll(one, weight, beforeWait);
    }

    // Several items at once, in their order, under one lock; `items` is left empty with its room.
    // They count as one item's weight of `weight` and as items.size() items.
    template <class BeforeWait>
    void pushAll(std::vector<Item>& items, std::size_t weight, BeforeWait&& beforeWait)
    {
        if (items.empty())
            return;
        std::unique_lock lock(mutex_);
        waitForRoom(lock, items.size(), weight, beforeWait);
        for (auto& item : items)
            items_.push_back(std::move(item));
        items.clear();
        added(lock, weight);
    }

    // Blocks until items are queued or the queue is closed; empty only once closed and drained.
    std::vector<Item> takeAll()
    {
        std::vector<Item> taken;
        std::unique_lock lock(mutex_);
        consumerWaiting_ = true;
        notEmpty_.wait(lock, [&] { return !items_.empty() || closed_; });
        consumerWaiting_ = false;
        handOver(taken, lock);
        return taken;
    }

    // Waits at most `timeout` for items, then swaps them into `taken` (emptied first), whose
    // room the queue keeps for the next ones: growing the queue under its lock held every
    // producer up. False, with nothing taken, when none came in that time; empty only once
    // closed and drained.
    template <class Duration>
    bool takeAllWithin(Duration timeout, std::vector<Item>& taken)
    {
        taken.clear();
        std::unique_lock lock(mutex_);
        consumerWaiting_ = true;
        const bool ready = notEmpty_.wait_for(lock, timeout, [&] { return !items_.empty() || closed_; });
        consumerWaiting_ = false;
        if (!ready)
            return false;
        handOver(taken, lock);
        return true;
    }

    // After the last push: the consumer gets what is left, then nothing.
    void close()
    {
        std::lock_guard guard(mutex_);
        closed_ = true;
        notEmpty_.notify_one();
    }

    // Producers waiting for room now.
    std::size_t waitingProducers() const
    {
        std::lock_guard guard(mutex_);
        return waitingProducers_;
    }
    // Whether nothing is queued now; only a hint, as producers may add meanwhile.
    bool empty() const
    {
        std::lock_guard guard(mutex_);
        return items_.empty();
    }
    // Whether the consumer waits for items now.
    bool consumerWaits() const
    {
        std::lock_guard guard(mutex_);
        return consumerWaiting_;
    }

private:
    template <class BeforeWait>
    void waitForRoom(std::unique_lock<std::mutex>& lock, std::size_t count, std::size_t weight, BeforeWait& beforeWait)
    {
        if (!hasRoom(count, weight)) {
            lock.unlock();
            beforeWait();
            lock.lock();
        }
        if (!hasRoom(count, weight)) {
            ++waitingProducers_;
            notFull_.wait(lock, [&] { return hasRoom(count, weight); });
            --waitingProducers_;
        }
    }

    // Under the lock.
    bool hasRoom(std::size_t count, std::size_t weight) const
    {
        return items_.empty() || (items_.size() + count <= capacity_ && weight <= weightCapacity_ - queuedWeight_);
    }

    void added(std::unique_lock<std::mutex>& lock, std::size_t weight)
    {
        queuedWeight_ = weight > weightCapacity_ - queuedWeight_ ? weightCapacity_ : queuedWeight_ + weight;
        // One wake per wait: the consumer takes everything once it has the lock, and a
        // producer that wakes it again only adds to the contention for that lock.
        const bool wakeConsumer = consumerWaiting_;
        consumerWaiting_ = false;
        // A waiting producer that finds no room when it wakes waits for the next take, which
        // wakes one again.
        const bool wakeProducer = waitingProducers_ > 0 && hasRoom(1, 1);
        lock.unlock();
        if (wakeConsumer)
            notEmpty_.notify_one();
        if (wakeProducer)
            notFull_.notify_one();
    }

    // Takes everything waiting and lets go of the lock before waking a producer, so that it
    // does not wake only to wait for it.
    void handOver(std::vector<Item>& taken, std::unique_lock<std::mutex>& lock)
    {
        taken.swap(items_);
        queuedWeight_ = 0;
        const bool wake = waitingProducers_ > 0;
        lock.unlock();
        if (wake)
            notFull_.notify_one();
    }

    std::size_t capacity_;
    std::size_t weightCapacity_;
    std::size_t queuedWeight_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::vector<Item> items_;
    std::size_t waitingProducers_ = 0;
    bool consumerWaiting_ = false;
    bool closed_ = false;
};
