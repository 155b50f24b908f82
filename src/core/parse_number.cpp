#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/number.hpp"
#include "core/raise.hpp"
#include "platform/ascii_case.hpp"

namespace velkor {

namespace {

constexpr int noCharacter = -1;
// Exponent digits beyond this add nothing: the value is 0 or an overflow long before.
constexpr int exponentCeiling = 1000000;
// A value whose first significant digit stands this far above or below the decimal
// point is an overflow, or rounds to 0, in single precision.
constexpr int highestDigitPlace = 39;
constexpr int lowestDigitPlace = -46;
// A whole number of more bits than this is at least 2^128, beyond single precision.
constexpr std::size_t widestWholeBits = 128;

bool isSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDecimalDigit(int c) {
    return c >= '0' && c <= '9';
}

// Walks the text one character at a time, passing over blanks, tabs and line ends
// wherever they stand, and giving letters in upper case.
class NumberReader {
public:
    explicit NumberReader(std::string_view text) : text_(asciiUpper(text)) {}

    int peek() {
        while (pos_ < text_.size() && isSkipped(text_[pos_])) {
            ++pos_;
        }
        if (pos_ >= text_.size()) {
            return noCharacter;
        }
        return static_cast<unsigned char>(text_[pos_]);
    }

    void take() { ++pos_; }

    bool takeIf(int wanted) {
        if (peek() != wanted) {
            return false;
        }
        take();
        return true;
    }

private:
    std::string text_;  // upper case
    std::size_t pos_ = 0;
};

float roundedOnce(const std::string& cleanNumber) {
    float value = std::strtof(cleanNumber.c_str(), nullptr);
    if (std::isinf(value)) {
        raise(FailureCode::overflow);
    }
    return value;
}

// digits x 10^exponent, rounded once from its exact value.
float decimalValue(std::string digits, int exponent) {
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return 0.0f;
    }
    digits.erase(0, first);
    int place = static_cast<int>(digits.size()) + exponent;
    if (place > highestDigitPlace) {
        raise(FailureCode::overflow);
    }
    if (place < lowestDigitPlace) {
        return 0.0f;
    }
    return roundedOnce(digits + "e" + std::to_string(exponent));
}

int digitValue(int c) {
    if (isDecimalDigit(c)) {
        return c - '0';
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return 99;
}

void appendBits(std::string& bits, int value, int width) {
    for (int bit = width - 1; bit >= 0; --bit) {
        bits += ((value >> bit) & 1) != 0 ? '1' : '0';
    }
}

std::string hexFromBits(std::string bits) {
    while (bits.size() % 4 != 0) {
        bits.insert(bits.begin(), '0');
    }
    std::string hex;
    for (std::size_t i = 0; i < bits.size(); i += 4) {
        int nibble = 0;
        for (std::size_t j = i; j < i + 4; ++j) {
            nibble = nibble * 2 + (bits[j] - '0');
        }
        hex += "0123456789ABCDEF"[nibble];
    }
    return hex;
}

// An unsigned hexadecimal (radix 16) or octal (radix 8) whole number of any length.
float wholeInRadix(NumberReader& reader, int radix) {
    int bitsPerDigit = radix == 16 ? 4 : 3;
    std::string bits;
    for (int c = reader.peek(); digitValue(c) < radix; c = reader.peek()) {
        appendBits(bits, digitValue(c), bitsPerDigit);
        reader.take();
    }
    std::size_t first = bits.find('1');
    if (first == std::string::npos) {
        return 0.0f;
    }
    bits.erase(0, first);
    if (bits.size() > widestWholeBits) {
        raise(FailureCode::overflow);
    }
    return roundedOnce("0x" + hexFromBits(bits));
}

int exponentPart(NumberReader& reader) {
    bool negative = false;
    if (!reader.takeIf('+')) {
        negative = reader.takeIf('-');
    }
    int exponent = 0;
    for (int c = reader.peek(); isDecimalDigit(c); c = reader.peek()) {
        exponent = std::min(exponent * 10 + (c - '0'), exponentCeiling);
        reader.take();
    }
    return negative ? -exponent : exponent;
}

float decimalNumber(NumberReader& reader) {
    std::string digits;
    int fractionDigits = 0;
    bool pointSeen = false;
    for (int c = reader.peek();; c = reader.peek()) {
        if (isDecimalDigit(c)) {
            digits += static_cast<char>(c);
            fractionDigits += pointSeen ? 1 : 0;
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
        } else {
            break;
        }
        reader.take();
    }
    int exponent = 0;
    if (reader.takeIf('E') || reader.takeIf('D')) {
        exponent = exponentPart(reader);
    }
    return decimalValue(digits, exponent - fractionDigits);
}

float radixNumber(NumberReader& reader) {
    if (reader.takeIf('H')) {
        return wholeInRadix(reader, 16);
    }
    if (reader.takeIf('O')) {
        return wholeInRadix(reader, 8);
    }
    return 0.0f;
}

}  // namespace

float parseNumber(std::string_view text) {
    NumberReader reader(text);
    if (reader.takeIf('&')) {
        return radixNumber(reader);
    }
    bool negative = false;
    if (!reader.takeIf('+')) {
        negative = reader.takeIf('-');
    }
    float value = decimalNumber(reader);
    return (negative && value != 0.0f) ? -value : value;
}

}  // namespace velkor
