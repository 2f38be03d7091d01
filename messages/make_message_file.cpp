// Builds the message file QRTMS.EER from the readable table messages.txt.
//
//     make_message_file messages.txt QRTMS.EER
//
// The table is checked as it is read: every text must fit its record (146
// characters for a message, the kept length for a short text), every short
// text must be present once, and a "%" in a message must start a known code.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "run/message_format.h"

namespace {

using Record = std::vector<char>;

struct Table {
    std::optional<std::string> others;
    std::optional<std::string> texts[newton::MESSAGE_RECORD_COUNT];
};

struct ParseError {
    std::string what;
};

// The length the program keeps of short text `record`, or 0 when the record
// holds no short text.
int short_text_length(int record) {
    for (const newton::ShortTextLayout& layout : newton::SHORT_TEXTS) {
        if (layout.record == record) return layout.length;
    }
    return 0;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A double-quoted text with its escapes, starting at `at`; `at` ends past it.
std::string parse_quoted(const std::string& line, std::size_t& at) {
    // A text must open with a double quote at `at`; on success `at` ends one past the closing
    // quote, so parse_entry can check for trailing text from there.
    if (at >= line.size() || line[at] != '"') throw ParseError{"a quoted text is expected"};
    std::string text;
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash as the last character of the line leaves the loop, so the text is reported
        // as not closed.
        if (++at == line.size()) break;
        switch (line[at]) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case 'r': text += '\r'; break;
            case 'n': text += '\n'; break;
            // For "\x13", high is 1 and low is 3, which appends character 19, one of the codes
            // check_codes accepts after "%". The `at += 2` plus the loop's `++at` step past both
            // digits.
            case 'x': {
                const int high = at + 1 < line.size() ? hex_digit(line[at + 1]) : -1;
                const int low = at + 2 < line.size() ? hex_digit(line[at + 2]) : -1;
                if (high < 0 || low < 0) throw ParseError{"\\x needs two hexadecimal digits"};
                if (high == 0 && low == 0) throw ParseError{"a text cannot hold a NUL"};
                text += static_cast<char>(high * 16 + low);
                at += 2;
                break;
            }
            default: throw ParseError{std::string("unknown escape \\") + line[at]};
        }
    }
    throw ParseError{"the quoted text is not closed"};
}

// Each "%" must be followed by character 19, 20 or '&'. The `++i` skips that character so it is
// never read as another "%". So "%%" fails, and a "%" at the end of the text sees '\0' and fails.
void check_codes(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        const char code = i + 1 < text.size() ? text[i + 1] : '\0';
        if (code != 19 && code != 20 && code != '&') throw ParseError{"\"%\" must be followed by \\x13, \\x14 or &"};
        ++i;
    }
}

void parse_entry(const std::string& line, Table& table) {
    // read_table passes only lines with a non-blank character, so `at` is found. If the key runs
    // to the end of the line, key_end is npos, the next search also gives npos, and the line is
    // refused.
    std::size_t at = line.find_first_not_of(" \t");
    const std::size_t key_end = line.find_first_of(" \t", at);
    const std::string key = line.substr(at, key_end - at);
    at = line.find_first_not_of(" \t", key_end);
    if (at == std::string::npos) throw ParseError{"a quoted text is expected"};
    const std::string text = parse_quoted(line, at);
    // A trailing '\r' is allowed because the input is opened in binary mode, so CRLF line ends
    // reach this point.
    if (line.find_first_not_of(" \t\r", at) != std::string::npos) throw ParseError{"text after the quoted text"};

    if (key == "others") {
        if (table.others) throw ParseError{"\"others\" is given twice"};
        check_codes(text);
        table.others = text;
        return;
    }
    // Digits only and at most three of them, so std::stoi cannot overflow and the record is below
    // 1000. Record 0 and records above 255 fall to the short-text branch.
    if (key.empty() || key.find_first_not_of("0123456789") != std::string::npos || key.size() > 3) {
        throw ParseError{"a record number or \"others\" is expected"};
    }
    const int record = std::stoi(key);
    int limit = 0;
    if (record >= 1 && record <= 255) {
        check_codes(text);
        // Each message may be at most MESSAGE_TEXT_END - 1 characters long, so the zero-filled
        // byte at index MESSAGE_TEXT_END - 1 and everything after it stay untouched.
        limit = newton::MESSAGE_TEXT_END - 1;
    } else {
        limit = short_text_length(record);
        if (limit == 0) throw ParseError{"record " + key + " holds no text"};
    }
    if (static_cast<int>(text.size()) > limit) {
        throw ParseError{"record " + key + " is longer than " + std::to_string(limit) + " characters"};
    }
    // Length is checked before duplication, so an over-long repeat is reported as too long.
    if (table.texts[record]) throw ParseError{"record " + key + " is given twice"};
    table.texts[record] = text;
}

