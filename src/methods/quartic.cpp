/*
 * Returns one static quartic, with coefficients c[0] for x^4 down to c[4] the constant, whose f,
 * f' and f'' are evaluated in whatever scalar type the call passes.
 */
#include "methods/methods.h"

namespace methods {

const scalars::Function& quartic() {
    static const FunctionOf function([](auto x) {
        using T = decltype(x);
        constexpr const double* c = newton::QUARTIC_COEFFICIENTS;
        const T x2 = x * x, x3 = x * x2, x4 = x * x3;
        return scalars::Values<T>{
            T((((T(c[0]) * x4 + T(c[1]) * x3) + T(c[2]) * x2) + T(c[3]) * x) + T(c[4])),
            T(((T(4 * c[0]) * x3 + T(3 * c[1]) * x2) + T(2 * c[2]) * x) + T(c[3])),
            T((T(12 * c[0]) * x2 + T(6 * c[1]) * x) + T(2 * c[2]))};
    });
    return function;
}

}  // namespace methods
