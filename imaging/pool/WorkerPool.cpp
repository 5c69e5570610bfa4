/*
 * Runs queued tasks on a fixed set of threads and lets callers wait for a group of them, lending
 * their own thread meanwhile. submit() raises the group's count; runLocked(), used by workers and
 * waiting callers alike, lowers it and signals done_. One mutex guards the queue, the counts and
 * stopping_, and is released while a task runs.
 */
#include "WorkerPool.h"

#include <algorithm>

namespace framesmith::imaging {

WorkerPool::WorkerPool(unsigned threads) {
    threads_.reserve(std::max(threads, 1u));
    for (unsigned thread = 0; thread < std::max(threads, 1u); ++thread)
        threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

std::size_t WorkerPool::idleWorkerCount() {
    const std::lock_guard lock(mutex_);
    // A worker counts as idle until it has woken and taken the lock, so tasks still queued are
    // subtracted: 3 idle and 2 queued leave 1.
    return idleWorkers_ > queue_.size() ? idleWorkers_ - queue_.size() : 0;
}

void WorkerPool::submit(TaskGroup& group, std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        ++group.unfinished_;
        queue_.push_back(Task{&group, std::move(task)});
    }
    queued_.notify_one();
}

void WorkerPool::wait(TaskGroup& group) {
    std::unique_lock lock(mutex_);
    while (group.unfinished_ > 0)
        if (!runQueuedLocked(lock, group))
            done_.wait(lock);
}

void WorkerPool::waitForOne(TaskGroup& group) {
    std::unique_lock lock(mutex_);
    const std::size_t before = group.unfinished_;
    if (before == 0 || runQueuedLocked(lock, group))
        return;
    done_.wait(lock, [&] { return group.unfinished_ < before; });
}

bool WorkerPool::runQueuedLocked(std::unique_lock<std::mutex>& lock, TaskGroup& group) {
    const auto own = std::find_if(queue_.begin(), queue_.end(),
                                  [&group](const Task& task) { return task.group == &group; });
    if (own == queue_.end())
        return false;
    Task task = std::move(*own);
    queue_.erase(own);
    runLocked(lock, std::move(task));
    return true;
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idleWorkers_;
        // An empty queue here means stopping_ is set; while tasks remain, a stopping pool's
        // workers keep taking them.
        if (queue_.empty())
            return;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        runLocked(lock, std::move(task));
    }
}

void WorkerPool::runLocked(std::unique_lock<std::mutex>& lock, Task task) {
    lock.unlock();
    task.run();
    // The task's captures go before its group is told it is over: they may refer to what the group guards.
    task.run = nullptr;
    lock.lock();
    // Lowered under the lock, and the group is not touched afterwards: a waiter that sees zero may
    // destroy it at once.
    --task.group->unfinished_;
    // Waiters of different groups share done_, so all are woken and each checks its own count.
    done_.notify_all();
}

} // namespace framesmith::imaging
