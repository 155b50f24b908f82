#include "platform/transcript_console.hpp"

#include "platform/console_layout.hpp"

namespace velkor {

namespace {

// Every line of the transcript starts at column 1, so the rows are laid out from there.
void writeRows(std::ostream& out, const ConsoleRows& laidOut) {
    for (const std::string& row : laidOut.rows) {
        out << row << '\n';
    }
    out.flush();
}

}  // namespace

void TranscriptConsole::showStatus(std::string_view text) {
    writeRows(out_, layOutText(1, text));
}

void TranscriptConsole::writeLine(const std::vector<std::string>& items) {
    writeRows(out_, layOutLine(1, items));
}

void TranscriptConsole::bell() {
    out_.put('\a').flush();
}

}  // namespace velkor
