#include "run/run_state.h"

#include "error_report.h"
#include "input/input.h"
#include "output/output.h"
#include "run/run.h"
#include "units/units.h"

namespace newton {

void reset_run_state() {
    reset_unit_table();
    reset_input_state();
    reset_output_state();
    reset_startup();
    if (message_file.state == MessageFileState::found || message_file.state == MessageFileState::incompatible)
        platform::CloseHandle(message_file.handle);
    message_file = MessageFile{};
    message_buffer = MessageBuffer{};
    composed_line = ComposedLine{};
    source_location = SourceLocation{};
}

}  // namespace newton
