#include "platform/consoles/console_layout.hpp"

#include <algorithm>

namespace velkor {

namespace {

class RowCutter {
public:
    RowCutter(int column, int columns)
        : fullRow(std::max(columns, 1) + 1), column_(column < 1 ? 1 : column) {
        rows_.rows.emplace_back();
    }

    void newRow() {
        rows_.rows.emplace_back();
        column_ = 1;
    }

    void put(std::string_view text) {
        while (!text.empty()) {
            // Tested only while text remains, so text ending in column 80 leaves the column at 81
            // and adds no empty row.
            if (column_ >= fullRow) {
                newRow();
            }
            const std::size_t room = static_cast<std::size_t>(fullRow - column_);
            // At column 79 the room is 2: "abc" puts "ab" here and "c" on the next row.
            const std::string_view piece = text.substr(0, room);
            rows_.rows.back() += piece;
            column_ += static_cast<int>(piece.size());
            text.remove_prefix(piece.size());
        }
    }

    void putItem(std::string_view item) {
        const std::size_t room =
            column_ >= fullRow ? 0 : static_cast<std::size_t>(fullRow - column_);
        if (column_ != 1 && item.size() > room) {
            newRow();
        }
        put(item);
    }

    bool atRowStart() const { return column_ == 1; }

    ConsoleRows finish() {
        rows_.endColumn = column_;
        return std::move(rows_);
    }

private:
    int fullRow;
    int column_;
    ConsoleRows rows_;
};

}  // namespace

ConsoleRows layOutLine(int column, const std::vector<std::string>& items, int columns) {
    RowCutter cutter(column, columns);
    if (!cutter.atRowStart()) {
        cutter.newRow();
    }
    for (const std::string& item : items) {
        cutter.putItem(item);
    }
    ConsoleRows rows = cutter.finish();
    rows.endColumn = 1;
    return rows;
}

}  // namespace velkor
