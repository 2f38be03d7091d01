// The test functions, each written once as a generic lambda giving f, f' and
// f'' in any scalar type.
#pragma once

#include "scalars/scalars.h"

namespace methods_test {

template <class Body>
class Lambda final : public scalars::Function {
public:
    explicit Lambda(Body body) : body_(body) {}
    scalars::Values<float> at(float x) const override { return body_(x); }
    scalars::Values<double> at(double x) const override { return body_(x); }
    scalars::Values<long double> at(long double x) const override { return body_(x); }
    scalars::Values<scalars::quad> at(scalars::quad x) const override { return body_(x); }
    scalars::Values<scalars::mpfr> at(const scalars::mpfr& x) const override { return body_(x); }
    scalars::Values<scalars::complex> at(scalars::complex z) const override { return body_(z); }

private:
    Body body_;
};

// The study's quartic, evaluated as the study does: x^4 + 5x^3 + 6x^2 - 4x - 8
// with powers by repeated multiplication, summed from the left.
const scalars::Function& quartic();
const scalars::Function& cubic();          // x^3 - 2x + 2
const scalars::Function& cube_root();      // cbrt(x)
const scalars::Function& arctangent();     // atan(x)
const scalars::Function& double_root();    // (x - 1)^2 (x + 3)
const scalars::Function& square_minus_2(); // x^2 - 2
const scalars::Function& sine();           // sin(x)
const scalars::Function& logarithm();      // log(x), NaN for x < 0

}  // namespace methods_test
