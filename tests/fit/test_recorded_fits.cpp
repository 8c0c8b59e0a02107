// Fits over the model's variants give the log-likelihood, estimates and
// standard errors they gave when these values were recorded, to the last
// bit: a change to the parameters' layout, chart, bounds or starts that
// moves any number fails here.
#include "recorded_fits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Stands for a standard error that does not exist, as for a parameter that was fixed or held at a
// bound.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The vectors go by position: estimate[i] and standard_error[i] belong to the same parameter, in
// the order in which the fit lists its names. mean_capacity_se has an entry for each mean
// capacity, so its length differs between variants.
struct Recorded {
    std::string name;
    double log_likelihood;
    std::vector<double> estimate, standard_error, mean_capacity_se;
};

const std::vector<Recorded> kRecorded = {
    {"plain", -140.33508993516134,
     {74.703714364400199, 0.30982586990123046, 0.34751780536948806, 0.34265632472928148, 1.0752880723418381, 0.10255415144401088, 0.034157306532138658, 0.86328834436562152, 1.9765822910766079e-07, 13.616941100882448, 20.227874465162479, 22.087816756834467, },
     {48.313430820246026, 0.051557233931527745, 0.066906518648362959, 0.072420114607446101, 0.46226646884135431, 0.051058183468500891, 0.12794687432940421, 0.13600617186085834, kNaN, 11.372513335170893, 10.388557982593131, 10.613243399738792, },
     {0.1607446145786306, }},
    {"starts", -140.33508976630688,
     {74.705878311058214, 0.30983172432541278, 0.34751990757933554, 0.34264836809525162, 1.0753407269435042, 0.10255697313409984, 0.034159365183852652, 0.86328352780166795, 1.33880379376874e-07, 13.617161094122945, 20.226884006020995, 22.08755190637261, },
     {48.313503981931348, 0.051557757349281086, 0.066906265099961185, 0.072419552372546478, 0.46228857665201778, 0.051057717929648666, 0.12793929564140527, 0.13599824671335692, kNaN, 11.371977663295958, 10.388281439058495, 10.613070892888356, },
     {0.16073694027622409, }},
    {"groups_by_condition", -173.18296862656788,
     {71.412400075319823, 51.468381981616652, 0.15621320124752733, 0.15621320124752733, 0.3437867987524727, 0.3437867987524727, 1, 0.18716221104171785, 0.30640113524943474, 0.37809520598706797, 0.12834144772177947, 0, 13.449397459938089, 0, 0, },
     {31.031299222137854, 19.567032205916984, 0.024849476261108568, 0.024849476261108568, 0.024849476261108575, 0.024849476261108575, kNaN, 0.068222590131725283, 0.094761034197495472, 0.099002602590429228, 0.095981177471325396, kNaN, 1.0810886572439313, kNaN, kNaN, },
     {0.25513615288209929, }},
    {"mean", -175.89256007187265,
     {26.331737092513556, 0.14282116772397721, 0.18430432172955016, 0.33008199716107045, 0.34279251338540212, 1, 0, 0, 0.43909601635760875, 0.56090398364239125, 0, 11.412642024871177, 0, 0, },
     {3.4258672963639687, 0.034625315714331251, 0.039727088898319544, 0.071600832813730531, 0.054676575503916455, kNaN, kNaN, kNaN, 0.29326264454196727, 0.29326264454196727, kNaN, 2.0192248112811813, kNaN, kNaN, },
     {0.29326264454196715, }},
    {"one", -176.61569180236791,
     {25.209253171893536, 0.140109601056676, 0.18219662991313962, 0.33222145381308693, 0.34547231521709737, 1, 0, 0, 0, 1, 0, 11.152328543922987, 0, 0, },
     {3.192943673855106, 0.03407089821179414, 0.039342040572329678, 0.07146319041386201, 0.054814640161220722, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 2.1372019086610892, kNaN, kNaN, },
     {kNaN, }},
    {"fixed_in_one_condition", -167.26970489053048,
     {28.492567094282798, 0.41465338928676226, 0.32764982639681456, 0.25769678431642273, 0.59999999999999998, 0, 0.13586011692340993, 0.86413988307659007, 0, 0, 0, 0.99999999999939382, 6.0618177144533547e-13, 12, 14.18385425812512, 11.423345770597253, 32.553777753401363, 26.550683050853909, },
     {5.6420761611392463, 0.048537458921616129, 0.059319652162882951, 0.064004695199190928, kNaN, kNaN, 0.24975542820189475, 0.24975542820189475, kNaN, kNaN, kNaN, 2.5350186268022927, 2.5350186268022927, kNaN, 7.5266354427248077, 11.51094382015285, 13.091129300361668, 11.529013967225703, },
     {0.24975542820189475, 2.5350186268022936, }},
    {"weights_by_condition", -166.2813286724101,
     {43.916040448125926, 0.46521321648305219, 0.31309753876938595, 0.22168924474756183, 0.37704315508866887, 0.32680004979996286, 0.29615679511136828, 1.2681250782390705, 0.11280157672471398, 0.14945082674421589, 0, 0.73774759653107014, 13.986703669444262, 0, 25.502403393630733, },
     {24.590419520974958, 0.071245589083780245, 0.079416823608956341, 0.081605412779334932, 0.067405526684955863, 0.086576942346105093, 0.098325151579202852, 1.0897030639376812, 0.10437041448210339, 0.26616225157163032, kNaN, 0.35321615991671823, 3.7439043513922972, kNaN, 9.69698126763336, },
     {0.79972795105086492, }},
};

