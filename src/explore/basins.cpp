// Root-finding methods over the complex plane, in double complex arithmetic.
//
// Both kernels work a row in blocks of pixels held as structure of arrays
// (real parts, imaginary parts, step counts, masks), and every step treats
// the whole block at once with branch-free masks: a pixel that has stopped
// keeps its value and its count.  The loops over a block vectorise; they are
// built for AVX2 as well as the baseline, chosen at load time.  Without
// contraction both give the same bits.
//
// The study's quartic by Newton's method has a hand-written kernel that
// knows its two roots.  Any other function or method evaluates f, f' (and
// f'') from an expression tape, one per thread, and the roots are found
// afterwards by clustering the points where the pixels stopped.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "drawing.h"

#include "explore/explore.h"

namespace explore {

namespace {

using methods::Method;

double grid_value(double min, double max, int index, int count) {
    if (count == 1) return 0.5 * (min + max);
    // The middle plus a signed fraction of the half-width: index and
    // count-1-index give values of opposite sign exactly when the range is
    // symmetric, so the map of a symmetric grid mirrors bit for bit.
    const double middle = 0.5 * (min + max);
    const double half = 0.5 * (max - min);
    return middle + half * (static_cast<double>(2 * index - (count - 1)) / static_cast<double>(count - 1));
}

std::size_t pixel_count(const BasinGrid& grid) {
    return static_cast<std::size_t>(grid.width) * static_cast<std::size_t>(grid.height);
}

// ---- The study's quartic ----------------------------------------------------

constexpr int QUARTIC_BLOCK = 64;
// Within 1e-3 of a root, compared as squared distances.
constexpr double REACHED = 1e-6;
constexpr std::uint16_t QUARTIC_ONE = 0, QUARTIC_MINUS_TWO = 1;

bool near(double re, double im, double root) {
    const double dr = re - root;
    return dr * dr + im * im < REACHED;
}

// Steps every pixel of one block until all have reached a root, become NaN,
// or taken max_steps; steps[i] counts the steps pixel i took.  The counts are
// doubles so that every lane of the loop is a double: the baseline (SSE2) has
// no cheap way from a double comparison to a 64-bit integer.
__attribute__((target_clones("avx2", "default")))
void run_quartic_block(double* __restrict re, double* __restrict im, double* __restrict steps, int max_steps) {
    for (int s = 0; s < max_steps; ++s) {
        double running_count = 0;
        for (int i = 0; i < QUARTIC_BLOCK; ++i) {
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

void quartic_row(const BasinGrid& grid, int row, std::uint16_t* roots, std::uint16_t* steps) {
    const double im0 = grid_im(grid, row);
    for (int first = 0; first < grid.width; first += QUARTIC_BLOCK) {
        const int n = std::min(QUARTIC_BLOCK, grid.width - first);
        alignas(64) double re[QUARTIC_BLOCK];
        alignas(64) double im[QUARTIC_BLOCK];
        alignas(64) double count[QUARTIC_BLOCK] = {};
        for (int i = 0; i < QUARTIC_BLOCK; ++i) {
            // Lanes past the row's end start on a root and stay there.
            re[i] = i < n ? grid_re(grid, first + i) : 1.0;
            im[i] = i < n ? im0 : 0.0;
        }
        run_quartic_block(re, im, count, grid.max_steps);
        for (int i = 0; i < n; ++i) {
            roots[first + i] = near(re[i], im[i], 1.0)    ? QUARTIC_ONE
                               : near(re[i], im[i], -2.0) ? QUARTIC_MINUS_TWO
                                                          : NO_BASIN_ROOT;
            steps[first + i] = static_cast<std::uint16_t>(count[i]);
        }
    }
}

BasinMap quartic_basins(const BasinGrid& grid, int threads, Progress& progress) {
    BasinMap map{grid, {1.0, -2.0}, std::vector<std::uint16_t>(pixel_count(grid)), std::vector<std::uint16_t>(pixel_count(grid))};
    parallel_for(grid.height, 1, threads, progress, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t row = begin; row < end; ++row) {
            const std::size_t offset = static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.width);
            quartic_row(grid, static_cast<int>(row), map.root.data() + offset, map.steps.data() + offset);
        }
    });
    return map;
}

// ---- Any function, through a tape --------------------------------------------

constexpr int B = expression::BLOCK;

// A block's state: z, the steps taken, and two masks as doubles (1 or 0),
// so that every lane of the loops is a double; and the pixel each lane
// works on, -1 for none.
struct Lanes {
    alignas(64) double re[B], im[B], steps[B], running[B], stopped[B];
    std::int64_t pixel[B];
};

// One step of the method over the block from the tape's f, f' (and f''):
// z - num/den with num/den the method's quotient, the division written out.
// A running pixel stops when the step is within tolerance of `scale`
// (max(|Re z|, |Im z|, floor)), and ends when z is not a number or it has
// taken max_steps.  Returns how many still run.
template <Method method>
__attribute__((target_clones("avx2", "default")))
int step_block(Lanes& __restrict lanes, const expression::ComplexTape& tape, double multiplicity, double floor,
                  double max_steps) {
    const double* __restrict fr = tape.re(0);
    const double* __restrict fi = tape.im(0);
    const double* __restrict dr = tape.re(1);
    const double* __restrict di = tape.im(1);
    const bool second = method == Method::multiple || method == Method::halley;
    const double* __restrict d2r = second ? tape.re(2) : fr;
    const double* __restrict d2i = second ? tape.im(2) : fi;
    for (int i = 0; i < B; ++i) {
        double nr, ni, er, ei;  // numerator and denominator
        if constexpr (method == Method::newton) {
            nr = fr[i], ni = fi[i], er = dr[i], ei = di[i];
        } else if constexpr (method == Method::modified) {
            nr = multiplicity * fr[i], ni = multiplicity * fi[i], er = dr[i], ei = di[i];
        } else {
            // f f' over f'^2 - f f'' (multiple), 2 f f' over 2 f'^2 - f f'' (halley).
            const double ffr = fr[i] * dr[i] - fi[i] * di[i], ffi = fr[i] * di[i] + fi[i] * dr[i];
            const double ddr = dr[i] * dr[i] - di[i] * di[i], ddi = dr[i] * di[i] + di[i] * dr[i];
            const double f2r = fr[i] * d2r[i] - fi[i] * d2i[i], f2i = fr[i] * d2i[i] + fi[i] * d2r[i];
            const double k = method == Method::halley ? 2.0 : 1.0;
            nr = k * ffr, ni = k * ffi, er = k * ddr - f2r, ei = k * ddi - f2i;
        }
        const double s = 1.0 / (er * er + ei * ei);
        const double qr = (nr * er + ni * ei) * s;
        const double qi = (ni * er - nr * ei) * s;
        const double x = lanes.re[i], y = lanes.im[i];
        const double zr = x - qr, zi = y - qi;
        const double scale = std::max(std::max(std::fabs(zr), std::fabs(zi)), floor);
        const bool tiny = std::max(std::fabs(qr), std::fabs(qi)) <= BASIN_STEP_TOLERANCE * scale;
        const bool number = (zr == zr) & (zi == zi);
        const bool running = lanes.running[i] != 0.0;
        lanes.re[i] = running ? zr : x;
        lanes.im[i] = running ? zi : y;
        const double steps = lanes.steps[i] + (running ? 1.0 : 0.0);
        lanes.steps[i] = steps;
        lanes.stopped[i] = running & tiny & number ? 1.0 : lanes.stopped[i];
        lanes.running[i] = running & !tiny & number & (steps < max_steps) ? 1.0 : 0.0;
    }
    // Counted apart, in integers: a sum of doubles must keep its order,
    // which would make the loop above a chain of scalar additions.
    int running_count = 0;
    for (int i = 0; i < B; ++i) running_count += static_cast<int>(lanes.running[i]);
    return running_count;
}

using StepBlock = int (*)(Lanes&, const expression::ComplexTape&, double, double, double);

StepBlock step_function(Method method) {
    switch (method) {
        case Method::multiple: return step_block<Method::multiple>;
        case Method::modified: return step_block<Method::modified>;
        case Method::halley: return step_block<Method::halley>;
        default: break;
    }
    return step_block<Method::newton>;
}

// Stopping places are grouped on a grid of cells about a relative 1e-3
// wide: the cell side is a power of two near 2^-10 max(|Re z|, |Im z|, floor).
struct Cell {
    int exponent;
    long long re, im;
    auto operator<=>(const Cell&) const = default;
};

constexpr int CELL_BITS = 10;

Cell cell_of(double re, double im, double floor) {
    const int exponent = std::ilogb(std::max(std::max(std::fabs(re), std::fabs(im)), floor)) - CELL_BITS;
    return {exponent, std::llround(std::ldexp(re, -exponent)), std::llround(std::ldexp(im, -exponent))};
}

// The cells met so far, numbered in the order met; each keeps the point of
// the lowest pixel that stopped in it, so that the result does not depend on
// the order the threads finish their rows in.
struct CellTable {
    std::mutex lock;
    std::map<Cell, std::uint16_t> number;
    std::vector<std::complex<double>> point;
    std::vector<std::size_t> first_pixel;
    std::vector<std::int64_t> pixels;
};

// What one chunk of rows met, numbered for the chunk, then renumbered in the table.
struct ChunkCells {
    std::vector<Cell> cells;
    std::vector<std::complex<double>> point;
    std::vector<std::size_t> first_pixel;
    std::vector<std::int64_t> pixels;
    // The cell met last, checked first, with the box of points that fall
    // in it (strictly inside, so that rounding ties need no care).
    std::uint16_t last = 0;
    double re_low = 0, re_high = -1, im_low = 0, im_high = -1, scale_low = 0, scale_high = -1;

