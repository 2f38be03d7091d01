#include "units_fixture.h"

#include "doubles.h"

namespace output_test {

void make_console_unit(TestUnit& test_unit, std::uint16_t buffer_size) {
    test_unit.storage.assign(buffer_size, 0);
    IoUnit& unit = test_unit.unit;
    unit = IoUnit{};
    unit.unit_number = newton::STDOUT_UNIT;
    unit.handle = doubles::STDOUT_HANDLE;
    unit.flush_each_record = true;
    unit.carriage_control = true;
    unit.record_length = 80;
    unit.buffer = test_unit.storage.data();
    unit.buffer_size = buffer_size;
    unit.control_pending = true;
}

void make_file_unit(TestUnit& test_unit, std::uint16_t number, std::uint16_t buffer_size) {
    test_unit.storage.assign(buffer_size, 0);
    IoUnit& unit = test_unit.unit;
    unit = IoUnit{};
    unit.unit_number = number;
    unit.handle = doubles::FILE_HANDLE;
    unit.record_length = 80;
    unit.buffer = test_unit.storage.data();
    unit.buffer_size = buffer_size;
}

std::string buffered(const IoUnit& unit) {
    return std::string(reinterpret_cast<const char*>(unit.buffer), unit.buffer_fill);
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
