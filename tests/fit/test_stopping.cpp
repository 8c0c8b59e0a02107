// A long call stops soon after the host asks, leaves nothing behind, and
// the next call works; progress lines reach the host thread only.
#include "cancellation.h"
#include "fit_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace {

using Clock = std::chrono::steady_clock;

// A host whose user presses Ctrl-C `after` seconds into the call.
struct Host {
    Clock::time_point start = Clock::now();
    double after = 0;
    int polls = 0;
    std::thread::id thread = std::this_thread::get_id();
    bool polled_elsewhere = false;
    static bool poll(void* context) {
        Host& h = *static_cast<Host*>(context);
        ++h.polls;
        if (std::this_thread::get_id() != h.thread) h.polled_elsewhere = true;
        return std::chrono::duration<double>(Clock::now() - h.start).count() >= h.after;
    }
};

// Many participants of a design whose fits take a while.
qelfit::Trials many(int participants) {
    qelfit::Trials all;
    for (int i = 0; i < participants; ++i) {
        const std::string id = "p" + std::to_string(i);
        fittest::append(all, qelfit::simulate(fittest::design({"TTTTTT", "TDTDTD"}, {10, 20, 50, 100, 200}, 20,
                                                              true, id),
                                              fittest::parameters(6, 6), 10 + i));
    }
    return all;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST(Stopping, AFitOfManyParticipantsStopsSoonAfterTheHostAsks) {
    const qelfit::Trials t = many(48);
    const qelfit::Trials one = qelfit::trials_of(t, "p0");
    const qelfit::FitResult before = qelfit::fit(one, qelfit::FitOptions());
    for (int threads : {1, 3}) {
        Host host;
        host.after = 0.3;
        qelfit::FitOptions o;
        o.threads = threads;
        o.starts = 30;  // seconds of work on any build
        bool stopped = false;
        {
            qel::HostWatch watch(&Host::poll, &host);
            try {
                qelfit::fit_participants(t, o);
            } catch (const qel::Stopped&) {
                stopped = true;
            }
        }
        ASSERT_TRUE(stopped) << threads << " threads: the call ran to its end";
        // Generous for a loaded machine and the sanitizers: the whole call
        // takes far longer.
        EXPECT_LT(seconds_since(host.start), host.after + 5) << threads << " threads";
        EXPECT_FALSE(host.polled_elsewhere);
        EXPECT_GT(host.polls, 1);
        EXPECT_FALSE(qel::stop_requested());
    }
    // The next call runs as before.
    const qelfit::FitResult after = qelfit::fit(one, qelfit::FitOptions());
    EXPECT_EQ(after.estimate, before.estimate);
}

// A request left over from an earlier call is cleared when the next call's
// watch starts, and when it ends.
TEST(Stopping, AWatchStartsAndEndsClear) {
    qel::request_stop();
    {
        Host host;
        host.after = 1e9;
        qel::HostWatch watch(&Host::poll, &host);
        EXPECT_FALSE(qel::stop_requested());
        EXPECT_NO_THROW(qel::check_stop());
    }
    EXPECT_FALSE(qel::stop_requested());
}

TEST(Stopping, ProgressReachesTheHostThread) {
    const qelfit::Trials t = many(12);
    std::vector<std::string> lines;
    std::thread::id host_thread = std::this_thread::get_id();
    bool elsewhere = false;
    qelfit::FitOptions o;
    o.threads = 2;
    o.progress_after = 0;
    o.progress_every = 0;
    o.progress = [&](const std::string& line) {
        if (std::this_thread::get_id() != host_thread) elsewhere = true;
        lines.push_back(line);
    };
    Host host;
    host.after = 1e9;
    qel::HostWatch watch(&Host::poll, &host);
    qelfit::fit_participants(t, o);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("of 12 participants fitted"), std::string::npos) << lines.back();
    EXPECT_FALSE(elsewhere);
    // One participant on the host thread: its iterations.
    lines.clear();
    qelfit::fit(qelfit::trials_of(t, "p1"), o);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("participant p1: iteration ", 0), 0u) << lines.front();
}

}  // namespace

namespace {

// One cell of a large display is one long evaluation in the core: it stops
// inside it.
TEST(Stopping, OneLargeDisplayStopsInsideTheCore) {
    qelfit::Trials t = fittest::design({std::string(14, 'T')}, {4}, 1, false);
    t.reported[0] = 0b101;
    qelfit::Parameters p = fittest::parameters(14, 14);
    p.sigma = 6;
    Host host;  // the whole evaluation takes about 5 s without sanitizers
    host.after = 0.2;
    bool stopped = false;
    {
        qel::HostWatch watch(&Host::poll, &host);
        try {
            qelfit::log_likelihood(t, p, 14, true);
        } catch (const qel::Stopped&) {
            stopped = true;
        }
    }
    const double took = seconds_since(host.start);
    RecordProperty("seconds", std::to_string(took));
    ASSERT_TRUE(stopped) << "the evaluation ran to its end in " << took << " s";
    EXPECT_LT(took, host.after + 5);
}

}  // namespace

namespace {

// Reading, checking, scoring and writing many trials: each stops when the
// host asks, and a stopped write leaves no file.
TEST(Stopping, TrialFilesAndTypedResponsesStopWhenTheHostAsks) {
    std::string text = "participant,exposure,masked,display,reported\n";
    for (int i = 0; i < 20000; ++i) text += "P1,20,1,TTDD,1 2\n";
    const qelfit::Trials trials = qelfit::parse_trials_csv(text, "many.csv");
    const std::vector<std::string> shown(20000, "ABCD"), targets(20000, "TTDD"), typed(20000, "AC");
    std::string pattern = testing::TempDir() + "qelstopped.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string path = folder + "/written.csv";
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"parse_trials_csv", [&] { qelfit::parse_trials_csv(text, "many.csv"); }},
        {"check_trials", [&] { qelfit::check_trials(trials); }},
        {"score_typed", [&] { qelfit::score_typed(shown, targets, U'T', typed); }},
        {"format_trials_csv", [&] { qelfit::format_trials_csv(trials); }},
        {"write_trials_csv", [&] { qelfit::write_trials_csv(trials, path); }},
    };
    for (const Case& c : cases) {
        Host host;  // asks to stop at the first poll
        bool stopped = false;
        {
            qel::HostWatch watch(&Host::poll, &host);
            // The first poll comes once kPollSeconds have passed.
            std::this_thread::sleep_for(std::chrono::duration<double>(2 * qel::kPollSeconds));
            try {
                c.call();
            } catch (const qel::Stopped&) {
                stopped = true;
            }
        }
        EXPECT_TRUE(stopped) << c.what << " ran to its end";
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a stopped write left a file";
    // Without a stop, the same calls run as before.
    EXPECT_EQ(qelfit::parse_trials_csv(qelfit::format_trials_csv(trials), "again.csv").size(), 20000u);
    std::filesystem::remove_all(folder);
}

}  // namespace