    std::uint16_t add(double re, double im, double floor, std::size_t pixel) {
        const double scale = std::max(std::max(std::fabs(re), std::fabs(im)), floor);
        if (re > re_low && re < re_high && im > im_low && im < im_high && scale >= scale_low && scale < scale_high) {
            ++pixels[last];
            return last;
        }
        const Cell cell = cell_of(re, im, floor);
        const auto found = std::find(cells.begin(), cells.end(), cell);
        last = static_cast<std::uint16_t>(found - cells.begin());
        if (found == cells.end()) {
            cells.push_back(cell);
            point.push_back({re, im});
            first_pixel.push_back(pixel);
            pixels.push_back(0);
        }
        const double side = std::ldexp(1.0, cell.exponent);
        re_low = (static_cast<double>(cell.re) - 0.5) * side, re_high = (static_cast<double>(cell.re) + 0.5) * side;
        im_low = (static_cast<double>(cell.im) - 0.5) * side, im_high = (static_cast<double>(cell.im) + 0.5) * side;
        scale_low = std::ldexp(1.0, cell.exponent + CELL_BITS), scale_high = 2 * scale_low;
        ++pixels[last];
        return last;
    }
};

// Puts the chunk's cells into the table and its pixels' numbers into the table's.
void merge_chunk(CellTable& table, const ChunkCells& chunk, std::uint16_t* root, std::size_t pixels) {
    std::vector<std::uint16_t> renumber(chunk.cells.size(), NO_BASIN_ROOT);
    {
        const std::lock_guard<std::mutex> hold(table.lock);
        for (std::size_t i = 0; i < chunk.cells.size(); ++i) {
            auto found = table.number.find(chunk.cells[i]);
            if (found == table.number.end()) {
                if (table.point.size() >= MAX_BASIN_CLUSTERS) continue;
                found = table.number.emplace(chunk.cells[i], static_cast<std::uint16_t>(table.point.size())).first;
                table.point.push_back(chunk.point[i]);
                table.first_pixel.push_back(chunk.first_pixel[i]);
                table.pixels.push_back(0);
            }
            const std::size_t n = found->second;
            table.pixels[n] += chunk.pixels[i];
            if (chunk.first_pixel[i] < table.first_pixel[n]) {
                table.first_pixel[n] = chunk.first_pixel[i];
                table.point[n] = chunk.point[i];
            }
            renumber[i] = found->second;
        }
    }
    for (std::size_t i = 0; i < pixels; ++i)
        if (root[i] != NO_BASIN_ROOT) root[i] = renumber[root[i]];
}

// Pixels [first, end) of the map, row-major, through one block: a lane
// whose pixel has ended takes the next one, so that no lane idles while a
// slow pixel holds the others back.  The lanes are refilled once a quarter
// of them have ended, so that the refill's per-lane work stays rare.
void tape_chunk(const BasinGrid& grid, std::span<const double> columns, std::span<const double> rows, std::int64_t first,
                std::int64_t end, expression::ComplexTape& tape, StepBlock step, double multiplicity, double floor,
                ChunkCells& cells, BasinMap& map) {
    Lanes lanes;
    std::int64_t next = first;
    // The next pixel's column and row.
    int column = static_cast<int>(first % grid.width), row = static_cast<int>(first / grid.width);
    // Ends the lanes that stopped, starts the next pixels in them, and
    // returns how many lanes run.
    const auto refill = [&] {
        int running = 0;
        for (int i = 0; i < B; ++i) {
            if (lanes.running[i] != 0.0) {
                ++running;
                continue;
            }
            if (const std::int64_t pixel = lanes.pixel[i]; pixel >= 0) {
                const std::size_t p = static_cast<std::size_t>(pixel);
                map.steps[p] = static_cast<std::uint16_t>(lanes.steps[i]);
                map.root[p] = lanes.stopped[i] != 0.0
                                  ? cells.add(lanes.re[i], lanes.im[i], floor, p)
                                  : NO_BASIN_ROOT;
            }
            lanes.steps[i] = 0;
            lanes.stopped[i] = 0;
            if (next == end) {
                // No pixel left: the lane keeps a number and does not run.
                lanes.pixel[i] = -1;
                lanes.running[i] = 0;
                continue;
            }
            lanes.pixel[i] = next++;
            lanes.re[i] = columns[static_cast<std::size_t>(column)];
            lanes.im[i] = rows[static_cast<std::size_t>(row)];
            lanes.running[i] = 1;
            ++running;
            if (++column == grid.width) column = 0, ++row;
        }
        return running;
    };
    for (int i = 0; i < B; ++i) lanes.re[i] = columns[0], lanes.im[i] = rows[0], lanes.running[i] = 0, lanes.pixel[i] = -1;
    const double max_steps = grid.max_steps;
    for (int running = refill(); running > 0;) {
        tape.run(lanes.re, lanes.im);
        running = step(lanes, tape, multiplicity, floor, max_steps);
        if (running > B * 3 / 4 || (running > 0 && next >= end)) continue;
        running = refill();
    }
}

// The multiple-root method from z, which converges fast to a root of any
// multiplicity; the point where |f| was least.
constexpr int REFINE_STEPS = 60;

std::complex<double> refine(const scalars::Function& f, std::complex<double> z, double& least) {
    std::complex<double> best = z;
    least = INFINITY;
    for (int s = 0; s < REFINE_STEPS; ++s) {
        const scalars::Values<scalars::complex> v = f.at(z);
        const double size = std::abs(v.f);
        if (size < least) least = size, best = z;
        if (size == 0) break;
        const std::complex<double> next = z - v.f * v.df / (v.df * v.df - v.f * v.d2f);
        if (!(std::isfinite(next.real()) && std::isfinite(next.imag()))) break;
        z = next;
    }
    return best;
}

// f is zero to rounding at z: |f| no more than a little above what
// evaluating it loses, estimated from the scale |f'| |z| of its terms.
bool is_root(const scalars::Function& f, std::complex<double> z, double least) {
    const scalars::Values<scalars::complex> v = f.at(z);
    return least <= 1e-8 * std::max(1.0, std::abs(v.df) * std::max(1.0, std::abs(z)));
}

// A part below 1e-8 of the other is rounding: a real root shows as real.
std::complex<double> tidy(std::complex<double> z) {
    const double size = std::max(std::fabs(z.real()), std::fabs(z.imag()));
    return {std::fabs(z.real()) <= 1e-8 * size ? 0.0 : z.real(), std::fabs(z.imag()) <= 1e-8 * size ? 0.0 : z.imag()};
}

// A cluster of fewer pixels than a millionth of the map is dropped.
constexpr std::size_t SMALLEST_CLUSTER_SHARE = 1'000'000;

// The cells' clusters as roots: returns each cell's root index (or none).
std::vector<std::uint16_t> find_roots(const CellTable& table, const scalars::Function& f, const BasinGrid& grid,
                                      double floor, std::vector<std::complex<double>>& roots) {
    const std::size_t pixels = pixel_count(grid);
    const std::size_t cells = table.point.size();
    // Biggest cells first: each cell joins the first cluster whose seed is
    // within two cells' widths, else seeds one.
    std::vector<std::size_t> order(cells);
    for (std::size_t i = 0; i < cells; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(table.pixels[b], table.first_pixel[a]) < std::tie(table.pixels[a], table.first_pixel[b]);
    });
    const auto near_enough = [&](std::complex<double> a, std::complex<double> b) {
        const double scale = std::max({std::fabs(a.real()), std::fabs(a.imag()), std::fabs(b.real()), std::fabs(b.imag()), floor});
        return std::abs(a - b) <= std::ldexp(2.0, -CELL_BITS) * 2 * scale;
    };
    std::vector<std::size_t> cluster_of(cells);
    std::vector<std::complex<double>> seeds;
    std::vector<std::int64_t> sizes;
    for (const std::size_t c : order) {
        std::size_t k = 0;
        while (k < seeds.size() && !near_enough(seeds[k], table.point[c])) ++k;
        if (k == seeds.size()) seeds.push_back(table.point[c]), sizes.push_back(0);
        cluster_of[c] = k;
        sizes[k] += table.pixels[c];
    }
    // Refined, checked, and merged where two refine to the same root.
    const std::int64_t smallest = std::max<std::int64_t>(1, static_cast<std::int64_t>(pixels / SMALLEST_CLUSTER_SHARE));
    std::vector<std::complex<double>> found;
    std::vector<std::size_t> root_of_cluster(seeds.size(), NO_BASIN_ROOT);
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        if (sizes[k] < smallest) continue;
        double least = 0;
        const std::complex<double> root = tidy(refine(f, seeds[k], least));
        if (!is_root(f, root, least) || !near_enough(root, seeds[k])) continue;
        std::size_t r = 0;
        while (r < found.size() && !near_enough(found[r], root)) ++r;
        if (r == found.size()) found.push_back(root);
        root_of_cluster[k] = r;
    }
    // Numbered by real part, then imaginary part, those in the map's range
    // first, so that they take the palette's first colours; real parts that
    // differ by rounding alone (-0.5 and -0.49999999999999994) count as equal.
    std::vector<std::size_t> rank(found.size());
    for (std::size_t i = 0; i < rank.size(); ++i) rank[i] = i;
    const auto inside = [&](std::complex<double> z) {
        return z.real() >= grid.re_min && z.real() <= grid.re_max && z.imag() >= grid.im_min && z.imag() <= grid.im_max;
    };
    std::sort(rank.begin(), rank.end(), [&](std::size_t a, std::size_t b) {
        if (inside(found[a]) != inside(found[b])) return inside(found[a]);
        const double scale = std::max({std::abs(found[a]), std::abs(found[b]), floor});
        if (std::fabs(found[a].real() - found[b].real()) > 1e-9 * scale) return found[a].real() < found[b].real();
        return found[a].imag() < found[b].imag();
    });
    std::vector<std::size_t> index_of(found.size());
    roots.clear();
    for (std::size_t i = 0; i < rank.size(); ++i) {
        index_of[rank[i]] = i;
        roots.push_back(found[rank[i]]);
    }
    std::vector<std::uint16_t> root_of_cell(cells, NO_BASIN_ROOT);
    for (std::size_t c = 0; c < cells; ++c) {
        const std::size_t r = root_of_cluster[cluster_of[c]];
        if (r != NO_BASIN_ROOT) root_of_cell[c] = static_cast<std::uint16_t>(index_of[r]);
    }
    return root_of_cell;
}

