#include "platform/files/read_fully.hpp"

namespace velkor {

FsResult readFully(FileCalls& fs, FileHandle& file, std::uint64_t offset, char* buffer,
                   std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        std::size_t part = 0;
        if (const FsResult code = fs.readAt(file, offset + got, buffer + got, size - got, part);
            code != FailureCode::none) {
            return code;
        }
        if (part == 0) {
            break;
        }
        got += part;
    }
    return FailureCode::none;
}

}  // namespace velkor
