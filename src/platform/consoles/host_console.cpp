#include "platform/consoles/host_console.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>

#include "platform/consoles/console_choice.hpp"
#include "platform/consoles/control_bytes.hpp"
#include "platform/consoles/cursor_query.hpp"
#include "platform/consoles/line_stream.hpp"
#include "platform/consoles/terminal_console.hpp"
#include "platform/consoles/transcript_console.hpp"

namespace velkor {

namespace {

// Asked at the controlling terminal; a program without one (started by setsid, say)
// asks at its standard input, and only when that is a terminal: a pipe's bytes are
// not its to read.
std::optional<CursorPos> cursorOfTerminal() {
    const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
    const int input = tty >= 0 ? tty : (isatty(STDIN_FILENO) != 0 ? STDIN_FILENO : -1);
    const std::optional<CursorPos> pos = askCursorPosition(input, STDOUT_FILENO);
    if (tty >= 0) {
        ::close(tty);
    }
    return pos;
}

// 0 and 0 where the terminal does not say.
TerminalSize sizeOfTerminal(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return {};
    }
    return TerminalSize{size.ws_row, size.ws_col};
}

bool sameTerminal(int fd, int other) {
    struct stat one {};
    struct stat two {};
    return isatty(fd) != 0 && isatty(other) != 0 && ::fstat(fd, &one) == 0 &&
           ::fstat(other, &two) == 0 && one.st_rdev == two.st_rdev;
}

}  // namespace

// TERM is read only to choose the console back end.
HostConsole::HostConsole() {
    std::optional<CursorPos> start;
    if (chooseConsole(isatty(STDOUT_FILENO) != 0, std::getenv("TERM")) == ConsoleKind::terminal) {
        start = cursorOfTerminal();
    }
    if (!start) {
        console_ = std::make_unique<TranscriptConsole>(
            std::cout, isatty(STDOUT_FILENO) != 0 ? Bell::rung : Bell::leftOut);
        return;
    }
    auto terminal = std::make_unique<TerminalConsole>(
        STDOUT_FILENO, *start, sizeOfTerminal(STDOUT_FILENO),
        [] { return sizeOfTerminal(STDOUT_FILENO); }, [] { return cursorOfTerminal(); });
    if (sameTerminal(STDOUT_FILENO, STDERR_FILENO)) {
        TerminalConsole* flow = terminal.get();
        errorFlow_ = std::make_unique<LineStream>(
            [flow](std::string_view line) { flow->writeErrorLine(line); });
    }
    console_ = std::move(terminal);
}

// Every line on standard error has its control bytes shown as text, wherever it goes:
// a file read later with less or cat is a terminal too.
std::ostream& HostConsole::errors() {
    if (!errorFlow_) {
        errorFlow_ = std::make_unique<LineStream>([](std::string_view line) {
            std::cerr << escapedControls(line) << '\n' << std::flush;
        });
    }
    return *errorFlow_;
}

}  // namespace velkor
