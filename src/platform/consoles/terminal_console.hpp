#pragma once
// The console on a real terminal, with ANSI cursor addressing, laid out as a shell user
// expects. The status line has a row of its own, the last row but one (row 24 of a
// terminal of 25 rows), with the cursor parked at its start. Every other line goes into
// the flow of output that begins where the cursor stood when the run started and stays
// above the status row: the screen scrolls up as the flow comes down to it, and the
// status row is drawn again after each line. At the end the status row is cleared and
// its last status line becomes the last line of the flow, so that the shell's prompt
// comes back below it, nothing on the screen has been written over and the scrollback
// keeps the lines above. The rows are laid out by the column rule, as wide as the terminal
// says it is (80 when it does not say); the status line and its progress are cut to fit
// the row, or give way to the progress's short form where they do not fit together. A
// terminal resized meanwhile is followed from the next line, status or progress on: the
// old status row is cleared wherever the resize took it, and the status row is drawn
// whole on the new last row but one.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/consoles/console.hpp"
#include "platform/consoles/console_layout.hpp"

namespace velkor {

// How many rows and columns a terminal has; 0 where it does not say.
struct TerminalSize {
    int rows = 0;
    int columns = 0;
};

class TerminalConsole : public Console {
public:
    using SizeProbe = std::function<TerminalSize()>;
    using CursorProbe = std::function<std::optional<CursorPos>()>;
    // output: the terminal itself, not closed here; start: where its cursor stood when the
    // run started; size: how many rows and columns it has (25 and 80 where it does not
    // say); probe: asked before each line and status for the size now, to follow a resize;
    // whereIsCursor: asked after a resize where the terminal has put the cursor (none when
    // it does not answer).
    TerminalConsole(int outputFd, CursorPos start, TerminalSize size = {}, SizeProbe probe = {},
                    CursorProbe whereIsCursor = {});

    CursorPos readCursor() override { return start_; }
    void showStatus(std::string_view text) override;
    void writeLine(const std::vector<std::string>& items) override;
    void bell() override;
    // Writes what fits before column 81 over the status row and parks the cursor again; a
    // row too narrow for the status line with it shows narrowRow instead, cut to fit.
    void showProgress(int column, std::string_view text, std::string_view narrowRow) override;
    // Hands the status line over to the flow; the saved position is not needed, since
    // the cursor stands where the flow has come to.
    void putCursorBack(CursorPos saved) override;

    // A line of standard error, when standard error is this terminal too: into the flow
    // like a console line, so that it does not run into the status row.
    void writeErrorLine(std::string_view text);

    // Where the console believes the cursor stands.
    CursorPos cursor() const { return cursor_; }

private:
    void followSize();
    std::string afterResize(int flowAboveCursor);
    bool showsShortForm() const;
    std::string_view onTheRow() const;
    void send(std::string_view bytes) const;
    std::string flowBytes(const ConsoleRows& laidOut);
    std::string keepFlowAboveStatusRow();
    std::string drawnStatusRow(std::string_view clear);
    std::string clearedStatusRow();

    int output_;
    int rows_;
    int columns_;
    SizeProbe probe_;
    CursorProbe whereIsCursor_;
    CursorPos start_;
    CursorPos flow_;                    // where the next line of the flow begins
    CursorPos cursor_;                  // where the terminal's cursor stands
    std::optional<std::string> shown_;  // what the status row shows while it is in use
    std::string narrow_;                // the progress's short form, empty when none
    bool shortDrawn_ = false;           // the row shows narrow_
};

}  // namespace velkor
