// Fuzzes the message file's search and loading and the composition of an
// error report from arbitrary QRTMS.EER bytes.
//
// The report is built in-process with compose_report and written with
// finish_message, the two steps report_error puts between closing the units
// and ending the process.  The file, the PATH value, the console and the
// error unit are all served through the platform call table.  For every
// input:
//   - no crash and no undefined behaviour (the sanitizers watch);
//   - the names tried are the current directory's "qrtms.eer" and then the
//     PATH pieces in order, up to the first that opens;
//   - exactly one write reaches standard output, of at most 255 characters;
//   - the bytes written equal a reference report composed here from the
//     record layout: the fallback lines for a missing or incompatible file,
//     and for a usable one the message, references, unit and record
//     details, location line and closing line, broken into lines of at most
//     79 characters, cut at 255.
//
// Input layout: byte 0 the error number, byte 1 flags (bit 0 unit details,
// bit 1 record details, bit 2 a location line, bit 3 traceback off, bits 4-5
// the error unit, bit 6 the current directory's file missing, bit 7 the
// position bit), bytes 2-3 the location's line, bytes 4-7 the error unit's
// record count, bytes 8-9 the length of the PATH value (modulo 320), the PATH
// value, one byte the length of the program's file name (modulo 64; 0: the
// name is not known), the name, then the message file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doubles.h"
#include "fuzz_input.h"
#include "run/run_state.h"
#include "platform/platform.h"
#include "run/internal.h"
#include "run/run.h"
#include "units/units.h"

namespace {

using fuzz_input::check;

// ---------------------------------------------------------------------------
// The served world: the PATH value, and the one message file, found in the
// current directory or in the PATH directories whose name starts with "M".

struct World {
    std::string path;  // the PATH value
    std::optional<std::string> program;  // the program's file name, when known
    bool current_directory_has_file;
    const std::uint8_t* file;  // QRTMS.EER as found, wherever it is found
    std::size_t file_size;
};
World world;

bool opens(const std::string& name) {
    if (name == newton::MESSAGE_FILE_NAME) return world.current_directory_has_file;
    return !name.empty() && name[0] == 'M';
}

// The names a search may try: the current directory's, then one per PATH piece.
std::vector<std::string> candidate_names() {
    std::vector<std::string> names{newton::MESSAGE_FILE_NAME};
    // A PATH value that does not fit its 256-character buffer is not searched.
    if (!world.path.empty() && world.path.size() < 256) {
        std::size_t start = 0;
        while (start <= world.path.size()) {
            std::size_t end = world.path.find(';', start);
            if (end == std::string::npos) end = world.path.size();
            const std::string piece = world.path.substr(start, end - start);
            if (!piece.empty()) names.push_back(piece + (piece.back() == '\\' ? "" : "\\") + newton::MESSAGE_FILE_NAME);
            start = end + 1;
        }
    }
    // Last, the message directory beside the program's own, when its name has
    // a directory and the whole fits the name buffer.
    if (!world.program) return names;
    const std::size_t slash = world.program->rfind('/');
    if (slash == std::string::npos) return names;
    const std::string beside =
        world.program->substr(0, slash + 1) + NEWTON_MESSAGE_DIRECTORY + "/" + newton::MESSAGE_FILE_NAME;
    if (world.program->size() < static_cast<std::size_t>(newton::MESSAGE_NAME_CAPACITY) &&
        beside.size() < static_cast<std::size_t>(newton::MESSAGE_NAME_CAPACITY))
        names.push_back(beside);
    return names;
}

std::map<std::string, std::string> served_files() {
    std::map<std::string, std::string> files;
    for (const std::string& name : candidate_names())
        if (opens(name)) files[name].assign(reinterpret_cast<const char*>(world.file), world.file_size);
    return files;
}

// ---------------------------------------------------------------------------
// The reference.

constexpr std::size_t RECORD = 152;
constexpr char CLOSING[] = ".\r\n";

// The names tried: the candidates up to the first that opens.
std::vector<std::string> expected_names() {
    std::vector<std::string> names;
    for (const std::string& name : candidate_names()) {
        names.push_back(name);
        if (opens(name)) break;
    }
    return names;
}

bool record_present(std::size_t record) { return (record + 1) * RECORD <= world.file_size; }

// Bytes [offset, offset + length) of a record, up to the first NUL.
std::string record_text(std::size_t record, std::size_t offset, std::size_t length) {
    const auto* start = reinterpret_cast<const char*>(world.file + record * RECORD + offset);
    return std::string(start, strnlen(start, length));
}

std::string short_text(int record) {
    for (const newton::ShortTextLayout& layout : newton::SHORT_TEXTS)
        if (layout.record == record) return record_text(static_cast<std::size_t>(record), 0, static_cast<std::size_t>(layout.length));
    std::abort();
}

// Lines of at most 79 characters: each piece is appended with its codes
// replaced, and while 79 or more characters wait, a line is cut at the last
// blank among the first 80 (never the first), or after 79.
struct Composer {
    std::string line;
    std::string out;

