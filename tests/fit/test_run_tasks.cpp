// The library's one pool of threads: one thread creates none, nested calls
// keep to their share of the pool, and a failing task ends the batch with
// its exception.
#include "run_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using qelfit::detail::run_tasks;

// The distinct threads a batch ran on.
struct Threads {
    std::mutex mutex;
    std::set<std::thread::id> seen;
    void add() {
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(std::this_thread::get_id());
    }
};

TEST(RunTasks, OneThreadOrOneTaskRunsInOrderOnTheCallingThread) {
    for (const auto& c : {std::pair<std::size_t, int>{5, 1}, {1, 8}}) {
        std::vector<std::size_t> order;
        int watched = 0;
        Threads t;
        run_tasks(
            c.first, c.second,
            [&](std::size_t i) {
                order.push_back(i);
                t.add();
            },
            [&] { ++watched; });
        EXPECT_EQ(order.size(), c.first);
        for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
        EXPECT_EQ(t.seen, std::set<std::thread::id>{std::this_thread::get_id()});
        EXPECT_EQ(watched, static_cast<int>(c.first));  // after every task
    }
}

// Outer tasks on 4 threads: with 4 outer tasks each worker's share is one
// thread, so the inner batches run on the workers themselves; with 2, each
// worker may use 2 threads, and no batch more than the outer call's 4.
TEST(RunTasks, NestedCallsKeepToTheirShareOfThePool) {
    for (const auto& c : {std::pair<std::size_t, unsigned>{4, 1}, {2, 2}}) {
        std::vector<Threads> inner(c.first);
        std::vector<std::thread::id> outer(c.first);
        std::vector<unsigned> allowed(c.first);
        run_tasks(c.first, 4, [&](std::size_t i) {
            outer[i] = std::this_thread::get_id();
            allowed[i] = qelfit::detail::pool_threads(16);
            run_tasks(8, 16, [&](std::size_t) {
                inner[i].add();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            });
        });
        for (std::size_t i = 0; i < c.first; ++i) {
            EXPECT_NE(outer[i], std::this_thread::get_id());
            EXPECT_EQ(allowed[i], c.second);
            EXPECT_LE(inner[i].seen.size(), c.second);
            if (c.second == 1) {
                EXPECT_EQ(inner[i].seen, std::set<std::thread::id>{outer[i]});
            }
        }
    }
    EXPECT_EQ(qelfit::detail::pool_threads(3), 3u);  // the calling thread is no worker
}

TEST(RunTasks, TheFirstFailureEndsTheBatchAndIsRethrown) {
    for (int threads : {1, 4}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(run_tasks(200, threads,
                               [&](std::size_t i) {
                                   ++ran;
                                   if (i == 3) throw std::runtime_error("task 3");
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                               }),
                     std::runtime_error);
        EXPECT_LT(ran.load(), 200) << threads;
    }
}

}  // namespace
