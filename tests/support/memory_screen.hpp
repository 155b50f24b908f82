#pragma once
// A console that keeps the 25 by 80 screen in memory, as a DOS screen would show it: text
// goes in at the cursor, a line end on row 25 scrolls everything up one row, and a
// placed cursor stays where it was put. For tests of what the program shows.

#include <array>
#include <string>

#include "platform/consoles/console.hpp"

namespace velkor {

class MemoryScreen : public Console {
public:
    explicit MemoryScreen(CursorPos start = {});

    CursorPos readCursor() override { return cursor_; }
    void showStatus(std::string_view text) override;
    void writeLine(const std::vector<std::string>& items) override;
    void bell() override { ++bells_; }
    void putCursorBack(CursorPos saved) override { placeCursor(saved); }
    // 80 columns always hold the status line and its progress: narrowRow is not needed.
    void showProgress(int column, std::string_view text, std::string_view narrowRow) override;

    // Puts the cursor at pos, kept within the screen.
    void placeCursor(CursorPos pos);

    // Row r (1 to 25) without its trailing blanks.
    std::string rowText(int row) const;
    // Rows 1 to the last one that is not blank, each followed by "\n".
    std::string screenText() const;
    // Column 81 means the row is full and the next character goes on the next row.
    CursorPos cursor() const { return cursor_; }
    int bells() const { return bells_; }

private:
    using Row = std::array<char, screenColumns>;

    void putRows(const std::vector<std::string>& rows);
    void put(std::string_view text);
    void lineEnd();

    std::array<Row, screenRows> cells_{};
    CursorPos cursor_;
    int bells_ = 0;
};

}  // namespace velkor
