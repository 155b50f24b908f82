#pragma once
// The console when standard output is no terminal (a log, a pipe, a cron mail): the
// console lines as plain text lines. Each row of a console line ends with "\n" (so an
// item that wraps at column 80 gives two lines), the status line is its text and "\n",
// the bell is the byte 7, and the cursor is never moved.

#include <ostream>

#include "platform/console.hpp"

namespace velkor {

class TranscriptConsole : public Console {
public:
    explicit TranscriptConsole(std::ostream& out) : out_(out) {}

    CursorPos readCursor() override { return {}; }
    void showStatus(std::string_view text) override;
    void writeLine(const std::vector<std::string>& items) override;
    void bell() override;
    void placeCursor(CursorPos) override {}

private:
    std::ostream& out_;
};

}  // namespace velkor
