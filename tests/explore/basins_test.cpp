// The basin map's data: its grid, mirror symmetry, the roots' own pixels,
// the real axis, counts per root against a plain complex<double> Newton
// iteration, and independence of the thread count; for typed functions the
// roots found by clustering, the tape kernel against one-point evaluation,
// and the typed quartic against the built-in kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "explore/explore.h"

namespace {

using explore::BasinGrid;
using explore::BasinMap;
using methods::Method;

// The quartic's map: root 0 is 1, root 1 is -2.
constexpr std::uint16_t ONE = 0, MINUS_TWO = 1, NONE = explore::NO_BASIN_ROOT;

BasinMap basins(const BasinGrid& grid, int threads, const explore::Subject& subject = explore::study_subject(),
                Method method = Method::newton, double multiplicity = 1) {
    explore::Progress progress{.total = grid.height};
    BasinMap map = explore::compute_basins(grid, subject, method, multiplicity, threads, progress);
    EXPECT_EQ(progress.done.load(), grid.height);
    return map;
}

explore::Subject typed(const char* text) {
    explore::Subject subject;
    std::string error;
    EXPECT_EQ(explore::make_subject(text, subject, error), 0) << error;
    return subject;
}

std::size_t at(const BasinGrid& grid, int row, int column) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.width) + static_cast<std::size_t>(column);
}

// The same iteration written the plain way, with std::complex.
std::uint16_t reference_root(std::complex<double> z, int max_steps) {
    for (int step = 0;; ++step) {
        if (std::norm(z - 1.0) < 1e-6) return ONE;
        if (std::norm(z + 2.0) < 1e-6) return MINUS_TWO;
        if (step == max_steps) return NONE;
        const std::complex<double> f = (((z + 5.0) * z + 6.0) * z - 4.0) * z - 8.0;
        const std::complex<double> df = ((4.0 * z + 15.0) * z + 12.0) * z - 4.0;
        z -= f / df;
    }
}

TEST(Basins, GridRunsFromTheTopLeftCornerWithBothEndsIncluded) {
    const BasinGrid grid{-4, 2, -1, 3, 7, 5, 10};
    EXPECT_EQ(explore::grid_re(grid, 0), -4.0);
    EXPECT_EQ(explore::grid_re(grid, 6), 2.0);
    EXPECT_EQ(explore::grid_re(grid, 2), -2.0);
    EXPECT_EQ(explore::grid_im(grid, 0), 3.0);
    EXPECT_EQ(explore::grid_im(grid, 4), -1.0);
    EXPECT_EQ(explore::grid_im(grid, 3), 0.0);
}

class Mirror : public testing::TestWithParam<BasinGrid> {};