    void piece(const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char code = i + 1 < text.size() ? text[i + 1] : '\0';
            if (text[i] != '%') {
                line += text[i];
            } else if (code == 19) {
                line += short_text(267), ++i;
            } else if (code == 20) {
                line += short_text(264), ++i;
            } else if (code == '&') {
                line += '%', ++i;
            } else {
                line += '%';
            }
        }
        while (line.size() >= 79) {
            const std::size_t window = line.size() < 80 ? line.size() : 80;
            std::size_t cut = 0;
            for (std::size_t j = 1; j < window; ++j)
                if (line[j] == ' ') cut = j;
            if (cut == 0) cut = 79;
            out += line.substr(0, cut) + "\r\n";
            line.erase(0, cut);
        }
    }
    void flush() {
        out += line;
        line.clear();
    }
};

struct Case {
    std::int32_t status;
    std::int32_t line;
    bool traceback;
    const newton::IoUnit* error_unit;
};

std::string expected_report(const Case& c) {
    const std::int32_t n = c.status & 0xFF;
    const std::string shown = std::to_string(n + 1);
    const std::vector<std::string> names = expected_names();
    const bool found = opens(names.back());
    Composer composer;
    if (!found) {
        composer.out = std::string("Cannot open error file \"QRTMS.EER\", error # ") + shown;
    } else if (!record_present(268) || std::memcmp(world.file, newton::MESSAGE_FILE_HEADER, 11) != 0) {
        composer.out = std::string("Incompatible error file \"QRTMS.EER\", error # ") + shown;
    } else {
        const std::uint8_t* record = world.file + static_cast<std::size_t>(n) * RECORD;
        composer.piece(record_text(static_cast<std::size_t>(n), 0, 147));
        if (record[148] != 0) {
            composer.piece(short_text(262));
            for (int i = 0; i < 4 && record[148 + i] != 0; ++i) {
                if (i > 0) composer.piece(".");
                composer.piece(std::to_string(record[148 + i]));
            }
            if (record[147] == 0) composer.piece(short_text(264));
            if (record[147] == 1) composer.piece(short_text(265));
        }
        if ((c.status & 0x4000) != 0 && c.error_unit != nullptr) {
            const newton::IoUnit& unit = *c.error_unit;
            composer.piece(",");
            composer.piece(" FILE=");
            composer.piece(unit.name);
            if (unit.unit_number != 32768) {
                composer.piece(", UNIT=");
                if (unit.unit_number == 32773 || unit.unit_number == 32774) composer.piece("*");
                else if (unit.unit_number == 65535) composer.piece(std::to_string(unit.saved_unit_number));
                else composer.piece(std::to_string(unit.unit_number));
            }
            if ((c.status & 0x800) != 0) {
                composer.piece(" RECORD=");
                composer.piece(std::to_string(static_cast<std::uint32_t>(unit.record_count)));
                composer.piece(short_text(260));
                composer.piece("0");  // no data error was read in this process
            }
        }
        composer.flush();
        if (c.line != 0) {
            composer.piece(CLOSING);
            composer.piece(short_text(257));
            composer.piece(std::to_string(c.line));
            composer.piece(short_text(256));
            composer.piece("driver.cpp");
        }
        if (!c.traceback) composer.piece(CLOSING);
        composer.flush();
    }
    if (c.traceback) {
        composer.piece(CLOSING);
        composer.flush();
    }
    return composer.out.substr(0, 255);
}

