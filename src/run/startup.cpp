// Start-up, STOP, the end-of-run pause and process exit.
#include <cstdint>

#include "run/internal.h"
#include "run/run.h"
#include "study/study.h"
#include "units/units.h"

namespace newton {

// Index 1 the buffer size, 9 traceback, 10 pause at end.  The others have no
// effect here: 0 and 8 are switches of OPEN specifiers the program never
// passes, 2-5 trap requests that come after every exception is masked.
const std::int32_t STARTUP_OPTIONS[16] = {0, DEFAULT_BUFFER_SIZE, 1, 4, 8, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};

RunSettings run_settings{};
ConsoleState console_state{};

namespace {

// Only the first call of apply_startup_options copies the options record.
bool startup_options_pending = true;

void write_console(const char* bytes, platform::DWORD count) {
    platform::DWORD written = 0;
    platform::WriteFile(console_state.output, bytes, count, &written, nullptr);
}

}  // namespace

void apply_startup_options(const std::int32_t options[16]) {
    if (!startup_options_pending) return;
    startup_options_pending = false;
    unit_table.buffer_size = options[1];
    run_settings.traceback = options[9] != 0;
    run_settings.pause_at_end = options[10] != 0;
}

void reset_startup() {
    startup_options_pending = true;
    run_settings = RunSettings{};
    console_state = ConsoleState{};
}

void mainCRTStartup(ProgramEntry program) { start_run(program); }

void start_run(ProgramEntry program) {
    set_study_floating_point();
    apply_startup_options(STARTUP_OPTIONS);
    console_state.input = platform::GetStdHandle(platform::STD_INPUT_HANDLE);
    console_state.output = platform::GetStdHandle(platform::STD_OUTPUT_HANDLE);
    program();
    check_status(stop_run());
    exit_run(0);
}

std::int32_t stop_run() {
    // The program stops with an empty code, which shows nothing: closing the
    // units is all there is, and it ends the console's last line.
    return close_all_units();
}

void exit_run(std::int32_t status) {
    if (run_settings.pause_at_end) pause_for_enter("Program completed", 17);
    platform::ExitProcess(static_cast<platform::UINT>(status));
}

std::int32_t pause_for_enter(const char* caption, std::int32_t length) {
    for (IoUnit* unit = unit_table.units; unit != nullptr; unit = unit->next) {
        if (unit->unit_number == STDOUT_UNIT && unit->last_operation == LastOperation::write) {
            std::int32_t ignored = 0;
            close_output_record(*unit, ignored);
        }
    }
    write_console("\n", 1);
    write_console(caption, static_cast<platform::DWORD>(length));
    write_console("\nPress Enter to Continue.", 25);
    // Waits for Enter on a console; fails at once on a file or pipe.
    char line[80];
    platform::DWORD read = 0;
    platform::ReadConsoleA(console_state.input, line, sizeof line, &read, nullptr);
    return 0;
}

}  // namespace newton