// The pixel spacing, the least scale a step is measured against.
double pixel_spacing(const BasinGrid& grid) {
    const double re = grid.width > 1 ? (grid.re_max - grid.re_min) / (grid.width - 1) : grid.re_max - grid.re_min;
    const double im = grid.height > 1 ? (grid.im_max - grid.im_min) / (grid.height - 1) : grid.im_max - grid.im_min;
    return std::min(re, im);
}

BasinMap tape_basins(const BasinGrid& grid, const Subject& subject, Method method, double multiplicity, int threads,
                     Progress& progress) {
    const bool second = method == Method::multiple || method == Method::halley;
    const expression::ComplexTape tape(subject.derivatives, second ? expression::Outputs::f_df_d2f : expression::Outputs::f_df);
    const StepBlock step = step_function(method);
    const double floor = pixel_spacing(grid);
    BasinMap map{grid, {}, std::vector<std::uint16_t>(pixel_count(grid)), std::vector<std::uint16_t>(pixel_count(grid))};
    CellTable table;
    std::vector<double> columns(static_cast<std::size_t>(grid.width)), rows(static_cast<std::size_t>(grid.height));
    for (int c = 0; c < grid.width; ++c) columns[static_cast<std::size_t>(c)] = grid_re(grid, c);
    for (int r = 0; r < grid.height; ++r) rows[static_cast<std::size_t>(r)] = grid_im(grid, r);
    // A few rows per chunk, so that a thread's tape is copied seldom.
    constexpr std::int64_t ROWS = 4;
    parallel_for(grid.height, ROWS, threads, progress, [&](std::int64_t begin, std::int64_t end) {
        expression::ComplexTape mine(tape);
        ChunkCells cells;
        const std::int64_t first = begin * grid.width, last = end * grid.width;
        tape_chunk(grid, columns, rows, first, last, mine, step, multiplicity, floor, cells, map);
        merge_chunk(table, cells, map.root.data() + first, static_cast<std::size_t>(last - first));
    });
    const std::vector<std::uint16_t> root_of_cell = find_roots(table, *subject.function, grid, floor, map.roots);
    for (std::uint16_t& root : map.root)
        if (root != NO_BASIN_ROOT) root = root_of_cell[root];
    return map;
}

}  // namespace

