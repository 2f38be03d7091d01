/*
 * Returns every piece of run state to its starting value (units, start-up settings, message file,
 * message buffers, source location) so another run starts fresh.
 */
#include "run/run_state.h"

#include "run/internal.h"
#include "units/units.h"

namespace newton {

void reset_run_state() {
    reset_units();
    reset_startup();
    // Only the found and incompatible states hold an open handle; closing comes before the reset
    // below, which would otherwise lose it.
    if (message_file.state == MessageFileState::found || message_file.state == MessageFileState::incompatible)
        platform::CloseHandle(message_file.handle);
    message_file = MessageFile{};
    message_buffer = MessageBuffer{};
    composed_line = ComposedLine{};
    source_location = SourceLocation{};
}

}  // namespace newton
