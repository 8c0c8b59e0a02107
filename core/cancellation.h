// Stopping a long computation: a cancellation point that the core's and
// the fitting library's long loops pass at least every ~0.1 s of work.
//
// A host (Octave, Python, R) watches its own interrupt state while a call
// runs: it creates a HostWatch on the thread that called in, with a poll
// function that says whether the user asked to stop (Ctrl-C). Only that
// thread ever calls the poll function, at most every kPollSeconds; worker
// threads see the request through one process-wide flag. Once a stop is
// requested, every cancellation point throws Stopped, the work unwinds
// (destructors free what it held, no half-made result is returned), and
// the host reports the stop. Without a HostWatch nothing is polled and
// the flag stays clear: plain C++ callers are never stopped.
//
// Progress: a long call may also report what it has done to the host
// thread (see Progress), printed by the host where the user sees it.
#ifndef QEL_CORE_CANCELLATION_H
#define QEL_CORE_CANCELLATION_H

#include <atomic>
#include <stdexcept>

namespace qel {

// What the cancellation points throw after a stop was requested.
struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped by the user") {}
};

// The host's poll: true when the user asked to stop. Called on the host
// thread only.
using HostPoll = bool (*)(void* context);

// While alive, the calling thread is the host's and `poll` is asked at
// most every kPollSeconds; the stop flag is clear at its start and end.
// Watches nest: an inner one (a host calling back into itself) leaves the
// outer one in charge.
class HostWatch {
public:
    HostWatch(HostPoll poll, void* context);
    ~HostWatch();
    HostWatch(const HostWatch&) = delete;
    HostWatch& operator=(const HostWatch&) = delete;

private:
    bool outer_;
};

// How often the host thread asks the host, in seconds.
constexpr double kPollSeconds = 0.05;

// Whether the calling thread is the host's (under a HostWatch), and the
// seconds since its watch began (0 on any other thread).
bool on_host_thread();
double host_call_seconds();
// Whether a stop was requested (any thread; one relaxed atomic load).
bool stop_requested();
// Requests a stop (any thread): every later cancellation point throws.
void request_stop();
// The cancellation point: throws Stopped once a stop was requested; on
// the host thread, first asks the host when kPollSeconds have passed.
// Cheap enough for loops that pass it every few microseconds of work;
// inner loops pass it every CheckEvery iterations.
void check_stop();

// Passes the cancellation point every `every` calls of tick(): for inner
// loops whose iterations take nanoseconds.
class CheckEvery {
public:
    explicit CheckEvery(unsigned every) : every_(every), left_(every) {}
    void tick() {
        if (--left_ == 0) {
            left_ = every_;
            check_stop();
        }
    }

private:
    unsigned every_, left_;
};

}  // namespace qel

#endif
