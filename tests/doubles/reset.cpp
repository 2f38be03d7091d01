/*
 * Puts the system calls back first, then resets input, output and run state.
 */
#include "doubles.h"
#include "input/input.h"
#include "output/output.h"
#include "run/run_state.h"

namespace doubles {

void reset_run() {
    platform::restore_system_calls();
    newton::reset_input();
    newton::reset_output();
    newton::reset_run_state();
}

}  // namespace doubles
