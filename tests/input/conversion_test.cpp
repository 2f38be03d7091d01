// The conversion pieces of the number reader on their own: runs of digits to
// double and to a 32-bit integer, powers of ten and the decimal scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "input/internal.h"
#include "numeric/numeric.h"
#include "study/study.h"
#include "units/units.h"

namespace {

std::uint64_t bits_of(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

newton::DigitRun run_of(const std::string& text) {
    newton::DigitRun run{};
    std::memcpy(run.text, text.data(), text.size());
    run.text[text.size()] = '\0';
    run.stored = static_cast<std::int16_t>(text.size());
    run.consumed = run.stored;
    run.started = !text.empty();
    return run;
}

class Conversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { newton::set_study_floating_point(); }
};

TEST_F(Conversion, DigitsToDoubleRoundsOncePerDigit) {
    struct Case {
        const char* text;
        std::uint64_t bits;
    };
    const Case cases[] = {
        {"0", 0x0000000000000000},
        {"-0", 0x8000000000000000},
        {"+0", 0x0000000000000000},
        {"+5", 0x4014000000000000},
        {"-15", 0xC02E000000000000},
        {"9007199254740993", 0x4340000000000000},     // 2^53 + 1: the last digit's sum rounds to even
        {"99999999999999999", 0x4376345785D8A001},    // nearest would be ...A000
        {"12345678901234567890", 0x43E56A95319D63E2},  // nearest would be ...63E1
        // Past 2^64 the sum is rounded to 64 bits before it is rounded to
        // double; one rounding straight to double would give ...3740 and ...5F66.
        {"123456789012345678901234567890", 0x45F8EE90FF6C373D},
        {"-12345678901234567890123456789", 0xC5C3F20D99235F64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = newton::digits_to_double(run_of(c.text));
        EXPECT_EQ(bits_of(v), c.bits) << std::hex << bits_of(v);
    }
}

TEST_F(Conversion, DigitsToInt32WrapsIn32Bits) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"7", 7},
        {"-7", -7},
        {"+0012", 12},
        {"2147483647", 2147483647},
        {"-2147483647", -2147483647},
        {"2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967297", 1},
        {"-4294967297", -1},
        {"99999999999999999999999999999", -1610612737},  // 10^29 - 1 modulo 2^32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(newton::digits_to_int32(run_of(c.text)), c.value);
    }
}

TEST_F(Conversion, PowersOfTenUpTo27AreExact) {
    // Stepping by 10 is exact as far as 10^27: 5^27 still fits in 64 bits.
    long double exact = 1.0L;
    for (std::int32_t k = 1; k <= 27; ++k) {
        exact *= 10.0L;
        SCOPED_TRACE(k);
        EXPECT_EQ(newton::power_of_ten(k), exact);
    }
}

TEST_F(Conversion, PowersOfTenAreFormedBySquaring) {
    // 10^28 needs 65 significant bits: squaring rounds 10^14 * 10^14 once,
    // and the result is the nearest extended value.
    EXPECT_EQ(newton::power_of_ten(28), 1e28L);
    // Past the extended range the squares overflow to infinity; a count taken
    // as unsigned makes INT32_MIN the magnitude 2^31.
    const long double inf = std::numeric_limits<long double>::infinity();
    EXPECT_TRUE(std::isfinite(newton::power_of_ten(4932)));
    EXPECT_GT(newton::power_of_ten(4932), 9.99e4931L);
    EXPECT_EQ(newton::power_of_ten(4933), inf);
    EXPECT_EQ(newton::power_of_ten(std::numeric_limits<std::int32_t>::max()), inf);
    EXPECT_EQ(newton::power_of_ten(std::numeric_limits<std::int32_t>::min()), inf);
}

TEST_F(Conversion, ScalingRoundsToExtendedThenToDouble) {
    struct Case {
        double m;
        std::int32_t n;
        std::uint64_t bits;
    };
    const Case cases[] = {
        {449396293437345.0, 8, 0x415124A2BBCCC64C},  // nearest double would be ...64D
        {5312.0, -25, 0x45E5747AB143E354},          // nearest double would be ...353
        {5.0, 3, 0x3F747AE147AE147B},
        {1.0, 0, 0x3FF0000000000000},
        {-0.0, 5, 0x8000000000000000},
        {1.0, 400, 0x0000000000000000},
        {1.0, 320, 0x00000000000007E8},
        {1.0, -400, 0x7FF0000000000000},
        {-1.0, -400, 0xFFF0000000000000},
        {0.0, -5000, 0xFFF8000000000000},
        {1.0, std::numeric_limits<std::int32_t>::min(), 0x7FF0000000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + " n=" + std::to_string(c.n));
        const std::uint64_t got = bits_of(newton::scale_by_power_of_ten(c.m, c.n));
        EXPECT_EQ(got, c.bits) << std::hex << got;
    }
}

TEST_F(Conversion, ValueSeparators) {
    for (int c = 0; c < 256; ++c) {
        bool want = c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '/';
        EXPECT_EQ(newton::is_value_separator(static_cast<std::uint8_t>(c)), want) << c;
    }
}

}  // namespace
