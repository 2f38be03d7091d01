// What an interrupted run must undo, kept where a signal handler can reach
// it: the progress bar's line and the picture's temporary file.  Only the
// explore library's own files include this header.
#pragma once

namespace explore {

// The temporary file being written, removed if the run is interrupted;
// path must outlive the registration (until interrupt_forget_file).
void interrupt_remove_file(const char* path);
void interrupt_forget_file();

// Whether a progress bar is on standard error's current line.
void interrupt_set_bar_shown(bool shown);

}  // namespace explore
