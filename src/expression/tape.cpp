// Block evaluation: the program's steps as instructions over registers of
// BLOCK points.  Steps that do not depend on x are computed once, at one
// point, when the tape is made; the others get registers reused as soon as
// their last reader has run, so that the working set stays in the L1 cache.
// Each instruction's loop over the points has no branch and vectorises; it
// is built for AVX2 as well as the baseline, chosen at load time, and
// without contraction both give the bits of the one-point evaluation.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "expression_internal.h"

namespace expression {

// One instruction of the tape. While the tape is being made, a and b hold step indices; in the
// finished code they hold register indices. For codes that read a constant, b is -1 and the
// constant sits in k.
struct TapeInstruction {
    Code code;
    std::int32_t target, a, b;  // registers; b unused by one-operand codes
    double k;                   // the constant of add_c ... rdiv_c
};

// Built once per tape kind and shared by copies. Each tape starts from a copy of `initial`, writes
// x into `variable` and runs `instructions`. A register is width * B doubles; for complex values
// the B real parts come first, then the B imaginary parts.
struct TapeCode {
    std::vector<TapeInstruction> instructions;
    std::int32_t variable = -1;        // the register x is copied into, if x is read
    std::vector<std::int32_t> outputs;  // registers
    std::int32_t registers = 0;
    std::vector<double> initial;        // the register file as made: constants in place
};

namespace {

constexpr std::size_t B = BLOCK;

// With f_df the program has two roots; with any other Outputs it also has the d2f root, giving
// three.
std::vector<std::int32_t> roots_of(const Derivatives& d, Outputs outputs) {
    if (outputs == Outputs::f_df) return {d.f.root, d.df.root};
    return {d.f.root, d.df.root, d.d2f.root};
}

// T is double or complex; `width` doubles per register point (1 or 2).
template <class T>
std::shared_ptr<const TapeCode> make_code(const Derivatives& d, Outputs outputs) {
    // 1 for double and 2 for complex, which is stored as two doubles.
    constexpr std::size_t width = sizeof(T) / sizeof(double);
    const Program p = compile(d.d2f, roots_of(d, outputs));
    const std::size_t n = p.steps.size();
    // Converted once, so that a constant-reading step can take its value through its b index.
    const std::vector<double> constants = [&] {
        std::vector<double> k;
        for (const Constant& c : p.constants) k.push_back(constant_value<double>(c));
        return k;
    }();

    // Which steps vary with x; the others are worked out here, once.
    std::vector<bool> varies(n, false);
    std::vector<T> fixed(n);
    // Steps are visited in order, and varies and fixed are read at the operand indices. Each
    // operand must therefore come before the step that reads it.
    for (std::size_t i = 0; i < n; ++i) {
        const Step& s = p.steps[i];
        // A load never looks at its a. A constant-reading code's b is a constant index, not a
        // step. For example, mul_c of x varies through a, and its b is never consulted.
        varies[i] = s.code == Code::variable || (s.code != Code::load && varies[static_cast<std::size_t>(s.a)]) ||
                    (s.b >= 0 && !reads_constant(s.code) && varies[static_cast<std::size_t>(s.b)]);
        // These steps do not depend on x, so passing 0 for x gives their value at every point.
        if (!varies[i]) fixed[i] = step_value(s, constants.data(), T(0.0), fixed.data());
    }

    // The varying steps as instructions on values, a constant in place; a
    // product by a constant read only by a sum is done within the sum.
    std::vector<TapeInstruction> steps(n);
    // Only reads by emitted steps are counted, since fixed steps produce no instructions; each
    // output adds one more read.
    std::vector<int> readers(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Step& s = p.steps[i];
        steps[i] = {s.code, -1, s.a, reads_constant(s.code) ? -1 : s.b, reads_constant(s.code) ? constants[static_cast<std::size_t>(s.b)] : 0.0};
        // A variable step reads no value; its a is not a step index.
        if (!varies[i] || s.code == Code::variable) continue;
        ++readers[static_cast<std::size_t>(steps[i].a)];
        if (steps[i].b >= 0) ++readers[static_cast<std::size_t>(steps[i].b)];
    }
    // Counting outputs as readers means a product that is itself an output is never folded into a
    // sum.
    for (const std::int32_t o : p.outputs) ++readers[static_cast<std::size_t>(o)];
    std::vector<bool> fused(n, false);
    // Example: y = 3*x is a varying mul_c read only by z = w + y. Then z becomes add_mul_c(w, x,
    // 3), and y is never emitted.
    const auto fusable = [&](std::int32_t v) {
        const std::size_t j = static_cast<std::size_t>(v);
        return varies[j] && steps[j].code == Code::mul_c && readers[j] == 1;
    };
    for (std::size_t i = 0; i < n; ++i) {
        TapeInstruction& s = steps[i];
        // A sum of a value with itself is skipped. Its product would have two counted reads in any
        // case.
        if (!varies[i] || (s.code != Code::add && s.code != Code::sub) || s.a == s.b) continue;
        const bool right = fusable(s.b);
        if (!right && !fusable(s.a)) continue;
        // When both sides qualify, only the right-hand product is folded.
        const std::int32_t product = right ? s.b : s.a;
        const TapeInstruction& m = steps[static_cast<std::size_t>(product)];
        // Sums of two values commute bit for bit.
        s = {s.code == Code::add ? Code::add_mul_c : right ? Code::sub_mul_c : Code::mul_c_sub, -1, right ? s.a : s.b, m.a, m.k};
        // A fused product stays in steps but emits no instruction and gets no register.
        fused[static_cast<std::size_t>(product)] = true;
    }
    // The distinct value steps read. A b equal to a is listed once, so its register cannot be
    // freed twice.
    const auto operands = [&](const TapeInstruction& s) {
        std::array<std::int32_t, 2> o{-1, -1};
        if (s.code == Code::load || s.code == Code::variable) return o;
        o[0] = s.a;
        if (s.b >= 0 && s.b != s.a) o[1] = s.b;
        return o;
    };

    // The last step reading each value; outputs are read at the end.
    std::vector<std::size_t> last_use(n, 0);
    // A reader always comes after what it reads, so it has an index of at least 1. A last_use of 0
    // can therefore only mean that no emitted step reads the value.
    for (std::size_t i = 0; i < n; ++i) {
        if (!varies[i] || fused[i]) continue;
        for (const std::int32_t o : operands(steps[i]))
            if (o >= 0) last_use[static_cast<std::size_t>(o)] = i;
    }
    // n lies past every step, so output registers are never freed during allocation.
    for (const std::int32_t o : p.outputs) last_use[static_cast<std::size_t>(o)] = n;

    auto code = std::make_shared<TapeCode>();
    std::vector<std::int32_t> register_of(n, -1);
    std::vector<std::int32_t> free;
    // Reuses the most recently freed register when there is one; otherwise it adds a new register
    // and raises the count.
    const auto allocate = [&] {
        if (!free.empty()) {
            const std::int32_t r = free.back();
            free.pop_back();
            return r;
        }
        return code->registers++;
    };
    // Fixed values read by a varying step, or output, hold a register for good.
    for (std::size_t i = 0; i < n; ++i)
        if (!varies[i] && last_use[i] != 0) register_of[i] = allocate();
    for (std::size_t i = 0; i < n; ++i) {
        if (!varies[i] || fused[i]) continue;
        const TapeInstruction& s = steps[i];
        // The target is taken before the operands are freed, so that it is
        // never one of them: the loops rely on that.
        register_of[i] = allocate();
        if (s.code == Code::variable) {
            // No instruction is emitted for this step; run copies x into this register.
            code->variable = register_of[i];
        } else {
            const std::int32_t b = s.b >= 0 ? register_of[static_cast<std::size_t>(s.b)] : -1;
            code->instructions.push_back({s.code, register_of[i], register_of[static_cast<std::size_t>(s.a)], b, s.k});
        }
        for (const std::int32_t o : operands(s)) {
            if (o < 0) continue;
            const std::size_t j = static_cast<std::size_t>(o);
            // Example: if step 5 is the last reader of step 2, step 2's register is freed once
            // step 5's target is taken. Step 6 can then reuse it.
            if (varies[j] && last_use[j] == i) free.push_back(register_of[j]);
        }
        // The value is still computed, but its register is free again for the next step.
        if (last_use[i] == 0) free.push_back(register_of[i]);  // read by no one
    }
    // These registers stay untouched after their instruction, because their last use is n.
    for (const std::int32_t o : p.outputs) code->outputs.push_back(register_of[static_cast<std::size_t>(o)]);

    // Varying registers start at zero; each run writes them before any instruction reads them.
    code->initial.assign(static_cast<std::size_t>(code->registers) * width * B, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (varies[i] || register_of[i] < 0) continue;
        double* r = code->initial.data() + static_cast<std::size_t>(register_of[i]) * width * B;
        // A complex value is taken as its real part then its imaginary part. Each part is spread
        // over the B points of its half of the register.
        const double* parts = reinterpret_cast<const double*>(&fixed[i]);
        for (std::size_t w = 0; w < width; ++w) std::fill(r + w * B, r + (w + 1) * B, parts[w]);
    }
    return code;
}

// ---------------------------------------------------------------------------
// The instruction loops.

__attribute__((target_clones("avx2", "default")))
void run_real(const TapeInstruction* instructions, std::size_t count, double* registers) {
    // Each instruction runs over all B points before the next one starts, in the order the
    // allocation assumed.
    for (std::size_t i = 0; i < count; ++i) {
        const TapeInstruction in = instructions[i];
        double* __restrict t = registers + static_cast<std::size_t>(in.target) * B;
        const double* __restrict a = registers + static_cast<std::size_t>(in.a) * B;
        // One-operand codes point b at a so the pointer stays valid; their loops never read it.
        // Only the target is written, and it never shares a register with a or b.
        const double* __restrict b = registers + static_cast<std::size_t>(in.b < 0 ? in.a : in.b) * B;
        const double k = in.k;
        switch (in.code) {
            case Code::add: for (std::size_t p = 0; p < B; ++p) t[p] = a[p] + b[p]; break;
            case Code::sub: for (std::size_t p = 0; p < B; ++p) t[p] = a[p] - b[p]; break;
            case Code::mul: for (std::size_t p = 0; p < B; ++p) t[p] = a[p] * b[p]; break;
            case Code::div: for (std::size_t p = 0; p < B; ++p) t[p] = a[p] / b[p]; break;
            case Code::add_c: for (std::size_t p = 0; p < B; ++p) t[p] = a[p] + k; break;
            case Code::sub_c: for (std::size_t p = 0; p < B; ++p) t[p] = a[p] - k; break;
            case Code::rsub_c: for (std::size_t p = 0; p < B; ++p) t[p] = k - a[p]; break;
            case Code::mul_c: for (std::size_t p = 0; p < B; ++p) t[p] = a[p] * k; break;
            case Code::div_c: for (std::size_t p = 0; p < B; ++p) t[p] = a[p] / k; break;
            case Code::rdiv_c: for (std::size_t p = 0; p < B; ++p) t[p] = k / a[p]; break;
            case Code::add_mul_c: for (std::size_t p = 0; p < B; ++p) t[p] = a[p] + b[p] * k; break;
            case Code::sub_mul_c: for (std::size_t p = 0; p < B; ++p) t[p] = a[p] - b[p] * k; break;
            case Code::mul_c_sub: for (std::size_t p = 0; p < B; ++p) t[p] = b[p] * k - a[p]; break;
            case Code::neg: for (std::size_t p = 0; p < B; ++p) t[p] = -a[p]; break;
            case Code::pow: for (std::size_t p = 0; p < B; ++p) t[p] = scalars::Scalar<double>::pow(a[p], b[p]); break;
            // Any code not handled above must be a one-argument real function.
            default:
                assert(is_real_function(in.code));
                for (std::size_t p = 0; p < B; ++p) t[p] = apply_function<double>(in.code, a[p]);
                break;
        }
    }
}

__attribute__((target_clones("avx2", "default")))
void run_complex(const TapeInstruction* instructions, std::size_t count, double* registers) {
    using scalars::complex;
    for (std::size_t i = 0; i < count; ++i) {
        const TapeInstruction in = instructions[i];
        // A complex register is laid out as B real parts followed by B imaginary parts.
        double* __restrict tr = registers + static_cast<std::size_t>(in.target) * 2 * B;
        double* __restrict ti = tr + B;
        const double* __restrict ar = registers + static_cast<std::size_t>(in.a) * 2 * B;
        const double* __restrict ai = ar + B;
        const double* __restrict br = registers + static_cast<std::size_t>(in.b < 0 ? in.a : in.b) * 2 * B;
        const double* __restrict bi = br + B;
        const double k = in.k;
        switch (in.code) {
            case Code::add:
                for (std::size_t p = 0; p < B; ++p) tr[p] = ar[p] + br[p], ti[p] = ai[p] + bi[p];
                break;
            case Code::sub:
                for (std::size_t p = 0; p < B; ++p) tr[p] = ar[p] - br[p], ti[p] = ai[p] - bi[p];
                break;
            case Code::mul:
                // A square reads half the arrays; the formula is the same.
                if (in.a == in.b) {
                    for (std::size_t p = 0; p < B; ++p) {
                        const Parts r = complex_mul({ar[p], ai[p]}, {ar[p], ai[p]});
                        tr[p] = r.re, ti[p] = r.im;
                    }
                    break;
                }
                for (std::size_t p = 0; p < B; ++p) {
                    const Parts r = complex_mul({ar[p], ai[p]}, {br[p], bi[p]});
                    tr[p] = r.re, ti[p] = r.im;
                }
                break;
            case Code::div:
                for (std::size_t p = 0; p < B; ++p) {
                    const Parts r = complex_div({ar[p], ai[p]}, {br[p], bi[p]});
                    tr[p] = r.re, ti[p] = r.im;
                }
                break;
            case Code::add_c:
                // The constant is real, so only the real part changes; the imaginary part is
                // copied.
                for (std::size_t p = 0; p < B; ++p) tr[p] = ar[p] + k, ti[p] = ai[p];
                break;
            case Code::sub_c:
                for (std::size_t p = 0; p < B; ++p) tr[p] = ar[p] - k, ti[p] = ai[p];
                break;
            case Code::rsub_c:
                for (std::size_t p = 0; p < B; ++p) tr[p] = k - ar[p], ti[p] = -ai[p];
                break;
            case Code::mul_c:
                for (std::size_t p = 0; p < B; ++p) tr[p] = ar[p] * k, ti[p] = ai[p] * k;
                break;
            case Code::div_c:
                for (std::size_t p = 0; p < B; ++p) tr[p] = ar[p] / k, ti[p] = ai[p] / k;
                break;
            case Code::rdiv_c:
                for (std::size_t p = 0; p < B; ++p) {
                    // The real constant is divided by the complex operand.
                    const Parts r = real_div(k, {ar[p], ai[p]});
                    tr[p] = r.re, ti[p] = r.im;
                }
                break;
            case Code::add_mul_c:
                for (std::size_t p = 0; p < B; ++p) tr[p] = ar[p] + br[p] * k, ti[p] = ai[p] + bi[p] * k;
                break;
            case Code::sub_mul_c:
                for (std::size_t p = 0; p < B; ++p) tr[p] = ar[p] - br[p] * k, ti[p] = ai[p] - bi[p] * k;
                break;
            case Code::mul_c_sub:
                for (std::size_t p = 0; p < B; ++p) tr[p] = br[p] * k - ar[p], ti[p] = bi[p] * k - ai[p];
                break;
            case Code::neg:
                for (std::size_t p = 0; p < B; ++p) tr[p] = -ar[p], ti[p] = -ai[p];
                break;
            case Code::pow:
                for (std::size_t p = 0; p < B; ++p) {
                    const complex r = scalars::Scalar<complex>::pow({ar[p], ai[p]}, {br[p], bi[p]});
                    tr[p] = r.real(), ti[p] = r.imag();
                }
                break;
            // Any remaining code is applied as a one-argument complex function.
            default:
                for (std::size_t p = 0; p < B; ++p) {
                    const complex r = apply_function<complex>(in.code, {ar[p], ai[p]});
                    tr[p] = r.real(), ti[p] = r.imag();
                }
                break;
        }
    }
}

}  // namespace

// Builds the shared code and starts this tape's registers from its initial file.
RealTape::RealTape(const Derivatives& d, Outputs outputs)
    : code_(make_code<double>(d, outputs)), registers_(code_->initial) {}
RealTape::~RealTape() = default;
// The copy shares the immutable code but starts from the initial register file, not from other's
// current values.
RealTape::RealTape(const RealTape& other) : code_(other.code_), registers_(other.code_->initial) {}

void RealTape::run(const double* x) {
    // x must point to B doubles. The copy is skipped when the program never reads x.
    if (code_->variable >= 0) std::memcpy(registers_.data() + static_cast<std::size_t>(code_->variable) * B, x, B * sizeof(double));
    run_real(code_->instructions.data(), code_->instructions.size(), registers_.data());
}

// Points to the B results of that output. They stay valid until the next run overwrites them.
const double* RealTape::value(int output) const {
    assert(output >= 0 && static_cast<std::size_t>(output) < code_->outputs.size());
    return registers_.data() + static_cast<std::size_t>(code_->outputs[static_cast<std::size_t>(output)]) * B;
}

ComplexTape::ComplexTape(const Derivatives& d, Outputs outputs)
    : code_(make_code<scalars::complex>(d, outputs)), registers_(code_->initial) {}
ComplexTape::~ComplexTape() = default;
ComplexTape::ComplexTape(const ComplexTape& other) : code_(other.code_), registers_(other.code_->initial) {}

// re and im each point to B doubles; together they give the real and imaginary parts of x at each
// point.
void ComplexTape::run(const double* re, const double* im) {
    if (code_->variable >= 0) {
        double* x = registers_.data() + static_cast<std::size_t>(code_->variable) * 2 * B;
        std::memcpy(x, re, B * sizeof(double));
        std::memcpy(x + B, im, B * sizeof(double));
    }
    run_complex(code_->instructions.data(), code_->instructions.size(), registers_.data());
}

// The real halves of the output register; im gives the next B doubles, the imaginary parts.
const double* ComplexTape::re(int output) const {
    assert(output >= 0 && static_cast<std::size_t>(output) < code_->outputs.size());
    return registers_.data() + static_cast<std::size_t>(code_->outputs[static_cast<std::size_t>(output)]) * 2 * B;
}

const double* ComplexTape::im(int output) const { return re(output) + B; }

}  // namespace expression
