#pragma once
// The console when standard output is no terminal (a log, a pipe, a cron mail, the
// journal) or a terminal without cursor addressing: the plain transcript. Each console
// line is written whole, however long, and ends with "\n"; the status line is its text
// and "\n". On a terminal the bell is the byte 7; anywhere else it is left out, and so is
// a byte 7 within a line (a name echoed), so that a log holds text only and a line
// written to standard error beside it begins a line of its own. The cursor is neither
// asked for nor moved, and no other control bytes are written.

#include <ostream>

#include "platform/consoles/console.hpp"

namespace velkor {

// Whether the transcript goes to a terminal, which alone hears the bell.
enum class Bell { rung, leftOut };

class TranscriptConsole : public Console {
public:
    explicit TranscriptConsole(std::ostream& out, Bell bell = Bell::rung)
        : out_(out), bell_(bell) {}

    CursorPos readCursor() override { return {}; }
    void showStatus(std::string_view text) override;
    void writeLine(const std::vector<std::string>& items) override;
    void bell() override;
    void putCursorBack(CursorPos) override {}
    // The transcript has no progress lines.
    void showProgress(int, std::string_view, std::string_view) override {}

private:
    void put(std::string_view text);

    std::ostream& out_;
    Bell bell_;
};

}  // namespace velkor
