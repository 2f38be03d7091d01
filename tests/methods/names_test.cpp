// The names of methods and arithmetics as the command line takes them.
#include <gtest/gtest.h>

#include "methods/methods.h"

namespace {

using methods::Status;

// Each name must round-trip: parsing it and then calling method_name gives back the same string.
TEST(Names, EveryMethodReadsBackFromItsName) {
    for (const char* name : {"newton", "multiple", "modified", "halley", "secant", "steffensen"}) {
        methods::Method method{};
        ASSERT_EQ(methods::parse_method(name, method), Status::ok) << name;
        EXPECT_EQ(methods::method_name(method), name);
    }
    methods::Method method{};
    // Matching is case-sensitive, and an empty name is refused.
    EXPECT_EQ(methods::parse_method("Newton", method), Status::unknown_method);
    EXPECT_EQ(methods::parse_method("", method), Status::unknown_method);
}

TEST(Names, ArithmeticsReadBackAndBadBitsAreRefused) {
    // mpfr:24 and mpfr:100000 are the accepted bounds; 23 and 100001 are refused below.
    for (const char* name : {"extended", "double", "float", "long-double", "quad", "mpfr:24", "mpfr:200",
                             "mpfr:100000"}) {
        methods::Arithmetic arithmetic;
        ASSERT_EQ(methods::parse_arithmetic(name, arithmetic), Status::ok) << name;
        EXPECT_EQ(methods::arithmetic_name(arithmetic), name);
    }
    struct Bad {
        const char* name;
        Status status;
    };
    // An empty count, an exponent, an explicit sign or a count too large to read all give
    // bad_mpfr_bits. A wrong-case prefix or a space instead of the hyphen gives
    // unknown_arithmetic.
    for (const Bad& bad : {Bad{"mpfr:23", Status::bad_mpfr_bits}, Bad{"mpfr:100001", Status::bad_mpfr_bits},
                           Bad{"mpfr:", Status::bad_mpfr_bits}, Bad{"mpfr:1e3", Status::bad_mpfr_bits},
                           Bad{"mpfr:+64", Status::bad_mpfr_bits}, Bad{"mpfr:-64", Status::bad_mpfr_bits},
                           Bad{"mpfr:99999999999", Status::bad_mpfr_bits}, Bad{"MPFR:64", Status::unknown_arithmetic},
                           Bad{"long double", Status::unknown_arithmetic}, Bad{"", Status::unknown_arithmetic}}) {
        // Starting from quad lets the next check show that a refused parse leaves the output as it
        // was.
        methods::Arithmetic arithmetic{methods::ArithmeticKind::quad, 0};
        EXPECT_EQ(methods::parse_arithmetic(bad.name, arithmetic), bad.status) << bad.name;
        EXPECT_EQ(arithmetic.kind, methods::ArithmeticKind::quad) << "left unchanged on " << bad.name;
    }
}

}  // namespace
