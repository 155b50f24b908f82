#pragma once
// The console on a real terminal, with ANSI cursor addressing. The cursor is tracked as
// the program moves it, so that the 80-column rule applies to what the screen shows.

#include <string_view>

#include "platform/console.hpp"

namespace velkor {

class TerminalConsole : public Console {
public:
    // input: where the terminal's answer to a cursor query arrives, or -1 for none;
    // output: the terminal itself. Neither is closed here.
    TerminalConsole(int inputFd, int outputFd) : input_(inputFd), output_(outputFd) {}

    // Asks the terminal (ESC[6n) and waits a short while for its ESC[row;colR answer;
    // row 1, column 1 when none comes.
    CursorPos readCursor() override;
    void showStatus(std::string_view text) override;
    void writeLine(const std::vector<std::string>& items) override;
    void bell() override;
    void placeCursor(CursorPos pos) override;
    // Addresses row 24 at the column, writes what fits before column 81 and addresses
    // the cursor back to where the console believes it stands.
    void showProgress(int column, std::string_view text) override;

    // Where the console believes the cursor stands.
    CursorPos cursor() const { return cursor_; }

    static constexpr int replyTimeoutMs = 200;

private:
    void send(std::string_view bytes) const;
    bool awaitReply(CursorPos& pos) const;
    void advanceRow();

    int input_;
    int output_;
    CursorPos cursor_;
};

}  // namespace velkor
