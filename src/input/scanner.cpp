// The free-form scanner: one character at a time from a byte source, cut
// into lines, searched for one value per element, and read by the number
// grammar.
//
// The scanner sees the input only through take_char; a line end shows as a
// blank.  Every step does nothing once the scan's status is non-zero, so a
// failure simply lets the remaining steps fall through to the end.
#include <cassert>
#include <cstdint>

#include "input/internal.h"

namespace newton {
namespace {

constexpr std::uint8_t BLANK = ' ';
constexpr std::uint8_t TAB = '\t';
constexpr std::uint8_t CR = '\r';
constexpr std::uint8_t NO_LINE_LEFT = 0xFF;  // end of input at a line start: no separator

void raise_data_error(Scanner& scanner, std::int32_t failure) {
    if (scanner.status != 0) return;
    scanner.status = failure;
    scanner.unit->read.error_column = scanner.unit->read.line.column;
}

// The next byte of the line, counted in its column; -1 when the source had none.
std::int32_t take_counted_byte(Scanner& scanner) {
    ReadSide& read = scanner.unit->read;
    const std::int32_t byte = take_byte(read.source, scanner.status);
    if (byte >= 0) ++read.line.column;
    return byte;
}

std::uint8_t take_char(Scanner& scanner) {
    LinePosition& line = scanner.unit->read.line;
    std::uint8_t c = BLANK;
    if (scanner.status != 0) {
        // Nothing is read after a failure.
    } else if (line.at_line_end) {
        ++line.column;
    } else {
        const std::int32_t byte = take_counted_byte(scanner);
        if (byte == CR) {
            line.at_line_end = true;
            --line.column;
            // The byte after CR is dropped unseen.  Input that ends right
            // after the CR still ends the line normally.
            if (take_counted_byte(scanner) < 0 && scanner.status == END_OF_FILE) scanner.status = 0;
        } else if (byte >= 0) {
            c = static_cast<std::uint8_t>(byte);
        } else if (scanner.status == END_OF_FILE) {
            if (line.at_line_start) {
                c = NO_LINE_LEFT;
            } else {
                // The line counts as complete; the end of input is reported
                // only when a further line is needed (the source is marked
                // exhausted, so that needs no second read).
                line.at_line_end = true;
                scanner.status = 0;
            }
        }
    }
    line.at_line_start = false;
    scanner.current_char = c;
    return c;
}

void next_line(Scanner& scanner) {
    ++scanner.unit->record_count;
    scanner.unit->read.line = LINE_START;
}

void skip_blanks(Scanner& scanner) {
    while (scanner.status == 0 &&
           (scanner.current_char == BLANK || scanner.current_char == TAB || scanner.current_char == CR)) {
        if (scanner.unit->read.line.at_line_end) next_line(scanner);
        take_char(scanner);
    }
}

void append_to_run(DigitRun& run, std::uint8_t c) {
    assert(run.stored < DIGIT_RUN_CAPACITY);
    run.text[run.stored++] = static_cast<char>(c);
    run.text[run.stored] = '\0';
}

void scan_digit_run(Scanner& scanner, DigitRun& run) {
    run.terminator = 0;
    for (;;) {
        const std::uint8_t c = scanner.current_char;
        if (c >= '0' && c <= '9') {
            if (run.stored == DIGIT_RUN_CAPACITY) {
                raise_data_error(scanner, ERR_BAD_NUMBER);
            } else {
                append_to_run(run, c);
            }
            run.started = true;
        } else if ((c == '+' || c == '-') && !run.started) {
            append_to_run(run, c);
            run.started = true;
        } else {
            run.terminator = c;
            run.started = true;
            return;
        }
        ++run.consumed;
        take_char(scanner);
    }
}


void read_repeat_count(Scanner& scanner) {
    if (scanner.status != 0 || scanner.current_char < '0' || scanner.current_char > '9') return;
    ReadSide& read = scanner.unit->read;
    ByteSource& source = read.source;
    const std::uint8_t first_digit = scanner.current_char;
    scanner.marked_at = read.line;
    mark_source(source);
    DigitRun run{};
    scan_digit_run(scanner, run);

    if (run.terminator == '*') {
        drop_mark(source);
        take_char(scanner);
        // r - 1 in wrapping 32-bit arithmetic: a count that wrapped to a
        // negative value is refused like 0.
        const auto r = static_cast<std::uint32_t>(digits_to_int32(run));
        scanner.repeat_remaining = static_cast<std::int32_t>(r - 1u);
        if (scanner.repeat_remaining < 0) raise_data_error(scanner, ERR_ZERO_REPEAT);
    } else if (scanner.status == 0) {
        // The digits start the number: the line goes back to where it stood
        // after the first digit, and the bytes taken since are handed out
        // again.  The source's end-of-input mark stays: it tells the truth
        // about the stream and spares a second read.
        read.line = scanner.marked_at;
        scanner.current_char = first_digit;
        give_back_to_mark(source);
    } else {
        // A 31st digit: nothing is given back.
        drop_mark(source);
    }
}

void read_number(Scanner& scanner, double& element) {
    if (scanner.status != 0) return;
    const ParsedNumber number = scan_number(scanner);
    if (scanner.status != 0) return;
    if (number.error != 0) {
        raise_data_error(scanner, number.error);
        return;
    }
    element = convert_number(number);
}

void check_separator(Scanner& scanner) {
    if (scanner.status == 0 && !is_value_separator(scanner.current_char)) raise_data_error(scanner, ERR_NOT_SEPARATED);
}

}  // namespace

bool find_value(Scanner& scanner) {
    skip_blanks(scanner);
    if (scanner.current_char == ',') {
        take_char(scanner);
        skip_blanks(scanner);
    }
    if (scanner.current_char == ',' || scanner.current_char == '/') return false;
    read_repeat_count(scanner);
    return !is_value_separator(scanner.current_char);
}

ParsedNumber scan_number(Scanner& scanner) {
    ParsedNumber number{};
    DigitRun& run = number.mantissa;
    scan_digit_run(scanner, run);
    if (run.terminator == '.') {
        take_char(scanner);
        ++run.consumed;
        const std::int16_t before = run.consumed;
        scan_digit_run(scanner, run);
        number.fraction_digits = run.consumed - before;
    }
    number.terminator = run.terminator;
    number.column = scanner.unit->read.line.column;
    if (scanner.status != 0) return number;
    // Without a digit there is no number to give an exponent to.
    if (!has_digit(run)) {
        number.error = ERR_BAD_NUMBER;
        return number;
    }

    std::uint8_t letter = run.terminator;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<std::uint8_t>(letter - 'a' + 'A');
    if (letter != 'E' && letter != 'D' && letter != '+' && letter != '-') return number;
    // An exponent letter is passed; a bare sign is the exponent's own.
    if (letter == 'E' || letter == 'D') take_char(scanner);
    DigitRun exponent{};
    scan_digit_run(scanner, exponent);
    number.exponent = digits_to_int32(exponent);
    number.terminator = exponent.terminator;
    number.column = scanner.unit->read.line.column;
    return number;
}

void start_scan(Scanner& scanner, IoUnit& unit) {
    scanner = Scanner{};
    scanner.unit = &unit;
    // Nothing is read yet: the first item's search takes the first character.
    scanner.current_char = ',';
}

std::int32_t scan_items(Scanner& scanner, double* target, std::int32_t count) {
    for (std::int32_t i = 0; i < count && scanner.status == 0; ++i) {
        if (find_value(scanner)) {
            read_number(scanner, target[i]);
            check_separator(scanner);
        }
    }
    return scanner.status;
}

std::int32_t finish_scan(Scanner& scanner) {
    const std::int32_t held = scanner.status;
    if (held != 0 && held != ERR_NOT_SEPARATED && held != ERR_BAD_NUMBER && held != ERR_ZERO_REPEAT) return held;
    // The rest of the line goes, so that nothing after the value is ever
    // waited for; a data error waits meanwhile and comes back afterwards.
    scanner.status = 0;
    LinePosition& line = scanner.unit->read.line;
    while (scanner.status == 0 && !line.at_line_end) take_char(scanner);
    if (held != 0) scanner.status = held;
    line = LINE_START;
    return scanner.status;
}

std::int32_t read_free_form(IoUnit& unit, double* target, std::int32_t count) {
    std::int32_t status = 0;
    turn_unit(unit, Direction::read, status);
    Scanner scanner;
    start_scan(scanner, unit);
    scan_items(scanner, target, count);
    return finish_scan(scanner);
}

}  // namespace newton