TEST_P(Mirror, SymmetricGridGivesMirroredRows) {
    const BasinGrid& grid = GetParam();
    const BasinMap map = basins(grid, 2);
    for (int row = 0; row < grid.height; ++row) {
        EXPECT_EQ(explore::grid_im(grid, row), -explore::grid_im(grid, grid.height - 1 - row));
        for (int column = 0; column < grid.width; ++column) {
            const std::size_t here = at(grid, row, column), there = at(grid, grid.height - 1 - row, column);
            ASSERT_EQ(map.root[here], map.root[there]) << row << "," << column;
            ASSERT_EQ(map.steps[here], map.steps[there]) << row << "," << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, Mirror,
                         testing::Values(BasinGrid{-4, 4, -4, 4, 130, 128, 100}, BasinGrid{-3, 1.5, -2.5, 2.5, 77, 101, 60}),
                         [](const testing::TestParamInfo<BasinGrid>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(Basins, TheRootsAreColouredByTheirOwnRoots) {
    // Steps of 1 along both axes: 1 and -2 are pixels of the grid.
    const BasinGrid grid{-4, 4, -4, 4, 9, 9, 100};
    const BasinMap map = basins(grid, 1);
    const std::size_t one = at(grid, 4, 5), minus_two = at(grid, 4, 2);
    EXPECT_EQ(map.roots, (std::vector<std::complex<double>>{1.0, -2.0}));
    EXPECT_EQ(map.root[one], ONE);
    EXPECT_EQ(map.steps[one], 0);
    EXPECT_EQ(map.root[minus_two], MINUS_TWO);
    EXPECT_EQ(map.steps[minus_two], 0);
}

TEST(Basins, KeyListsEachRootWithItsOwnColourAndPlacesItsPixels) {
    const BasinGrid grid{-4, 4, -4, 4, 9, 9, 100};
    const explore::BasinKey key = explore::basin_key(basins(grid, 1), explore::study_subject(), Method::newton, 1);
    ASSERT_EQ(key.roots.size(), 2u);
    EXPECT_EQ(key.roots[ONE].value, std::complex<double>(1.0));
    EXPECT_EQ(key.roots[MINUS_TWO].value, std::complex<double>(-2.0));
    const explore::Rgb blue = key.roots[0].colour, orange = key.roots[1].colour;
    EXPECT_GT(blue.b, blue.r);
    EXPECT_GT(orange.r, orange.b);
    EXPECT_EQ(key.no_root.r + key.no_root.g + key.no_root.b, 0.0);
    // The title names the function, the method and the range.
    for (const char* part : {"(z - 1)(z + 2)^3", "Newton's method", "Re -4 to 4", "Im -4 to 4"})
        EXPECT_NE(key.title.find(part), std::string::npos) << key.title;
}

// Maps of many roots need colours that stay apart: no two of the first
// eight closer than a clear step in RGB, and none near black (no root) or
// white (the figure's background).
TEST(Basins, PaletteColoursStayApart) {
    auto distance = [](explore::Rgb a, explore::Rgb b) {
        return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
    };
    for (std::size_t i = 0; i < 8; ++i) {
        const explore::Rgb c = explore::basin_palette_colour(i);
        EXPECT_GT(distance(c, {0, 0, 0}), 0.4) << i;
        EXPECT_GT(distance(c, {1, 1, 1}), 0.4) << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_GT(distance(c, explore::basin_palette_colour(j)), 0.25) << i << " " << j;
    }
}

TEST(Basins, RealAxisSplitsAtTheCriticalPointAQuarter) {
    // Real starts right of 1/4 (where f' = 0) go to 1, left of it to -2.
    const BasinGrid grid{-4, 4, -1, 1, 801, 3, 100};
    const BasinMap map = basins(grid, 2);
    for (int column = 0; column < grid.width; ++column) {
        const double x = explore::grid_re(grid, column);
        if (std::abs(x - 0.25) < 1e-9) continue;
        EXPECT_EQ(map.root[at(grid, 1, column)], x > 0.25 ? ONE : MINUS_TWO) << x;
    }
}

TEST(Basins, CountsPerRootAgreeWithAPlainComplexIteration) {
    const BasinGrid grid{-4, 4, -4, 4, 200, 160, 100};
    const BasinMap map = basins(grid, 2);
    std::int64_t reference[3] = {};  // 1, -2, none
    std::int64_t differing = 0;
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column) {
            const std::uint16_t root = reference_root({explore::grid_re(grid, column), explore::grid_im(grid, row)}, grid.max_steps);
            ++reference[root == NONE ? 2 : root];
            differing += root != map.root[at(grid, row, column)];
        }
    const explore::BasinCounts counts = explore::count_basins(map);
    ASSERT_EQ(counts.per_root.size(), 2u);
    const std::int64_t one = counts.per_root[ONE], minus_two = counts.per_root[MINUS_TWO];
    EXPECT_EQ(one + minus_two + counts.none, std::int64_t{grid.width} * grid.height);
    // std::complex divides with its own scaling, so a pixel on a basin
    // boundary may fall the other way; nowhere else.
    EXPECT_LE(differing, 10);
    EXPECT_NEAR(one, reference[0], 10);
    EXPECT_NEAR(minus_two, reference[1], 10);
    EXPECT_GT(one, 4000);
    EXPECT_GT(minus_two, 2 * one);
}

TEST(Basins, TooFewStepsLeavePixelsBlack) {
    const BasinGrid grid{-4, 4, -4, 4, 64, 64, 2};
    const explore::BasinCounts counts = explore::count_basins(basins(grid, 1));
    EXPECT_GT(counts.none, 64 * 64 / 2);
    EXPECT_EQ(explore::count_basins(basins(grid, 1, typed("z^3 - 1"))).none, 64 * 64)
        << "two steps from a distance of 4/63 or more stop nowhere";
}

TEST(Basins, ThreadCountDoesNotChangeTheMap) {
    const BasinGrid grid{-2.5, 1.5, -1.5, 2.5, 150, 97, 100};
    const BasinMap one = basins(grid, 1);
    for (const int threads : {2, 3}) {
        const BasinMap more = basins(grid, threads);
        EXPECT_EQ(one.root, more.root) << threads;
        EXPECT_EQ(one.steps, more.steps) << threads;
    }
    const BasinMap cubic = basins(grid, 1, typed("z^3 - 2z + 2"), Method::halley);
    for (const int threads : {2, 3}) {
        const BasinMap more = basins(grid, threads, typed("z^3 - 2z + 2"), Method::halley);
        EXPECT_EQ(cubic.roots, more.roots) << threads;
        EXPECT_EQ(cubic.root, more.root) << threads;
        EXPECT_EQ(cubic.steps, more.steps) << threads;
    }
}

// ---- Typed functions ---------------------------------------------------------

std::size_t nearest_root(const BasinMap& map, std::complex<double> z) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < map.roots.size(); ++i)
        if (std::abs(map.roots[i] - z) < std::abs(map.roots[best] - z)) best = i;
    return best;
}

TEST(TypedBasins, CubeRootsOfUnityShareADiscInThirdsWithThreefoldSymmetry) {
    const BasinGrid grid{-2, 2, -2, 2, 301, 301, 100};
    const BasinMap map = basins(grid, 2, typed("z^3 - 1"));
    const double s = std::sqrt(3.0) / 2;
    ASSERT_EQ(map.roots.size(), 3u);
    // By real part, then imaginary part.
    const std::complex<double> expected[] = {{-0.5, -s}, {-0.5, s}, {1.0, 0.0}};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_LT(std::abs(map.roots[i] - expected[i]), 1e-15) << i;
    EXPECT_EQ(map.roots[2], std::complex<double>(1.0)) << "a real root shows as real";

    // The disc inscribed in the square is threefold symmetric where the
    // square is not: each root takes a third of it, and a pixel rotated by
    // 120 degrees lands, to the pixel, on the next root's basin except along
    // the fractal boundaries.
    std::int64_t in_disc[3] = {}, disc = 0, rotated_agree = 0, rotated_compared = 0;
    const std::complex<double> turn = std::polar(1.0, 2 * M_PI / 3);
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column) {
            const std::complex<double> z{explore::grid_re(grid, column), explore::grid_im(grid, row)};
            // At 0, f' = 0: the first step is 1/0, and the pixel reaches no root.
            if (std::abs(z) > 2 || z == 0.0) continue;
            const std::uint16_t root = map.root[at(grid, row, column)];
            ASSERT_NE(root, NONE) << z;
            ++disc;
            ++in_disc[root];
            // Conjugates swap the two complex roots, pixel for pixel.
            const std::uint16_t mirrored = map.root[at(grid, grid.height - 1 - row, column)];
            ASSERT_EQ(mirrored, root == 2 ? 2 : 1 - root) << z;
            const std::complex<double> w = z * turn;
            const int c = static_cast<int>(std::lround((w.real() + 2) / 4 * (grid.width - 1)));
            const int r = static_cast<int>(std::lround((2 - w.imag()) / 4 * (grid.height - 1)));
            if (c < 0 || c >= grid.width || r < 0 || r >= grid.height) continue;
            ++rotated_compared;
            rotated_agree += nearest_root(map, map.roots[root] * turn) == map.root[at(grid, r, c)];
        }
    // Measured: thirds within 0.0006, 97.9% of rotated pixels agree.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<double>(in_disc[i]) / disc, 1.0 / 3, 0.003) << i;
    EXPECT_GT(static_cast<double>(rotated_agree) / rotated_compared, 0.97);
}

