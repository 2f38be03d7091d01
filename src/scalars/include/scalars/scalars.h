// The scalar types newton-explore computes in, and the one route to their
// elementary functions.
//
// Every function of a typed expression and every step of an iteration reaches
// sqrt, sin, pow, ... through Scalar<T>, never through an unqualified call:
// with `using std::sin` in scope, argument-dependent lookup makes sin of a
// __float128 ambiguous, and the multiprecision type's own overloads return
// expression templates rather than values.
//
// Real-domain rules, decided once here: cbrt of a negative real is the
// negative real cube root; sqrt, log, asin, acos and pow outside their real
// domain give NaN.  In complex arithmetic every function is its principal
// branch (cbrt(-8) is 1 + 1.732i there, not -2).
#pragma once

#include <quadmath.h>

#include <boost/multiprecision/mpfr.hpp>
#include <cmath>
#include <complex>
#include <string_view>

namespace scalars {

using quad = __float128;
// MPFR numbers at the precision set by MpfrPrecision (see below).
using mpfr = boost::multiprecision::mpfr_float;
using complex = std::complex<double>;

// The smallest and largest precision, in bits, that a run may ask of MPFR.
constexpr unsigned MPFR_MIN_BITS = 24;
constexpr unsigned MPFR_MAX_BITS = 100000;

// Sets the precision of every mpfr value made from here on, for every thread,
// and puts the previous one back when it goes.  Boost's mpfr_float counts its
// default precision in decimal digits, so the precision in force is the
// smallest it can express that holds `bits` (mpfr_precision_bits says which);
// it is one setting for the whole process, so set it before threads start.
class MpfrPrecision {
public:
    explicit MpfrPrecision(unsigned bits);
    ~MpfrPrecision();
    MpfrPrecision(const MpfrPrecision&) = delete;
    MpfrPrecision& operator=(const MpfrPrecision&) = delete;

private:
    unsigned previous_digits10_;
};
// The precision, in bits, that MpfrPrecision(bits) puts in force.
unsigned mpfr_precision_bits(unsigned bits);

// A decimal literal's text ("0.1", "5", "1e-3") rounded once, to nearest, into
// each type.  Precondition: the text is digits with at most one '.' and an
// optional exponent, as the expression grammar accepts.
float float_from_decimal(std::string_view text);
double double_from_decimal(std::string_view text);
long double long_double_from_decimal(std::string_view text);
quad quad_from_decimal(std::string_view text);
mpfr mpfr_from_decimal(std::string_view text);

template <class T>
struct Scalar;

// float, double and long double share the C library's overloads.
template <class T>
struct StandardReal {
    static T pi() { return static_cast<T>(3.14159265358979323846264338327950288L); }
    static T e() { return static_cast<T>(2.71828182845904523536028747135266250L); }
    static T sqrt(const T& x) { return std::sqrt(x); }
    static T cbrt(const T& x) { return std::cbrt(x); }
    static T exp(const T& x) { return std::exp(x); }
    static T log(const T& x) { return std::log(x); }
    static T sin(const T& x) { return std::sin(x); }
    static T cos(const T& x) { return std::cos(x); }
    static T tan(const T& x) { return std::tan(x); }
    static T asin(const T& x) { return std::asin(x); }
    static T acos(const T& x) { return std::acos(x); }
    static T atan(const T& x) { return std::atan(x); }
    static T sinh(const T& x) { return std::sinh(x); }
    static T cosh(const T& x) { return std::cosh(x); }
    static T tanh(const T& x) { return std::tanh(x); }
    static T pow(const T& x, const T& y) { return std::pow(x, y); }
    static T abs(const T& x) { return std::fabs(x); }
    static bool is_nan(const T& x) { return std::isnan(x); }
    static bool is_finite(const T& x) { return std::isfinite(x); }
    static double to_double(const T& x) { return static_cast<double>(x); }
    static T from_double(double x) { return static_cast<T>(x); }
    static T epsilon() { return std::numeric_limits<T>::epsilon(); }
};

template <>
struct Scalar<float> : StandardReal<float> {
    static float from_decimal(std::string_view text) { return float_from_decimal(text); }
};
template <>
struct Scalar<double> : StandardReal<double> {
    static double from_decimal(std::string_view text) { return double_from_decimal(text); }
};
template <>
struct Scalar<long double> : StandardReal<long double> {
    static long double from_decimal(std::string_view text) { return long_double_from_decimal(text); }
};

template <>
struct Scalar<quad> {
    static quad pi();
    static quad e();
    static quad sqrt(const quad& x) { return sqrtq(x); }
    static quad cbrt(const quad& x) { return cbrtq(x); }
    static quad exp(const quad& x) { return expq(x); }
    static quad log(const quad& x) { return logq(x); }
    static quad sin(const quad& x) { return sinq(x); }
    static quad cos(const quad& x) { return cosq(x); }
    static quad tan(const quad& x) { return tanq(x); }
    static quad asin(const quad& x) { return asinq(x); }
    static quad acos(const quad& x) { return acosq(x); }
    static quad atan(const quad& x) { return atanq(x); }
    static quad sinh(const quad& x) { return sinhq(x); }
    static quad cosh(const quad& x) { return coshq(x); }
    static quad tanh(const quad& x) { return tanhq(x); }
    static quad pow(const quad& x, const quad& y) { return powq(x, y); }
    static quad abs(const quad& x) { return fabsq(x); }
    static bool is_nan(const quad& x) { return isnanq(x) != 0; }
    static bool is_finite(const quad& x) { return finiteq(x) != 0; }
    static double to_double(const quad& x) { return static_cast<double>(x); }
    static quad from_double(double x) { return x; }
    static quad epsilon() { return ldexpq(1, 1 - FLT128_MANT_DIG); }
    static quad from_decimal(std::string_view text) { return quad_from_decimal(text); }
};

template <>
struct Scalar<mpfr> {
    static mpfr pi();
    static mpfr e();
    static mpfr sqrt(const mpfr& x) { return boost::multiprecision::sqrt(x); }
    static mpfr cbrt(const mpfr& x) { return boost::multiprecision::cbrt(x); }
    static mpfr exp(const mpfr& x) { return boost::multiprecision::exp(x); }
    static mpfr log(const mpfr& x) { return boost::multiprecision::log(x); }
    static mpfr sin(const mpfr& x) { return boost::multiprecision::sin(x); }
    static mpfr cos(const mpfr& x) { return boost::multiprecision::cos(x); }
    static mpfr tan(const mpfr& x) { return boost::multiprecision::tan(x); }
    static mpfr asin(const mpfr& x) { return boost::multiprecision::asin(x); }
    static mpfr acos(const mpfr& x) { return boost::multiprecision::acos(x); }
    static mpfr atan(const mpfr& x) { return boost::multiprecision::atan(x); }
    static mpfr sinh(const mpfr& x) { return boost::multiprecision::sinh(x); }
    static mpfr cosh(const mpfr& x) { return boost::multiprecision::cosh(x); }
    static mpfr tanh(const mpfr& x) { return boost::multiprecision::tanh(x); }
    static mpfr pow(const mpfr& x, const mpfr& y) { return boost::multiprecision::pow(x, y); }
    static mpfr abs(const mpfr& x) { return boost::multiprecision::abs(x); }
    static bool is_nan(const mpfr& x) { return boost::multiprecision::isnan(x); }
    static bool is_finite(const mpfr& x) { return boost::multiprecision::isfinite(x); }
    static double to_double(const mpfr& x) { return x.convert_to<double>(); }
    static mpfr from_double(double x) { return mpfr(x); }
    static mpfr epsilon() { return std::numeric_limits<mpfr>::epsilon(); }
    static mpfr from_decimal(std::string_view text) { return mpfr_from_decimal(text); }
};

template <>
struct Scalar<complex> {
    static complex pi() { return Scalar<double>::pi(); }
    static complex e() { return Scalar<double>::e(); }
    static complex sqrt(const complex& z) { return std::sqrt(z); }
    static complex cbrt(const complex& z);  // principal branch
    static complex exp(const complex& z) { return std::exp(z); }
    static complex log(const complex& z) { return std::log(z); }
    static complex sin(const complex& z) { return std::sin(z); }
    static complex cos(const complex& z) { return std::cos(z); }
    static complex tan(const complex& z) { return std::tan(z); }
    static complex asin(const complex& z) { return std::asin(z); }
    static complex acos(const complex& z) { return std::acos(z); }
    static complex atan(const complex& z) { return std::atan(z); }
    static complex sinh(const complex& z) { return std::sinh(z); }
    static complex cosh(const complex& z) { return std::cosh(z); }
    static complex tanh(const complex& z) { return std::tanh(z); }
    static complex pow(const complex& z, const complex& w) { return std::pow(z, w); }
    static bool is_nan(const complex& z) { return std::isnan(z.real()) || std::isnan(z.imag()); }
    static bool is_finite(const complex& z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }
    static complex from_double(double x) { return x; }
    static complex from_decimal(std::string_view text) { return double_from_decimal(text); }
};

// f, f' and f'' at one point.
template <class T>
struct Values {
    T f, df, d2f;
};

// A function of one variable with its first two derivatives, evaluable in
// every arithmetic: the study's quartic, or a typed expression.  Each call
// computes in T throughout (a caller wanting the study's extended model
// evaluates in long double and rounds the values to double itself).
class Function {
public:
    virtual ~Function() = default;
    virtual Values<float> at(float x) const = 0;
    virtual Values<double> at(double x) const = 0;
    virtual Values<long double> at(long double x) const = 0;
    virtual Values<quad> at(quad x) const = 0;
    virtual Values<mpfr> at(const mpfr& x) const = 0;
    virtual Values<complex> at(complex z) const = 0;
};

}  // namespace scalars
