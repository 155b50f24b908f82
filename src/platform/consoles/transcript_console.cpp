#include "platform/consoles/transcript_console.hpp"

#include "platform/consoles/control_bytes.hpp"

namespace velkor {

// On a terminal (where the bell rings) a control byte is shown as text; piped to a file
// the transcript keeps its bytes as they are, but for the bell.
void TranscriptConsole::put(std::string_view text) {
    if (bell_ == Bell::rung) {
        out_ << escapedControls(text);
        return;
    }
    for (const char c : text) {
        if (c != '\a') {
            out_.put(c);
        }
    }
}

void TranscriptConsole::showStatus(std::string_view text) {
    put(text);
    out_ << '\n';
    out_.flush();
}

// The items of a line are written one after another: a transcript has no rows to fit
// them in, and a line that is read or searched later must stay one line.
void TranscriptConsole::writeLine(const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        put(item);
    }
    out_ << '\n';
    out_.flush();
}

void TranscriptConsole::bell() {
    if (bell_ == Bell::rung) {
        out_.put('\a').flush();
    }
}

}  // namespace velkor
