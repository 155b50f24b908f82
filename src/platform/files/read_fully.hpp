#pragma once
// Reading a stretch of an open file whole, the one loop every such read of the program
// goes through: a file system may give fewer bytes than asked before the file's end.

#include <cstddef>
#include <cstdint>

#include "platform/files/file_calls.hpp"

namespace velkor {

// Reads size bytes from offset into buffer; got is fewer only where the file ends.
[[nodiscard]] FsResult readFully(FileCalls& fs, FileHandle& file, std::uint64_t offset,
                                 char* buffer, std::size_t size, std::size_t& got);

}  // namespace velkor
