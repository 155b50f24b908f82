#include "core/failure.hpp"

namespace velkor {

// number() reads code_, so code_ must stay declared before message_.
Failure::Failure(FailureCode code, std::string path, HostDetail detail)
    : code_(code),
      path_(std::move(path)),
      detail_(std::move(detail)),
      message_("failure " + std::to_string(number())) {
    if (!path_.empty()) {
        message_ += " on " + path_;
    }
}

Failure::Failure(const FsResult& result, std::string_view path)
    : Failure(result.code, std::string(path), result.detail) {}

void raise(FailureCode code, std::string path, HostDetail detail) {
    throw Failure(code, std::move(path), std::move(detail));
}

}  // namespace velkor
