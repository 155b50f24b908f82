#pragma once
// The console: a screen of 25 rows by 80 columns, counted from 1. Console lines are made
// of text items; on a screen, an item that no longer fits in the rest of the current row
// begins on the next row, and a longer one runs on over as many rows as it needs. The
// status line is row 24. The plain transcript has no rows: it writes each line whole.

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

constexpr int screenRows = 25;
constexpr int screenColumns = 80;
constexpr int statusRow = 24;

struct CursorPos {
    int row = 1;
    int col = 1;
    bool operator==(const CursorPos&) const = default;
};

class Console {
public:
    virtual ~Console() = default;
    // Where the cursor stands when the program starts.
    virtual CursorPos readCursor() = 0;
    // Writes text at row 24, column 1, with no line end (the caller cuts it to 79).
    virtual void showStatus(std::string_view text) = 0;
    // Writes one console line: it begins at the start of a row and ends with a line end.
    virtual void writeLine(const std::vector<std::string>& items) = 0;
    virtual void bell() = 0;
    // The end of the run: the cursor goes back to where it stood when the program started
    // (saved, as the run keeps it). The terminal, whose lines flow on from there, leaves it
    // below the last of them instead.
    virtual void putCursorBack(CursorPos saved) = 0;
    // Writes text on row 24 from the given column, over what the status line left there,
    // and leaves the cursor where it stood: how far a long scan has come. narrowRow is the
    // same in short, a whole row of its own, for a row too narrow for the status line and
    // text together (empty: none, as when the text is blanks that clear it). A console
    // without a status row (the plain transcript) shows none of it.
    virtual void showProgress(int /*column*/, std::string_view /*text*/,
                              std::string_view /*narrowRow*/) {}
};

}  // namespace velkor
