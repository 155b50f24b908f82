#pragma once
// A console that shows nothing: for tests of the layers that never write to it.

#include "platform/consoles/console.hpp"

namespace velkor::test {

class SilentConsole : public Console {
public:
    CursorPos readCursor() override { return {}; }
    void showStatus(std::string_view) override {}
    void writeLine(const std::vector<std::string>&) override {}
    void bell() override {}
    void putCursorBack(CursorPos) override {}
};

}  // namespace velkor::test
