// The free-form input statement: bytes from the console or a redirected
// standard input, cut into lines, scanned for one value per element, and
// converted to double.
//
// The scanner sees the input one character at a time through take_char; a
// line end shows as a blank.  Every step does nothing once the statement's
// status is non-zero, so a failure simply lets the remaining steps fall
// through to end_input.

#include <cstdint>

#include "input/input.h"
#include "numeric/numeric.h"
#include "platform/platform.h"
#include "units/units.h"

namespace newton {

namespace {

constexpr std::uint8_t BLANK = ' ';
constexpr std::uint8_t TAB = '\t';
constexpr std::uint8_t CR = '\r';
constexpr std::uint8_t NO_LINE_LEFT = 0xFF;  // end of input at a line start: no separator

// Bytes a repeat-count scan can take after its first digit: at most 31, that
// is 29 more digits and a CR with the byte after it, or 30 more digits when
// the last of them is a refused 31st (which is never given back).
constexpr std::int32_t GIVE_BACK_CAPACITY = DIGIT_RUN_CAPACITY + 2;

// What a repeat-count scan took, so that digits turning out to be the start of
// a number can be handed out again.  The bytes themselves are kept rather than
// a buffer position, because the digits may straddle a refill of the buffer
// (a file or pipe delivers blocks, not lines) after which the earlier block is
// gone.
struct GiveBack {
    bool recording;
    std::uint8_t bytes[GIVE_BACK_CAPACITY];
    std::int32_t count;  // bytes recorded or still to be handed out
    std::int32_t index;  // next byte to hand out
    std::int32_t column;
    bool at_line_start;
    bool at_line_end;
};

struct InputStatement {
    IoUnit* unit;  // none when the begin reached no unit
    std::uint8_t current_char;
    std::int32_t repeat_remaining;
    std::int32_t status;
    std::int32_t error_column;
    GiveBack give_back;
};

InputStatement statement;

void raise_data_error(InputStatement& st, std::int32_t failure) {
    if (st.status != 0) return;
    st.status = failure;
    st.error_column = st.unit->column;
}

void fill_buffer(InputStatement& st) {
    IoUnit& unit = *st.unit;
    unit.buffer_index = 0;
    unit.buffer_fill = 0;
    if (unit.input_exhausted) {
        set_status(st.status, END_OF_FILE);
        return;
    }
    platform::DWORD count = 0;
    platform::BOOL ok;
    if (unit.is_terminal) {
        ok = platform::ReadConsoleA(unit.handle, unit.buffer, unit.buffer_size, &count, nullptr);
    } else {
        ok = platform::ReadFile(unit.handle, unit.buffer, unit.buffer_size, &count, nullptr);
        // A pipe whose writer has closed reports this instead of a zero count;
        // for the reader it is the same end of input.
        if (!ok && platform::GetLastError() == platform::ERROR_BROKEN_PIPE) {
            ok = 1;
            count = 0;
        }
    }
    if (!ok) {
        set_status(st.status, ERR_READ_FAILED);
        return;
    }
    unit.buffer_fill = static_cast<std::uint16_t>(count);
    if (count == 0) {
        unit.input_exhausted = true;
        set_status(st.status, END_OF_FILE);
    }
}

// The next byte, or -1 when a refill failed or found the end of input.
std::int32_t take_byte(InputStatement& st) {
    IoUnit& unit = *st.unit;
    GiveBack& gb = st.give_back;
    std::uint8_t byte;
    if (!gb.recording && gb.index < gb.count) {
        byte = gb.bytes[gb.index++];
    } else {
        if (unit.buffer_index == unit.buffer_fill) {
            fill_buffer(st);
            if (unit.buffer_fill == 0) return -1;
        }
        byte = unit.buffer[unit.buffer_index++];
        if (gb.recording) gb.bytes[gb.count++] = byte;
    }
    ++unit.column;
    return byte;
}

std::uint8_t take_char(InputStatement& st) {
    IoUnit& unit = *st.unit;
    std::uint8_t c = BLANK;
    if (st.status != 0) {
        // Nothing is read after a failure.
    } else if (unit.at_line_end) {
        ++unit.column;
    } else {
        std::int32_t byte = take_byte(st);
        if (byte == CR) {
            unit.at_line_end = true;
            --unit.column;
            // The byte after CR is dropped unseen.  Input that ends right
            // after the CR still ends the line normally.
            if (take_byte(st) < 0 && st.status == END_OF_FILE) st.status = 0;
        } else if (byte >= 0) {
            c = static_cast<std::uint8_t>(byte);
        } else if (st.status == END_OF_FILE) {
            if (unit.at_line_start) {
                c = NO_LINE_LEFT;
            } else {
                // The line counts as complete; the end of input is reported
                // only when a further line is needed (the refill has already
                // marked the unit exhausted, so that needs no second call).
                unit.at_line_end = true;
                st.status = 0;
            }
        }
    }
    unit.at_line_start = false;
    st.current_char = c;
    return c;
}

void next_line(IoUnit& unit) {
    ++unit.record_count;
    unit.column = 0;
    unit.at_line_start = true;
    unit.at_line_end = false;
}

void skip_blanks(InputStatement& st) {
    while (st.status == 0 &&
           (st.current_char == BLANK || st.current_char == TAB || st.current_char == CR)) {
        if (st.unit->at_line_end) next_line(*st.unit);
        take_char(st);
    }
}

void scan_digit_run(InputStatement& st, DigitRun& run) {
    run.terminator = 0;
    for (;;) {
        std::uint8_t c = st.current_char;
        if (c >= '0' && c <= '9') {
            if (run.stored == DIGIT_RUN_CAPACITY) {
                raise_data_error(st, ERR_BAD_NUMBER);
            } else {
                run.text[run.stored++] = static_cast<char>(c);
                run.text[run.stored] = '\0';
            }
            run.started = true;
        } else if ((c == '+' || c == '-') && !run.started) {
            run.text[run.stored++] = static_cast<char>(c);
            run.text[run.stored] = '\0';
            run.started = true;
        } else {
            run.terminator = c;
            run.started = true;
            return;
        }
        ++run.consumed;
        take_char(st);
    }
}

void read_repeat_count(InputStatement& st) {
    if (st.status != 0 || st.current_char < '0' || st.current_char > '9') return;
    IoUnit& unit = *st.unit;
    GiveBack& gb = st.give_back;
    const std::uint8_t first_digit = st.current_char;
    gb.recording = true;
    gb.count = 0;
    gb.index = 0;
    gb.column = unit.column;
    gb.at_line_start = unit.at_line_start;
    gb.at_line_end = unit.at_line_end;

    DigitRun run{};
    scan_digit_run(st, run);
    gb.recording = false;

    if (run.terminator == '*') {
        gb.count = 0;
        take_char(st);
        // r - 1 in wrapping 32-bit arithmetic: a count that wrapped to a
        // negative value is refused like 0.
        std::uint32_t r = static_cast<std::uint32_t>(digits_to_int32(run));
        st.repeat_remaining = static_cast<std::int32_t>(r - 1u);
        if (st.repeat_remaining < 0) raise_data_error(st, ERR_ZERO_REPEAT);
    } else if (st.status == 0) {
        // The digits start the number: put the line back where it stood after
        // the first digit, and hand the recorded bytes out again before the
        // buffer.  input_exhausted is left alone: it tells the truth about the
        // stream, and keeps a second end of input from calling the system.
        unit.column = gb.column;
        unit.at_line_start = gb.at_line_start;
        unit.at_line_end = gb.at_line_end;
        st.current_char = first_digit;
    } else {
        gb.count = 0;
    }
}

bool find_value(InputStatement& st) {
    skip_blanks(st);
    if (st.current_char == ',') {
        take_char(st);
        skip_blanks(st);
    }
    if (st.current_char == ',' || st.current_char == '/') return false;
    read_repeat_count(st);
    return !is_value_separator(st.current_char);
}

void read_number(InputStatement& st, double& element) {
    if (st.status != 0) return;
    DigitRun run{};
    scan_digit_run(st, run);
    std::int32_t fraction_digits = 0;
    if (run.terminator == '.') {
        take_char(st);
        ++run.consumed;
        const std::int16_t before = run.consumed;
        scan_digit_run(st, run);
        fraction_digits = run.consumed - before;
    }
    std::int32_t conversion = 0;
    const double m = digits_to_double(run, conversion);
    if (conversion != 0) raise_data_error(st, conversion);
    if (st.status != 0) return;

    std::uint8_t letter = run.terminator;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<std::uint8_t>(letter - 'a' + 'A');
    std::int32_t exponent = 0;
    if (letter == 'E' || letter == 'D' || letter == '+' || letter == '-') {
        if (letter == 'E' || letter == 'D') {
            take_char(st);
            ++run.consumed;
        }
        run.stored = 0;
        run.text[0] = '\0';
        run.started = false;
        scan_digit_run(st, run);
        exponent = digits_to_int32(run);
    }
    if (st.status != 0) return;
    // n = f - e wraps in 32 bits like the exponent itself: an exponent beyond
    // the 32-bit range is taken modulo 2^32 as a signed value ("1E4294967296"
    // is 1.0), and a scale that wraps to INT32_MIN scales by 10^(2^31), an
    // infinity (a zero mantissa then gives not-a-number).
    const std::int32_t n =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(fraction_digits) - static_cast<std::uint32_t>(exponent));
    element = scale_by_power_of_ten(m, n);
}

void check_separator(InputStatement& st) {
    if (st.status == 0 && !is_value_separator(st.current_char)) raise_data_error(st, ERR_NOT_SEPARATED);
}

}  // namespace

