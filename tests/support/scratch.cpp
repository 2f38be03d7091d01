/*
 * Makes uniquely named directories under the system temporary directory and removes them, with
 * their contents, on destruction. The working-directory variant switches into the new directory
 * after the base constructor has made it, and switches back on destruction. The free functions
 * read and write whole files in binary mode.
 */
#include "support/scratch.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace harness {

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory(const char* prefix) {
    // mkdtemp replaces the trailing six X's in place, so the pattern must be a writable string and
    // not a literal.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    // Both calls take an error_code so that a failed cleanup is ignored rather than thrown from a
    // destructor.
    std::error_code ignored;
    // A test may have left a read-only file or directory behind.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

ScratchWorkingDirectory::ScratchWorkingDirectory(const char* prefix)
    : TemporaryDirectory(prefix), previous_(fs::current_path()) {
    fs::current_path(path());
}

ScratchWorkingDirectory::~ScratchWorkingDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace harness
