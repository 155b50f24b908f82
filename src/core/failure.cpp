#include "core/failure.hpp"

namespace velkor {

Failure::Failure(FailureCode code, std::string path)
    : code_(code), path_(std::move(path)), message_("failure " + std::to_string(number())) {
    if (!path_.empty()) {
        message_ += " on " + path_;
    }
}

void raise(FailureCode code, std::string path) { throw Failure(code, std::move(path)); }

}  // namespace velkor
