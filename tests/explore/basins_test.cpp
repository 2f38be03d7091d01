// The basin map's data: its grid, mirror symmetry, the roots' own pixels,
// the real axis, counts per root against a plain complex<double> Newton
// iteration, and independence of the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "explore/explore.h"

namespace {

using explore::BasinGrid;
using explore::BasinMap;
using explore::Root;

BasinMap basins(const BasinGrid& grid, int threads) {
    explore::Progress progress{.total = grid.height};
    BasinMap map = explore::compute_basins(grid, threads, progress);
    EXPECT_EQ(progress.done.load(), grid.height);
    return map;
}

std::size_t at(const BasinGrid& grid, int row, int column) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.width) + static_cast<std::size_t>(column);
}

// The same iteration written the plain way, with std::complex.
Root reference_root(std::complex<double> z, int max_steps) {
    for (int step = 0;; ++step) {
        if (std::norm(z - 1.0) < 1e-6) return Root::one;
        if (std::norm(z + 2.0) < 1e-6) return Root::minus_two;
        if (step == max_steps) return Root::none;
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
            ASSERT_EQ(map.roots[here], map.roots[there]) << row << "," << column;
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
    EXPECT_EQ(map.roots[one], Root::one);
    EXPECT_EQ(map.steps[one], 0);
    EXPECT_EQ(map.roots[minus_two], Root::minus_two);
    EXPECT_EQ(map.steps[minus_two], 0);
}

TEST(Basins, KeyListsEachRootWithItsOwnColourAndPlacesItsPixels) {
    const BasinGrid grid{-4, 4, -4, 4, 9, 9, 100};
    const explore::BasinKey key = explore::quartic_basin_key(grid);
    ASSERT_EQ(key.roots.size(), 2u);
    EXPECT_EQ(key.roots[explore::basin_root_index(Root::one)].value, std::complex<double>(1.0));
    EXPECT_EQ(key.roots[explore::basin_root_index(Root::minus_two)].value, std::complex<double>(-2.0));
    EXPECT_EQ(explore::basin_root_index(Root::none), -1);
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
        EXPECT_EQ(map.roots[at(grid, 1, column)], x > 0.25 ? Root::one : Root::minus_two) << x;
    }
}

TEST(Basins, CountsPerRootAgreeWithAPlainComplexIteration) {
    const BasinGrid grid{-4, 4, -4, 4, 200, 160, 100};
    const BasinMap map = basins(grid, 2);
    explore::BasinCounts reference;
    std::int64_t differing = 0;
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column) {
            const Root root = reference_root({explore::grid_re(grid, column), explore::grid_im(grid, row)}, grid.max_steps);
            (root == Root::one ? reference.one : root == Root::minus_two ? reference.minus_two : reference.none)++;
            differing += root != map.roots[at(grid, row, column)];
        }
    const explore::BasinCounts counts = explore::count_basins(map);
    EXPECT_EQ(counts.one + counts.minus_two + counts.none, std::int64_t{grid.width} * grid.height);
    // std::complex divides with its own scaling, so a pixel on a basin
    // boundary may fall the other way; nowhere else.
    EXPECT_LE(differing, 10);
    EXPECT_NEAR(counts.one, reference.one, 10);
    EXPECT_NEAR(counts.minus_two, reference.minus_two, 10);
    EXPECT_GT(counts.one, 4000);
    EXPECT_GT(counts.minus_two, 2 * counts.one);
}

TEST(Basins, TooFewStepsLeavePixelsBlack) {
    const BasinGrid grid{-4, 4, -4, 4, 64, 64, 2};
    const explore::BasinCounts counts = explore::count_basins(basins(grid, 1));
    EXPECT_GT(counts.none, 64 * 64 / 2);
}

TEST(Basins, ThreadCountDoesNotChangeTheMap) {
    const BasinGrid grid{-2.5, 1.5, -1.5, 2.5, 150, 97, 100};
    const BasinMap one = basins(grid, 1);
    for (const int threads : {2, 3}) {
        const BasinMap more = basins(grid, threads);
        EXPECT_EQ(one.roots, more.roots) << threads;
        EXPECT_EQ(one.steps, more.steps) << threads;
    }
}

}  // namespace
