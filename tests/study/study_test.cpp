// The iteration in its extended arithmetic model, checked against stored
// doubles written as their shortest decimal forms or as bit patterns.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "study/study.h"

namespace {

using newton::Study;

// strtod yields the double nearest the shortest decimal text, so each stored row names one exact
// bit pattern.
double decimal(const char* text) { return std::strtod(text, nullptr); }
// Comparing bit patterns tells +0 from -0 and one NaN from another, which EXPECT_EQ on doubles
// cannot do.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The study floating-point mode is set before every run. The Study is zero-initialised, so only
// X[0] is seeded before iterate_study.
Study run_study(double first) {
    newton::set_study_floating_point();
    Study study{};
    study.X[0] = first;
    newton::iterate_study(study);
    return study;
}

// ABSOLUTE[i] is |X[i] - ROOT|, and the rows show ERRORRATIO[i] as ABSOLUTE[i] / ABSOLUTE[i-1]^2,
// with 0 at i = 0. For example, 0.11688311688311681 / 0.4285714285714286^2 = 0.6363636363636359.
TEST(Study, WorkedExampleFromTwoConvergesToOneInSevenSteps) {
    struct Row {
        const char* x;
        const char* absolute;
        const char* ratio;
    };
    const Row rows[] = {
        {"2.0", "1.0", "0.0"},
        {"1.4285714285714286", "0.4285714285714286", "0.4285714285714286"},
        {"1.1168831168831168", "0.11688311688311681", "0.6363636363636359"},
        {"1.0118196410331242", "0.011819641033124162", "0.8651685393258425"},
        {"1.000137536406218", "0.00013753640621794183", "0.9844849877891492"},
        {"1.0000000189127947", "1.8912794663705768e-08", "0.9998166460450217"},
        {"1.0000000000000004", "4.440892098500626e-16", "1.24153453981464"},
        {"1.0", "0.0", "0.0"},
    };
    Study study = run_study(2.0);
    EXPECT_EQ(study.ROOT, 1.0);
    ASSERT_EQ(study.NUMENDINTERATION, 7);
    for (int i = 0; i <= 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bits(study.X[i]), bits(decimal(rows[i].x)));
        EXPECT_EQ(bits(study.ABSOLUTE[i]), bits(decimal(rows[i].absolute)));
        EXPECT_EQ(bits(study.ERRORRATIO[i]), bits(decimal(rows[i].ratio)));
    }
}

// F(X[36]) is exactly 0, so the step adds nothing and X[37] equals X[36]. The ratio is then 1 /
// ABSOLUTE[36], which is about 1 / 3.139e-7 = 3185498.
TEST(Study, FromMinusThreeStopsAtThirtySevenOnlyInExtendedPrecision) {
    Study study = run_study(-3.0);
    EXPECT_EQ(study.ROOT, -2.0);
    ASSERT_EQ(study.NUMENDINTERATION, 37);
    EXPECT_EQ(bits(study.X[36]), bits(decimal("-2.000000313922656")));
    EXPECT_EQ(newton::F(study.X[36]), 0.0);
    EXPECT_EQ(bits(study.X[37]), bits(study.X[36]));
    EXPECT_EQ(bits(study.ERRORRATIO[37]), bits(decimal("3185498.0241171615")));
}

// 99 is the last index of a hundred iterates, X[0] to X[99].
TEST(Study, FarStartNeverMeetsTheStopTestAndShowsAllHundredIterates) {
    Study study = run_study(-1e10);
    EXPECT_EQ(study.NUMENDINTERATION, 99);
    EXPECT_EQ(bits(study.X[99]), bits(decimal("-2.000313702236114")));
}

// 0xFFF8000000000000 is a quiet NaN with its sign bit set. The POSITIVE_NAN cases need the clear
// sign, which only bits() can tell apart.
constexpr std::uint64_t DEFAULT_NAN = 0xFFF8000000000000u;  // 0/0, sign bit set
constexpr std::uint64_t POSITIVE_NAN = 0x7FF8000000000000u;
constexpr std::uint64_t POSITIVE_INFINITY = 0x7FF0000000000000u;

