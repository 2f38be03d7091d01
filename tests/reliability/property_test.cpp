// Whole runs on random input, from a fixed seed: random bytes, random lines
// of the accepted grammar, and random first iterates printed as numbers.
//
// Every run must end with status 0 or 4, nothing on standard error, and the
// console bytes of the program's shape: CR LF and the prompt; then, after a
// normal run, per table line CR LF and its 75 characters, a last CR LF and
// the pause; after an error, CR LF, the report and the pause.  The results
// file holds the console's table lines, each with its leading blank and
// CR LF, or nothing when the run ended before the table.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "expected_output.h"
#include "support/run_harness.h"

namespace {

constexpr std::uint64_t SEED = 0x6e6577746f6eull;  // fixed: every run of the suite sees the same inputs
constexpr int RUNS_PER_GENERATOR = 1000;

using Random = std::mt19937_64;

int pick(Random& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
bool chance(Random& random, double p) { return std::bernoulli_distribution(p)(random); }

// ---------------------------------------------------------------------------
// Generators.

// Bytes drawn mostly from the characters the reader treats specially.
std::string random_bytes(Random& random) {
    static const std::string alphabet = "0123456789+-.,/*eEdDqx \t\r\n\x1a\xff";
    std::string bytes;
    const int length = pick(random, 0, 40);
    for (int i = 0; i < length; ++i)
        bytes += chance(random, 0.8) ? alphabet[static_cast<std::size_t>(pick(random, 0, static_cast<int>(alphabet.size()) - 1))]
                                     : static_cast<char>(pick(random, 0, 255));
    return bytes;
}

std::string digits(Random& random, int low, int high) {
    std::string text;
    const int count = pick(random, low, high);
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + pick(random, 0, 9));
    return text;
}

// A line the reader accepts: blanks and empty lines, an optional repeat
// count, a number (sign, digits, point, fraction, exponent in any of its
// spellings), a separator and anything after it.
std::string random_grammar_line(Random& random) {
    std::string line;
    for (int blank_lines = pick(random, 0, 2); blank_lines > 0; --blank_lines)
        line += std::string(static_cast<std::size_t>(pick(random, 0, 3)), ' ') + "\r\n";
    line += std::string(static_cast<std::size_t>(pick(random, 0, 3)), chance(random, 0.5) ? ' ' : '\t');
    if (chance(random, 0.15)) line += std::to_string(pick(random, 1, 99)) + "*";
    std::string mantissa;
    if (chance(random, 0.3)) mantissa += chance(random, 0.5) ? "-" : "+";
    const std::string whole = digits(random, 0, 6);
    const bool point = whole.empty() || chance(random, 0.6);
    const std::string fraction = point ? digits(random, whole.empty() ? 1 : 0, 12) : "";
    mantissa += whole + (point ? "." : "") + fraction;
    line += mantissa;
    switch (pick(random, 0, 3)) {
        case 0: break;
        case 1: line += std::string(1, "EeDd"[pick(random, 0, 3)]) + (chance(random, 0.5) ? "-" : "") + digits(random, 0, 2); break;
        case 2: line += std::string(1, "+-"[pick(random, 0, 1)]) + digits(random, 1, 2); break;
        default: line += "E+" + digits(random, 0, 3); break;
    }
    static const char* const endings[] = {"", " ", ",", "/", "\t", " 7 junk", ",,x"};
    line += endings[pick(random, 0, 6)];
    return line + (chance(random, 0.9) ? "\r\n" : "");
}

double random_iterate(Random& random) {
    switch (pick(random, 0, 4)) {
        case 0: return std::uniform_real_distribution<double>(-5.0, 5.0)(random);
        case 1: return std::ldexp(chance(random, 0.5) ? -1.0 : 1.0, pick(random, -60, 60)) * std::uniform_real_distribution<double>(1.0, 2.0)(random);
        case 2: {
            static const double special[] = {1.0, -2.0, 0.0, 0.25, 0.5, -3.0, 2.0, 1e10, -1e10, 1e300, -1e-300};
            return special[pick(random, 0, 10)];
        }
        case 3: return -2.0 + std::uniform_real_distribution<double>(-1e-6, 1e-6)(random);
        default: return 1.0 + std::uniform_real_distribution<double>(-1e-3, 1e-3)(random);
    }
}

std::string printed_iterate(Random& random, double x) {
    static const char* const formats[] = {"%.17g", "%.6f", "%.3e", "%.10E", "%g"};
    char text[64];
    const char* format = formats[pick(random, 0, 4)];
    // Fixed notation of a huge value would need more than 30 digits.
    if (std::fabs(x) >= 1e15 && std::string(format).back() == 'f') format = formats[0];
    std::snprintf(text, sizeof text, format, x);
    return std::string(text) + "\r\n";
}

// ---------------------------------------------------------------------------
// The shape of a run.

bool is_fixed_field(const std::string& field) {
    if (field.size() != 12) return false;
    if (field == std::string(12, '*')) return true;
    // "d.dddddddddd", "0.dddddddddd" or "-.dddddddddd"
    if (field[1] != '.') return false;
    if (field[0] != '-' && (field[0] < '0' || field[0] > '9')) return false;
    for (std::size_t i = 2; i < 12; ++i)
        if (field[i] < '0' || field[i] > '9') return false;
    return true;
}

void check_table_line(const std::string& line, int index) {
    char number[12];
    std::snprintf(number, sizeof number, "%2d", index);
    ASSERT_EQ(line.size(), 75u) << line;
    EXPECT_EQ(line.substr(0, 11), "Interation ");
    EXPECT_EQ(line.substr(11, 2), number);
    EXPECT_EQ(line.substr(13, 4), " is ");
    EXPECT_TRUE(is_fixed_field(line.substr(17, 12))) << line;
    EXPECT_EQ(line.substr(29, 11), " Abs Error ");
    EXPECT_TRUE(is_fixed_field(line.substr(40, 12))) << line;
    EXPECT_EQ(line.substr(52, 11), "  Ratio is ");
    EXPECT_TRUE(is_fixed_field(line.substr(63, 12))) << line;
}

struct Shape {
    std::vector<std::string> table;  // console table lines, 75 characters each
    std::string report;
};

// Checks the run's shape; returns the table lines it showed.
Shape check_run(const harness::RunResult& result, const std::string& input) {
    SCOPED_TRACE(::testing::PrintToString(input));
    Shape shape;
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 4) << result.exit_status;
    EXPECT_EQ(result.err, "");

