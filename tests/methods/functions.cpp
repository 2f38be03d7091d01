/*
 * Each test function is a generic lambda that returns f, f' and f'' for whatever scalar type T it
 * is called with. make wraps that lambda in a function-local static methods::FunctionOf, built on
 * the first call. Every accessor then hands back a reference to that same object.
 */
#include "functions.h"

namespace methods_test {

namespace {

// Every lambda has its own type, so each accessor instantiates its own copy of make and gets a
// separate static.
template <class Body>
const scalars::Function& make(Body body) {
    static const methods::FunctionOf<Body> function(body);
    return function;
}

}  // namespace

const scalars::Function& cubic() {
    return make([](auto x) {
        using T = decltype(x);
        // From 0 the Newton step is 0 - 2/(-2) = 1; from 1, f = 1 and f' = 1, so the step returns
        // to 0. This gives a period-2 cycle.
        return scalars::Values<T>{T(x * x * x - T(2) * x + T(2)), T(T(3) * x * x - T(2)), T(T(6) * x)};
    });
}

const scalars::Function& cube_root() {
    return make([](auto x) {
        using T = decltype(x);
        const T c = scalars::Scalar<T>::cbrt(x);
        // The derivatives are written through c = cbrt(x): 1/(3c^2) and -2/(9c^5).
        return scalars::Values<T>{c, T(T(1) / (T(3) * c * c)), T(T(-2) / (T(9) * c * c * c * c * c))};
    });
}

const scalars::Function& arctangent() {
    return make([](auto x) {
        using T = decltype(x);
        const T s = T(T(1) + x * x);
        return scalars::Values<T>{scalars::Scalar<T>::atan(x), T(T(1) / s), T(T(-2) * x / (s * s))};
    });
}

const scalars::Function& double_root() {
    return make([](auto x) {
        using T = decltype(x);
        const T a = T(x - T(1)), b = T(x + T(3));
        // With a = x - 1 and b = x + 3, f'' = 2b + 4a, which simplifies to 6x + 2.
        return scalars::Values<T>{T(a * a * b), T(T(2) * a * b + a * a), T(T(6) * x + T(2))};
    });
}

const scalars::Function& square_minus_2() {
    return make([](auto x) {
        using T = decltype(x);
        return scalars::Values<T>{T(x * x - T(2)), T(T(2) * x), T(2)};
    });
}

const scalars::Function& sine() {
    return make([](auto x) {
        using T = decltype(x);
        const T s = scalars::Scalar<T>::sin(x);
        return scalars::Values<T>{s, scalars::Scalar<T>::cos(x), T(-s)};
    });
}

const scalars::Function& logarithm() {
    return make([](auto x) {
        using T = decltype(x);
        return scalars::Values<T>{scalars::Scalar<T>::log(x), T(T(1) / x), T(T(-1) / (x * x))};
    });
}

}  // namespace methods_test
