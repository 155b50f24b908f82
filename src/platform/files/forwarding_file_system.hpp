#pragma once
// A file system that passes every call on to another one: the base of the file systems
// that change only a few calls of the one they wrap (a fault injector, a recorder).

#include "platform/files/file_system.hpp"

namespace velkor {

class ForwardingFileSystem : public FileSystem {
public:
    // The wrapped file system is borrowed, not owned: it must outlive this object.
    explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

    FsResult open(std::string_view dosPath, OpenMode mode, FileHandle& file) override {
        return inner_.open(dosPath, mode, file);
    }
    FsResult readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
                    std::size_t& got) override {
        return inner_.readAt(file, offset, buffer, size, got);
    }
    FsResult writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                     std::size_t size) override {
        return inner_.writeAt(file, offset, data, size);
    }
    FsResult length(FileHandle& file, std::uint64_t& size) override {
        return inner_.length(file, size);
    }
    FsResult close(FileHandle& file) override { return inner_.close(file); }
    FsResult remove(std::string_view dosPath) override { return inner_.remove(dosPath); }
    [[nodiscard]] std::string plainFileName(std::string_view dosPath) override {
        return inner_.plainFileName(dosPath);
    }
    FsResult openPlainFileIfThere(std::string_view dosPath, FileHandle& file,
                                  bool& found) override {
        return inner_.openPlainFileIfThere(dosPath, file, found);
    }
    FsResult beginReplace(std::string_view dosPath, FileHandle& temp) override {
        return inner_.beginReplace(dosPath, temp);
    }
    FsResult placeReplacement(FileHandle& temp, std::string_view dosPath,
                              Placement& placement) override {
        return inner_.placeReplacement(temp, dosPath, placement);
    }
    void abandonReplace(FileHandle& temp) override { inner_.abandonReplace(temp); }
    void flushReplacements(std::span<FileHandle* const> temps, std::span<FsResult> codes) override {
        inner_.flushReplacements(temps, codes);
    }
    FsResult syncDirectories() override { return inner_.syncDirectories(); }
    FsResult targetOf(FileHandle& temp, std::string& hostPath) override {
        return inner_.targetOf(temp, hostPath);
    }
    FsResult targetVersionOf(FileHandle& temp, std::optional<FileVersion>& version) override {
        return inner_.targetVersionOf(temp, version);
    }
    FsResult flush(FileHandle& file) override { return inner_.flush(file); }
    FsResult truncate(FileHandle& file, std::uint64_t size) override {
        return inner_.truncate(file, size);
    }
    FsResult identityOf(FileHandle& file, FileIdentity& identity) override {
        return inner_.identityOf(file, identity);
    }
    FsResult versionOf(FileHandle& file, FileVersion& version) override {
        return inner_.versionOf(file, version);
    }
    FsResult checkOwnFile(FileHandle& file) override { return inner_.checkOwnFile(file); }
    FsResult checkTrusted(FileHandle& file) override { return inner_.checkTrusted(file); }
    FsResult hostPath(std::string_view dosPath, std::string& path) override {
        return inner_.hostPath(dosPath, path);
    }
    FsResult replacedPath(std::string_view dosPath, std::string& path) override {
        return inner_.replacedPath(dosPath, path);
    }
    FsResult openHostFile(const std::string& hostPath, OpenMode mode, FileHandle& file) override {
        return inner_.openHostFile(hostPath, mode, file);
    }
    FsResult removeHostFile(const std::string& hostPath) override {
        return inner_.removeHostFile(hostPath);
    }
    void removeLeftoverReplacements(const std::string& hostDir) override {
        inner_.removeLeftoverReplacements(hostDir);
    }
    LockResult lockBase(std::string_view dosPath, const LockRequest& request) override {
        return inner_.lockBase(dosPath, request);
    }
    FsResult directoryOf(std::string_view prefix, std::string& hostDir) override {
        return inner_.directoryOf(prefix, hostDir);
    }

protected:
    // Lets a derived class call the wrapped file system directly, past its own overrides.
    FileSystem& inner() { return inner_; }

private:
    FileSystem& inner_;
};

}  // namespace velkor
