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
    int calls = 0;
};
EnvironmentState* state = nullptr;

DWORD served_variable(const char* variable, char* buffer, DWORD size) {
    ++state->calls;
    const auto found = state->variables.find(variable);
    if (found == state->variables.end()) return 0;
    const std::string& value = found->second;
    const auto length = static_cast<DWORD>(value.size());
    if (length >= size) return length + 1;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return length;
}

DWORD no_program_name(HMODULE, char*, DWORD) { return 0; }

}  // namespace

Environment::Environment(std::map<std::string, std::string> variables) {
    assert(state == nullptr);
    state = new EnvironmentState{};
    state->variables = std::move(variables);
    state->layer.replace(&SystemCallTable::GetEnvironmentVariableA, served_variable);
    state->layer.replace(&SystemCallTable::GetModuleFileNameA, no_program_name);
}

Environment::~Environment() {
    delete state;
    state = nullptr;
}

int Environment::calls() const { return state->calls; }

}  // namespace doubles
