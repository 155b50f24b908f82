/*
 * Picks the transcript for every doubtful case, testing term for null before a string_view is
 * built from it.
 */
#include "platform/consoles/console_choice.hpp"

#include <string_view>

namespace velkor {

ConsoleKind chooseConsole(bool outputIsTerminal, const char* term) {
    if (!outputIsTerminal || term == nullptr) {
        return ConsoleKind::transcript;
    }
    const std::string_view type(term);
    return type.empty() || type == "dumb" ? ConsoleKind::transcript : ConsoleKind::terminal;
}

}  // namespace velkor
