// Inside the fitting library: the one pool of threads. Every parallel loop
// of the library (participants, studies, bootstrap sets, the ends of
// profile intervals, the parts of a likelihood evaluation) runs a batch of
// independent tasks through run_tasks, each task writing only its own
// slot, so that the results are the same, bit for bit, on any number of
// threads.
//
// Threads a call may use: its `threads` option (0: the hardware's),
// at most the share of the pool that runs it. A pool of W workers started
// with T threads gives each worker a share of T / W (at least 1), so
// nested calls never multiply threads: a participant fit inside a study
// that keeps every thread busy runs its likelihood on its own worker,
// while two participants fitted on eight threads each get four.
//
// A call left with one thread, or one task, runs its tasks in order on
// the calling thread and creates no thread at all. Otherwise the workers
// run them and the calling thread, the host's when it watches, passes the
// cancellation point and calls `watch` (progress, checkpoints) every
// qel::kPollSeconds until they are done; on one thread `watch` follows
// every task.
#ifndef QEL_FIT_RUN_TASKS_H
#define QEL_FIT_RUN_TASKS_H

#include "cancellation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qelfit {
namespace detail {

// The share of its pool the calling thread may use (0: it is no worker of
// a pool, and has no limit).
inline unsigned& pool_share() {
    static thread_local unsigned share = 0;
    return share;
}

// The threads a call with this `threads` option may use: 1 or more.
inline unsigned pool_threads(int threads_option) {
    unsigned threads =
        threads_option > 0 ? static_cast<unsigned>(threads_option) : std::thread::hardware_concurrency();
    if (pool_share() > 0) threads = std::min(threads, pool_share());
    return std::max(1u, threads);
}

// Runs tasks 0..n-1 as the header says. The first exception a task or
// `watch` throws ends the batch (no further task starts) and is rethrown
// once the workers have stopped; a requested stop throws qel::Stopped.
template <class Task, class Watch>
inline void run_tasks(std::size_t n, int threads_option, Task&& task, Watch&& watch) {
    const unsigned available = pool_threads(threads_option);
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(available, n));
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) {
            task(i);
            watch();
        }
        return;
    }
    const unsigned share = std::max(1u, available / threads);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> abort{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t done = 0;
    std::exception_ptr failure;
    auto fail = [&]() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        abort = true;
        changed.notify_all();
    };
    auto work = [&]() {
        pool_share() = share;
        for (std::size_t i = next++; i < n && !abort; i = next++) {
            try {
                task(i);
            } catch (const qel::Stopped&) {
                break;
            } catch (...) {
                fail();
                break;
            }
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (done < n && !abort && !qel::stop_requested()) {
            changed.wait_for(lock, std::chrono::duration<double>(qel::kPollSeconds));
            lock.unlock();
            try {
                qel::check_stop();
                watch();
            } catch (const qel::Stopped&) {
                // the workers stop at their next cancellation point
            } catch (...) {
                fail();
            }
            lock.lock();
        }
    }
    for (std::thread& t : pool) t.join();
    if (qel::stop_requested()) throw qel::Stopped();
    if (failure) std::rethrow_exception(failure);
}

template <class Task>
inline void run_tasks(std::size_t n, int threads_option, Task&& task) {
    run_tasks(n, threads_option, task, [] {});
}

}  // namespace detail
}  // namespace qelfit

#endif
