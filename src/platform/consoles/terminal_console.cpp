#include "platform/consoles/terminal_console.hpp"

#include "platform/consoles/control_bytes.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velkor {

namespace {

std::string cursorAddress(CursorPos pos) {
    return "\x1b[" + std::to_string(pos.row) + ";" + std::to_string(pos.col) + "H";
}

constexpr std::string_view clearRow = "\x1b[2K";
constexpr std::string_view clearToScreenEnd = "\x1b[J";

std::string_view withoutTrailingBlanks(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}  // namespace

TerminalConsole::TerminalConsole(int outputFd, CursorPos start, TerminalSize size, SizeProbe probe,
                                 CursorProbe whereIsCursor)
    : output_(outputFd),
      rows_(std::max(size.rows > 0 ? size.rows : screenRows, 3)),
      columns_(std::max(size.columns > 0 ? size.columns : screenColumns, 1)),
      probe_(std::move(probe)),
      whereIsCursor_(std::move(whereIsCursor)) {
    start_ = CursorPos{std::clamp(start.row, 1, rows_), std::clamp(start.col, 1, columns_)};
    flow_ = start_;
    cursor_ = start_;
}

// A resized terminal has moved its rows with the cursor (taken rows off the top or the
// bottom, brought rows back from the scrollback, wrapped or joined rows at the new width),
// so it is asked where the cursor stands now. While the status row is in use the cursor
// is parked at its start, and the blank rows between the flow and it stay as they were.
void TerminalConsole::followSize() {
    if (!probe_) {
        return;
    }
    const TerminalSize size = probe_();
    if (size.rows <= 0 || size.columns <= 0 || (size.rows == rows_ && size.columns == columns_)) {
        return;
    }
    const int flowAboveCursor = cursor_.row - flow_.row;
    rows_ = std::max(size.rows, 3);
    columns_ = size.columns;
    const std::optional<CursorPos> asked = whereIsCursor_ ? whereIsCursor_() : std::nullopt;
    const CursorPos now = asked.value_or(cursor_);
    cursor_ = CursorPos{std::clamp(now.row, 1, rows_), std::clamp(now.col, 1, columns_)};
    if (!shown_) {
        flow_ = cursor_;
        return;
    }
    send(afterResize(flowAboveCursor));
}

// The old status row, wherever the resize took it and however many rows it was wrapped
// into, is cleared from the cursor to the end of the screen, where nothing but blank rows
// follow it; then the status row is drawn whole on the new last row but one, the flow
// moved up above it first when it comes down that far.
std::string TerminalConsole::afterResize(int flowAboveCursor) {
    flow_ = CursorPos{std::max(cursor_.row - flowAboveCursor, 1), std::min(flow_.col, columns_)};
    std::string bytes = "\r" + std::string(clearToScreenEnd);
    bytes += keepFlowAboveStatusRow();
    bytes += drawnStatusRow(clearToScreenEnd);
    return bytes;
}

// The progress's short form takes the row when the status line and the progress do not
// fit in it together.
bool TerminalConsole::showsShortForm() const {
    return !narrow_.empty() &&
           withoutTrailingBlanks(*shown_).size() > static_cast<std::size_t>(columns_);
}

// What of the status line, or of the progress's short form, fits on the row.
std::string_view TerminalConsole::onTheRow() const {
    const std::string_view row = showsShortForm() ? std::string_view(narrow_) : *shown_;
    return row.substr(0, static_cast<std::size_t>(columns_));
}

void TerminalConsole::send(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(output_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // a console that cannot be written to is no reason to stop the run
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// From the bottom row, each line feed scrolls the whole screen up by one row, and the
// rows that leave its top go to the scrollback.
std::string TerminalConsole::keepFlowAboveStatusRow() {
    const int lastFlowRow = rows_ - 2;
    if (flow_.row <= lastFlowRow) {
        return {};
    }
    std::string bytes = cursorAddress(CursorPos{rows_, 1});
    bytes.append(static_cast<std::size_t>(flow_.row - lastFlowRow), '\n');
    flow_.row = lastFlowRow;
    cursor_ = CursorPos{rows_, 1};
    return bytes;
}

std::string TerminalConsole::clearedStatusRow() {
    cursor_ = CursorPos{rows_ - 1, 1};
    return cursorAddress(cursor_) + std::string(clearRow);
}

// clear: what clears the row before the status line is written on it.
std::string TerminalConsole::drawnStatusRow(std::string_view clear) {
    cursor_ = CursorPos{rows_ - 1, 1};
    shortDrawn_ = showsShortForm();
    return cursorAddress(cursor_) + std::string(clear) + std::string(onTheRow()) +
           cursorAddress(cursor_);
}

// The status line is one row: what does not fit in it is not shown (but it is kept, for
// the closing line). The first status line makes room for itself: the flow moves up above
// it and the rows below the flow are cleared.
void TerminalConsole::showStatus(std::string_view raw) {
    const std::string text = escapedControls(raw);
    followSize();
    std::string bytes;
    std::string_view clear = clearRow;
    if (!shown_) {
        bytes = keepFlowAboveStatusRow();
        clear = clearToScreenEnd;
    }
    shown_ = text.substr(0, static_cast<std::size_t>(std::max(columns_, screenColumns)));
    narrow_.clear();
    bytes += drawnStatusRow(clear);
    send(bytes);
}

// The rows go on from the flow's row, a line end after each; while the status row is in
// use, it is cleared first (so that no status text scrolls into the flow) and drawn again
// once the flow is back above it.
std::string TerminalConsole::flowBytes(const ConsoleRows& laidOut) {
    std::string bytes;
    if (shown_) {
        bytes = clearedStatusRow();
    }
    if (cursor_ != flow_) {
        bytes += cursorAddress(flow_);
    }
    for (std::size_t i = 0; i < laidOut.rows.size(); ++i) {
        if (i > 0) {
            bytes += "\r\n";
            flow_.row = std::min(flow_.row + 1, rows_);
        }
        bytes += laidOut.rows[i];
    }
    bytes += "\r\n";
    flow_ = CursorPos{std::min(flow_.row + 1, rows_), 1};
    cursor_ = flow_;
    if (shown_) {
        bytes += keepFlowAboveStatusRow() + drawnStatusRow(clearRow);
    }
    return bytes;
}

void TerminalConsole::writeLine(const std::vector<std::string>& raw) {
    std::vector<std::string> items;
    items.reserve(raw.size());
    for (const std::string& item : raw) {
        items.push_back(escapedControls(item));
    }
    followSize();
    send(flowBytes(layOutLine(flow_.col, items, columns_)));
}

void TerminalConsole::writeErrorLine(std::string_view text) {
    followSize();
    send(flowBytes(layOutLine(flow_.col, {escapedControls(text)}, columns_)));
}

void TerminalConsole::bell() {
    send("\a");
}

void TerminalConsole::showProgress(int column, std::string_view raw, std::string_view narrowRow) {
    const std::string escaped = escapedControls(raw);
    const std::string_view text = escaped;
    followSize();
    if (!shown_) {
        return;
    }
    const int width = std::max(columns_, screenColumns);
    const int from = std::clamp(column, 1, width);
    const std::string_view fits = text.substr(0, static_cast<std::size_t>(width - from + 1));
    const std::size_t at = static_cast<std::size_t>(from - 1);
    if (shown_->size() < at + fits.size()) {
        shown_->resize(at + fits.size(), ' ');
    }
    shown_->replace(at, fits.size(), fits);
    narrow_ = escapedControls(narrowRow);
    if (shortDrawn_ || showsShortForm()) {
        send(drawnStatusRow(clearRow));  // the whole row, in the form that fits now
        return;
    }
    if (from > columns_) {
        return;  // no room for it on the row
    }
    const std::string_view onRow = fits.substr(0, static_cast<std::size_t>(columns_ - from + 1));
    send(cursorAddress(CursorPos{rows_ - 1, from}) + std::string(onRow) + cursorAddress(cursor_));
}

void TerminalConsole::putCursorBack(CursorPos /*saved*/) {
    followSize();
    if (!shown_) {
        return;
    }
    const std::string last(withoutTrailingBlanks(*shown_));
    shown_.reset();
    std::string bytes = clearedStatusRow();
    bytes += flowBytes(layOutLine(flow_.col, {last}, columns_));
    send(bytes);
}

}  // namespace velkor
