// Fuzzes the integer and fixed-point fields with arbitrary values and field
// parameters.
//
// Every call must give exactly w characters of the field's shape, or refuse
// only what may be refused (an integer field's m of 256 or more, a fixed
// field that fits its width with a body over 255 characters).  The table
// line's fields (I2.1 and F12.10) and the integer field for any w and m are
// compared with references written here: the fixed field's rounding is
// redone with exact integer arithmetic from the scaled value on, the
// integer field straight from its rule.
//
// Input layout: byte 0 chooses how the double is made, bytes 1-8 the double
// (or its parts), then w and d (16 bits each) for the fixed field, then a
// 32-bit integer, w and m for the integer field.  Missing bytes read as 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "output/internal.h"

namespace {

using fuzz_input::check;

using fuzz_input::Bytes;

double from_bits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint64_t to_bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The doubles next to a rounding boundary of F12.10: (k + 1/2) / 10^10 moved
// by a few units in the last place, where half-up rounding of the scaled
// value and exact decimal rounding part ways.
double near_boundary(std::uint64_t raw) {
    const std::int64_t k = static_cast<std::int64_t>(raw % 200000000000u) - 100000000000;
    const int steps = static_cast<int>((raw >> 40) % 17) - 8;
    double value = (static_cast<double>(k) + 0.5) / 1e10;
    const double toward = steps < 0 ? -INFINITY : INFINITY;
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) value = std::nextafter(value, toward);
    return value;
}

double make_value(std::uint8_t mode, std::uint64_t raw) {
    switch (mode % 4) {
        case 0: return from_bits(raw);
        case 1: return near_boundary(raw);
        // Any double below 16 in magnitude: the table line's own range.
        case 2: {
            const std::uint64_t biased = (raw >> 52 & 0x7FFu) % 1027u;  // up to 2^3: below 16
            return from_bits((raw & 0x800FFFFFFFFFFFFFu) | biased << 52);
        }
        default: return static_cast<double>(static_cast<std::int64_t>(raw)) / 1e10;
    }
}

// ---------------------------------------------------------------------------
// Integer field reference: the rule itself, on a 64-bit magnitude.

std::string reference_integer(std::int32_t value, std::int32_t w, std::int32_t m) {
    const std::int64_t wide = value;
    const bool negative = wide < 0;
    std::string digits = std::to_string(negative ? -wide : wide);
    if (value == 0 && m == 0) digits.clear();
    if (static_cast<std::int32_t>(digits.size()) < m) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    const std::int64_t length = static_cast<std::int64_t>(digits.size()) + (negative ? 1 : 0);
    if (length > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w - length), ' ') + (negative ? "-" : "") + digits;
}

// ---------------------------------------------------------------------------
// Fixed field reference for F12.10 (and F(w).d for small d and magnitudes):
// y = value x 10^d, formed in extended precision and rounded to a double, is
// taken from long double arithmetic; from there on every step is exact.

// |y| + 1/2 rounded to a double (nearest, ties to even) and truncated to an
// integer, with integer arithmetic on the binary expansion of y.
std::uint64_t rounded_half_up(double y) {
    const std::uint64_t bits = to_bits(y) & 0x7FFFFFFFFFFFFFFFu;
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t significand = bits & 0xFFFFFFFFFFFFFu;
    int exponent;  // |y| = significand x 2^exponent
    if (biased == 0) {
        exponent = -1074;
    } else {
        significand |= 1ull << 52;
        exponent = biased - 1075;
    }
    if (significand == 0) return 0;  // 0.5 truncates to 0
    // Far below the half's last place: the sum rounds back to 0.5.
    if (exponent < -120) return 0;
    // The sum as an integer count of 2^low.
    const int low = exponent < -1 ? exponent : -1;
    unsigned __int128 sum = (static_cast<unsigned __int128>(significand) << (exponent - low)) +
                            (static_cast<unsigned __int128>(1) << (-1 - low));
    // Round to 53 significant bits, ties to even.
    int length = 0;
    for (unsigned __int128 s = sum; s != 0; s >>= 1) ++length;
    if (length > 53) {
        const int drop = length - 53;
        const unsigned __int128 unit = static_cast<unsigned __int128>(1) << drop;
        const unsigned __int128 rest = sum & (unit - 1);
        const unsigned __int128 half = unit >> 1;
        sum -= rest;
        if (rest > half || (rest == half && ((sum >> drop) & 1) != 0)) sum += unit;
    }
    return static_cast<std::uint64_t>(sum >> (-low));
}

std::uint64_t power10(int k) {
    std::uint64_t p = 1;
    for (int i = 0; i < k; ++i) p *= 10;
    return p;
}

// Whether the reference covers (value, d): then the scale is exactly 10^d
// and the rounded integer stays far below 2^63.
bool reference_covers(double value, std::int32_t d) {
    if (d > 15 || std::isnan(value) || std::isinf(value)) return false;
    return std::fabs(value) < static_cast<double>(power10(15 - d));
}

