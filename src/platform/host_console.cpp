#include "platform/host_console.hpp"

#include <unistd.h>

#include "platform/terminal_console.hpp"
#include "platform/transcript_console.hpp"

namespace velkor {

std::unique_ptr<Console> makeHostConsole(std::ostream& transcript) {
    if (::isatty(STDOUT_FILENO) == 1) {
        // The cursor is asked for only when its answer can be read back; otherwise the
        // answer would turn up as typed text after the program ends.
        const int input = ::isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : -1;
        return std::make_unique<TerminalConsole>(input, STDOUT_FILENO);
    }
    return std::make_unique<TranscriptConsole>(transcript);
}

}  // namespace velkor
