// Inside the fitting library: a batch of independent tasks on a few
// threads, the calling thread watching for a stop request.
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

// Runs tasks 0..n-1 on up to `threads` threads; this thread, the host's
// when it watches, passes the cancellation point while they run. The
// first exception a task throws is rethrown.
template <class Task>
inline void run_tasks(std::size_t n, int threads_option, Task task) {
    unsigned threads =
        threads_option > 0 ? static_cast<unsigned>(threads_option) : std::thread::hardware_concurrency();
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(n)));
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) task(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
    std::exception_ptr failure;
    auto work = [&]() {
        for (std::size_t i = next++; i < n; i = next++) {
            try {
                task(i);
            } catch (const qel::Stopped&) {
                break;
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure) failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            finished.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (done < n && !qel::stop_requested()) {
            finished.wait_for(lock, std::chrono::duration<double>(qel::kPollSeconds));
            lock.unlock();
            try {
                qel::check_stop();
            } catch (const qel::Stopped&) {
                // the workers stop at their next cancellation point
            }
            lock.lock();
        }
    }
    for (std::thread& t : pool) t.join();
    if (qel::stop_requested()) throw qel::Stopped();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace detail
}  // namespace qelfit

#endif
