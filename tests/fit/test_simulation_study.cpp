// Simulation studies: the size of the tests when the simulated effect is 0,
// power that grows with the number of participants, recovery whose
// intervals cover the truth as often as they say, the same numbers on any
// number of threads, and checkpoints that read back exactly.
#include "fit_fixtures.h"
#include "simulation_study.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// Two conditions "a" and "b" of one small design, C per condition against
// C shared; a fixed capacity, onset and mask keep each fit short.
qelfit::StudyPlan two_condition_study(double effect, int participants, int studies) {
    qelfit::Trials one = fittest::design({"TTT"}, {15, 30, 60, 120}, 1, false);
    qelfit::StudyPlan s;
    for (const char* label : {"a", "b"}) {
        qelfit::Trials labelled = one;
        labelled.condition.assign(one.size(), label);
        fittest::append(s.design, labelled);
    }
    s.design.participant.clear();
    s.trials_per_cell = 10;
    s.participants = participants;
    qelfit::Parameters p;
    p.C = 40;
    p.w = {0.4, 0.3, 0.3};
    p.capacity = {0.05, 0.15, 0.4, 0.4};
    p.t0 = 5;
    qelfit::Parameters q = p;
    q.C *= 1 + effect;
    s.truth = qelfit::ConditionParameters{{"a", "b"}, {p, q}};
    s.spread = {{"C", 0.15}};
    s.restricted.sigma = 0;
    s.restricted.mu = 0;
    s.restricted.kmax = 3;
    s.restricted.capacity = p.capacity;
    s.general = s.restricted;
    s.general.per_condition = {"C"};
    s.has_restricted = true;
    s.studies = studies;
    s.seed = 11;
    return s;
}

std::vector<std::uint64_t> first(int n) {
    std::vector<std::uint64_t> out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint64_t>(i));
    return out;
}

const qelfit::TestSummary& test_named(const qelfit::StudySummary& s, const std::string& name) {
    for (const qelfit::TestSummary& t : s.tests)
        if (t.test == name) return t;
    throw std::runtime_error("no test " + name);
}

// With no effect every test rejects at about 5%: within the binomial band
// of three standard deviations.
TEST(SimulationStudy, SizeOfBothTestsWithoutAnEffect) {
    const qelfit::StudyPlan plan = two_condition_study(0, 4, 200);
    const qelfit::StudySummary s = qelfit::summarize(plan, qelfit::run_studies(plan, first(plan.studies), 0));
    ASSERT_EQ(s.tests.size(), 3u);
    for (const qelfit::TestSummary& t : s.tests) {
        ASSERT_GE(t.studies, plan.studies * 9 / 10) << t.test;
        const double mean = 0.05 * t.studies, sd = std::sqrt(t.studies * 0.05 * 0.95);
        EXPECT_GE(t.rejected, mean - 3 * sd) << t.test;
        EXPECT_LE(t.rejected, mean + 3 * sd) << t.test;
        EXPECT_LE(t.lower, t.rate);
        EXPECT_GE(t.upper, t.rate);
    }
    EXPECT_LT(s.not_converged, 0.05);
}

// With an effect, more participants give more power, for both tests.
TEST(SimulationStudy, PowerRisesWithParticipants) {
    double last_lr = -1, last_t = -1;
    for (int n : {2, 8}) {
        const qelfit::StudyPlan plan = two_condition_study(0.25, n, 60);
        const qelfit::StudySummary s = qelfit::summarize(plan, qelfit::run_studies(plan, first(plan.studies), 0));
        const double lr = test_named(s, "likelihood ratio").rate, t = test_named(s, "paired t").rate;
        EXPECT_GT(lr, last_lr + 0.2) << n << " participants";
        EXPECT_GT(t, last_t + 0.2) << n << " participants";
        last_lr = lr;
        last_t = t;
    }
}

// The general model's estimates over many simulated participants: the
// intervals the fitting library's standard errors give cover the truth
// at their level, and the bias is small against the spread.
TEST(SimulationStudy, RecoveryAgreesWithTheStandardErrors) {
    qelfit::StudyPlan plan = two_condition_study(0.3, 5, 100);
    plan.spread.clear();
    plan.trials_per_cell = 50;
    const qelfit::StudySummary s = qelfit::summarize(plan, qelfit::run_studies(plan, first(plan.studies), 0));
    ASSERT_FALSE(s.parameters.empty());
    for (const qelfit::ParameterSummary& p : s.parameters) {
        EXPECT_GT(p.n, 0.9 * plan.participants * plan.studies) << p.name;
        EXPECT_NEAR(p.coverage, 0.95, 3.5 * std::sqrt(0.95 * 0.05 / p.n) + 0.01) << p.name;
        EXPECT_LT(std::fabs(p.bias), 0.05 * p.sd + 3.5 * p.bias_se) << p.name;
        EXPECT_NEAR(p.rmse * p.rmse, p.bias * p.bias + p.sd * p.sd * (p.n - 1) / p.n, 1e-9 * p.rmse * p.rmse) << p.name;
    }
}

