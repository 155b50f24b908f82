#pragma once
// Which console back end a run gets: the terminal one, with cursor addressing and the
// status line on row 24, only when standard output is a terminal that can take it;
// otherwise the plain transcript.

namespace velkor {

enum class ConsoleKind { terminal, transcript };

// outputIsTerminal: whether standard output is a terminal; term: the terminal type
// (TERM), or null when it is not set. A terminal of no type, an empty one or "dumb"
// gets the transcript, since cursor queries and escape sequences would show there as
// stray characters.
ConsoleKind chooseConsole(bool outputIsTerminal, const char* term);

}  // namespace velkor