TEST(TypedBasins, RootsFoundAreThoseOfTheFunction) {
    struct Case {
        const char* f;
        Method method;
        std::vector<std::complex<double>> roots;
    };
    const Case cases[] = {
        {"z^2 + 1", Method::newton, {{0, -1}, {0, 1}}},
        {"z^2 + 1", Method::halley, {{0, -1}, {0, 1}}},
        // A double root at 1: the multiple-root method and Newton's both find it.
        {"(z - 1)^2 * (z + 1)", Method::newton, {-1.0, 1.0}},
        {"(z - 1)^2 * (z + 1)", Method::multiple, {-1.0, 1.0}},
        {"(z - 1)^2 * (z + 1)", Method::modified, {-1.0, 1.0}},
        // The roots in range first, then those some starts are thrown to.
        {"sin(z)", Method::newton, {-M_PI, 0.0, M_PI}},
    };
    const BasinGrid grid{-4, 4, -2, 2, 81, 41, 100};
    for (const Case& c : cases) {
        const BasinMap map = basins(grid, 2, typed(c.f), c.method, c.method == Method::modified ? 2.0 : 1.0);
        ASSERT_GE(map.roots.size(), c.roots.size()) << c.f;
        if (std::string(c.f) != "sin(z)") {
            EXPECT_EQ(map.roots.size(), c.roots.size()) << c.f;
        }
        for (std::size_t i = 0; i < c.roots.size(); ++i)
            EXPECT_LT(std::abs(map.roots[i] - c.roots[i]), 1e-7) << c.f << " " << i;
        const explore::BasinCounts counts = explore::count_basins(map);
        for (std::size_t i = 0; i < c.roots.size(); ++i) EXPECT_GT(counts.per_root[i], 0) << c.f << " " << i;
    }
}