// The size of the summed test in a study of the fitting library's own
// calibration design (t0 per condition against t0 shared, in data with one
// t0) agrees, within Monte Carlo error, with the rate the library's test
// gives on the same design's data sets one at a time.
TEST(SimulationStudy, SizeAgreesWithTheLibraryCalibration) {
    qelfit::StudyPlan plan = two_condition_study(0, 2, 240);
    plan.trials_per_cell = 12;
    plan.spread.clear();
    plan.general = plan.restricted;
    plan.general.per_condition = {"t0"};
    const qelfit::StudySummary s = qelfit::summarize(plan, qelfit::run_studies(plan, first(plan.studies), 0));
    const qelfit::TestSummary& study = test_named(s, "likelihood ratio");
    int rejected = 0, used = 0;
    for (int k = 0; k < plan.studies; ++k) {
        // The study's design, simulated as the library's calibration test does.
        const qelfit::Trials t = qelfit::simulate(qelfit::study_participant(plan, 0, 0), plan.truth.values[0], 1000 + k);
        const qelfit::FitResult f0 = qelfit::fit(t, plan.restricted), f1 = qelfit::fit(t, plan.general);
        if (!(f0.ok && f1.ok && f0.converged && f1.converged)) continue;
        ++used;
        rejected += qelfit::likelihood_ratio_test(f0, f1).p_value < 0.05;
    }
    ASSERT_GE(used, plan.studies * 9 / 10);
    const double a = static_cast<double>(rejected) / used, b = study.rate;
    EXPECT_NEAR(b, 0.05, 3 * std::sqrt(0.05 * 0.95 / study.studies)) << study.rejected << " of " << study.studies;
    const double pooled = (rejected + study.rejected) / static_cast<double>(used + study.studies);
    EXPECT_LE(std::fabs(a - b), 3 * std::sqrt(pooled * (1 - pooled) * (1.0 / used + 1.0 / study.studies)))
        << "library " << rejected << " of " << used << ", study " << study.rejected << " of " << study.studies;
}

// A study is a function of the seed and its index: the same on one thread
// and on several, alone or among others, and another seed gives others.
TEST(SimulationStudy, SameNumbersWhateverTheThreads) {
    const qelfit::StudyPlan plan = two_condition_study(0.2, 3, 6);
    const std::vector<qelfit::StudyResult> serial = qelfit::run_studies(plan, first(6), 1);
    const std::vector<qelfit::StudyResult> threads = qelfit::run_studies(plan, {5, 1, 3, 0, 2, 4}, 4);
    const std::vector<std::uint64_t> order{5, 1, 3, 0, 2, 4};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(qelfit::study_line(threads[i]), qelfit::study_line(serial[order[i]]));
    EXPECT_EQ(qelfit::study_line(qelfit::run_study(plan, 4)), qelfit::study_line(serial[4]));
    qelfit::StudyPlan other = plan;
    other.seed = 12;
    EXPECT_NE(qelfit::study_line(qelfit::run_study(other, 4)), qelfit::study_line(serial[4]));
    EXPECT_NE(qelfit::study_key(other), qelfit::study_key(plan));
    EXPECT_NE(qelfit::study_seed(11, 0), qelfit::study_seed(11, 1));
}

// A design of several participants: each simulated participant takes
// theirs in turn, and every one of them is part of the study's key.
TEST(SimulationStudy, ADesignPerParticipant) {
    qelfit::StudyPlan plan = two_condition_study(0.2, 3, 1);
    plan.trials_per_cell = 0;
    qelfit::Trials two;
    for (const char* who : {"x", "y"}) {
        qelfit::Trials own = qelfit::trials_of(plan.design, "1");
        own.participant.assign(own.size(), who);
        if (std::string(who) == "y")
            for (double& e : own.exposure) e *= 2;
        fittest::append(two, own);
    }
    const std::string one_key = qelfit::study_key(plan);
    plan.design = two;
    EXPECT_NE(qelfit::study_key(plan), one_key);
    const qelfit::Trials a = qelfit::study_participant(plan, 0, 0), b = qelfit::study_participant(plan, 0, 1),
                         c = qelfit::study_participant(plan, 0, 2);
    EXPECT_EQ(a.exposure, qelfit::trials_of(two, "x").exposure);
    EXPECT_EQ(b.exposure, qelfit::trials_of(two, "y").exposure);
    EXPECT_EQ(c.exposure, a.exposure);
    EXPECT_EQ(qelfit::run_study(plan, 0).parameters.at(0).n, 3);
}

