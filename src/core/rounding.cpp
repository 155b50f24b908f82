#include <cmath>
#include <cstdint>
#include <limits>

#include "core/number.hpp"
#include "core/raise.hpp"

namespace velkor {

namespace {

// Nearest whole number, a value exactly halfway going to the even neighbour. A float is
// held exactly in a double, so the halfway test is exact.
double nearestEven(double value) {
    double below = std::floor(value);
    double rest = value - below;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0.0)) {
        return below + 1.0;
    }
    return below;
}

template <typename Whole>
bool fitsIn(double whole) {
    return whole >= static_cast<double>(std::numeric_limits<Whole>::min()) &&
           whole <= static_cast<double>(std::numeric_limits<Whole>::max());
}

}  // namespace

std::int32_t roundToWhole(float value, WholeKind kind) {
    if (!std::isfinite(value)) {
        raise(FailureCode::overflow);
    }
    double whole = nearestEven(value);
    bool fits =
        kind == WholeKind::shortWhole ? fitsIn<std::int16_t>(whole) : fitsIn<std::int32_t>(whole);
    if (!fits) {
        raise(FailureCode::overflow);
    }
    return static_cast<std::int32_t>(whole);
}

}  // namespace velkor
