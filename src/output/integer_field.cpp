// The integer field: at least m digits, right-justified in w characters.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "numeric/numeric.h"
#include "output/internal.h"

namespace newton {

bool format_integer_field(std::int32_t value, std::int32_t w, std::int32_t m, char* field) {
    // A negative width or digit count has no field; more than 255 digits are refused.
    if (w < 0 || m < 0 || m > MAX_FIELD_BODY) return false;

    // The magnitude in 32 unsigned bits, so that -2147483648 has its digits too.
    const bool negative = value < 0;
    const std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // Zero has no digit of its own: its "0" comes from the padding to m, and with m of 0 the field is blank.
    const std::int32_t length = std::max(m, decimal_digit_count(magnitude));
    const std::int32_t sign_length = negative ? 1 : 0;
    if (length + sign_length > w) {
        std::memset(field, '*', static_cast<std::size_t>(w));
        return true;
    }
    char* out = field;
    std::memset(out, ' ', static_cast<std::size_t>(w - length - sign_length));
    out += w - length - sign_length;
    if (negative) *out++ = '-';
    write_decimal_digits(magnitude, length, out);
    return true;
}

}  // namespace newton
