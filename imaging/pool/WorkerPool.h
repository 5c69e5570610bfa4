#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace framesmith::imaging {

class TaskGroup;

// A fixed number of threads that run the tasks handed to them, oldest first: one pool for everything a run
// (or a window) does beside its own thread, so that -j bounds the CPUs it takes however many files, frames
// decoded ahead and frames encoded it has on hand. A task must not throw, and must not wait for anything but
// a group of tasks (wait()): a task waiting otherwise would hold a worker that others need.
class WorkerPool {
  public:
    explicit WorkerPool(unsigned threads);
    // Runs the tasks still queued, then lets the threads go.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned threadCount() const { return unsigned(threads_.size()); }
    // How many workers wait for a task now beyond those the queued tasks will take: that many tasks handed
    // over would start at once.
    std::size_t idleWorkerCount();
    bool hasIdleWorker() { return idleWorkerCount() > 0; }

    // Queues task as one of group's; group must outlive it.
    void submit(TaskGroup& group, std::function<void()> task);
    // Returns once every task of group has run. The group's tasks not yet started are run here, on the
    // calling thread, so that a group is finished even when every worker is waiting for one.
    void wait(TaskGroup& group);
    // Returns once one task of group has ended, run here when one was queued; at once when none is
    // unfinished. For a caller that keeps a bounded number of tasks on hand.
    void waitForOne(TaskGroup& group);

  private:
    struct Task {
        TaskGroup* group = nullptr;
        std::function<void()> run;
    };

    void work();
    // Runs a queued task of group here; false when none is queued.
    bool runQueuedLocked(std::unique_lock<std::mutex>& lock, TaskGroup& group);
    void runLocked(std::unique_lock<std::mutex>& lock, Task task);

    std::mutex mutex_;
    std::condition_variable queued_; // for the workers: a task was queued, or the pool ends
    std::condition_variable done_;   // for wait(): a task ended
    std::deque<Task> queue_;
    std::size_t idleWorkers_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_; // last: started once everything they use is there
};

// Tasks waited for together (WorkerPool::wait()). Must not be destroyed while a task of it is unfinished.
class TaskGroup {
  public:
    TaskGroup() = default;
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

  private:
    friend class WorkerPool;
    std::size_t unfinished_ = 0; // guarded by the pool's mutex
};

} // namespace framesmith::imaging