std::string reference_fixed(double value, std::int32_t w, std::int32_t d) {
    const long double scale = static_cast<long double>(power10(d));
    const double y = static_cast<double>(static_cast<long double>(value) * scale);
    const std::uint64_t N = rounded_half_up(y);
    const bool negative = N != 0 && y < 0;
    const std::uint64_t integer_part = N / power10(d);
    std::string fraction;
    for (std::uint64_t rest = N % power10(d), i = 0; i < static_cast<std::uint64_t>(d); ++i, rest /= 10)
        fraction.insert(fraction.begin(), static_cast<char>('0' + rest % 10));
    const std::string integer_digits = integer_part == 0 ? "" : std::to_string(integer_part);
    const std::string body = integer_digits + "." + fraction;
    std::int64_t blanks = std::int64_t{w} - static_cast<std::int64_t>(body.size()) - (negative ? 1 : 0);
    const bool leading_zero = blanks > 0 && integer_digits.empty();
    if (leading_zero) --blanks;
    if (blanks < 0) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(blanks), ' ') + (negative ? "-" : "") + (leading_zero ? "0" : "") + body;
}

// ---------------------------------------------------------------------------

constexpr char GUARD = '\x7f';

// Calls the field with a guarded buffer; returns the field or "" on refusal
// (with `refused` set), checking that nothing beyond w characters was touched.
template <typename Format>
std::string call_field(std::int32_t w, bool& refused, Format format) {
    std::vector<char> buffer(static_cast<std::size_t>(w) + 64, GUARD);
    refused = !format(buffer.data());
    for (std::size_t i = static_cast<std::size_t>(w); i < buffer.size(); ++i) check(buffer[i] == GUARD);
    if (refused) {
        for (char c : buffer) check(c == GUARD);
        return "";
    }
    return std::string(buffer.data(), static_cast<std::size_t>(w));
}

bool all_asterisks(const std::string& field) { return field.find_first_not_of('*') == std::string::npos; }

// Blanks, an optional minus, digits, the point, exactly d digits.
void check_fixed_shape(const std::string& field, std::int32_t d) {
    if (all_asterisks(field)) return;
    std::size_t i = field.find_first_not_of(' ');
    check(i != std::string::npos);
    if (field[i] == '-') ++i;
    const std::size_t point = field.find('.', i);
    check(point != std::string::npos);
    for (std::size_t k = i; k < field.size(); ++k) check(k == point || (field[k] >= '0' && field[k] <= '9'));
    check(field.size() - point - 1 == static_cast<std::size_t>(d));
    // The body (integer digits, point, decimals) never exceeds 255 characters.
    check(field.size() - i <= newton::MAX_FIELD_BODY + 1u);
}

void fuzz_fixed(double value, std::int32_t w, std::int32_t d) {
    bool refused = false;
    const std::string field =
        call_field(w, refused, [&](char* out) { return newton::format_fixed_field(value, w, d, out); });
    if (refused) {
        // Only a finite value's field that fits a width above 255 with a body over 255 characters.
        check(w > newton::MAX_FIELD_BODY && std::isfinite(value));
        return;
    }
    check(field.size() == static_cast<std::size_t>(w));
    check_fixed_shape(field, d);
    // A minus sign only before a value that did not round to zero.
    if (field.find('-') != std::string::npos) check(field.find_first_of("123456789") != std::string::npos);
    if ((to_bits(value) & 0x7FF0000000000000u) == 0x7FF0000000000000u) check(all_asterisks(field));
    if (reference_covers(value, d)) check(field == reference_fixed(value, w, d));
}

void fuzz_integer(std::int32_t value, std::int32_t w, std::int32_t m) {
    bool refused = false;
    const std::string field =
        call_field(w, refused, [&](char* out) { return newton::format_integer_field(value, w, m, out); });
    check(refused == (m > newton::MAX_FIELD_BODY));
    if (!refused) check(field == reference_integer(value, w, m));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    const auto mode = static_cast<std::uint8_t>(in.take(1));
    const double value = make_value(mode, in.take(8));
    const auto w = static_cast<std::int32_t>(in.take(2));
    const auto d = static_cast<std::int32_t>(in.take(2));
    const auto integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.take(4)));
    const auto iw = static_cast<std::int32_t>(in.take(2));
    const auto im = static_cast<std::int32_t>(in.take(2));

    // The table line's fields, then the ones the input asks for.
    fuzz_fixed(value, 12, 10);
    fuzz_integer(integer, 2, 1);
    fuzz_fixed(value, w, d);
    fuzz_integer(integer, iw, im);
    // Small widths and decimals, where the reference covers most values.
    fuzz_fixed(value, w % 40, d % 16);
    fuzz_integer(integer, iw % 300, im % 300);
    return 0;
}