// Equal to the bit, or NaN both.
void expect_same(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    // A difference in length means that the layout changed; stopping here keeps the loop inside
    // both vectors.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        // NaN never equals itself, so an expected NaN needs its own test. A number where NaN is
        // expected fails as well.
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << what << " " << i;
        else
            EXPECT_EQ(got[i], want[i]) << what << " " << i;
    }
}

TEST(RecordedFits, EveryVariantGivesItsRecordedNumbers) {
    const std::vector<fittest::RecordedCase> cases = fittest::recorded_cases();
    // Cases and rows are paired by index, so the counts must agree before the loop begins.
    ASSERT_EQ(cases.size(), kRecorded.size());
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Recorded& want = kRecorded[c];
        // Catches a case that was added or moved in one list and not in the other, before its
        // numbers are held against the wrong row.
        ASSERT_EQ(cases[c].name, want.name);
        const qelfit::FitResult f = qelfit::fit(cases[c].trials, cases[c].options);
        // The message is printed because a failed fit has no numbers worth comparing.
        ASSERT_TRUE(f.ok) << want.name << ": " << f.message;
        // EXPECT_EQ is meant: EXPECT_DOUBLE_EQ would accept neighbouring doubles and let small
        // shifts through.
        EXPECT_EQ(f.log_likelihood, want.log_likelihood) << want.name;
        expect_same(f.estimate, want.estimate, want.name + " estimate");
        expect_same(f.standard_error, want.standard_error, want.name + " standard error");
        expect_same(f.mean_capacity_se, want.mean_capacity_se, want.name + " meanK standard error");
    }
}

TEST(RecordedFits, ProfileIntervalsGiveTheirRecordedEnds) {
    // Takes the first case and relies on it being "plain", the one whose interval ends are
    // recorded below.
    const fittest::RecordedCase plain = fittest::recorded_cases().front();
    const qelfit::FitResult f = qelfit::fit(plain.trials, plain.options);
    // The intervals get the same trials and options as the fit, since the model is fitted again
    // along each profile.
    const qelfit::ConfidenceIntervals ci = qelfit::profile_intervals(plain.trials, f, plain.options, {"C", "w1", "sigma"});
    // The ends need not lie evenly around the estimate: C is estimated at 74.7, with the lower end
    // about 43 below and the upper about 273 above. The lower end of sigma is exactly 0.
    const struct {
        const char* name;
        double lower, upper;
    } want[] = {
    // (The ends moved in their last bits when the intervals and the studies
    // came to share one normal quantile.)
    {"C", 31.879852902552503, 347.87884341381073},
    {"w1", 0.21391097764387465, 0.42555779325144194},
    {"sigma", 0, 66.721687727489893},
    };
    // Found by name, so the order in which the intervals come back does not matter.
    for (const auto& w : want)
        for (std::size_t i = 0; i < ci.names.size(); ++i)
            if (ci.names[i] == w.name) {
                EXPECT_EQ(ci.lower[i], w.lower) << w.name;
                EXPECT_EQ(ci.upper[i], w.upper) << w.name;
            }
}

}  // namespace
