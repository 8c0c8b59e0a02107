// Separate model objects share nothing: the five operations the plug-ins
// call, run on many threads at once, each thread with its own objects, give
// bit for bit the results of the same calls made one at a time, probability,
// gradient, Hessian and onset derivatives alike. Built under ThreadSanitizer,
// which also reports any unsynchronised access to shared memory.
#include "tqel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

enum Operation { PENC, PWHO, PPAR, XRDDIST, XRDPENC, N_OPERATIONS };
const char* const kNames[] = {"prob_x_tau_I", "prob_WR_tau_I", "prob_PR_tau_I_f1xf2", "infer_XR_ddist",
                              "infer_XR_dpenc_xd"};

// One call: an operation and valid arguments for it.
struct Problem {
    Operation op;
    int n_x;
    double sigma_t0, tau;
    std::vector<double> v, K;
    std::vector<int> R, T, D;
    int x = 0, nDenc = 0, xd = 0;
    bool fast = false;  // the fast path the plug-ins run, with every derivative
};

// Display elements split at random into targets and distractors, R a random
// subset of the targets, K a cumulative distribution over 0 .. n_x.
std::vector<Problem> problems() {
    std::mt19937 random(20240611);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const double sigmas[] = {0, 0.25, 1};
    std::vector<Problem> out;
    for (int op = 0; op < N_OPERATIONS; ++op) {
        for (int k = 0; k < 30; ++k) {
            Problem p;
            p.op = static_cast<Operation>(op);
            p.n_x = 1 + k % 7;
            p.sigma_t0 = sigmas[k % 3];
            // k % 8 == 3: a short exposure, whose small probabilities the fast
            // paths take from their integral forms.
            p.tau = k % 8 == 7 ? -0.5 : k % 8 == 3 ? 0.002 : uniform(0.2, 4);
            for (int i = 0; i < p.n_x; ++i) p.v.push_back(uniform(0.05, 2));
            for (int i = 0; i <= p.n_x; ++i) p.K.push_back(uniform(0, 1));
            std::sort(p.K.begin(), p.K.end());
            for (int i = 0; i < p.n_x; ++i) {
                const bool target = op <= PWHO || below(2) == 0;
                (target ? p.T : p.D).push_back(i);
                if (target && below(2) == 0) p.R.push_back(i);
            }
            if (op == XRDPENC && p.D.empty()) {
                // One distractor at least: move the last element over.
                const int last = p.n_x - 1;
                p.T.erase(std::remove(p.T.begin(), p.T.end(), last), p.T.end());
                p.R.erase(std::remove(p.R.begin(), p.R.end(), last), p.R.end());
                p.D.push_back(last);
            }
            const int nD = static_cast<int>(p.D.size());
            p.x = below(p.n_x);
            p.nDenc = below(nD + 1);
            p.xd = nD > 0 ? below(nD) : 0;
            out.push_back(p);
            p.fast = true;
            out.push_back(p);
        }
    }
    return out;
}

// Every number an operation hands back, in a fixed order.
std::vector<double> evaluate(tQEL& q, Problem p) {
    std::vector<double> out;
    if (p.op == XRDDIST || p.op == XRDPENC) {
        double notfull[2] = {0, 0};
        double full[2] = {0, 0};
        const int nR = int(p.R.size()), nT = int(p.T.size()), nD = int(p.D.size());
        double result;
        if (p.op == XRDDIST)
            result = p.fast ? q.infer_XR_ddist_fast(p.R.data(), nR, p.T.data(), nT, p.D.data(), nD, p.tau, p.K.data(),
                                                    p.nDenc, notfull, full)
                            : q.infer_XR_ddist(p.R.data(), nR, p.T.data(), nT, p.D.data(), nD, p.tau, p.K.data(),
                                               p.nDenc, notfull, full);
        else
            result = p.fast ? q.infer_XR_dpenc_xd_fast(p.R.data(), nR, p.T.data(), nT, p.D.data(), nD, p.tau,
                                                       p.K.data(), p.nDenc, p.xd, notfull, full)
                            : q.infer_XR_dpenc_xd(p.R.data(), nR, p.T.data(), nT, p.D.data(), nD, p.tau, p.K.data(),
                                                  p.nDenc, p.xd, notfull, full);
        return {result, notfull[0], notfull[1], full[0], full[1]};
    }
    double result = 0;
    const int nR = int(p.R.size()), nT = int(p.T.size()), nD = int(p.D.size());
    if (p.op == PENC)
        result = p.fast ? q.prob_x_tau_I_fast(p.x, p.tau, p.K.data(), true) : q.prob_x_tau_I(p.x, p.tau, p.K.data());
    if (p.op == PWHO)
        result = p.fast ? q.prob_WR_tau_I_fast(p.R.data(), nR, p.tau, p.K.data(), true)
                        : q.prob_WR_tau_I(p.R.data(), nR, p.tau, p.K.data());
    if (p.op == PPAR)
        result = p.fast ? q.prob_PR_tau_I_f1xf2_fast(p.R.data(), nR, p.T.data(), nT, p.D.data(), nD, p.tau,
                                                     p.K.data(), true)
                        : q.prob_PR_tau_I_f1xf2(p.R.data(), nR, p.T.data(), nT, p.D.data(), nD, p.tau, p.K.data());
    const std::size_t n = static_cast<std::size_t>(p.n_x);
    out.assign(3 + n + n * n + n, 0.0);
    out[0] = result;
    q.copy_gradient(&out[1]);
    q.copy_hessian(&out[1 + n]);
    q.copy_hessian_v_t0(&out[1 + n + n * n]);
    out[1 + n + n * n + n] = q.get_gradient_t0();
    out[2 + n + n * n + n] = q.get_hessian_t0_t0();
    return out;
}

