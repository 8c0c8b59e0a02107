// The process-wide stop flag, the host thread's poll and its clock.
#include "cancellation.h"

#include <chrono>
#include <mutex>

namespace qel {

namespace {

std::atomic<bool> g_stop{false};
// The watch in charge: its poll and context, set and cleared under the
// mutex; read only on the host thread, which set them.
std::mutex g_watch_mutex;
HostPoll g_poll = nullptr;
void* g_context = nullptr;
thread_local bool t_host_thread = false;
thread_local std::chrono::steady_clock::time_point t_last_poll, t_call_start;

}  // namespace

HostWatch::HostWatch(HostPoll poll, void* context) {
    std::lock_guard<std::mutex> lock(g_watch_mutex);
    outer_ = g_poll == nullptr;
    if (!outer_) return;
    g_poll = poll;
    g_context = context;
    g_stop.store(false, std::memory_order_relaxed);
    t_host_thread = true;
    t_last_poll = t_call_start = std::chrono::steady_clock::now();
}

HostWatch::~HostWatch() {
    if (!outer_) return;
    std::lock_guard<std::mutex> lock(g_watch_mutex);
    g_poll = nullptr;
    g_context = nullptr;
    g_stop.store(false, std::memory_order_relaxed);
    t_host_thread = false;
}

bool on_host_thread() { return t_host_thread; }

double host_call_seconds() {
    return t_host_thread ? std::chrono::duration<double>(std::chrono::steady_clock::now() - t_call_start).count() : 0;
}

bool stop_requested() { return g_stop.load(std::memory_order_relaxed); }

void request_stop() { g_stop.store(true, std::memory_order_relaxed); }

void check_stop() {
    if (t_host_thread) {
        const auto now = std::chrono::steady_clock::now();
        if (std::chrono::duration<double>(now - t_last_poll).count() >= kPollSeconds) {
            t_last_poll = now;
            if (g_poll && g_poll(g_context)) request_stop();
        }
    }
    if (g_stop.load(std::memory_order_relaxed)) throw Stopped();
}

}  // namespace qel
