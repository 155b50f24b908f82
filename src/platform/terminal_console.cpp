/*
 * Drives an ANSI terminal through file descriptors and keeps cursor_ in step with the bytes it
 * sends. readCursor takes the starting point from the terminal's own answer; showStatus, writeLine
 * and placeCursor then move cursor_ and hand one complete byte string to send. writeLine wraps
 * from cursor_.col, so a wrong column there would break its rows in the wrong place. showProgress
 * relies on cursor_ to find its way back and leaves it unchanged.
 */
#include "platform/terminal_console.hpp"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/console_layout.hpp"

namespace velkor {

namespace {

long long monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// One byte from fd within the time left before deadline; false on none.
bool readByteBefore(int fd, long long deadline, char& byte) {
    while (true) {
        // Worked out anew on each turn, so that signals and empty wake-ups cannot stretch the wait
        // past the deadline.
        const long long left = deadline - monotonicMs();
        if (left <= 0) {
            return false;
        }
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // A read of 0 bytes is the end of input and counts as no byte.
        return n == 1;
    }
}

// Reads a decimal number ended by terminator; false on anything else.
bool readNumber(int fd, long long deadline, char terminator, int& number) {
    number = 0;
    int digits = 0;
    char byte = 0;
    while (readByteBefore(fd, deadline, byte)) {
        // Six digits at most keep the number well inside an int; a seventh ends the reading as a
        // wrong terminator would. With ';' as terminator, "12;" gives 12 and a bare ";" is
        // refused.
        if (byte >= '0' && byte <= '9' && digits < 6) {
            number = number * 10 + (byte - '0');
            ++digits;
        } else {
            return byte == terminator && digits > 0;
        }
    }
    return false;
}

// The terminal in non-canonical mode without echo while the answer is read, so that it
// arrives at once and does not show on the screen.
class RawModeWhileReading {
public:
    explicit RawModeWhileReading(int fd) : fd_(fd) {
        active_ = ::tcgetattr(fd_, &saved_) == 0;
        if (active_) {
            termios raw = saved_;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            // With both at 0 a read returns at once; the waiting is left to poll, which knows the
            // deadline.
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            // Stays true only when the mode was both saved and changed, so the destructor restores
            // nothing it did not get.
            active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
        }
    }
    ~RawModeWhileReading() {
        if (active_) {
            ::tcsetattr(fd_, TCSANOW, &saved_);
        }
    }
    // A copy would put the saved mode back a second time, at the end of its own life.
    RawModeWhileReading(const RawModeWhileReading&) = delete;
    RawModeWhileReading& operator=(const RawModeWhileReading&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

std::string cursorAddress(CursorPos pos) {
    return "\x1b[" + std::to_string(pos.row) + ";" + std::to_string(pos.col) + "H";
}

}  // namespace

void TerminalConsole::send(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(output_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // a console that cannot be written to is no reason to stop the run
        }
        // A write may take only part of the bytes; the rest goes out on the next turn.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Skips whatever comes before the ESC [ of the answer (keys typed ahead).
bool TerminalConsole::awaitReply(CursorPos& pos) const {
    const long long deadline = monotonicMs() + replyTimeoutMs;
    char byte = 0;
    bool sawEscape = false;
    while (readByteBefore(input_, deadline, byte)) {
        if (sawEscape && byte == '[') {
            return readNumber(input_, deadline, ';', pos.row) &&
                   readNumber(input_, deadline, 'R', pos.col) && pos.row >= 1 && pos.col >= 1;
        }
        // Holds for the very next byte only: in "x", ESC, "[5;10R" the x is passed over and the
        // answer is row 5, column 10.
        sawEscape = byte == '\x1b';
    }
    return false;
}

CursorPos TerminalConsole::readCursor() {
    CursorPos pos;
    if (input_ >= 0) {
        // Must come before the query, or the answer could be echoed and held back until a line
        // end.
        RawModeWhileReading raw(input_);
        send("\x1b[6n");
        if (!awaitReply(pos)) {
            // A reply that broke off may already have filled in the row, so both fields are reset.
            pos = CursorPos{};
        }
    }
    cursor_ = pos;
    return pos;
}

void TerminalConsole::advanceRow() {
    // On the last row a line feed scrolls the screen and the cursor stays on that row.
    if (cursor_.row < screenRows) {
        ++cursor_.row;
    }
    cursor_.col = 1;
}

void TerminalConsole::showStatus(std::string_view text) {
    cursor_ = CursorPos{statusRow, 1};
    const ConsoleRows laidOut = layOutText(1, text);
    std::string bytes = cursorAddress(cursor_);
    for (std::size_t i = 0; i < laidOut.rows.size(); ++i) {
        if (i > 0) {
            bytes += "\r\n";
            advanceRow();
        }
        bytes += laidOut.rows[i];
    }
    // No line end follows the status text, so the cursor rests behind it, on the row the loop
    // reached.
    cursor_.col = laidOut.endColumn;
    send(bytes);
}

void TerminalConsole::writeLine(const std::vector<std::string>& items) {
    // Laid out before advanceRow sets the column to 1, since the first row continues where the
    // cursor stands.
    const ConsoleRows laidOut = layOutLine(cursor_.col, items);
    std::string bytes;
    for (std::size_t i = 0; i < laidOut.rows.size(); ++i) {
        if (i > 0) {
            bytes += "\r\n";
            advanceRow();
        }
        bytes += laidOut.rows[i];
    }
    bytes += "\r\n";
    advanceRow();
    send(bytes);
}

void TerminalConsole::bell() {
    send("\a");
}

void TerminalConsole::placeCursor(CursorPos pos) {
    cursor_ = pos;
    send(cursorAddress(pos));
}

void TerminalConsole::showProgress(int column, std::string_view text) {
    const int from = std::clamp(column, 1, screenColumns);
    // On 80 columns, a text from column 78 keeps 3 characters and so cannot wrap.
    const std::string_view fits =
        text.substr(0, static_cast<std::size_t>(screenColumns - from + 1));
    std::string bytes = cursorAddress(CursorPos{statusRow, from});
    bytes += fits;
    bytes += cursorAddress(cursor_);
    send(bytes);
}

}  // namespace velkor