// A fresh object over the problem's own rates.
std::vector<double> evaluate_fresh(const Problem& p) {
    std::vector<double> v = p.v;
    tQEL q(p.n_x, 1, 1, p.sigma_t0);
    for (int i = 0; i < p.n_x; ++i) q.link_v_x_i(i, 0, &v[static_cast<std::size_t>(i)]);
    return evaluate(q, p);
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class ConcurrentModels : public ::testing::Test {
protected:
    static constexpr int kThreads = 8;
    static constexpr int kRounds = 10;

    void SetUp() override {
        all = problems();
        for (const Problem& p : all) expected.push_back(evaluate_fresh(p));
    }

    // Runs work(thread, problem index) for every problem on every thread, each
    // thread starting at its own place in the list, and reports the problems
    // whose results differed from the single-threaded ones.
    template <typename Work>
    void run_on_threads(Work work) {
        std::vector<std::vector<int>> differing(kThreads);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                auto state = work.start();
                // Start together, so that the calls overlap.
                ready.fetch_add(1);
                while (ready.load() < kThreads) std::this_thread::yield();
                const std::size_t n = all.size();
                for (int round = 0; round < kRounds; ++round)
                    for (std::size_t k = 0; k < n; ++k) {
                        const std::size_t i = (k + static_cast<std::size_t>(t) * n / kThreads) % n;
                        if (!same_bits(work.call(state, all[i]), expected[i]))
                            differing[static_cast<std::size_t>(t)].push_back(static_cast<int>(i));
                    }
            });
        }
        for (std::thread& th : threads) th.join();
        for (int t = 0; t < kThreads; ++t)
            for (int i : differing[static_cast<std::size_t>(t)])
                ADD_FAILURE() << "thread " << t << ": " << kNames[all[static_cast<std::size_t>(i)].op]
                              << (all[static_cast<std::size_t>(i)].fast ? " (fast path)" : "")
                              << ", problem " << i << " (n_x " << all[static_cast<std::size_t>(i)].n_x
                              << ") differs from its single-threaded result";
    }

    std::vector<Problem> all;
    std::vector<std::vector<double>> expected;
};

// Every call on its own new object.
struct FreshObjects {
    int start() { return 0; }
    std::vector<double> call(int, const Problem& p) { return evaluate_fresh(p); }
};

// Each thread keeps one object per display size and onset model, linked to
// the thread's own rate buffer, and reuses it for every call that fits: an
// operation must not depend on what an earlier call left in the object.
struct ReusedObjects {
    struct Model {
        std::vector<double> v;
        std::unique_ptr<tQEL> q;
    };
    using State = std::map<std::pair<int, double>, Model>;
    State start() { return State(); }
    std::vector<double> call(State& models, const Problem& p) {
        Model& m = models[{p.n_x, p.sigma_t0}];
        if (!m.q) {
            m.v.assign(static_cast<std::size_t>(p.n_x), 0.0);
            m.q = std::make_unique<tQEL>(p.n_x, 1, 1, p.sigma_t0);
            for (int i = 0; i < p.n_x; ++i) m.q->link_v_x_i(i, 0, &m.v[static_cast<std::size_t>(i)]);
        }
        std::copy(p.v.begin(), p.v.end(), m.v.begin());  // in place: the links stay valid
        return evaluate(*m.q, p);
    }
};

TEST_F(ConcurrentModels, FreshObjectsOnEveryThreadMatchSingleThreadedResults) { run_on_threads(FreshObjects()); }

TEST_F(ConcurrentModels, ReusedObjectsOnEveryThreadMatchSingleThreadedResults) { run_on_threads(ReusedObjects()); }

}  // namespace