struct EdgeCase {
    const char* name;
    double first;
    double root;
    int last;
    int index;  // the iterate whose values are checked
    std::uint64_t x, absolute, ratio;
};

class StudyEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(StudyEdges, StopsWithTheExpectedSpecialValues) {
    const EdgeCase& c = GetParam();
    Study study = run_study(c.first);
    EXPECT_EQ(study.ROOT, c.root);
    EXPECT_EQ(study.NUMENDINTERATION, c.last);
    EXPECT_EQ(bits(study.X[c.index]), c.x);
    EXPECT_EQ(bits(study.ABSOLUTE[c.index]), c.absolute);
    EXPECT_EQ(bits(study.ERRORRATIO[c.index]), c.ratio);
}

// In the cases below, ABSOLUTE and ERRORRATIO follow from X by the same rules. For example, from 0
// the step gives X[1] = -2, so ABSOLUTE[1] = |-2 - 1| = 3 and ERRORRATIO[1] = 3 / 1^2 = 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, StudyEdges,
    testing::Values(
        // At the simple root: 0/0 ratio, the default NaN with its sign set.
        EdgeCase{"one", 1.0, 1.0, 1, 1, bits(1.0), bits(0.0), DEFAULT_NAN},
        // At the triple root F and DF vanish: the step is 0/0 and X(1) a NaN with its sign clear.
        EdgeCase{"minus_two", -2.0, -2.0, 1, 1, POSITIVE_NAN, POSITIVE_NAN, POSITIVE_NAN},
        // From zero (either sign) the first step lands exactly on -2.
        EdgeCase{"zero", 0.0, 1.0, 2, 1, bits(-2.0), bits(3.0), bits(3.0)},
        EdgeCase{"minus_zero", -0.0, 1.0, 2, 1, bits(-2.0), bits(3.0), bits(3.0)},
        // DF(0.25) is +0: the step is infinite.
        EdgeCase{"quarter", 0.25, 1.0, 2, 1, POSITIVE_INFINITY, POSITIVE_INFINITY, POSITIVE_INFINITY},
        // From 0.5 the iterates reach 1 exactly; the last ratio is 0/0.
        EdgeCase{"half", 0.5, 1.0, 8, 8, bits(1.0), bits(0.0), DEFAULT_NAN}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// X[1] is exactly -2, where F and DF are both 0, so the next step is 0/0.
TEST(Study, ZeroStartThenHitsTheTripleRootAndStopsOnANaN) {
    Study study = run_study(0.0);
    EXPECT_TRUE(std::isnan(study.X[2]));
}

// X[1] is +infinity, and the next step on an infinite iterate gives a NaN.
TEST(Study, InfiniteIterateGivesANaNNext) {
    Study study = run_study(0.25);
    EXPECT_TRUE(std::isnan(study.X[2]));
}

// ABSOLUTE[7] is 0 while ABSOLUTE[6] is not, so the ratio is exactly +0. The 0/0 NaN appears only
// at index 8.
TEST(Study, FromHalfReachesOneAtSevenWithZeroRatio) {
    Study study = run_study(0.5);
    EXPECT_EQ(study.X[7], 1.0);
    EXPECT_EQ(bits(study.ERRORRATIO[7]), bits(0.0));
}

// The bit comparisons show that DF gives +0 rather than -0 at both points, which fixes the sign of
// the infinite step from 0.25.
TEST(Study, DerivativeVanishesExactlyAtTheTripleRootAndAtAQuarter) {
    EXPECT_EQ(bits(newton::DF(-2.0)), bits(0.0));
    EXPECT_EQ(bits(newton::DF(0.25)), bits(0.0));
    EXPECT_EQ(newton::F(1.0), 0.0);
    EXPECT_EQ(newton::F(-2.0), 0.0);
    EXPECT_EQ(newton::F(0.25), -8.54296875);
}

}  // namespace
