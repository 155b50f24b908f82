#pragma once
// Texts: byte strings of 0 to 32,767 bytes, positions counted from 1, no character set
// conversion. Lengths and positions are short whole numbers; an argument out of range
// fails with code 5.

#include <initializer_list>
#include <string>
#include <string_view>

namespace velkor {

using Text = std::string;

constexpr int maxTextLength = 32767;

int textLength(std::string_view text);
Text leftText(std::string_view text, int n);
Text rightText(std::string_view text, int n);
Text midText(std::string_view text, int start, int n);
// Position (from 1) of the first occurrence of pattern at or after start, else 0.
int findText(int start, std::string_view text, std::string_view pattern);
// The "occurs in" test: findText from position 1 gives more than 0.
bool occursIn(std::string_view pattern, std::string_view text);
// ASCII letters only; every other byte stays.
Text upperCase(std::string_view text);
Text lowerCase(std::string_view text);
Text trimLeft(std::string_view text);
Text trimRight(std::string_view text);
Text blanks(int n);
Text joinText(std::string_view a, std::string_view b);
// The parts one after another, made in one go: as joining them two at a time, and failing
// as that would when the whole is longer than a text can hold.
Text joinTexts(std::initializer_list<std::string_view> parts);
// The parts added to the end of text, as += would add them one by one.
void appendTexts(Text& text, std::initializer_list<std::string_view> parts);
// Byte-wise unsigned comparison: negative, 0 or positive.
int compareText(std::string_view a, std::string_view b);
// Whether the text begins with key, compared without regard to case.
bool startsWithKey(std::string_view text, std::string_view key);

}  // namespace velkor
