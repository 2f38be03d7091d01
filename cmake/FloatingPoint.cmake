# Floating-point rules shared by every target of the project.
#
# All arithmetic of the study, the fixed-point field and the number reader is
# specified step by step: each extended operation rounded to a 64-bit
# significand, each double operation rounded to binary64.  The compiler must
# not fuse, reorder or widen any of it.
include(CheckCXXSourceCompiles)

check_cxx_source_compiles([[
#include <limits>
static_assert(std::numeric_limits<long double>::digits == 64, "64-bit significand");
static_assert(std::numeric_limits<long double>::max_exponent == 16384, "15-bit exponent");
static_assert(std::numeric_limits<double>::digits == 53, "binary64 double");
int main() { return 0; }
]] NEWTON_HAS_X87_EXTENDED)
if(NOT NEWTON_HAS_X87_EXTENDED)
  message(FATAL_ERROR
    "long double on this target is not the 80-bit extended format with a "
    "64-bit significand; newton cannot be built here.")
endif()

function(newton_floating_point_rules target)
  # No contraction into fused multiply-add, no value-changing optimisations.
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "i.86" OR CMAKE_CXX_COMPILER MATCHES "i686")
    # Doubles in SSE2 registers so that they are never kept in 80 bits.
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
  endif()
endfunction()