Table read_table(std::istream& in) {
    Table table;
    std::string line;
    int number = 0;
    // `number` counts every line, blank and comment lines included, so errors name the line as it
    // stands in the file.
    while (std::getline(in, line)) {
        ++number;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        try {
            parse_entry(line, table);
        } catch (const ParseError& error) {
            throw ParseError{"line " + std::to_string(number) + ": " + error.what};
        }
    }
    // Messages 1 to 255 may be left out, because build_file fills them from "others". The "others"
    // entry and every short text must be present.
    if (!table.others) throw ParseError{"\"others\" is missing"};
    for (const newton::ShortTextLayout& layout : newton::SHORT_TEXTS) {
        if (!table.texts[layout.record]) throw ParseError{"short text " + std::to_string(layout.record) + " is missing"};
    }
    return table;
}

// The records in file order.  Messages carry no reference numbers: byte 148
// is 0, so bytes 147 to 151 stay 0.
std::vector<char> build_file(const Table& table) {
    // Every record is zero-filled, and record r starts at byte r * MESSAGE_RECORD_SIZE. Text is
    // copied in without a terminator; the zeros that follow end it.
    std::vector<char> file(static_cast<std::size_t>(newton::MESSAGE_RECORD_SIZE) * newton::MESSAGE_RECORD_COUNT, '\0');
    auto put = [&](int record, const std::string& text) {
        std::memcpy(file.data() + static_cast<std::size_t>(record) * newton::MESSAGE_RECORD_SIZE, text.data(), text.size());
    };
    put(0, newton::MESSAGE_FILE_HEADER);
    for (int n = 1; n <= 255; ++n) {
        // A missing message n gets "others" followed by n + 1. For example, "others" of "Error "
        // gives record 4 the text "Error 5". The length is checked here because "others" was never
        // length-checked on its own.
        std::string text = table.texts[n] ? *table.texts[n] : *table.others + std::to_string(n + 1);
        if (static_cast<int>(text.size()) > newton::MESSAGE_TEXT_END - 1) {
            throw ParseError{"the \"others\" text is too long for error " + std::to_string(n)};
        }
        put(n, text);
    }
    for (const newton::ShortTextLayout& layout : newton::SHORT_TEXTS) put(layout.record, *table.texts[layout.record]);
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_message_file messages.txt QRTMS.EER\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "make_message_file: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<char> file;
    try {
        // Any ParseError from reading or building is reported before the output is opened, so no
        // output file is written in that case.
        file = build_file(read_table(in));
    } catch (const ParseError& error) {
        std::cerr << argv[1] << ": " << error.what << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // The stream is closed before its state is tested, so a failed final flush also counts as a
    // write error.
    out.close();
    if (!out) {
        std::cerr << "make_message_file: cannot write " << argv[2] << "\n";
        // A partly written output file is deleted. The exit codes are 2 for bad usage and 1 for
        // any other failure.
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
