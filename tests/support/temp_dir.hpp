#pragma once
// A fresh directory under the system temporary directory for one test, removed with
// everything in it when the object goes out of scope.

#include <string>
#include <string_view>

namespace velkor::test {

class TempDir {
public:
    TempDir();
    // The same under parent (a memory file system such as /dev/shm, where flushing to
    // disk costs nothing), or under the system temporary directory when parent is not a
    // directory that can be written.
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The Linux path of the directory, without a trailing "/".
    const std::string& path() const { return path_; }
    // The Linux path of name inside the directory.
    std::string pathOf(std::string_view name) const;

    // Writes bytes to name (relative to the directory), creating parent directories.
    void write(std::string_view name, std::string_view bytes) const;
    // The whole content of name; empty when it cannot be read.
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    // Creates the directory name (and its parents).
    void makeDir(std::string_view name) const;

private:
    std::string path_;
};

}  // namespace velkor::test
