// Scratch files for tests: temporary directories that clean up after
// themselves, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>

namespace harness {

// A new, empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const char* prefix = "newton");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A temporary directory that is the working directory while the object lives.
class ScratchWorkingDirectory : public TemporaryDirectory {
public:
    explicit ScratchWorkingDirectory(const char* prefix = "newton");
    ~ScratchWorkingDirectory();

private:
    std::filesystem::path previous_;
};

std::string read_file(const std::filesystem::path& path);
// Creates the parent directories as needed.
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace harness
