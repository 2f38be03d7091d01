#include "units_fixture.h"

#include "doubles.h"

namespace output_test {

namespace {

// A unit of `kind` as units set it up, on the given handle and its own storage.
void make_unit(TestUnit& test_unit, newton::UnitKind kind, std::uint16_t number, platform::HANDLE handle,
               std::uint16_t buffer_size) {
    test_unit.storage.assign(buffer_size, 0);
    newton::make_memory_unit(test_unit.unit, kind, newton::ByteSource{}, test_unit.storage.data(), buffer_size);
    test_unit.unit.unit_number = number;
    test_unit.unit.handle = handle;
}

}  // namespace

void make_console_unit(TestUnit& test_unit, std::uint16_t buffer_size) {
    make_unit(test_unit, newton::UnitKind::standard, newton::STDOUT_UNIT, doubles::STDOUT_HANDLE, buffer_size);
    // A record begun: its first character is the control character.
    test_unit.unit.write.control_pending = true;
}

void make_file_unit(TestUnit& test_unit, std::uint16_t number, std::uint16_t buffer_size) {
    make_unit(test_unit, newton::UnitKind::file, number, doubles::FILE_HANDLE, buffer_size);
}

std::string buffered(const IoUnit& unit) {
    return std::string(reinterpret_cast<const char*>(unit.write.buffer), unit.write.buffer_fill);
}

UnitsInTable::UnitsInTable(std::vector<IoUnit*> units) {
    newton::unit_table = newton::UnitTable{};
    IoUnit* next = nullptr;
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        (*it)->next = next;
        next = *it;
    }
    newton::unit_table.units = next;
}

UnitsInTable::~UnitsInTable() { newton::unit_table = newton::UnitTable{}; }

}  // namespace output_test
