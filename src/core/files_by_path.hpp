#pragma once
// What the run does to a file by its DOS path alone, on no channel of the file table:
// asks whether it is there, removes it, flushes it.

#include <optional>
#include <string_view>

#include "core/failure.hpp"
#include "core/text.hpp"
#include "platform/files/file_system.hpp"

namespace velkor {

// The file's own name when a plain file of that name exists, else empty.
Text fileExists(FileSystem& fs, std::string_view path);
void deleteFile(FileSystem& fs, std::string_view path);
// Flushes the file, when there is one: what the batches wrote in place, before the
// journal that holds it goes.
void flushFile(FileSystem& fs, std::string_view path);
// The same, giving the failure instead of raising it.
std::optional<Failure> flushFileIfThere(FileSystem& fs, std::string_view path);

}  // namespace velkor