    const std::string& out = result.out;
    const std::string& prompt = reliability::PROMPT_WRITE;
    const std::string& pause = harness::PAUSE_BYTES;
    if (out.size() < prompt.size() + pause.size() + 2 || out.compare(0, prompt.size(), prompt) != 0 ||
        out.compare(out.size() - pause.size(), pause.size(), pause) != 0) {
        ADD_FAILURE() << "no prompt or no pause: " << ::testing::PrintToString(out);
        return shape;
    }
    std::string middle = out.substr(prompt.size(), out.size() - prompt.size() - pause.size());
    EXPECT_TRUE(result.iter_exists);
    if (result.exit_status == 4) {
        // The prompt's line is ended when the units close, then the report.
        EXPECT_EQ(middle.substr(0, 2), "\r\n");
        shape.report = middle.substr(2);
        bool known = false;
        for (int shown : {94, 112, 113, 126}) known = known || shape.report == reliability::cannot_open_report(shown);
        EXPECT_TRUE(known) << ::testing::PrintToString(shape.report);
        EXPECT_EQ(result.iter, "");
        return shape;
    }
    // Normal end: CR LF and 75 characters per line, then the last line end.
    EXPECT_EQ(middle.size() % 77, 2u);
    for (std::size_t at = 0; at + 77 <= middle.size(); at += 77) {
        EXPECT_EQ(middle.substr(at, 2), "\r\n");
        shape.table.push_back(middle.substr(at + 2, 75));
        check_table_line(shape.table.back(), static_cast<int>(shape.table.size()) - 1);
    }
    EXPECT_EQ(middle.substr(middle.size() - 2), "\r\n");
    EXPECT_GE(shape.table.size(), 1u);
    EXPECT_LE(shape.table.size(), 100u);

