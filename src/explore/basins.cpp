// Newton's method on f over the complex plane, in double complex arithmetic.
//
// A row is worked in blocks of pixels held as structure of arrays (real
// parts, imaginary parts, step counts), and every step treats the whole
// block at once with branch-free masks: a pixel that has reached a root, or
// became NaN, keeps its value and its count.  The loop over a block
// vectorises; it is built for AVX2 as well as the baseline, chosen at load
// time.  Without contraction both give the same bits.
#include <algorithm>
#include <cassert>

#include "explore/explore.h"

namespace explore {

namespace {

constexpr int BLOCK = 64;
// Within 1e-3 of a root, compared as squared distances.
constexpr double REACHED = 1e-6;

double grid_value(double min, double max, int index, int count) {
    if (count == 1) return 0.5 * (min + max);
    // The middle plus a signed fraction of the half-width: index and
    // count-1-index give values of opposite sign exactly when the range is
    // symmetric, so the map of a symmetric grid mirrors bit for bit.
    const double middle = 0.5 * (min + max);
    const double half = 0.5 * (max - min);
    return middle + half * (static_cast<double>(2 * index - (count - 1)) / static_cast<double>(count - 1));
}

bool near(double re, double im, double root) {
    const double dr = re - root;
    return dr * dr + im * im < REACHED;
}

// Steps every pixel of one block until all have reached a root, become NaN,
// or taken max_steps; steps[i] counts the steps pixel i took.  The counts are
// doubles so that every lane of the loop is a double: the baseline (SSE2) has
// no cheap way from a double comparison to a 64-bit integer.
__attribute__((target_clones("avx2", "default")))
void run_block(double* __restrict re, double* __restrict im, double* __restrict steps, int max_steps) {
    for (int s = 0; s < max_steps; ++s) {
        double running_count = 0;
        for (int i = 0; i < BLOCK; ++i) {
            const double x = re[i];
            const double y = im[i];
            const bool running = !near(x, y, 1.0) & !near(x, y, -2.0) & (x == x) & (y == y);
            // f(z) = (((z + 5) z + 6) z - 4) z - 8 and f'(z) = ((4z + 15) z + 12) z - 4 by Horner.
            double fr = x + 5.0, fi = y;
            double t = fr * x - fi * y + 6.0;
            fi = fr * y + fi * x;
            fr = t;
            t = fr * x - fi * y - 4.0;
            fi = fr * y + fi * x;
            fr = t;
            t = fr * x - fi * y - 8.0;
            fi = fr * y + fi * x;
            fr = t;
            double dr = 4.0 * x + 15.0, di = 4.0 * y;
            t = dr * x - di * y + 12.0;
            di = dr * y + di * x;
            dr = t;
            t = dr * x - di * y - 4.0;
            di = dr * y + di * x;
            dr = t;
            // f / f' = f conj(f') / |f'|^2.
            const double scale = 1.0 / (dr * dr + di * di);
            const double qr = (fr * dr + fi * di) * scale;
            const double qi = (fi * dr - fr * di) * scale;
            re[i] = running ? x - qr : x;
            im[i] = running ? y - qi : y;
            steps[i] += running ? 1.0 : 0.0;
            running_count += running ? 1.0 : 0.0;
        }
        if (running_count == 0) return;
    }
}

void basin_row(const BasinGrid& grid, int row, Root* roots, std::uint16_t* steps) {
    const double im0 = grid_im(grid, row);
    for (int first = 0; first < grid.width; first += BLOCK) {
        const int n = std::min(BLOCK, grid.width - first);
        alignas(64) double re[BLOCK];
        alignas(64) double im[BLOCK];
        alignas(64) double count[BLOCK] = {};
        for (int i = 0; i < BLOCK; ++i) {
            // Lanes past the row's end start on a root and stay there.
            re[i] = i < n ? grid_re(grid, first + i) : 1.0;
            im[i] = i < n ? im0 : 0.0;
        }
        run_block(re, im, count, grid.max_steps);
        for (int i = 0; i < n; ++i) {
            roots[first + i] = near(re[i], im[i], 1.0) ? Root::one : near(re[i], im[i], -2.0) ? Root::minus_two : Root::none;
            steps[first + i] = static_cast<std::uint16_t>(count[i]);
        }
    }
}

}  // namespace

double grid_re(const BasinGrid& grid, int column) { return grid_value(grid.re_min, grid.re_max, column, grid.width); }

// Row 0 is the top: the largest imaginary part.
double grid_im(const BasinGrid& grid, int row) { return grid_value(grid.im_max, grid.im_min, row, grid.height); }

BasinMap compute_basins(const BasinGrid& grid, int threads, Progress& progress) {
    assert(grid.width >= 1 && grid.height >= 1 && grid.width <= MAX_BASIN_SIDE && grid.height <= MAX_BASIN_SIDE);
    assert(grid.max_steps >= 1 && grid.max_steps <= MAX_BASIN_STEPS);
    const std::size_t pixels = static_cast<std::size_t>(grid.width) * static_cast<std::size_t>(grid.height);
    BasinMap map{grid, std::vector<Root>(pixels), std::vector<std::uint16_t>(pixels)};
    parallel_for(grid.height, 1, threads, progress, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t row = begin; row < end; ++row) {
            const std::size_t offset = static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.width);
            basin_row(grid, static_cast<int>(row), map.roots.data() + offset, map.steps.data() + offset);
        }
    });
    return map;
}

BasinCounts count_basins(const BasinMap& map) {
    BasinCounts counts;
    for (const Root root : map.roots) {
        if (root == Root::one) ++counts.one;
        else if (root == Root::minus_two) ++counts.minus_two;
        else ++counts.none;
    }
    return counts;
}

}  // namespace explore
