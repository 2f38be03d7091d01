// Run-time error reports: where the driver is, the status check, and the
// report itself, composed from QRTMS.EER or, without it, a single line that
// carries the error number.
#include <cassert>
#include <cstring>

#include "numeric/numeric.h"
#include "run/internal.h"
#include "run/run.h"
#include "units/units.h"

namespace newton {

SourceLocation source_location{};
ComposedLine composed_line{};

namespace {

// A unit number that names no unit in a report.
constexpr std::uint16_t UNNAMED_UNIT = 32768;

const char CANNOT_OPEN_TEXT[] = "Cannot open error file \"QRTMS.EER\", error # ";
const char INCOMPATIBLE_TEXT[] = "Incompatible error file \"QRTMS.EER\", error # ";
const char MISSING_TEXT_TEXT[] = "Missing error text, error # ";
static_assert(sizeof CANNOT_OPEN_TEXT - 1 == 44 && sizeof INCOMPATIBLE_TEXT - 1 == 45 &&
              sizeof MISSING_TEXT_TEXT - 1 == 28);

// Codes in message texts: '%' and one byte.
constexpr char TEXT_CODE = '%';
constexpr char CODE_TEXT_267 = 19;
constexpr char CODE_TEXT_264 = 20;
constexpr char CODE_PERCENT = '&';

void put_composed_char(char c);

void put_composed_chars(const char* text) {
    for (; *text != '\0'; ++text) put_composed_char(*text);
}

// Hands lines of the composed text to the message buffer while at least
// `threshold` characters wait.  A line ends at the last blank among the first
// 80 characters, which starts the next line, or after 79 characters when
// there is no usable blank.
void break_composed_lines(std::int32_t threshold) {
    ComposedLine& line = composed_line;
    while (line.fill >= threshold) {
        const std::int32_t window = line.fill < MESSAGE_WIDTH + 1 ? line.fill : MESSAGE_WIDTH + 1;
        std::int32_t cut = window - 1;
        while (cut > 0 && line.text[cut] != ' ') --cut;
        if (cut == 0) cut = MESSAGE_WIDTH;
        append_message_chars(line.text, cut);
        append_message_chars("\r\n", 2);
        line.fill -= cut;
        std::memmove(line.text, line.text + cut, static_cast<std::size_t>(line.fill));
    }
}

void put_composed_char(char c) {
    ComposedLine& line = composed_line;
    assert(line.fill < COMPOSED_LINE_CAPACITY);
    line.text[line.fill++] = c;
    // A piece longer than the buffer is broken while it arrives.  Waiting for
    // 80 characters rather than 79 keeps every break where it would be had
    // the whole piece been gathered first: each break looks at 80 of them.
    if (line.fill == COMPOSED_LINE_CAPACITY) break_composed_lines(MESSAGE_WIDTH + 1);
}

void compose_decimal(std::uint32_t value) {
    char text[DECIMAL_TEXT_CAPACITY];
    decimal_text(value, text);
    compose_text(text);
}

// Up to four reference numbers, dotted, between text 262 and the closing
// text that byte 147 selects.
void compose_references() {
    const std::uint8_t* record = message_file.record;
    if (record[MESSAGE_REFERENCES] == 0) return;
    compose_text(short_text(262));
    for (std::int32_t i = 0; i < MESSAGE_REFERENCE_COUNT && record[MESSAGE_REFERENCES + i] != 0; ++i) {
        if (i > 0) compose_text(".");
        compose_decimal(record[MESSAGE_REFERENCES + i]);
    }
    if (record[MESSAGE_CLOSING_CHOICE] == 0) compose_text(short_text(264));
    if (record[MESSAGE_CLOSING_CHOICE] == 1) compose_text(short_text(265));
}

void compose_unit_details(std::int32_t status) {
    const IoUnit* unit = unit_table.error_unit;
    if ((status & SHOW_UNIT) == 0 || unit == nullptr) return;
    compose_text(",");
    compose_text(" FILE=");
    compose_text(unit->name != nullptr ? unit->name : "");
    if (unit->unit_number != UNNAMED_UNIT) {
        compose_text(", UNIT=");
        if (unit->unit_number == STDIN_UNIT || unit->unit_number == STDOUT_UNIT) {
            compose_text("*");
        } else if (unit->unit_number == DETACHED_UNIT) {
            compose_decimal(unit->saved_unit_number);
        } else {
            compose_decimal(unit->unit_number);
        }
    }
    if ((status & SHOW_RECORD) == 0) return;
    compose_text(" RECORD=");
    compose_decimal(static_cast<std::uint32_t>(unit->record_count));
    compose_text(short_text(260));
    compose_decimal(static_cast<std::uint32_t>(unit->read.error_column));
}

void compose_message(std::int32_t status) {
    // The text occupies bytes 0 to 146; the NUL after them keeps a record
    // without one from running into the reference bytes.
    char text[MESSAGE_TEXT_END + 1];
    std::memcpy(text, message_file.record, MESSAGE_TEXT_END);
    text[MESSAGE_TEXT_END] = '\0';
    compose_text(text);
    compose_references();
    compose_unit_details(status);
    flush_composed_text();
    if (source_location.line != 0) {
        compose_text(CLOSING_TEXT);
        compose_text(short_text(257));
        compose_decimal(static_cast<std::uint32_t>(source_location.line));
        compose_text(short_text(256));
        compose_text(source_location.file != nullptr ? source_location.file : "");
    }
    if (!run_settings.traceback) compose_text(CLOSING_TEXT);
    flush_composed_text();
}

// A traceback could name the routines of the driver's frames before the
// closing line; this program's reports name none, so the step is the
// closing line alone.
void traceback_step() {
    compose_text(CLOSING_TEXT);
    flush_composed_text();
}

}  // namespace

void compose_text(const char* piece) {
    for (const char* p = piece; *p != '\0'; ++p) {
        if (*p != TEXT_CODE) {
            put_composed_char(*p);
            continue;
        }
        const char code = p[1];
        if (code == CODE_TEXT_267) {
            put_composed_chars(short_text(267));
        } else if (code == CODE_TEXT_264) {
            put_composed_chars(short_text(264));
        } else if (code == CODE_PERCENT) {
            put_composed_char('%');
        } else {
            // Not a code: a stray '%' (a typing error in the message file, or
            // one at the very end of the text) is kept as an ordinary
            // character, so the user still sees the whole report rather than
            // nothing at all.  The byte after it is read on its own.
            put_composed_char('%');
            continue;
        }
        ++p;
    }
    break_composed_lines(MESSAGE_WIDTH);
}

void flush_composed_text() {
    if (composed_line.fill > 0) append_message_chars(composed_line.text, composed_line.fill);
    composed_line.fill = 0;
}

void decimal_text(std::uint32_t value, char (&text)[DECIMAL_TEXT_CAPACITY]) {
    // Zero is the single digit 0; every other value has no leading zero.
    const std::int32_t count = value == 0 ? 1 : decimal_digit_count(value);
    write_decimal_digits(value, count, text);
    text[count] = '\0';
}

void compose_report(std::int32_t status) {
    const std::int32_t n = status & ERROR_NUMBER_BITS;
    char shown_number[DECIMAL_TEXT_CAPACITY];
    decimal_text(static_cast<std::uint32_t>(n + 1), shown_number);
    if (message_file.state == MessageFileState::not_looked_for) load_message_file();
    switch (message_file.state) {
        case MessageFileState::cannot_open:
            append_message_text(CANNOT_OPEN_TEXT);
            append_message_text(shown_number);
            break;
        case MessageFileState::incompatible:
            append_message_text(INCOMPATIBLE_TEXT);
            append_message_text(shown_number);
            break;
        case MessageFileState::found:
            if (read_message_record(n)) {
                compose_message(status);
            } else {
                append_message_text(MISSING_TEXT_TEXT);
                append_message_text(shown_number);
            }
            break;
        case MessageFileState::not_looked_for:
            break;
    }
    if (run_settings.traceback) traceback_step();
}

void report_error(std::int32_t status) {
    // Closing every unit first completes the console's last line and writes
    // the results file's buffered records before any report text appears.
    // A failure here does not change the report.
    close_all_units();
    compose_report(status);
    finish_message();
    exit_run(4);
}

void record_location(std::int32_t line, const char* file) {
    source_location.line = line;
    source_location.file = file;
}

void check_status(std::int32_t status) {
    if (status == 0) return;
    const std::int16_t low = static_cast<std::int16_t>(status & 0xFFFF);
    if (low == 0) return;
    if (low == END_OF_FILE) report_error(REPORTED_END_OF_FILE);
    if (low == END_OF_RECORD) report_error(REPORTED_END_OF_RECORD);
    report_error(status);
}

void report_subscript_error(std::int32_t line, const char* file) {
    source_location.line = line;
    source_location.file = file;
    report_error(ERR_SUBSCRIPT);
}

}  // namespace newton
