#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/number.hpp"
#include "core/raise.hpp"

namespace velkor {

namespace {

constexpr int significantDigits = 7;
constexpr int widestPlainPart = 7;

// The magnitude as 0.digits x 10^point: digits has no leading and no trailing zeros,
// except for zero itself, which is the single digit 0 with point 1.
struct DecimalForm {
    std::string digits;
    int point = 1;
};

// An unsigned whole number of any size, in base 10^9 limbs, lowest limb first.
class BigWhole {
public:
    explicit BigWhole(std::uint32_t value) : limbs_{value} {}

    void multiplyBy(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % limbBase);
            carry = product / limbBase;
        }
        if (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
    }

    std::string decimalDigits() const {
        std::string result = std::to_string(limbs_.back());
        for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
            std::string part = std::to_string(*limb);
            result.append(limbDigits - part.size(), '0');
            result += part;
        }
        return result;
    }

private:
    static constexpr std::uint64_t limbBase = 1000000000;
    static constexpr std::size_t limbDigits = 9;
    std::vector<std::uint32_t> limbs_;
};

void dropTrailingZeros(DecimalForm& form) {
    std::size_t last = form.digits.find_last_not_of('0');
    form.digits.erase(last + 1);
}

// The exact decimal value of a finite, non-zero magnitude: mantissa x 2^exponent is
// mantissa x 5^-exponent x 10^exponent when the exponent is negative.
DecimalForm exactDecimal(float magnitude) {
    int binaryExponent = 0;
    float fraction = std::frexp(magnitude, &binaryExponent);
    auto mantissa = static_cast<std::uint32_t>(std::ldexp(fraction, 24));
    binaryExponent -= 24;
    BigWhole whole(mantissa);
    int decimalExponent = 0;
    for (int i = 0; i < binaryExponent; ++i) {
        whole.multiplyBy(2);
    }
    for (int i = binaryExponent; i < 0; ++i) {
        whole.multiplyBy(5);
        --decimalExponent;
    }
    DecimalForm form;
    form.digits = whole.decimalDigits();
    form.point = static_cast<int>(form.digits.size()) + decimalExponent;
    dropTrailingZeros(form);
    return form;
}

// Seven significant digits, a first dropped digit of 5 or more rounding up.
void roundToSignificant(DecimalForm& form) {
    if (form.digits.size() <= significantDigits) {
        return;
    }
    bool roundUp = form.digits[significantDigits] >= '5';
    form.digits.erase(significantDigits);
    if (roundUp) {
        std::size_t i = form.digits.size();
        while (i > 0 && form.digits[i - 1] == '9') {
            form.digits[--i] = '0';
        }
        if (i == 0) {
            form.digits.insert(form.digits.begin(), '1');
            form.digits.pop_back();
            ++form.point;
        } else {
            ++form.digits[i - 1];
        }
    }
    dropTrailingZeros(form);
}

DecimalForm decimalForm(float magnitude) {
    if (magnitude == 0.0f) {
        return DecimalForm{"0", 1};
    }
    DecimalForm form = exactDecimal(magnitude);
    roundToSignificant(form);
    return form;
}

std::string plainForm(const DecimalForm& form) {
    int count = static_cast<int>(form.digits.size());
    if (form.point >= count) {
        return form.digits + std::string(static_cast<std::size_t>(form.point - count), '0');
    }
    if (form.point > 0) {
        auto before = static_cast<std::size_t>(form.point);
        return form.digits.substr(0, before) + "." + form.digits.substr(before);
    }
    return "." + std::string(static_cast<std::size_t>(-form.point), '0') + form.digits;
}

std::string exponentForm(const DecimalForm& form) {
    std::string result = form.digits.substr(0, 1);
    if (form.digits.size() > 1) {
        result += "." + form.digits.substr(1);
    }
    int exponent = form.point - 1;
    result += exponent < 0 ? "E-" : "E+";
    std::string exponentDigits = std::to_string(std::abs(exponent));
    if (exponentDigits.size() < 2) {
        exponentDigits.insert(exponentDigits.begin(), '0');
    }
    return result + exponentDigits;
}

bool fitsPlainForm(const DecimalForm& form) {
    int afterPoint = static_cast<int>(form.digits.size()) - form.point;
    return form.point <= widestPlainPart && afterPoint <= widestPlainPart;
}

// A whole number of at most seven digits is written as its digits, which is what the
// exact form gives for it; message numbers, counts and sizes all take this way.
constexpr float firstEightDigitNumber = 10000000.0f;

bool isShortWholeNumber(float magnitude) {
    return magnitude < firstEightDigitNumber && magnitude == std::trunc(magnitude);
}

Text shortWholeNumberText(float value) {
    char digits[16];
    digits[0] = value < 0.0f ? '-' : ' ';
    const auto whole = static_cast<std::uint32_t>(std::fabs(value));
    const auto end = std::to_chars(digits + 1, digits + sizeof digits, whole).ptr;
    return Text(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

Text numberText(float value) {
    // Single-precision arithmetic that overflows fails before a number reaches here, so a
    // number without a finite value is an overflow of its own.
    if (!std::isfinite(value)) {
        raise(FailureCode::overflow);
    }
    if (isShortWholeNumber(std::fabs(value))) {
        return shortWholeNumberText(value);
    }
    DecimalForm form = decimalForm(std::fabs(value));
    Text sign = (value < 0.0f) ? "-" : " ";
    return sign + (fitsPlainForm(form) ? plainForm(form) : exponentForm(form));
}

Text numberItem(float value) {
    Text item = numberText(value);
    item += ' ';
    return item;
}

Text digitsText(float value) {
    return trimLeft(numberText(value));
}

}  // namespace velkor
