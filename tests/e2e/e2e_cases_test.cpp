// Every end-to-end case against the program named on the command line
// (target.h): exit status, standard output and ITER.dat byte for byte, and
// nothing on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/cases.h"
#include "e2e/target.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using e2e::Case;
using e2e::target;
using harness::write_file;

// Another run of the same program in the same directory (under Wine: in the
// same prefix, so the two share one server and its file locks), stopped at
// its prompt.  It opened ITER.dat before the prompt and holds it until its
// standard input ends.
class HoldingRun {
public:
    void start(const std::string& dir) {
        int input[2];
        int output[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::dup2(output[1], 2);
            if (::chdir(dir.c_str()) != 0) ::_exit(125);
            std::vector<char*> argv;
            for (const std::string& word : target().command) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = output[0];
        // The prompt shows once the OPEN is done.  The deadline only catches a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (text_.find("Input first interation: ") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no prompt from the holding run: " << text_;
            ASSERT_TRUE(read_some()) << "the holding run ended: " << text_;
        }
    }

    // Ends the holding run's input: it reports the end of file and ends with 4.
    void release() {
        if (pid_ <= 0) return;
        ::close(input_);
        while (read_some()) {
        }
        ::close(output_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status << ": " << text_;
    }

    ~HoldingRun() { release(); }

private:
    // Reads what is there within a short wait; false at the end of the output.
    bool read_some() {
        pollfd p{output_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) return true;
        char buffer[4096];
        ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n <= 0) return false;
        text_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string text_;
};

void lock_the_directory(const Case& c, const fs::path& here);

// The working directory as the case wants it.
void prepare(const Case& c, const std::string& dir, HoldingRun& holder) {
    const fs::path here(dir);
    switch (c.message_file) {
        case e2e::MessageFile::absent: break;
        case e2e::MessageFile::present: fs::copy_file(target().message_file, here / "QRTMS.EER"); break;
        case e2e::MessageFile::incompatible: write_file(here / "QRTMS.EER", std::string(152 * 270, '#')); break;
        case e2e::MessageFile::directory: fs::create_directory(here / "qrtms.eer"); break;
        case e2e::MessageFile::fifo: ASSERT_EQ(::mkfifo((here / "QRTMS.EER").c_str(), 0644), 0); break;
    }
    for (const e2e::File& file : c.files)
        if (file.before) write_file(here / file.name, *file.before);
    switch (c.prepare) {
        case e2e::Prepare::nothing: break;
        case e2e::Prepare::old_results: write_file(here / "ITER.dat", std::string(100 * 78, 'x')); break;
        case e2e::Prepare::read_only_results:
            write_file(here / "ITER.dat", "old results\r\n");
            fs::permissions(here / "ITER.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            break;
        case e2e::Prepare::results_directory: fs::create_directory(here / "ITER.dat"); break;
        case e2e::Prepare::results_held_by_another_run: holder.start(dir); break;
        case e2e::Prepare::results_holding_the_input: write_file(here / "ITER.dat", c.input); break;
        case e2e::Prepare::results_link_leading_nowhere:
            fs::create_directory(here / "elsewhere");
            fs::create_symlink("elsewhere/missing.dat", here / "ITER.dat");
            break;
        case e2e::Prepare::results_link_to_a_file_elsewhere:
            fs::create_directories(here / "elsewhere");
            fs::create_symlink("elsewhere/results.dat", here / "ITER.dat");
            break;
    }
    if (c.surroundings == e2e::Surroundings::unprivileged) lock_the_directory(c, here);
}

// The user the unprivileged cases run as, when the tests run as root.
constexpr uid_t NOBODY = 65534;

// The working directory no longer writable to the user the case runs as, and
// "elsewhere" with the case's files that user's own.  Root hands the run to
// user 65534; any other user runs it as itself, the directory made read-only.
void lock_the_directory(const Case& c, const fs::path& here) {
    if (::geteuid() != 0) {
        fs::permissions(here, fs::perms::owner_read | fs::perms::owner_exec);
        return;
    }
    fs::permissions(here, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const fs::path& own : {here / "elsewhere", here / "QRTMS.EER"}) {
        if (fs::exists(own)) {
            ASSERT_EQ(::chown(own.c_str(), NOBODY, NOBODY), 0) << own;
        }
    }
    for (const e2e::File& file : c.files) {
        if (file.before) {
            ASSERT_EQ(::chown((here / file.name).c_str(), NOBODY, NOBODY), 0) << file.name;
        }
    }
}

// Why the case cannot run here, or null.
const char* cannot_run(const Case& c) {
    if (c.surroundings == e2e::Surroundings::unprivileged && ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0)
        return "running as root, and no setpriv to run the case as user 65534";
    return nullptr;
}

bool skipped_under_wine(const Case& c) {
    switch (c.under_wine) {
        case e2e::UnderWine::same: return false;
        case e2e::UnderWine::skipped: return true;
        case e2e::UnderWine::skipped_as_root: return ::geteuid() == 0;
    }
    return false;
}

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, Run) {
    const Case& c = GetParam();
    if (target().under_wine && skipped_under_wine(c)) GTEST_SKIP() << c.wine_reason;
    if (const char* reason = cannot_run(c)) GTEST_SKIP() << reason;

    HoldingRun holder;
    harness::RunOptions options{.input = c.input, .stdin_kind = c.stdin_kind};
    options.prepare = [&](const std::string& dir) { prepare(c, dir, holder); };
    // The other files as the run left them, before its directory goes.
    std::vector<std::optional<std::string>> files_after;
    options.finish = [&](const std::string& dir) {
        holder.release();
        fs::permissions(dir, fs::perms::owner_all);
        for (const e2e::File& file : c.files) {
            const fs::path path = fs::path(dir) / file.name;
            files_after.push_back(fs::exists(fs::symlink_status(path)) ? std::optional(harness::read_file(path))
                                                                       : std::nullopt);
        }
    };
    e2e::set_path(options, c.path);

    const harness::RunResult result = harness::run_executable(e2e::command_for(c), options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, c.outcome.exit_status);
    EXPECT_EQ(result.out, c.outcome.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.iter_exists, c.outcome.iter.has_value());
    if (c.outcome.iter) {
        EXPECT_EQ(result.iter, *c.outcome.iter);
    }
    ASSERT_EQ(files_after.size(), c.files.size());
    for (std::size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(files_after[i], c.files[i].after) << c.files[i].name;
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(e2e::cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
