// Fuzzes the free-form number reader with arbitrary standard-input bytes.
//
// The bytes reach the reader through the platform call table (the test
// doubles' standard input feed), as a disk file delivered whole, as a pipe
// delivering one byte per call, and as a console delivering one line per
// call; and straight from memory, as a text source.  For every input:
//   - no crash and no undefined behaviour (the sanitizers watch), and no
//     write, open or close;
//   - the status is one the reader can return;
//   - the four deliveries agree on status, value bits, error column and the
//     number of lines begun, since how the bytes are cut into calls must not
//     change what is read;
//   - the status equals the one predicted by an independent scan of the
//     grammar below, and for an accepted number the value equals a slow
//     reference of the conversion written here, digit by digit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "doubles.h"
#include "fuzz_input.h"
#include "input/internal.h"
#include "units/internal.h"
#include "platform/platform.h"
#include "run/run.h"
#include "units/units.h"

namespace {

using fuzz_input::check;

// ---------------------------------------------------------------------------
// The fuzz bytes as standard input, and as a text in memory.

struct Delivery {
    doubles::InputKind kind;
    std::size_t chunk;
};
const Delivery WHOLE_FILE{doubles::InputKind::disk, 0};
const Delivery BYTE_PIPE{doubles::InputKind::pipe, 1};
const Delivery CONSOLE_LINES{doubles::InputKind::console, 0};

struct ReadOutcome {
    std::int32_t status;
    std::uint64_t bits;
    std::int32_t error_column;
    std::int32_t record_count;
};

constexpr std::uint64_t UNTOUCHED = 0x7FF4DEADBEEF0001u;  // a payload the reader cannot produce

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One input statement on the standard input unit, the bytes delivered one
// way.  The reader writes nothing and opens and closes nothing.
ReadOutcome read_once(const std::uint8_t* data, std::size_t size, const Delivery& delivery) {
    double element;
    std::memcpy(&element, &UNTOUCHED, sizeof element);
    ReadOutcome outcome{};
    {
        doubles::FaultInjector calls;
        doubles::WriteRecorder writes;
        doubles::StdinFeed feed(doubles::Feed{
            .bytes = std::string(reinterpret_cast<const char*>(data), size), .kind = delivery.kind, .chunk = delivery.chunk});

        newton::begin_input(newton::STDIN_CODE);
        newton::input_real(&element, 1);
        outcome.status = newton::end_input();
        const newton::IoUnit* unit = newton::find_unit(newton::STDIN_CODE);
        if (unit == nullptr) unit = newton::unit_table.error_unit;
        if (unit != nullptr) {
            outcome.error_column = unit->read.error_column;
            outcome.record_count = unit->record_count;
        }
        check(writes.writes().empty());
        check(calls.calls(doubles::Call::CreateFileA) == 0 && calls.calls(doubles::Call::CloseHandle) == 0);
    }
    outcome.bits = bits_of(element);
    // Back to an empty unit table for the next input.
    doubles::reset_run();
    return outcome;
}

// The same bytes scanned straight from memory.
ReadOutcome read_text(const std::uint8_t* data, std::size_t size) {
    double element;
    std::memcpy(&element, &UNTOUCHED, sizeof element);
    newton::IoUnit unit;
    newton::make_memory_unit(unit, newton::UnitKind::standard, newton::text_source(reinterpret_cast<const char*>(data), size), nullptr, 0);
    const std::int32_t status = newton::read_free_form(unit, &element, 1);
    return {status, bits_of(element), unit.read.error_column, unit.record_count};
}

// ---------------------------------------------------------------------------
// The independent reference: a scan of the accepted grammar over the bytes,
// and the conversion steps written out afresh.

bool separator(int c) { return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '/'; }
bool digit(int c) { return c >= '0' && c <= '9'; }

constexpr std::int32_t NO_VALUE_CHECK = 1;  // status 0 with a value the reader may choose

struct Expected {
    std::int32_t status;
    bool null_value;       // the element stays untouched
    bool value_known;      // `value` is the reference result
    std::uint64_t bits;
};

// 10^(2^i) by repeated squaring in extended precision.
long double square_power(int i) {
    long double p = 10.0L;
    for (int j = 0; j < i; ++j) p = p * p;
    return p;
}

// 10^k: the factors 10^(2^i) for the set bits of k, lowest bit first.
long double reference_power(std::uint32_t k) {
    long double result = 1.0L;
    for (int i = 0; i < 32; ++i)
        if ((k >> i) & 1u) result = result * square_power(i);
    return result;
}

double reference_value(bool negative, const std::string& mantissa_digits, std::int32_t scale) {
    double acc = 0.0;
    for (char c : mantissa_digits) {
        long double wide = acc;
        wide = wide * 10.0L;
        wide = wide + static_cast<long double>(c - '0');
        acc = static_cast<double>(wide);
    }
    if (negative) acc = -acc;
    if (scale == 0) return acc;
    if (scale > 0) return static_cast<double>(static_cast<long double>(acc) / reference_power(static_cast<std::uint32_t>(scale)));
    return static_cast<double>(static_cast<long double>(acc) * reference_power(static_cast<std::uint32_t>(-static_cast<std::int64_t>(scale))));
}

struct Scanner {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t i = 0;
    int peek() const { return i < size ? data[i] : -1; }  // -1: end of input, reads as a blank
};

std::size_t count_digits(const Scanner& s, std::size_t from) {
    std::size_t j = from;
    while (j < s.size && digit(s.data[j])) ++j;
    return j - from;
}

Expected expect_number(Scanner& s) {
    const int first = s.peek();
    bool negative = false;
    std::size_t stored = 0;
    if (first == '+' || first == '-') {
        negative = first == '-';
        ++stored;
        ++s.i;
    }
    std::string digits;
    std::size_t n = count_digits(s, s.i);
    digits.append(reinterpret_cast<const char*>(s.data + s.i), n);
    s.i += n;
    std::int64_t fraction = 0;
    if (s.peek() == '.') {
        ++s.i;
        n = count_digits(s, s.i);
        digits.append(reinterpret_cast<const char*>(s.data + s.i), n);
        s.i += n;
        fraction = static_cast<std::int64_t>(n);
    }
    if (stored + digits.size() > newton::DIGIT_RUN_CAPACITY) return {newton::ERR_BAD_NUMBER, false, false, 0};
    if (digits.empty()) return {newton::ERR_BAD_NUMBER, false, false, 0};

    __int128 exponent = 0;
    int t = s.peek();
    if (t == 'E' || t == 'e' || t == 'D' || t == 'd' || t == '+' || t == '-') {
        if (t != '+' && t != '-') ++s.i;
        bool exponent_negative = false;
        std::size_t exponent_stored = 0;
        if (s.peek() == '+' || s.peek() == '-') {
            exponent_negative = s.peek() == '-';
            ++exponent_stored;
            ++s.i;
        }
        n = count_digits(s, s.i);
        if (exponent_stored + n > newton::DIGIT_RUN_CAPACITY) return {newton::ERR_BAD_NUMBER, false, false, 0};
        for (std::size_t k = 0; k < n; ++k) exponent = exponent * 10 + (s.data[s.i + k] - '0');
        s.i += n;
        if (exponent_negative) exponent = -exponent;
    }
    const int after = s.peek();
    if (after >= 0 && !separator(after)) return {newton::ERR_NOT_SEPARATED, false, false, 0};

    // Exponents and scales beyond 32 bits are the reader's own choice.
    constexpr __int128 LOW = std::numeric_limits<std::int32_t>::min();
    constexpr __int128 HIGH = std::numeric_limits<std::int32_t>::max();
    const __int128 scale = fraction - exponent;
    if (exponent < LOW || exponent > HIGH || scale < LOW || scale > HIGH) return {NO_VALUE_CHECK, false, false, 0};
    return {0, false, true, bits_of(reference_value(negative, digits, static_cast<std::int32_t>(scale)))};
}

Expected expect(const std::uint8_t* data, std::size_t size) {
    Scanner s{data, size};
    // Blanks, tabs and line ends before the value; CR takes the byte after it.
    for (;;) {
        const int c = s.peek();
        if (c == ' ' || c == '\t') {
            ++s.i;
        } else if (c == '\r') {
            s.i += 2;
        } else {
            break;
        }
    }
    if (s.i >= s.size) return {newton::END_OF_FILE, false, false, 0};
    const int first = s.peek();
    if (first == ',' || first == '/') return {0, true, false, 0};
    if (digit(first)) {
        const std::size_t n = count_digits(s, s.i);
        if (n > newton::DIGIT_RUN_CAPACITY) return {newton::ERR_BAD_NUMBER, false, false, 0};
        if (s.i + n < s.size && s.data[s.i + n] == '*') {
            std::uint32_t r = 0;
            for (std::size_t k = 0; k < n; ++k) r = r * 10u + static_cast<std::uint32_t>(s.data[s.i + k] - '0');
            if (r == 0 || r > 0x80000000u) return {newton::ERR_ZERO_REPEAT, false, false, 0};
            s.i += n + 1;
            if (s.peek() < 0 || separator(s.peek())) return {0, true, false, 0};
        }
    }
    return expect_number(s);
}

// ---------------------------------------------------------------------------

bool possible_status(std::int32_t status) {
    return status == 0 || status == newton::END_OF_FILE || status == newton::ERR_READ_FAILED ||
           status == newton::ERR_NOT_SEPARATED || status == newton::ERR_BAD_NUMBER ||
           status == newton::ERR_ZERO_REPEAT;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReadOutcome whole = read_once(data, size, WHOLE_FILE);
    const ReadOutcome bytes = read_once(data, size, BYTE_PIPE);
    const ReadOutcome lines = read_once(data, size, CONSOLE_LINES);
    const ReadOutcome text = read_text(data, size);

    check(possible_status(whole.status));
    for (const ReadOutcome& other : {bytes, lines, text}) {
        check(other.status == whole.status);
        check(other.error_column == whole.error_column);
        check(other.record_count == whole.record_count);
        if (whole.status == 0) check(other.bits == whole.bits);
    }

    const Expected expected = expect(data, size);
    check(whole.status == (expected.status == NO_VALUE_CHECK ? 0 : expected.status));
    if (expected.null_value) check(whole.bits == UNTOUCHED);
    if (expected.value_known) check(whole.bits == expected.bits);
    if (expected.status == NO_VALUE_CHECK) check(whole.bits != UNTOUCHED);
    return 0;
}