TEST(TypedBasins, NoRootAnywhereLeavesEveryPixelBlack) {
    const BasinGrid grid{-4, 4, -4, 4, 64, 64, 100};
    for (const char* f : {"exp(z)", "1/z", "exp(z) + 0*z"}) {
        const BasinMap map = basins(grid, 2, typed(f));
        EXPECT_TRUE(map.roots.empty()) << f;
        EXPECT_EQ(explore::count_basins(map).none, 64 * 64) << f;
    }
}

TEST(TypedBasins, LegendStopsGrowingPastItsRootsShown) {
    // sin(z) on a long strip: starts near the maxima are thrown to dozens of roots.
    const BasinGrid grid{-40, 40, -1, 1, 801, 21, 100};
    const BasinMap map = basins(grid, 2, typed("sin(z)"));
    ASSERT_GT(map.roots.size(), explore::MAX_LEGEND_ROOTS + 2);
    explore::BasinKey key = explore::basin_key(map, typed("sin(z)"), Method::newton, 1);
    // The roots in range come first: 0 and the multiples of pi up to 12 pi.
    EXPECT_LT(std::abs(key.roots.front().value + 12 * M_PI), 1e-12) << key.roots.front().value;
    const explore::BasinFigureSize all = explore::basin_figure_size(grid, key);
    key.roots.resize(explore::MAX_LEGEND_ROOTS + 1);
    const explore::BasinFigureSize fewer = explore::basin_figure_size(grid, key);
    EXPECT_EQ(all.height, fewer.height);
    key.roots.resize(explore::MAX_LEGEND_ROOTS);
    EXPECT_LT(explore::basin_figure_size(grid, key).height, all.height) << "the 'and N more' row";
}

// The pixel's iteration one point at a time through ExpressionFunction, the
// method's quotient written out as the kernel writes it: the map's steps and
// stopping place must be these.
struct OnePoint {
    std::complex<double> z;
    int steps;
    bool stopped;
};

