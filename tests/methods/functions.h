// The test functions, each written once as a generic lambda giving f, f' and
// f'' in any scalar type; the study's quartic is methods::quartic().
#pragma once

#include "methods/methods.h"

namespace methods_test {

using methods::quartic;

const scalars::Function& cubic();          // x^3 - 2x + 2
const scalars::Function& cube_root();      // cbrt(x)
const scalars::Function& arctangent();     // atan(x)
const scalars::Function& double_root();    // (x - 1)^2 (x + 3)
const scalars::Function& square_minus_2(); // x^2 - 2
const scalars::Function& sine();           // sin(x)
const scalars::Function& logarithm();      // log(x), NaN for x < 0

}  // namespace methods_test
