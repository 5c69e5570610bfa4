// The pool every run's and window's work shares: groups finish whoever runs their tasks, however busy the
// workers are.
#include "WorkerPool.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace framesmith::imaging;

namespace {

// Holds a worker until opened, so that a test can leave the pool with no worker free.
class Gate {
  public:
    // Counts the arrival before blocking and notifies at once, because waitForWaiting sleeps on
    // the same condition variable. Nothing sets open_ back to false, so a task arriving after
    // open() goes straight through.
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // waiting_ never goes down, so this counts arrivals so far, not threads still held. The >=
    // also lets it return when more than count have arrived.
    void waitForWaiting(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ >= count; });
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

} // namespace

class TestWorkerPool : public QObject {
    Q_OBJECT

  private slots:
    void everyTaskOfEveryGroupRunsOnce_data();
    void everyTaskOfEveryGroupRunsOnce();
    void workersWaitingForGroupsRunTheirTasks_data();
    void workersWaitingForGroupsRunTheirTasks();
    void waitRunsQueuedTasksOnTheCaller();
    void waitForOneReturnsAfterATaskOrAtOnce();
    void tasksQueuedAtTheEndStillRun();
};

void TestWorkerPool::everyTaskOfEveryGroupRunsOnce_data() {
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<int>("groups");
    QTest::newRow("one thread, one group") << 1u << 1;
    QTest::newRow("four threads, many groups") << 4u << 16;
    // Zero is raised to one by the std::max in the test, so threadCount() has to report 1 here.
    QTest::newRow("no thread asked for: one") << 0u << 3;
}

void TestWorkerPool::everyTaskOfEveryGroupRunsOnce() {
    QFETCH(unsigned, threads);
    QFETCH(int, groups);
    constexpr int tasksPerGroup = 200;
    WorkerPool pool(threads);
    QCOMPARE(pool.threadCount(), std::max(threads, 1u));
    // Tasks keep references to the groups and counters while both vectors still grow. Holding them
    // by unique_ptr keeps their addresses fixed when a vector reallocates, and an std::atomic
    // could not be moved anyway.
    std::vector<std::unique_ptr<TaskGroup>> taskGroups;
    std::vector<std::unique_ptr<std::atomic<int>>> runs;
    for (int group = 0; group < groups; ++group) {
        taskGroups.push_back(std::make_unique<TaskGroup>());
        runs.push_back(std::make_unique<std::atomic<int>>(0));
        for (int task = 0; task < tasksPerGroup; ++task)
            pool.submit(*taskGroups.back(), [&count = *runs.back()] { ++count; });
    }
    for (int group = 0; group < groups; ++group) {
        // The counter is read only after its own group's wait, while later groups may still be
        // running. Exactly 200 shows that no task was lost or run twice.
        pool.wait(*taskGroups[group]);
        QCOMPARE(runs[group]->load(), tasksPerGroup);
    }
}

// Each worker's task hands out a group of its own and waits for it, with nothing left to run it but the
// waiting workers themselves.
void TestWorkerPool::workersWaitingForGroupsRunTheirTasks_data() {
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("one worker") << 1u;
    QTest::newRow("three workers") << 3u;
}

void TestWorkerPool::workersWaitingForGroupsRunTheirTasks() {
    QFETCH(unsigned, threads);
    constexpr int innerTasks = 50;
    WorkerPool pool(threads);
    TaskGroup outer;
    std::atomic<int> innerRuns{0};
    // Twice as many outer tasks as workers, so some are still queued when every worker is busy.
    // With three workers, 6 outer tasks of 50 inner ones give 300 runs.
    for (unsigned task = 0; task < 2 * threads; ++task)
        pool.submit(outer, [&] {
            TaskGroup inner;
            for (int k = 0; k < innerTasks; ++k)
                pool.submit(inner, [&] { ++innerRuns; });
            // inner lives on this task's stack and its tasks refer to it, so the wait has to come
            // before the lambda returns.
            pool.wait(inner);
        });
    pool.wait(outer);
    QCOMPARE(innerRuns.load(), int(2 * threads) * innerTasks);
}

void TestWorkerPool::waitRunsQueuedTasksOnTheCaller() {
    WorkerPool pool(1);
    Gate gate;
    TaskGroup holding;
    pool.submit(holding, [&] { gate.pass(); });
    // Without this the only worker might not have taken the holding task yet, and could run the
    // next one itself.
    gate.waitForWaiting(1);
    TaskGroup group;
    // Needs no atomic: the sole worker is held at the gate, so the write is expected on this
    // thread, inside wait.
    std::thread::id ranOn;
    pool.submit(group, [&] { ranOn = std::this_thread::get_id(); });
    QVERIFY(!pool.hasIdleWorker());
    pool.wait(group);
    QCOMPARE(ranOn, std::this_thread::get_id());
    gate.open();
    pool.wait(holding);
}

void TestWorkerPool::waitForOneReturnsAfterATaskOrAtOnce() {
    WorkerPool pool(2);
    TaskGroup empty;
    // Nothing was ever submitted to this group, so a wait for a task to end would hang the test
    // here.
    pool.waitForOne(empty);
    Gate gate;
    TaskGroup group;
    std::atomic<int> ended{0};
    for (int task = 0; task < 2; ++task)
        pool.submit(group, [&] {
            gate.pass();
            ++ended;
        });
    gate.waitForWaiting(2);
    // Opened from a second thread because waitForOne may block this one while both workers are
    // held.
    std::thread opener([&] { gate.open(); });
    pool.waitForOne(group);
    // Opening the gate frees both tasks together, so the second may have ended as well by the time
    // this is read.
    QVERIFY(ended.load() >= 1);
    opener.join();
    pool.wait(group);
    QCOMPARE(ended.load(), 2);
}

void TestWorkerPool::tasksQueuedAtTheEndStillRun() {
    // The counter and the group are declared outside the block so that they outlive the pool,
    // whose destructor is all that stands between the last submit and the count.
    std::atomic<int> runs{0};
    TaskGroup group;
    {
        WorkerPool pool(2);
        for (int task = 0; task < 100; ++task)
            pool.submit(group, [&] { ++runs; });
    }
    QCOMPARE(runs.load(), 100);
}

QTEST_GUILESS_MAIN(TestWorkerPool)
#include "tst_workerpool.moc"
