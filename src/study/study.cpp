// Every intermediate is a long double (64-bit significand); a value becomes a
// double only where it is stored in the study's arrays or returned by F and
// DF.  That rounding model is visible in the table: from -3.0 the study stops
// after 37 steps with it, after 38 with double intermediates.
#include "study/study.h"

#include "iteration.h"

namespace newton {

double F(const double& x) { return iteration::f_of<long double>(x); }

double DF(const double& x) { return iteration::df_of<long double>(x); }

void iterate_study(Study& study) { iteration::iterate<long double, Method::newton>(study); }

}  // namespace newton