OnePoint iterate_one(const explore::Subject& subject, Method method, double multiplicity, std::complex<double> z,
                     const BasinGrid& grid) {
    const double floor = std::min((grid.re_max - grid.re_min) / (grid.width - 1), (grid.im_max - grid.im_min) / (grid.height - 1));
    for (int step = 0; step < grid.max_steps; ++step) {
        const scalars::Values<scalars::complex> v = subject.function->at(z);
        const auto mul = [](std::complex<double> a, std::complex<double> b) {
            return std::complex<double>(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
        };
        std::complex<double> num = v.f, den = v.df;
        if (method == Method::modified) num = {multiplicity * v.f.real(), multiplicity * v.f.imag()};
        if (method == Method::multiple || method == Method::halley) {
            const double k = method == Method::halley ? 2.0 : 1.0;
            const std::complex<double> ff = mul(v.f, v.df), dd = mul(v.df, v.df), f2 = mul(v.f, v.d2f);
            num = {k * ff.real(), k * ff.imag()};
            den = {k * dd.real() - f2.real(), k * dd.imag() - f2.imag()};
        }
        const double s = 1.0 / (den.real() * den.real() + den.imag() * den.imag());
        const std::complex<double> q{(num.real() * den.real() + num.imag() * den.imag()) * s,
                                     (num.imag() * den.real() - num.real() * den.imag()) * s};
        z -= q;
        if (std::isnan(z.real()) || std::isnan(z.imag())) return {z, step + 1, false};
        const double scale = std::max({std::fabs(z.real()), std::fabs(z.imag()), floor});
        if (std::max(std::fabs(q.real()), std::fabs(q.imag())) <= explore::BASIN_STEP_TOLERANCE * scale)
            return {z, step + 1, true};
    }
    return {z, grid.max_steps, false};
}

TEST(TypedBasins, TapeKernelStepsAsTheOnePointIteration) {
    const BasinGrid grid{-3, 3, -2, 2, 150, 101, 60};
    const explore::Subject subject = typed("z^3 - 2z + 2");
    for (const Method method : {Method::newton, Method::multiple, Method::modified, Method::halley}) {
        const double multiplicity = method == Method::modified ? 1.5 : 1.0;
        const BasinMap map = basins(grid, 2, subject, method, multiplicity);
        int stopped = 0, running = 0;
        for (int row = 0; row < grid.height; row += 7)
            for (int column = 0; column < grid.width; column += 3) {
                const OnePoint one = iterate_one(subject, method, multiplicity,
                                                 {explore::grid_re(grid, column), explore::grid_im(grid, row)}, grid);
                const std::size_t i = at(grid, row, column);
                ASSERT_EQ(map.steps[i], one.steps) << row << "," << column;
                if (one.stopped) {
                    ++stopped;
                    ASSERT_NE(map.root[i], NONE) << row << "," << column;
                    EXPECT_LT(std::abs(map.roots[map.root[i]] - one.z), 1e-3) << row << "," << column;
                } else {
                    ++running;
                    EXPECT_EQ(map.root[i], NONE) << row << "," << column;
                }
            }
        // Both outcomes are met: the 2-cycle 0, 1 of Newton's method holds some starts.
        EXPECT_GT(stopped, 500) << methods::method_name(method);
        if (method == Method::newton) {
            EXPECT_GT(running, 0);
        }
    }
}

TEST(TypedBasins, TypedQuarticMapsAsTheBuiltInKernel) {
    const BasinGrid grid{-4, 4, -4, 4, 400, 400, 100};
    const BasinMap built_in = basins(grid, 2);
    const BasinMap typed_map = basins(grid, 2, typed("x^4 + 5*x^3 + 6*x^2 - 4*x - 8"));
    // The triple root refined in double keeps an error near its floor
    // eps^(1/3) = 6e-6 (the legend's six digits show -2).
    ASSERT_EQ(typed_map.roots.size(), 2u);
    EXPECT_LT(std::abs(typed_map.roots[0] + 2.0), 1e-5);
    EXPECT_EQ(typed_map.roots[1], 1.0);
    // The built-in kernel evaluates by Horner's rule, the tape as typed:
    // rounding differs, and a pixel on a basin boundary may go the other way.
    std::int64_t differing = 0;
    const auto same = [&](std::uint16_t a, std::uint16_t b) {
        if (a == NONE || b == NONE) return a == b;
        return std::abs(built_in.roots[a] - typed_map.roots[b]) < 1e-3;
    };
    for (std::size_t i = 0; i < built_in.root.size(); ++i) differing += !same(built_in.root[i], typed_map.root[i]);
    // None differ on this grid (nor at 1024x1024); a hundredth of a percent may.
    EXPECT_LE(differing, 16) << "of " << built_in.root.size();
}

}  // namespace
