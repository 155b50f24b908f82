#pragma once
// The console of a run on this machine, and where the run's standard error lines go.
// Standard output that is a terminal with a type gets the terminal console when the
// terminal answers the cursor query (at the controlling terminal, or at standard input
// when that is a terminal); anything else gets the plain transcript. When standard error
// is the terminal the console is on, its lines go into the console's flow, above the
// status row; otherwise they go to standard error itself.

#include <memory>
#include <ostream>

#include "platform/consoles/console.hpp"

namespace velkor {

class HostConsole {
public:
    HostConsole();
    HostConsole(const HostConsole&) = delete;
    HostConsole& operator=(const HostConsole&) = delete;

    Console& console() { return *console_; }
    std::ostream& errors();

private:
    std::unique_ptr<Console> console_;
    // None when the lines go to standard error. It goes before the console, handing over
    // a last line that has no line end.
    std::unique_ptr<std::ostream> errorFlow_;
};

}  // namespace velkor
