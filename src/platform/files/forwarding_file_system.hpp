#pragma once
// A file system that passes every call on to another one: the base of the file systems
// that change only a few calls of the one they wrap (a fault injector, a recorder).

#include "platform/files/file_system.hpp"

namespace velkor {

class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

    FailureCode open(std::string_view dosPath, OpenMode mode, FileHandle& file) override {
        return inner_.open(dosPath, mode, file);
    }
    FailureCode readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
                       std::size_t& got) override {
        return inner_.readAt(file, offset, buffer, size, got);
    }
    FailureCode writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                        std::size_t size) override {
        return inner_.writeAt(file, offset, data, size);
    }
    FailureCode length(FileHandle& file, std::uint64_t& size) override {
        return inner_.length(file, size);
    }
    FailureCode close(FileHandle& file) override { return inner_.close(file); }
    FailureCode remove(std::string_view dosPath) override { return inner_.remove(dosPath); }
    std::string plainFileName(std::string_view dosPath) override {
        return inner_.plainFileName(dosPath);
    }
    FailureCode openPlainFileIfThere(std::string_view dosPath, FileHandle& file,
                                     bool& found) override {
        return inner_.openPlainFileIfThere(dosPath, file, found);
    }
    FailureCode beginReplace(std::string_view dosPath, FileHandle& temp) override {
        return inner_.beginReplace(dosPath, temp);
    }
    FailureCode commitReplace(FileHandle& temp, std::string_view dosPath) override {
        return inner_.commitReplace(temp, dosPath);
    }
    void abandonReplace(FileHandle& temp) override { inner_.abandonReplace(temp); }
    void flushReplacements(std::span<FileHandle* const> temps,
                           std::span<FailureCode> codes) override {
        inner_.flushReplacements(temps, codes);
    }
    FailureCode syncDirectories() override { return inner_.syncDirectories(); }
    FailureCode targetOf(FileHandle& temp, std::string& hostPath) override {
        return inner_.targetOf(temp, hostPath);
    }
    FailureCode flush(FileHandle& file) override { return inner_.flush(file); }
    FailureCode truncate(FileHandle& file, std::uint64_t size) override {
        return inner_.truncate(file, size);
    }
    FailureCode identityOf(FileHandle& file, FileIdentity& identity) override {
        return inner_.identityOf(file, identity);
    }
    FailureCode hostPath(std::string_view dosPath, std::string& path) override {
        return inner_.hostPath(dosPath, path);
    }
    FailureCode openHostFile(const std::string& hostPath, OpenMode mode,
                             FileHandle& file) override {
        return inner_.openHostFile(hostPath, mode, file);
    }
    FailureCode removeHostFile(const std::string& hostPath) override {
        return inner_.removeHostFile(hostPath);
    }
    void removeLeftoverReplacements(const std::string& hostDir) override {
        inner_.removeLeftoverReplacements(hostDir);
    }
    LockOutcome lockBase(std::string_view dosPath, LockMode mode) override {
        return inner_.lockBase(dosPath, mode);
    }
    FailureCode directoryOf(std::string_view prefix, std::string& hostDir) override {
        return inner_.directoryOf(prefix, hostDir);
    }
    HostDetail failureDetail() const override { return inner_.failureDetail(); }

protected:
    FileSystem& inner() { return inner_; }

private:
    FileSystem& inner_;
};

}  // namespace velkor