// Lines read back exactly (NaN, infinities and text that needs escapes
// too); a checkpoint keeps its studies, drops a last line cut short and
// refuses another study's file.
TEST(SimulationStudy, CheckpointsReadBackExactly) {
    const qelfit::StudyPlan plan = two_condition_study(0.2, 3, 3);
    std::vector<qelfit::StudyResult> results = qelfit::run_studies(plan, first(3), 1);
    results[1].parameters.push_back(qelfit::ParameterSums{"C[no \"cue\"\\]", 1, 0.1, NAN, HUGE_VAL, -HUGE_VAL,
                                                          1e-310, 0, 0});
    results[2].likelihood_ratio.available = false;
    for (const qelfit::StudyResult& r : results)
        EXPECT_EQ(qelfit::study_line(qelfit::parse_study_line(qelfit::study_line(r))), qelfit::study_line(r));
    const qelfit::StudyResult back = qelfit::parse_study_line(qelfit::study_line(results[0]));
    EXPECT_EQ(back.parameters[0].estimate, results[0].parameters[0].estimate);

    const std::string path = testing::TempDir() + "study_checkpoint.jsonl";
    std::remove(path.c_str());
    const std::string key = qelfit::study_key(plan);
    EXPECT_TRUE(qelfit::read_checkpoint(path, plan).empty());
    qelfit::write_checkpoint(path, key, results);
    {
        std::ofstream cut(path, std::ios::app);
        cut << qelfit::study_line(results[0]).substr(0, 30);
    }
    const std::vector<qelfit::StudyResult> read = qelfit::read_checkpoint(path, plan);
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(qelfit::study_line(read[i]), qelfit::study_line(results[i]));
    qelfit::StudyPlan other = plan;
    other.seed = 4;
    try {
        qelfit::read_checkpoint(path, other);
        ADD_FAILURE() << "another study's checkpoint was read";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("holds the studies of another design"), std::string::npos) << e.what();
    }
    std::remove(path.c_str());
}

// Every line of a checkpoint is checked before it counts: its study's key,
// its digest, its number of participants and its index once; a path that
// is no file is named.
TEST(SimulationStudy, CheckpointLinesAreKeyedAndChecked) {
    const qelfit::StudyPlan plan = two_condition_study(0.2, 3, 3);
    qelfit::StudyPlan other = plan;
    other.seed = 4;
    const std::vector<qelfit::StudyResult> results = qelfit::run_studies(plan, first(2), 1);
    const std::string path = testing::TempDir() + "keyed_checkpoint.jsonl";
    auto lines_in = [&](const qelfit::StudyPlan& p, const std::vector<qelfit::StudyResult>& r) {
        qelfit::write_checkpoint(path, qelfit::study_key(p), r);
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    };
    const std::vector<std::string> good = lines_in(plan, results);
    ASSERT_EQ(good.size(), 3u);
    EXPECT_EQ(qelfit::parse_checkpoint(good[0] + "\n" + good[1] + "\n" + good[2] + "\n", "c", plan).size(), 2u);
    std::vector<qelfit::StudyResult> more = results;
    more[1].participants = 4;
    std::string edited = good[1];
    const std::size_t digit = edited.find_first_of("123456789", edited.find("\"parameters\""));
    edited[digit] = edited[digit] == '9' ? '8' : edited[digit] + 1;
    const std::string head = good[0] + "\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {head + good[1] + "\n" + lines_in(other, results)[2] + "\n", "c:3: a study of another design, model or seed"},
        {head + good[1] + "\n" + good[2] + "\n" + good[1] + "\n", "c:4: study 0 is there twice (lines 2 and 4)"},
        {head + lines_in(plan, more)[2] + "\n", "c:2: study 1 has 4 participants, this study 3"},
        {head + edited + "\n", "c:2: the line's digest is not that of its numbers: the line was edited or damaged"},
        {head + qelfit::study_line(results[0]) + "\n", "c:2: the line does not begin with its study's key"},
        {"{\"study_key\":\"" + qelfit::study_key(plan) + "\"}\n", "checkpoint c was written by an earlier version"},
    };
    for (const auto& [text, words] : cases) {
        try {
            qelfit::parse_checkpoint(text, "c", plan);
            ADD_FAILURE() << "accepted: " << words;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
    }
    std::remove(path.c_str());
    // A folder, and a file in a folder that is not there.
    const std::string folder = testing::TempDir();
    for (const std::string& where : {folder, folder + "no such folder/checkpoint.jsonl"}) {
        try {
            if (where == folder) qelfit::read_checkpoint(where, plan);
            else qelfit::write_checkpoint(where, qelfit::study_key(plan), results);
            ADD_FAILURE() << "no error for " << where;
        } catch (const qelfit::FileError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("checkpoint " + where, 0), 0u) << message;
            if (where == folder) {
                EXPECT_NE(message.find("is a folder; give the name of a file"), std::string::npos);
            }
        }
    }
}

