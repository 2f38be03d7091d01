// Output statements: a begin call that reaches the unit and starts a record,
// one call per value that walks the format and places the value's field,
// and an end call that ends the record and releases the unit.
#include <algorithm>
#include <cassert>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "output/internal.h"

namespace newton {
namespace {

constexpr FormatItem TABLE_LINE_ITEMS[] = {
    {FormatItemKind::Skip, 0, 0, 1},      {FormatItemKind::Text, 0, 0, 0},   {FormatItemKind::Integer, 2, 1, 0},
    {FormatItemKind::Text, 0, 0, 0},      {FormatItemKind::Fixed, 12, 10, 0}, {FormatItemKind::Text, 0, 0, 0},
    {FormatItemKind::Fixed, 12, 10, 0},   {FormatItemKind::Text, 0, 0, 0},   {FormatItemKind::Fixed, 12, 10, 0},
};

// Free-form values take these items: a text as wide as itself, numbers in
// fields wide enough for any 32-bit integer and for a double of moderate size.
constexpr FormatItem FREE_FORM_TEXT = {FormatItemKind::Text, 0, 0, 0};
constexpr FormatItem FREE_FORM_INTEGER = {FormatItemKind::Integer, 12, 1, 0};
constexpr FormatItem FREE_FORM_REAL = {FormatItemKind::Fixed, 25, 16, 0};

struct OutputStatement {
    IoUnit* unit;
    const OutputFormat* format;  // none: free-form output
    std::int32_t position;       // next format item to look at
    bool values_done;
    std::int32_t status;
    std::int32_t reals_placed;  // real values of this statement so far
};

// Room for a numeric field of any width a format item can give.  Scratch:
// it holds nothing from one value to the next.
char field_text[std::numeric_limits<std::uint16_t>::max()];

// A table line goes to the console and then, with the same values, to the
// results file.  The fixed-point fields of the last statements are kept by
// their place among the statement's real values, so a field asked for again
// with the same value, width and decimals is copied instead of formatted anew.
constexpr std::int32_t KEPT_FIELDS = 4;
constexpr std::uint16_t KEPT_FIELD_WIDTH = 32;

struct KeptField {
    bool present;
    std::uint64_t value_bits;  // the value's bits: -0.0 and each NaN are values of their own
    std::uint16_t width;
    std::uint16_t digits;
    char text[KEPT_FIELD_WIDTH];
};

// Output's whole state: the statement in progress (from begin_output to
// end_output; the next begin makes it anew) and the fields kept from the
// last statements (for the run).
struct OutputState {
    OutputStatement statement;
    KeptField kept_fields[KEPT_FIELDS];
};

OutputState output_state;
OutputStatement& statement = output_state.statement;

void start_record(IoUnit& unit) {
    unit.write.column = 0;
    unit.write.record_end = 0;
}

// Carries out the Skip items from the current position and takes the data
// item after them; none at the end of the format.  Once the values are done
// only trailing Skip items are passed.
const FormatItem* take_data_item() {
    const OutputFormat& format = *statement.format;
    for (; statement.position < format.item_count; ++statement.position) {
        const FormatItem& item = format.items[statement.position];
        if (item.kind != FormatItemKind::Skip) {
            if (statement.values_done) return nullptr;
            ++statement.position;
            return &item;
        }
        IoUnit& unit = *statement.unit;
        unit.write.column = std::max(unit.write.column + item.count, 0);
    }
    return nullptr;
}

// More values than items: the format starts again on a new record.  Out of
// line, so that the walk, run for every value, needs no frame.
[[gnu::noinline]] const FormatItem* restart_format() {
    IoUnit& unit = *statement.unit;
    end_record(unit, statement.status);
    ++unit.record_count;
    start_record(unit);
    statement.position = 0;
    const FormatItem* item = take_data_item();
    // A format without a data item would restart forever.
    if (item == nullptr) set_status(statement.status, ERR_FORMAT_EXHAUSTED);
    return item;
}

// The next data item for a value, or after the last value the walk over trailing Skip items.
const FormatItem* next_data_item() {
    const FormatItem* item = take_data_item();
    if (item == nullptr && !statement.values_done) return restart_format();
    return item;
}

// Free-form output starts a new record before a value that would run past
// the record length, unless the value starts the record anyway.
void check_margin(std::int32_t length) {
    IoUnit& unit = *statement.unit;
    // The control character takes a position on a carriage-control unit.
    const std::int32_t limit = unit.record_length + (unit.carriage_control ? 1 : 0);
    if (unit.write.column < 2 || std::int64_t{unit.write.column} + length <= limit) return;
    end_record(unit, statement.status);
    ++unit.record_count;
    if (unit.carriage_control) put_char(unit, ' ', statement.status);
}

// The item a value goes to; none once the statement has failed.
const FormatItem* item_for_value(const FormatItem& free_form_item, std::int32_t length) {
    if (statement.status != 0) return nullptr;
    if (statement.format == nullptr) {
        check_margin(length);
        return &free_form_item;
    }
    return next_data_item();
}

// A text field of width n (the text's own length when n is 0): blanks
// first when it is wider, the text's first n characters when narrower.
void place_text(const char* text, std::int32_t length, std::int32_t width) {
    IoUnit& unit = *statement.unit;
    const std::int32_t n = width == 0 ? length : width;
    fill_gap(unit, statement.status);
    for (std::int32_t i = length; i < n; ++i) put_char(unit, ' ', statement.status);
    put_chars(unit, text, std::min(n, length), statement.status);
}

// A numeric field that was refused (its body over 255 characters) places nothing.
void place_field(bool formatted, std::int32_t width) {
    if (!formatted) {
        set_status(statement.status, ERR_FIELD_TOO_LONG);
        return;
    }
    assert(width >= 0 && static_cast<std::size_t>(width) <= sizeof field_text);
    place_text(field_text, width, width);
}

// A fixed-point field: the kept one when it matches, otherwise formatted (and kept when it fits).
void place_real(double value, const FormatItem& item) {
    KeptField& kept = output_state.kept_fields[statement.reals_placed++ % KEPT_FIELDS];
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (kept.present && kept.value_bits == bits && kept.width == item.width && kept.digits == item.digits) {
        place_text(kept.text, item.width, item.width);
        return;
    }
    const bool formatted = format_fixed_field(value, item.width, item.digits, field_text);
    kept.present = formatted && item.width <= KEPT_FIELD_WIDTH;
    if (kept.present) {
        kept.value_bits = bits;
        kept.width = item.width;
        kept.digits = item.digits;
        std::memcpy(kept.text, field_text, item.width);
    }
    place_field(formatted, item.width);
}

}  // namespace

void reset_output() { output_state = OutputState{}; }

const OutputFormat table_line_format = {TABLE_LINE_ITEMS, static_cast<std::int32_t>(std::size(TABLE_LINE_ITEMS))};

std::int32_t begin_output(std::int32_t unit_code, const OutputFormat* format) {
    const StatementStart start = begin_statement(unit_code, Direction::write);
    statement = OutputStatement{start.unit, format, 0, false, start.status, 0};
    if (start.status != 0) return start.status;
    IoUnit& unit = *start.unit;
    start_record(unit);
    unit.write.control_pending = unit.carriage_control;
    // Free-form records on a carriage-control unit begin with a blank control character.
    if (format == nullptr && unit.carriage_control) put_char(unit, ' ', statement.status);
    return statement.status;
}

std::int32_t output_text(const char* text, std::int32_t length) {
    const FormatItem* item = item_for_value(FREE_FORM_TEXT, length);
    if (item != nullptr) place_text(text, length, item->width);
    return statement.status;
}

std::int32_t output_integer(std::int32_t value) {
    const FormatItem* item = item_for_value(FREE_FORM_INTEGER, FREE_FORM_INTEGER.width);
    if (item != nullptr) place_field(format_integer_field(value, item->width, item->digits, field_text), item->width);
    return statement.status;
}

std::int32_t output_real(double value) {
    const FormatItem* item = item_for_value(FREE_FORM_REAL, FREE_FORM_REAL.width);
    if (item != nullptr) place_real(value, *item);
    return statement.status;
}

std::int32_t end_output() {
    statement.values_done = true;
    if (statement.status == 0 && statement.format != nullptr) next_data_item();
    // A failed statement leaves its record as it is, except after a format restart that found no item.
    if (statement.status == 0 || statement.status == ERR_FORMAT_EXHAUSTED) end_record(*statement.unit, statement.status);
    end_statement(statement.unit, statement.status);
    return statement.status;
}

}  // namespace newton
