#pragma once
// A file system that passes every call on to another one, except the one kind of call it
// is told to fail: for showing that a failed body rewrite leaves the old body whole.

#include "platform/file_system.hpp"

namespace velkor::test {

class FailingFileSystem : public FileSystem {
  public:
    enum class FailOn { nothing, write, commit };

    explicit FailingFileSystem(FileSystem& inner) : inner_(inner) {}
    void failOn(FailOn what, int code) {
        failOn_ = what;
        code_ = code;
    }

    int open(std::string_view dosPath, OpenMode mode, FileHandle& file) override {
        return inner_.open(dosPath, mode, file);
    }
    int readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
               std::size_t& got) override {
        return inner_.readAt(file, offset, buffer, size, got);
    }
    int writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                std::size_t size) override {
        return failOn_ == FailOn::write ? code_ : inner_.writeAt(file, offset, data, size);
    }
    int length(FileHandle& file, std::uint64_t& size) override { return inner_.length(file, size); }
    int close(FileHandle& file) override { return inner_.close(file); }
    int remove(std::string_view dosPath) override { return inner_.remove(dosPath); }
    std::string plainFileName(std::string_view dosPath) override {
        return inner_.plainFileName(dosPath);
    }
    int beginReplace(std::string_view dosPath, FileHandle& temp) override {
        return inner_.beginReplace(dosPath, temp);
    }
    int commitReplace(FileHandle& temp, std::string_view dosPath) override {
        return failOn_ == FailOn::commit ? code_ : inner_.commitReplace(temp, dosPath);
    }
    void abandonReplace(FileHandle& temp) override { inner_.abandonReplace(temp); }

  private:
    FileSystem& inner_;
    FailOn failOn_ = FailOn::nothing;
    int code_ = 0;
};

}  // namespace velkor::test
