#pragma once
// Asking a terminal where its cursor stands: ESC[6n goes out, and the ESC[row;colR
// answer comes back on the terminal's input.

#include <optional>

#include "platform/consoles/console.hpp"

namespace velkor {

// How long the answer may take: a terminal on the machine answers at once, one at the far
// end of a slow link well within it.
constexpr int cursorReplyTimeoutMs = 500;

// input: where the terminal's answer arrives, or -1 for none; output: the terminal. The
// input is read in non-canonical mode without echo while the answer is awaited, and keys
// typed ahead of the answer are skipped. None when no well-formed answer comes within
// cursorReplyTimeoutMs, or when there is no input to read it from.
std::optional<CursorPos> askCursorPosition(int inputFd, int outputFd);

}  // namespace velkor