// Settings the study cannot run with are named before any fit.
TEST(SimulationStudy, BadSettingsAreNamed) {
    struct Case {
        const char* what;
        void (*change)(qelfit::StudyPlan&);
        const char* message;
    };
    const Case cases[] = {
        {"one participant", [](qelfit::StudyPlan& s) { s.participants = 1; }, "participants must be at least 2"},
        {"no studies", [](qelfit::StudyPlan& s) { s.studies = 0; }, "studies must be at least 1"},
        {"a missing condition", [](qelfit::StudyPlan& s) { s.truth.labels[1] = "c"; },
         "no values for condition \"b\""},
        {"an unknown spread", [](qelfit::StudyPlan& s) { s.spread["K"] = 1; }, "unknown spread \"K\""},
        {"a negative spread", [](qelfit::StudyPlan& s) { s.spread["C"] = -1; }, "spread of C must be"},
        {"an effect of weights", [](qelfit::StudyPlan& s) { s.effect = "w"; }, "the effect must be one of"},
        {"an effect not per condition", [](qelfit::StudyPlan& s) { s.effect = "t0"; },
         "must be fitted per condition"},
        {"a contrast of an unknown condition", [](qelfit::StudyPlan& s) { s.contrast = {"a", "z"}; },
         "condition \"z\""},
        {"a contrast of one condition twice", [](qelfit::StudyPlan& s) { s.contrast = {"a", "a"}; },
         "the contrast names condition \"a\" twice; it names two different conditions"},
        {"a level of 1", [](qelfit::StudyPlan& s) { s.level = 1; }, "level must lie between 0 and 1"},
    };
    for (const Case& c : cases) {
        qelfit::StudyPlan plan = two_condition_study(0, 3, 2);
        c.change(plan);
        try {
            qelfit::run_studies(plan, first(1), 1);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // A model the fitting library refuses stops the study with its message.
    qelfit::StudyPlan plan = two_condition_study(0, 3, 2);
    plan.general.per_condition = {"K"};
    try {
        qelfit::run_studies(plan, first(2), 2);
        ADD_FAILURE() << "a bad model ran";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("general model: fit options:", 0), 0u) << e.what();
    }
}

// The bootstrap's sets, computed in any order on any threads, give the
// p value of the library's own bootstrap exactly.
TEST(SimulationStudy, BootstrapSetsGiveTheBootstrapTest) {
    const qelfit::StudyPlan plan = two_condition_study(0.1, 2, 1);
    const qelfit::Trials trials = qelfit::study_participant(plan, 0, 0);
    const qelfit::LikelihoodRatioTest whole =
        qelfit::bootstrap_likelihood_ratio_test(trials, plan.restricted, plan.general, 12, 7);
    std::vector<int> sets;
    for (int s = 11; s >= 0; --s) sets.push_back(s);
    const std::vector<double> g = qelfit::bootstrap_statistics(trials, plan.restricted, plan.general, 7, sets, 3);
    const qelfit::LikelihoodRatioTest parts =
        qelfit::bootstrap_test(qelfit::fit(trials, plan.restricted), qelfit::fit(trials, plan.general), g);
    EXPECT_EQ(parts.p_value, whole.p_value);
    EXPECT_EQ(parts.bootstrap_sets, whole.bootstrap_sets);
    EXPECT_EQ(parts.statistic, whole.statistic);
    EXPECT_EQ(parts.null_distribution, whole.null_distribution);
}

// The distributions behind the tests' p values and intervals, against
// closed forms: t with 1 df is Cauchy, with 2 df has
// P(|T| > t) = 1 - t / sqrt(2 + t^2); the normal quantile inverts erfc.
TEST(SimulationStudy, DistributionsAgainstClosedForms) {
    for (double t : {0.1, 1.0, 3.0, 30.0}) {
        EXPECT_NEAR(qelfit::t_two_sided(t, 1), 1 - 2 * std::atan(t) / M_PI, 1e-13) << t;
        EXPECT_NEAR(qelfit::t_two_sided(t, 2), 1 - t / std::sqrt(2 + t * t), 1e-13) << t;
    }
    for (double p : {0.001, 0.025, 0.5, 0.975})
        EXPECT_NEAR(0.5 * std::erfc(-qelfit::normal_quantile(p) / std::sqrt(2.0)), p, 1e-14) << p;
    double lo, hi;
    qelfit::wilson_interval(5, 100, 0.95, lo, hi);
    EXPECT_NEAR(lo, 0.02154, 1e-5);  // (p + z^2/2n -+ z sqrt(p q / n + z^2 / 4n^2)) / (1 + z^2 / n)
    EXPECT_NEAR(hi, 0.11175, 1e-5);
}

}  // namespace
