#pragma once
// A whole file replaced through a file system's replacement protocol, as the run replaces
// a body: begun beside the target, written, committed over it.

#include <string_view>

#include <gtest/gtest.h>

#include "platform/files/file_system.hpp"

namespace velkor::test {

inline FsResult replaceWith(FileSystem& files, std::string_view dosPath, std::string_view bytes) {
    FileHandle temp;
    if (FsResult code = files.beginReplace(dosPath, temp); code != FailureCode::none) {
        return code;
    }
    EXPECT_EQ(files.writeAt(temp, 0, bytes.data(), bytes.size()), FailureCode::none);
    return files.commitReplace(temp, dosPath);
}

}  // namespace velkor::test
