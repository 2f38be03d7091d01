// The expression tapes against hand-written kernels of the same functions,
// in one run so that the ratios hold on a noisy machine.  Each measures f
// and f' over blocks of points, and a Newton iteration on a block (f, f',
// the quotient and the step), on one core:
//   - the study's quartic and z^3 - 1 in complex double (the basin maps);
//   - the quartic and x^3 - 2x + 2 in real double (the sweeps).
// The hand-written kernels use Horner's scheme, as the built-in basin map
// does; the tapes follow the tree as typed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include "expression/expression.h"

namespace {

// The tapes' block width; every hand-written kernel loops over exactly B points, so one call of a
// kernel and one run of a tape cover the same points.
constexpr int B = expression::BLOCK;
// BLOCKS blocks of B points each: 16384 points in all when B divides 16384.
constexpr int BLOCKS = 16384 / B;
// Each Newton benchmark takes 16 steps from every point and counts each step as one item.
constexpr int NEWTON_STEPS = 16;

// Builds the f, f' and f'' trees that every tape and the one-point evaluation are compiled from;
// parsing is checked nowhere here, so each text must parse.
expression::Derivatives derivatives_of(const char* text) { return expression::derivatives(expression::parse(text).expression); }

struct Grid {
    std::vector<double> re, im;
};

// Lays the points out row by row, 128 to a row: re comes from the column i % 128 and im from the
// row i / 128, both spaced 8/127 apart, so column 0 is -4 and column 127 is +4. For example, i =
// 129 gives re = im = -4 + 8/127, about -3.937.
Grid grid() {
    Grid g{std::vector<double>(BLOCKS * B), std::vector<double>(BLOCKS * B)};
    for (int i = 0; i < BLOCKS * B; ++i) {
        g.re[static_cast<std::size_t>(i)] = -4.0 + 8.0 * (i % 128) / 127.0;
        g.im[static_cast<std::size_t>(i)] = -4.0 + 8.0 * (i / 128) / 127.0;
    }
    return g;
}

// ---------------------------------------------------------------------------
// Hand-written kernels: f and f' into arrays.

struct ComplexOut {
    // Real and imaginary parts of f and f' for one block, each array aligned to 64 bytes.
    alignas(64) double fr[B], fi[B], dr[B], di[B];
};

// target_clones builds an AVX2 body and a default one, and the loader picks one of them for the
// CPU it runs on.
__attribute__((target_clones("avx2", "default")))
void quartic_complex(const double* __restrict x, const double* __restrict y, ComplexOut& out) {
    for (int i = 0; i < B; ++i) {
        // f = (((z + 5) z + 6) z - 4) z - 8, f' = ((4z + 15) z + 12) z - 4
        double fr = x[i] + 5.0, fi = y[i];
        // Each Horner step multiplies (fr, fi) by z = (x, y) and adds the next coefficient to the
        // real part; t holds the new real part so that fi is still computed from the old fr.
        double t = fr * x[i] - fi * y[i] + 6.0;
        fi = fr * y[i] + fi * x[i], fr = t;
        t = fr * x[i] - fi * y[i] - 4.0;
        fi = fr * y[i] + fi * x[i], fr = t;
        t = fr * x[i] - fi * y[i] - 8.0;
        fi = fr * y[i] + fi * x[i], fr = t;
        // f' by Horner's scheme from 4z + 15, two more multiplications by z.
        double dr = 4.0 * x[i] + 15.0, di = 4.0 * y[i];
        t = dr * x[i] - di * y[i] + 12.0;
        di = dr * y[i] + di * x[i], dr = t;
        t = dr * x[i] - di * y[i] - 4.0;
        di = dr * y[i] + di * x[i], dr = t;
        out.fr[i] = fr, out.fi[i] = fi, out.dr[i] = dr, out.di[i] = di;
    }
}

__attribute__((target_clones("avx2", "default")))
void cube_complex(const double* __restrict x, const double* __restrict y, ComplexOut& out) {
    for (int i = 0; i < B; ++i) {
        // f = z^3 - 1, f' = 3 z^2
        const double sr = x[i] * x[i] - y[i] * y[i], si = 2.0 * x[i] * y[i];
        out.fr[i] = sr * x[i] - si * y[i] - 1.0;
        out.fi[i] = sr * y[i] + si * x[i];
        out.dr[i] = 3.0 * sr, out.di[i] = 3.0 * si;
    }
}

struct RealOut {
    alignas(64) double f[B], df[B];
};

__attribute__((target_clones("avx2", "default")))
void quartic_real(const double* __restrict x, RealOut& out) {
    for (int i = 0; i < B; ++i) {
        out.f[i] = (((x[i] + 5.0) * x[i] + 6.0) * x[i] - 4.0) * x[i] - 8.0;
        out.df[i] = ((4.0 * x[i] + 15.0) * x[i] + 12.0) * x[i] - 4.0;
    }
}

__attribute__((target_clones("avx2", "default")))
void cubic_real(const double* __restrict x, RealOut& out) {
    for (int i = 0; i < B; ++i) {
        out.f[i] = (x[i] * x[i] - 2.0) * x[i] + 2.0;
        out.df[i] = 3.0 * x[i] * x[i] - 2.0;
    }
}

// One Newton step on a block from f and f': z - f/f', the quotient written out.
__attribute__((target_clones("avx2", "default")))
void complex_step(double* __restrict x, double* __restrict y, const double* __restrict fr, const double* __restrict fi,
                  const double* __restrict dr, const double* __restrict di) {
    for (int i = 0; i < B; ++i) {
        // f/f' is computed as f times conj(f') divided by |f'|^2, with s = 1/|f'|^2. Nothing
        // guards a zero f', so that lane becomes infinite or NaN and stays that way for the
        // remaining steps.
        const double s = 1.0 / (dr[i] * dr[i] + di[i] * di[i]);
        x[i] = x[i] - (fr[i] * dr[i] + fi[i] * di[i]) * s;
        y[i] = y[i] - (fi[i] * dr[i] - fr[i] * di[i]) * s;
    }
}

__attribute__((target_clones("avx2", "default")))
void real_step(double* __restrict x, const double* __restrict f, const double* __restrict df) {
    for (int i = 0; i < B; ++i) x[i] = x[i] - f[i] / df[i];
}

// ---------------------------------------------------------------------------

// Runs `work` on every block of the grid and counts `per_point` items per point.
template <class Work>
void over_blocks(benchmark::State& state, int per_point, Work work) {
    // The grid is built once, outside the timed loop.
    const Grid g = grid();
    for (auto _ : state)
        for (int b = 0; b < BLOCKS; ++b) work(g.re.data() + b * B, g.im.data() + b * B);
    // per_point scales the count, so the Newton benchmarks report steps per second rather than
    // points.
    state.SetItemsProcessed(state.iterations() * BLOCKS * B * per_point);
}

using ComplexKernel = void (*)(const double*, const double*, ComplexOut&);
using RealKernel = void (*)(const double*, RealOut&);

void complex_values_hand(benchmark::State& state, ComplexKernel kernel) {
    ComplexOut out;
    over_blocks(state, 1, [&](const double* re, const double* im) {
        kernel(re, im, out);
        // Marking the first output keeps the kernel's stores from being optimised away.
        benchmark::DoNotOptimize(out.fr[0]);
    });
}

void complex_values_tape(benchmark::State& state, const char* text) {
    // f_df asks only for f and f'; as used below, index 0 reads f and index 1 reads f'.
    expression::ComplexTape tape(derivatives_of(text), expression::Outputs::f_df);
    over_blocks(state, 1, [&](const double* re, const double* im) {
        tape.run(re, im);
        benchmark::DoNotOptimize(tape.re(0)[0]);
    });
}

// NEWTON_STEPS steps from each point of a block, `values` computing f and
// f' and telling where they are.
template <class Values>
void complex_newton(benchmark::State& state, Values values) {
    // Working copies, so the grid itself is never changed and every timed iteration starts from
    // the same points.
    alignas(64) double x[B], y[B];
    over_blocks(state, NEWTON_STEPS, [&](const double* re, const double* im) {
        std::copy_n(re, B, x);
        std::copy_n(im, B, y);
        for (int s = 0; s < NEWTON_STEPS; ++s) {
            // The pointers are Re f, Im f, Re f', Im f' in that order; they point into buffers
            // that the next call overwrites.
            const std::array<const double*, 4> f = values(x, y);
            complex_step(x, y, f[0], f[1], f[2], f[3]);
        }
        benchmark::DoNotOptimize(x[0]);
    });
}

void complex_newton_hand(benchmark::State& state, ComplexKernel kernel) {
    ComplexOut out;
    complex_newton(state, [&](const double* x, const double* y) {
        kernel(x, y, out);
        return std::array<const double*, 4>{out.fr, out.fi, out.dr, out.di};
    });
}

void complex_newton_tape(benchmark::State& state, const char* text) {
    expression::ComplexTape tape(derivatives_of(text), expression::Outputs::f_df);
    complex_newton(state, [&](const double* x, const double* y) {
        tape.run(x, y);
        return std::array<const double*, 4>{tape.re(0), tape.im(0), tape.re(1), tape.im(1)};
    });
}

void real_values_hand(benchmark::State& state, RealKernel kernel) {
    RealOut out;
    // The real benchmarks read only re, so their points are the 128 column values repeated on
    // every row.
    over_blocks(state, 1, [&](const double* x, const double*) {
        kernel(x, out);
        benchmark::DoNotOptimize(out.f[0]);
    });
}

void real_values_tape(benchmark::State& state, const char* text) {
    // Real tape with f and f' only: value(0) is f and value(1) is f'.
    expression::RealTape tape(derivatives_of(text), expression::Outputs::f_df);
    over_blocks(state, 1, [&](const double* x, const double*) {
        tape.run(x);
        benchmark::DoNotOptimize(tape.value(0)[0]);
    });
}

template <class Values>
void real_newton(benchmark::State& state, Values values) {
    alignas(64) double x[B];
    over_blocks(state, NEWTON_STEPS, [&](const double* re, const double*) {
        // As in the complex case, iterates go into x so the grid keeps its starting values.
        std::copy_n(re, B, x);
        for (int s = 0; s < NEWTON_STEPS; ++s) {
            const std::array<const double*, 2> f = values(x);
            real_step(x, f[0], f[1]);
        }
        benchmark::DoNotOptimize(x[0]);
    });
}

void real_newton_hand(benchmark::State& state, RealKernel kernel) {
    RealOut out;
    real_newton(state, [&](const double* x) {
        kernel(x, out);
        return std::array<const double*, 2>{out.f, out.df};
    });
}

void real_newton_tape(benchmark::State& state, const char* text) {
    expression::RealTape tape(derivatives_of(text), expression::Outputs::f_df);
    real_newton(state, [&](const double* x) {
        tape.run(x);
        return std::array<const double*, 2>{tape.value(0), tape.value(1)};
    });
}

// One-point evaluation of f, f', f'' through scalars::Function, for scale.
void one_point(benchmark::State& state, const char* text) {
    // One call per point through at(), which also computes f' and f''; only f is kept.
    const expression::ExpressionFunction f(derivatives_of(text));
    const Grid g = grid();
    for (auto _ : state) {
        // Walks all BLOCKS * B re values, the same count as the block benchmarks, so the items per
        // second can be compared.
        for (const double x : g.re) benchmark::DoNotOptimize(f.at(x).f);
    }
    state.SetItemsProcessed(state.iterations() * BLOCKS * B);
}

// The expanded form of the polynomial that quartic_complex and quartic_real evaluate by Horner's
// scheme.
const char* const QUARTIC = "x^4 + 5*x^3 + 6*x^2 - 4*x - 8";
const char* const CUBE = "z^3 - 1";
const char* const CUBIC = "x^3 - 2x + 2";

// Each capture registers the function under the suffix given and passes it the third argument;
// each hand kernel sits next to the tape of the same function.
BENCHMARK_CAPTURE(complex_values_hand, quartic, quartic_complex);
BENCHMARK_CAPTURE(complex_values_tape, quartic, QUARTIC);
BENCHMARK_CAPTURE(complex_values_hand, cube, cube_complex);
BENCHMARK_CAPTURE(complex_values_tape, cube, CUBE);
BENCHMARK_CAPTURE(complex_newton_hand, quartic, quartic_complex);
BENCHMARK_CAPTURE(complex_newton_tape, quartic, QUARTIC);
BENCHMARK_CAPTURE(complex_newton_hand, cube, cube_complex);
BENCHMARK_CAPTURE(complex_newton_tape, cube, CUBE);
BENCHMARK_CAPTURE(real_values_hand, quartic, quartic_real);
BENCHMARK_CAPTURE(real_values_tape, quartic, QUARTIC);
BENCHMARK_CAPTURE(real_values_hand, cubic, cubic_real);
BENCHMARK_CAPTURE(real_values_tape, cubic, CUBIC);
BENCHMARK_CAPTURE(real_newton_hand, quartic, quartic_real);
BENCHMARK_CAPTURE(real_newton_tape, quartic, QUARTIC);
BENCHMARK_CAPTURE(real_newton_hand, cubic, cubic_real);
BENCHMARK_CAPTURE(real_newton_tape, cubic, CUBIC);
// One-point evaluation of the real cubic, for comparison with real_values_tape on the same points.
BENCHMARK_CAPTURE(one_point, cubic, CUBIC);

}  // namespace

BENCHMARK_MAIN();
