#pragma once
// Numbers are single-precision floats. numberText gives the text form every number takes
// in a file or on the console; parseNumber reads the number at the start of a text;
// roundToWhole turns a number into a short (16-bit) or long (32-bit) whole number.

#include <cstdint>
#include <string_view>

#include "core/text.hpp"

namespace velkor {

// " 1234", "-5", " .5", " 1.234568E+07": 7 significant digits, a first dropped digit of
// 5 or more rounding up.
Text numberText(float value);
// A number written as an item of a line: its number text followed by one blank.
Text numberItem(float value);
// The number text without its leading blank: message numbers, counts, sizes.
Text digitsText(float value);
// Fails with code 6 when the number overflows single precision.
float parseNumber(std::string_view text);

enum class WholeKind { shortWhole, longWhole };
// Nearest whole number, halves to even; code 6 when outside the kind's range.
std::int32_t roundToWhole(float value, WholeKind kind = WholeKind::shortWhole);

}  // namespace velkor