std::int32_t begin_input(std::int32_t unit_code) {
    InputStatement& st = statement;
    st = InputStatement{};
    if (unit_table.current != nullptr) st.status = ERR_STATEMENT_ACTIVE;
    check_unit_code(unit_code, st.status);
    IoUnit* unit = find_unit(unit_code, st.status);
    if (unit == nullptr) unit = ensure_standard_unit(unit_code, st.status);
    if (unit == nullptr) set_status(st.status, ERR_NOT_CONNECTED);
    // A unit created before a later failure (a null handle) stays current, so
    // that end_input hands it to the error report.
    st.unit = unit_table.current;
    if (st.status != 0) return st.status;

    if (unit->is_terminal) unit->input_exhausted = false;
    ++unit->record_count;
    unit->at_line_start = true;
    if (!allows_reading(*unit)) {
        set_status(st.status, ERR_READ_FAILED);
        return st.status;
    }
    unit->last_operation = LastOperation::read;
    st.current_char = ',';
    st.repeat_remaining = 0;
    return st.status;
}

std::int32_t input_real(double* target, std::int32_t count) {
    InputStatement& st = statement;
    for (std::int32_t i = 0; i < count && st.status == 0; ++i) {
        if (find_value(st)) {
            read_number(st, target[i]);
            check_separator(st);
        }
    }
    return st.status;
}

std::int32_t end_input() {
    InputStatement& st = statement;
    if (st.unit == nullptr) return st.status;
    IoUnit& unit = *st.unit;
    if (st.status == 0 || st.status == ERR_NOT_SEPARATED || st.status == ERR_BAD_NUMBER ||
        st.status == ERR_ZERO_REPEAT) {
        // The rest of the line goes, so that nothing after the value is ever
        // waited for; a data error waits meanwhile and comes back afterwards.
        const std::int32_t held = st.status;
        st.status = 0;
        while (st.status == 0 && !unit.at_line_end) take_char(st);
        if (held != 0) st.status = held;
        unit.column = 0;
        unit.at_line_start = true;
        unit.at_line_end = false;
    }
    release_current_unit(st.status);
    st.unit = nullptr;
    return st.status;
}

std::int32_t input_error_column() { return statement.error_column; }

}  // namespace newton