// ---------------------------------------------------------------------------

using fuzz_input::Bytes;

char unit_name[16];

// The report's state as the process starts, with the program's settings
// applied and standard output the recorder's.  An error unit set up here is
// the fuzzer's own, not the table's to free.
void reset_report_state() {
    newton::unit_table.error_unit = nullptr;
    newton::reset_run_state();
    newton::apply_startup_options(newton::STARTUP_OPTIONS);
    newton::console_state.output = doubles::STDOUT_HANDLE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    const std::uint32_t n = in.take(1);
    const std::uint32_t flags = in.take(1);
    const auto line = static_cast<std::int32_t>(in.take(2));
    const auto record_count = static_cast<std::int32_t>(in.take(4));
    std::size_t path_length = in.take(2) % 320;
    std::size_t rest = in.at < size ? size - in.at : 0;
    if (path_length > rest) path_length = rest;

    world = World{};
    // An environment value and a file name hold no NUL.
    auto text = [&](std::size_t length) {
        std::string value(reinterpret_cast<const char*>(data) + (size - rest), length);
        for (char& c : value)
            if (c == '\0') c = 'x';
        rest -= length;
        return value;
    };
    world.path = text(path_length);
    in.at = size - rest;
    std::size_t program_length = in.take(1) % 64;
    rest = in.at < size ? size - in.at : 0;
    if (program_length > rest) program_length = rest;
    if (program_length > 0) world.program = text(program_length);
    world.current_directory_has_file = (flags & 0x40) == 0;
    world.file = data + (size - rest);
    world.file_size = rest;

    newton::IoUnit unit{};
    unit.name = unit_name;
    unit.record_count = record_count;
    switch ((flags >> 4) & 3) {
        case 1: std::strcpy(unit_name, "STDIN"), unit.unit_number = newton::STDIN_UNIT; break;
        case 2: std::strcpy(unit_name, "ITER.dat"), unit.unit_number = newton::DETACHED_UNIT, unit.saved_unit_number = 1; break;
        case 3: std::strcpy(unit_name, "SCRATCH 7"), unit.unit_number = 32768; break;
        default: break;
    }

    Case c{};
    c.status = static_cast<std::int32_t>(n | ((flags & 1) ? 0x4000u : 0) | ((flags & 2) ? 0x800u : 0) |
                                         ((flags & 0x80) ? 0x1000u : 0));
    c.line = (flags & 4) ? line : 0;
    c.traceback = (flags & 8) == 0;
    c.error_unit = ((flags >> 4) & 3) != 0 ? &unit : nullptr;

    doubles::WriteRecorder writes;
    doubles::Environment environment({{"PATH", world.path}}, world.program);
    doubles::FileServer files(served_files());
    reset_report_state();
    newton::run_settings.traceback = c.traceback;
    if (c.line != 0) newton::record_location(c.line, "driver.cpp");
    newton::unit_table.error_unit = const_cast<newton::IoUnit*>(c.error_unit);

    newton::compose_report(c.status);
    newton::finish_message();

    std::vector<std::string> names_tried;
    for (const doubles::OpenRecord& open : files.opens()) {
        check(open.share == (platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE));
        check(open.access == platform::GENERIC_READ && open.disposition == platform::OPEN_EXISTING);
        check(open.attributes == platform::FILE_ATTRIBUTE_NORMAL && !open.security_given && !open.template_given);
        names_tried.push_back(open.name);
    }
    check(names_tried == expected_names());
    // The message file stays open for the rest of the run.
    check(files.open_handles() == (opens(names_tried.back()) ? 1 : 0));
    check(writes.writes().size() == 1);
    check(writes.writes()[0].handle == doubles::STDOUT_HANDLE);
    check(writes.writes()[0].written.size() <= 255);
    check(writes.writes()[0].written == expected_report(c));
    check(newton::message_buffer.length == 0 && newton::message_buffer.text[0] == '\0');

    reset_report_state();
    return 0;
}
