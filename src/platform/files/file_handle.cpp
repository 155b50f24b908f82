#include "platform/files/file_handle.hpp"

namespace velkor {

const std::string& FileHandle::hostPath() const {
    static const std::string none;
    return file_ ? file_->hostPath() : none;
}

}  // namespace velkor
