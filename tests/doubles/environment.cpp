/*
 * Serves GetEnvironmentVariableA and GetModuleFileNameA from a map and an optional name, kept in
 * one heap state that lives as long as the Environment does. Deleting that state destroys its
 * Layer, which puts the two replaced entries back. Each served call bumps its own counter.
 */
#include <algorithm>
#include <cassert>
#include <cstring>

#include "doubles.h"
#include "layer.h"

namespace doubles {
namespace {

using namespace platform;

struct EnvironmentState {
    Layer layer;
    std::map<std::string, std::string> variables;
    std::optional<std::string> program;
    int calls = 0;
    int program_calls = 0;
};
EnvironmentState* state = nullptr;

DWORD served_variable(const char* variable, char* buffer, DWORD size) {
    ++state->calls;
    const auto found = state->variables.find(variable);
    if (found == state->variables.end()) return 0;
    const std::string& value = found->second;
    const auto length = static_cast<DWORD>(value.size());
    // A value that does not fit with its NUL reports the room it needs: "abc" with size 3 returns
    // 4 and copies nothing, while size 4 copies 4 bytes and returns 3.
    if (length >= size) return length + 1;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return length;
}

// The program's own module, whatever handle names it: its name is copied
// when it fits with its NUL, and otherwise cut to the buffer, whose size is
// returned.
DWORD served_program_name(HMODULE, char* buffer, DWORD size) {
    ++state->program_calls;
    // A zero-size buffer has no room even for the NUL, so it reports failure like a missing name.
    // Otherwise "abc" with size 2 leaves "a" and a NUL in the buffer and returns 2.
    if (!state->program || size == 0) return 0;
    const std::string& name = *state->program;
    const std::size_t kept = std::min<std::size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), kept);
    buffer[kept] = '\0';
    return name.size() < size ? static_cast<DWORD>(name.size()) : size;
}

}  // namespace

Environment::Environment(std::map<std::string, std::string> variables, std::optional<std::string> program) {
    // Only one Environment may exist at a time, since the entries read the single file-scope
    // state.
    assert(state == nullptr);
    state = new EnvironmentState{};
    state->variables = std::move(variables);
    state->program = std::move(program);
    state->layer.replace(&SystemCallTable::GetEnvironmentVariableA, served_variable);
    state->layer.replace(&SystemCallTable::GetModuleFileNameA, served_program_name);
}

Environment::~Environment() {
    delete state;
    state = nullptr;
}

int Environment::calls() const { return state->calls; }

int Environment::program_calls() const { return state->program_calls; }

}  // namespace doubles
