#include "doubles.h"
#include "run/run_state.h"

namespace doubles {

void reset_run() {
    platform::restore_system_calls();
    newton::reset_run_state();
}

}  // namespace doubles
