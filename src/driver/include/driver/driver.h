// The program: the study's statements around the Newton iteration.
#pragma once

namespace newton {

// Opens ITER.dat, prompts, reads X(0), runs the study, writes the table to
// the console and the file, and stops.  Never returns.
[[noreturn]] void _qr_main();

}  // namespace newton