double grid_re(const BasinGrid& grid, int column) { return grid_value(grid.re_min, grid.re_max, column, grid.width); }

// Row 0 is the top: the largest imaginary part.
double grid_im(const BasinGrid& grid, int row) { return grid_value(grid.im_max, grid.im_min, row, grid.height); }

bool basin_method_supported(Method method) {
    return method == Method::newton || method == Method::multiple || method == Method::modified || method == Method::halley;
}

BasinMap compute_basins(const BasinGrid& grid, const Subject& subject, Method method, double multiplicity, int threads,
                        Progress& progress) {
    assert(grid.width >= 1 && grid.height >= 1 && grid.width <= MAX_BASIN_SIDE && grid.height <= MAX_BASIN_SIDE);
    assert(grid.max_steps >= 1 && grid.max_steps <= MAX_BASIN_STEPS);
    assert(basin_method_supported(method) && multiplicity > 0);
    if (!subject.typed && method == Method::newton) return quartic_basins(grid, threads, progress);
    return tape_basins(grid, subject, method, multiplicity, threads, progress);
}

BasinCounts count_basins(const BasinMap& map) {
    BasinCounts counts{std::vector<std::int64_t>(map.roots.size()), 0};
    for (const std::uint16_t root : map.root) {
        if (root == NO_BASIN_ROOT) ++counts.none;
        else ++counts.per_root[root];
    }
    return counts;
}

std::string basin_root_text(std::complex<double> z) {
    if (z.imag() == 0) return number_text(z.real());
    if (z.real() == 0) return number_text(z.imag()) + "i";
    return number_text(z.real()) + (z.imag() < 0 ? " - " : " + ") + number_text(std::fabs(z.imag())) + "i";
}

std::string basin_counts_line(const BasinMap& map) {
    const BasinCounts counts = count_basins(map);
    std::string line = "pixels:";
    for (std::size_t i = 0; i < map.roots.size(); ++i)
        line += " root " + basin_root_text(map.roots[i]) + " " + std::to_string(counts.per_root[i]) + ",";
    return line + " none " + std::to_string(counts.none) + '\n';
}

}  // namespace explore
