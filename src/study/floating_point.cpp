// The x87 control word the study's arithmetic is defined in.
#include <cstdint>

#include "study/study.h"

namespace newton {
namespace {

// Every exception masked, 64-bit significand, round to nearest even.
constexpr std::uint16_t STUDY_CONTROL_WORD = 0x03FF;
// The fields that decide results: exception masks (bits 0-5), precision
// (8-9) and rounding (10-11); bits 6 and 7 are reserved.
constexpr std::uint16_t DECIDING_FIELDS = 0x0F3F;

}  // namespace

void set_study_floating_point() { asm volatile("fninit\n\tfldcw %0" : : "m"(STUDY_CONTROL_WORD)); }

bool has_study_floating_point() {
    std::uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    return (control & DECIDING_FIELDS) == (STUDY_CONTROL_WORD & DECIDING_FIELDS);
}

}  // namespace newton
