#include "support/memory_screen.hpp"

#include <algorithm>

#include "platform/consoles/console_layout.hpp"

namespace velkor {

namespace {

int clamped(int value, int highest) {
    return std::clamp(value, 1, highest);
}

}  // namespace

MemoryScreen::MemoryScreen(CursorPos start) {
    for (Row& row : cells_) {
        row.fill(' ');
    }
    placeCursor(start);
}

void MemoryScreen::placeCursor(CursorPos pos) {
    cursor_ = CursorPos{clamped(pos.row, screenRows), clamped(pos.col, screenColumns)};
}

void MemoryScreen::showStatus(std::string_view text) {
    cursor_ = CursorPos{statusRow, 1};
    const ConsoleRows laidOut = layOutLine(1, {std::string(text)});
    putRows(laidOut.rows);
}

void MemoryScreen::writeLine(const std::vector<std::string>& items) {
    const ConsoleRows laidOut = layOutLine(cursor_.col, items);
    putRows(laidOut.rows);
    lineEnd();
}

void MemoryScreen::showProgress(int column, std::string_view text, std::string_view /*narrowRow*/) {
    const CursorPos saved = cursor_;
    cursor_ = CursorPos{statusRow, clamped(column, screenColumns)};
    put(text);
    cursor_ = saved;
}

void MemoryScreen::putRows(const std::vector<std::string>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            lineEnd();
        }
        put(rows[i]);
    }
}

// What does not fit in the rest of the row is left out (the layout has cut the text of
// a line to what fits).
void MemoryScreen::put(std::string_view text) {
    Row& row = cells_[static_cast<std::size_t>(cursor_.row - 1)];
    for (char c : text) {
        if (cursor_.col > screenColumns) {
            break;
        }
        row[static_cast<std::size_t>(cursor_.col - 1)] = c;
        ++cursor_.col;
    }
}

void MemoryScreen::lineEnd() {
    cursor_.col = 1;
    if (cursor_.row < screenRows) {
        ++cursor_.row;
        return;
    }
    std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
    cells_.back().fill(' ');
}

std::string MemoryScreen::rowText(int row) const {
    if (row < 1 || row > screenRows) {
        return {};
    }
    const Row& cells = cells_[static_cast<std::size_t>(row - 1)];
    std::string text(cells.begin(), cells.end());
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string MemoryScreen::screenText() const {
    int last = screenRows;
    while (last > 0 && rowText(last).empty()) {
        --last;
    }
    std::string text;
    for (int row = 1; row <= last; ++row) {
        text += rowText(row);
        text += '\n';
    }
    return text;
}

}  // namespace velkor
