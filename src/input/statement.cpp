// The input statement on a unit: the unit is reached and turned to reading,
// and a scan runs on its own read side, which keeps where it stands for the
// next statement.
#include <cstdint>

#include "input/internal.h"
#include "units/units.h"

namespace newton {
namespace {

// The statement in progress: its unit (none when the begin reached none)
// and its scan.  Input's whole state; it lives from begin_input to
// end_input, and the next begin makes it anew.
struct InputStatement {
    IoUnit* unit;
    Scanner scanner;
};

InputStatement statement;

}  // namespace

std::int32_t begin_input(std::int32_t unit_code) {
    InputStatement& st = statement;
    st = InputStatement{};
    const StatementStart start = begin_statement(unit_code, Direction::read);
    // A unit reached with a failure (a standard unit without a handle) is
    // kept, so that end_input hands it to the error report.
    st.unit = start.unit;
    st.scanner.status = start.status;
    if (start.status != 0) return start.status;
    start_scan(st.scanner, *start.unit);
    return 0;
}

std::int32_t input_real(double* target, std::int32_t count) {
    // A statement whose begin failed has no scan: its status stands.
    if (statement.scanner.unit == nullptr) return statement.scanner.status;
    return scan_items(statement.scanner, target, count);
}

std::int32_t end_input() {
    InputStatement& st = statement;
    if (st.scanner.unit != nullptr) finish_scan(st.scanner);
    end_statement(st.unit, st.scanner.status);
    st.unit = nullptr;
    return st.scanner.status;
}

void reset_input() { statement = InputStatement{}; }

}  // namespace newton
