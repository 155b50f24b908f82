#pragma once
// The column rule of the screen consoles, the terminal and the in-memory screen (the
// plain transcript writes its lines whole): 80 columns, or as many as the terminal has.
// Text is cut into rows: the first piece goes on the row the cursor is on, every further
// piece begins a new row. A text item that does not fit in the rest of the current row
// begins on the next row (unless the cursor is at column 1 already); an item longer than
// a row runs on, wrapping at the last column.
//
// Column columns + 1 stands for a full row: the next character goes on the next row, and
// a line end there only moves to the start of that row.

#include <string>
#include <string_view>
#include <vector>

#include "platform/consoles/console.hpp"

namespace velkor {

struct ConsoleRows {
    std::vector<std::string> rows;  // never empty; rows[0] continues the current row
    int endColumn = 1;              // where the cursor stands after the last piece
};

// One console line: it begins at the start of a row (a new one when the cursor is not at
// column 1, so that rows[0] is then empty) and a line end follows the last row.
ConsoleRows layOutLine(int column, const std::vector<std::string>& items,
                       int columns = screenColumns);

}  // namespace velkor
