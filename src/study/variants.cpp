// The study in double arithmetic and with the multiple-root method: the same
// iteration as iterate_study, instantiated for the explorer.
#include "iteration.h"
#include "study/study.h"

namespace newton {

double D2F(const double& x) { return iteration::d2f_of<long double>(x); }

void iterate_study(Study& study, Arithmetic arithmetic, Method method) {
    if (arithmetic == Arithmetic::extended) {
        // The program's own path, not a second instance of it.
        if (method == Method::newton) return iterate_study(study);
        return iteration::iterate<long double, Method::multiple>(study);
    }
    if (method == Method::newton) return iteration::iterate<double, Method::newton>(study);
    return iteration::iterate<double, Method::multiple>(study);
}

}  // namespace newton
