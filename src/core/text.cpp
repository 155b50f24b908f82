#include "core/text.hpp"

#include <cstddef>

#include "core/raise.hpp"
#include "platform/ascii_case.hpp"

namespace velkor {

namespace {

void requireArgument(bool holds) {
    if (!holds) {
        raise(FailureCode::badArgument);
    }
}

// Callers rule out negatives first, since -1 would wrap to a huge size.
std::size_t sizeOf(int n) {
    return static_cast<std::size_t>(n);
}

}  // namespace

int textLength(std::string_view text) {
    return static_cast<int>(text.size());
}

Text leftText(std::string_view text, int n) {
    requireArgument(n >= 0);
    return Text(text.substr(0, sizeOf(n)));
}

Text rightText(std::string_view text, int n) {
    requireArgument(n >= 0);
    // Taking the whole text here keeps the subtraction below from wrapping when n exceeds the
    // size.
    if (sizeOf(n) >= text.size()) {
        return Text(text);
    }
    return Text(text.substr(text.size() - sizeOf(n)));
}

Text midText(std::string_view text, int start, int n) {
    requireArgument(start >= 1 && n >= 0);
    // substr throws for an offset beyond the end, so a start past the last byte is answered here.
    if (sizeOf(start) > text.size()) {
        return {};
    }
    return Text(text.substr(sizeOf(start) - 1, sizeOf(n)));
}

int findText(int start, std::string_view text, std::string_view pattern) {
    requireArgument(start >= 1);
    // Comes before the search so that even an empty pattern gives 0 past the end; within the text
    // an empty pattern is found at start itself.
    if (sizeOf(start) > text.size()) {
        return 0;
    }
    std::size_t found = text.find(pattern, sizeOf(start) - 1);
    return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

bool occursIn(std::string_view pattern, std::string_view text) {
    return findText(1, text, pattern) > 0;
}

Text upperCase(std::string_view text) {
    return asciiUpper(text);
}

Text lowerCase(std::string_view text) {
    return asciiLower(text);
}

Text trimLeft(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? Text() : Text(text.substr(first));
}

Text trimRight(std::string_view text) {
    std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? Text() : Text(text.substr(0, last + 1));
}

Text blanks(int n) {
    requireArgument(n >= 0 && n <= maxTextLength);
    return Text(sizeOf(n), ' ');
}

Text joinText(std::string_view a, std::string_view b) {
    requireArgument(a.size() + b.size() <= sizeOf(maxTextLength));
    Text result;
    result.reserve(a.size() + b.size());
    result.append(a);
    result.append(b);
    return result;
}

Text joinTexts(std::initializer_list<std::string_view> parts) {
    std::size_t total = 0;
    for (const std::string_view part : parts) {
        total += part.size();
    }
    // The total is checked before anything is built, because appendTexts checks no length.
    requireArgument(total <= sizeOf(maxTextLength));
    Text result;
    result.reserve(total);
    appendTexts(result, parts);
    return result;
}

void appendTexts(Text& text, std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
        text.append(part);
    }
}

// The first differing byte decides; otherwise the shorter text comes first, so "AB" against "ABC"
// gives -1.
int compareText(std::string_view a, std::string_view b) {
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        int left = static_cast<unsigned char>(a[i]);
        int right = static_cast<unsigned char>(b[i]);
        if (left != right) {
            return left - right;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool startsWithKey(std::string_view text, std::string_view key) {
    // The size test stops a text shorter than key from matching; an empty key matches every text.
    return key.size() <= text.size() && asciiUpper(text.substr(0, key.size())) == asciiUpper(key);
}

}  // namespace velkor
