// parseNumber on arbitrary text, and numberText on arbitrary single-precision values:
// no crash; a number text reads back to the value within 7 significant digits; whole
// numbers of up to 7 digits are written as their digits and read back exactly. (Seven
// digits do not always survive a second round: " 1E+28" reads back as the single
// nearest to 1E+28, whose text is " 9.999999E+27".)
#include <cmath>
#include <cstring>
#include <limits>

#include "core/failure.hpp"
#include "core/number.hpp"
#include "fuzz_support.hpp"

namespace velkor::fuzz {
namespace {

// The largest magnitude whose 7-digit number text still reads back as a single.
constexpr float largestReadBack = 3.402823e38F;

std::optional<float> parsed(std::string_view text) {
    try {
        return parseNumber(text);
    } catch (const Failure& failure) {
        check(failure.code() == FailureCode::overflow, "parseNumber fails only on overflow");
        return std::nullopt;
    }
}

void checkRoundTrip(float x) {
    const Text text = numberText(x);
    check(!text.empty() && text.front() == (std::signbit(x) && x != 0 ? '-' : ' '),
          "a number text begins with a blank or a minus");
    const std::optional<float> back = parsed(text);
    if (!back) {
        check(std::fabs(x) > largestReadBack, "only a value beyond the largest single overflows");
        return;
    }
    if (std::fabs(x) >= std::numeric_limits<float>::min()) {
        check(std::fabs(*back - x) <= std::fabs(x) * 6e-7F, "7 significant digits are kept");
    }
    if (x == std::trunc(x) && std::fabs(x) < 1e7F) {
        const long whole = static_cast<long>(x);
        check(text == (whole < 0 ? "-" : " ") + std::to_string(std::labs(whole)),
              "a whole number is written as its digits");
        check(*back == x, "a whole number reads back exactly");
    }
}

void checkRounding(float x) {
    try {
        const std::int32_t whole = roundToWhole(x, WholeKind::longWhole);
        check(std::fabs(static_cast<double>(whole) - static_cast<double>(x)) <= 0.5,
              "roundToWhole gives the nearest whole number");
    } catch (const Failure& failure) {
        check(failure.code() == FailureCode::overflow, "roundToWhole fails only on overflow");
        check(std::fabs(x) >= 2147483647.0F, "only a value outside the long range overflows");
    }
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor::fuzz;
    const std::string text = bytesOf(data, size);
    if (const std::optional<float> value = parsed(text); value && std::isfinite(*value)) {
        checkRoundTrip(*value);
    }
    if (size >= sizeof(float)) {
        float x = 0;
        std::memcpy(&x, data, sizeof x);
        if (std::isfinite(x)) {
            checkRoundTrip(x);
            checkRounding(x);
        }
    }
    return 0;
}
