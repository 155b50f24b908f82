#pragma once
// The console when standard output is no terminal (a log, a pipe, a cron mail, the
// journal) or a terminal without cursor addressing: the plain transcript. Each console
// line is written whole, however long, and ends with "\n"; the status line is its text
// and "\n"; the bell is the byte 7. The cursor is neither asked for nor moved, and no
// other control bytes are written.

#include <ostream>

#include "platform/consoles/console.hpp"

namespace velkor {

class TranscriptConsole : public Console {
public:
    explicit TranscriptConsole(std::ostream& out) : out_(out) {}

    CursorPos readCursor() override { return {}; }
    void showStatus(std::string_view text) override;
    void writeLine(const std::vector<std::string>& items) override;
    void bell() override;
    void putCursorBack(CursorPos) override {}
    // The transcript has no progress lines.
    void showProgress(int, std::string_view) override {}

private:
    std::ostream& out_;
};

}  // namespace velkor