    std::vector<std::string> lines;
    EXPECT_TRUE(reliability::split_file_lines(result.iter, lines));
    EXPECT_EQ(lines.size(), shape.table.size());
    for (std::size_t i = 0; i < lines.size() && i < shape.table.size(); ++i) EXPECT_EQ(lines[i], " " + shape.table[i]);
    return shape;
}

harness::RunResult run(Random& random, const std::string& input) {
    harness::RunOptions options;
    options.input = input;
    options.stdin_kind = chance(random, 0.5) ? harness::Stdin::file : harness::Stdin::pipe;
    options.timeout_seconds = 10;
    return harness::run_in_process(options);
}

struct Tally {
    int runs = 0;
    int exit_0 = 0;
    int exit_4 = 0;
    void add(const harness::RunResult& result) {
        ++runs;
        exit_0 += result.exit_status == 0 ? 1 : 0;
        exit_4 += result.exit_status == 4 ? 1 : 0;
    }
    void print(const char* what) const {
        std::printf("[ figures  ] %s: runs %d, exit 0: %d, exit 4: %d\n", what, runs, exit_0, exit_4);
        ::testing::Test::RecordProperty("runs", runs);
        ::testing::Test::RecordProperty("exit_0", exit_0);
        ::testing::Test::RecordProperty("exit_4", exit_4);
    }
};

TEST(WholeRunProperty, RandomBytes) {
    Random random(SEED);
    Tally tally;
    for (int i = 0; i < RUNS_PER_GENERATOR; ++i) {
        const std::string input = random_bytes(random);
        const harness::RunResult result = run(random, input);
        check_run(result, input);
        tally.add(result);
    }
    tally.print("random bytes");
    // The generator reaches both ends of a run.
    EXPECT_GT(tally.exit_0, 0);
    EXPECT_GT(tally.exit_4, 0);
}

TEST(WholeRunProperty, RandomLinesOfTheGrammarAreAccepted) {
    Random random(SEED + 1);
    Tally tally;
    for (int i = 0; i < RUNS_PER_GENERATOR; ++i) {
        const std::string input = random_grammar_line(random);
        const harness::RunResult result = run(random, input);
        check_run(result, input);
        EXPECT_EQ(result.exit_status, 0) << ::testing::PrintToString(input);
        tally.add(result);
    }
    tally.print("grammar lines");
}

TEST(WholeRunProperty, PrintedIteratesStartTheTable) {
    Random random(SEED + 2);
    Tally tally;
    for (int i = 0; i < RUNS_PER_GENERATOR; ++i) {
        const double x = random_iterate(random);
        const std::string input = printed_iterate(random, x);
        const harness::RunResult result = run(random, input);
        const Shape shape = check_run(result, input);
        EXPECT_EQ(result.exit_status, 0) << input;
        tally.add(result);
        if (shape.table.empty()) continue;
        // The first line shows the value read (to within its printing) and its
        // distance from the root its sign selects.
        const std::string& first = shape.table[0];
        const double shown_x = std::strtod(first.substr(17, 12).c_str(), nullptr);
        const double shown_error = std::strtod(first.substr(40, 12).c_str(), nullptr);
        const double read = std::strtod(input.c_str(), nullptr);
        const double root = read < 0 ? -2.0 : 1.0;
        if (first.substr(17, 12) != std::string(12, '*')) {
            EXPECT_NEAR(shown_x, read, 6e-11) << input;
        }
        if (first.substr(40, 12) != std::string(12, '*')) {
            EXPECT_NEAR(shown_error, std::fabs(read - root), 6e-11) << input;
        }
        EXPECT_EQ(first.substr(63, 12), "0.0000000000");
    }
    tally.print("printed iterates");
}

}  // namespace
