/*
 * Runs the program end to end in a forked child whose working directory, standard streams, PATH,
 * environment and time limit come from RunOptions. It then collects standard output, standard
 * error, the exit status or signal, and ITER.dat. Two temporary directories are used, one as the
 * run's working directory and one for the stream files, so the working directory holds only what
 * the options and the program put there. After forking, the parent feeds the pipe if one was asked
 * for, waits, calls finish, and reads everything back. run_in_process and run_executable differ
 * only in the child's body: one calls setup and start_run in the forked image, the other execs a
 * command.
 */
#include "support/run_harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "driver/driver.h"
#include "run/internal.h"
#include "support/scratch.h"

namespace harness {

// The pause bytes use bare LF, unlike the CR LF lines of the reports.
const std::string PAUSE_BYTES = "\nProgram completed\nPress Enter to Continue.";

std::string message_file_path() { return NEWTON_MESSAGE_FILE; }
std::string newton_executable() { return NEWTON_EXECUTABLE; }

namespace {

namespace fs = std::filesystem;

// write may take only part of the buffer, so the loop continues from where it stopped. SIGPIPE is
// ignored in the parent, so a child that stops reading makes write fail instead of killing the
// test process.
void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0) return;  // the program stopped reading
        done += static_cast<std::size_t>(count);
    }
}

// Runs `child` in a forked process with the options' standard streams,
// working directory and PATH, and collects what it leaves behind.
RunResult run(const RunOptions& options, const std::function<void()>& child) {
    RunResult result;
    TemporaryDirectory run_directory("newton-run");
    TemporaryDirectory streams("newton-streams");
    const fs::path& dir = run_directory.path();
    const fs::path in = streams.path() / "stdin";
    const fs::path out = streams.path() / "stdout";
    const fs::path err = streams.path() / "stderr";
    // The child opens the stdout and stderr files without O_CREAT, so all three files must exist
    // before the fork.
    write_file(in, options.input);
    write_file(out, "");
    write_file(err, "");
    result.dir = dir.string();
    if (options.message_file_in_cwd) fs::copy_file(message_file_path(), dir / "QRTMS.EER");
    if (options.prepare) options.prepare(dir.string());

    int pipe_fds[2] = {-1, -1};
    // The pipe is created before the fork so that parent and child share both ends.
    if (options.stdin_kind == Stdin::pipe && ::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    ::signal(SIGPIPE, SIG_IGN);

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Harness failures in the child exit with 125 (chdir failed), 126 (the child body
        // returned) or 127 (exec failed). Tests can tell these apart from the program's own
        // statuses, such as 4.
        if (::chdir(dir.c_str()) != 0) ::_exit(125);
        switch (options.stdin_kind) {
            // open returns a new descriptor, which dup2 then puts on 0.
            case Stdin::file: ::dup2(::open(in.c_str(), O_RDONLY), 0); break;
            case Stdin::pipe:
                ::dup2(pipe_fds[0], 0);
                ::close(pipe_fds[0]);
                ::close(pipe_fds[1]);
                break;
            // Closing 0 now would let the opens of the stdout and stderr files take descriptor 0.
            case Stdin::closed: break;  // closed below, once the opens that would take descriptor 0 are done
            case Stdin::dev_null: ::dup2(::open("/dev/null", O_RDONLY), 0); break;
        }
        ::dup2(::open(out.c_str(), O_WRONLY | O_TRUNC), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_TRUNC), 2);
        if (options.stdin_kind == Stdin::closed) ::close(0);
        // An unset PATH means any search through PATH finds nothing.
        if (options.path.empty()) ::unsetenv("PATH");
        else ::setenv("PATH", options.path.c_str(), 1);
        for (const std::string& entry : options.environment) ::putenv(const_cast<char*>(entry.c_str()));
        ::signal(SIGPIPE, SIG_DFL);
        ::alarm(static_cast<unsigned>(options.timeout_seconds));
        child();
        ::_exit(126);
    }
    // The parent closes its read end first, so only the child holds one. It closes the write end
    // after writing, so the child sees end of file.
    if (options.stdin_kind == Stdin::pipe) {
        ::close(pipe_fds[0]);
        write_all(pipe_fds[1], options.input);
        ::close(pipe_fds[1]);
    }
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    if (options.finish) options.finish(dir.string());
    // exit_status keeps its -1 when the child was ended by a signal.
    if (WIFEXITED(wait_status)) result.exit_status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) {
        result.signal = WTERMSIG(wait_status);
        result.timed_out = result.signal == SIGALRM;
    }
    result.out = read_file(out);
    result.err = read_file(err);
    // ITER.dat must be read now, before the working directory is removed.
    result.iter_exists = fs::exists(dir / "ITER.dat");
    if (result.iter_exists) result.iter = read_file(dir / "ITER.dat");
    return result;
}

}  // namespace

// Capturing options by reference works because the child body runs inside this call, in the forked
// copy of memory.
RunResult run_in_process(const RunOptions& options) {
    return run(options, [&options] {
        if (options.setup) options.setup();
        newton::start_run(newton::_qr_main);
    });
}

RunResult run_executable(const std::vector<std::string>& command, const RunOptions& options) {
    return run(options, [&command] {
        std::vector<char*> argv;
        // execvp takes char* const*, so the const of each word's characters is cast away.
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    });
}

}  // namespace harness
