#pragma once
// Raising the program's one failure (core/failure.hpp) by its code, for the code that
// only raises it: the texts and numbers the failure itself is made of need nothing more.

#include <string>

#include "platform/files/failure_code.hpp"
#include "platform/files/host_detail.hpp"

namespace velkor {

// Raises the Failure of code, with the DOS path and the host's words when known.
[[noreturn]] void raise(FailureCode code, std::string path = {}, HostDetail detail = {});

}  // namespace velkor
