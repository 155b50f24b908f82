/*
 * Keeps a file system as one map from name to bytes, which is its whole state. A handle carries
 * only a key into that map, so reads, writes and length queries look the bytes up afresh and see
 * what was written through another handle. A replacement gathers its bytes under a prefixed
 * temporary key; the target changes only when the commit moves them over, and abandoning erases
 * the key.
 */
#pragma once
// Plain files held in memory by their upper-cased DOS path, with replacement; every
// directory exists. For tests and micro-benchmarks that need no disk. A handle holds the
// name of its file.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "platform/file_system.hpp"

namespace velkor::test {

class MemoryFiles : public FileSystem {
public:
    std::map<std::string, std::string> files;

    FailureCode open(std::string_view dosPath, OpenMode mode, FileHandle& file) override {
        const std::string name = upperCase(dosPath);
        if (!files.contains(name)) {
            if (mode == OpenMode::readExisting) {
                return FailureCode::fileNotFound;
            }
            // The lookup alone creates the entry, empty, for any mode but readExisting.
            files[name];
        }
        if (mode == OpenMode::writeTruncate) {
            files[name].clear();
        }
        return bind(file, name);
    }
    FailureCode readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
                       std::size_t& got) override {
        const std::string& bytes = files[file.hostPath()];
        got = offset < bytes.size() ? std::min<std::size_t>(size, bytes.size() - offset) : 0;
        // string::copy throws when its position is past the end, so a read that gets nothing
        // passes 0. With 10 bytes held, offset 8 and size 4 get 2 bytes; offset 12 gets none.
        bytes.copy(buffer, got, got != 0 ? offset : 0);
        return FailureCode::none;
    }
    FailureCode writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                        std::size_t size) override {
        std::string& bytes = files[file.hostPath()];
        // Growing first fills a gap before offset with zero bytes and keeps replace from throwing
        // on a position past the end.
        if (bytes.size() < offset + size) {
            bytes.resize(offset + size, '\0');
        }
        bytes.replace(offset, size, data, size);
        return FailureCode::none;
    }
    FailureCode length(FileHandle& file, std::uint64_t& size) override {
        size = files[file.hostPath()].size();
        return FailureCode::none;
    }
    FailureCode close(FileHandle& file) override {
        file.reset();
        return FailureCode::none;
    }
    FailureCode remove(std::string_view dosPath) override {
        return files.erase(upperCase(dosPath)) != 0 ? FailureCode::none : FailureCode::fileNotFound;
    }
    std::string plainFileName(std::string_view dosPath) override {
        return files.contains(upperCase(dosPath)) ? std::string(dosPath) : std::string();
    }
    FailureCode beginReplace(std::string_view dosPath, FileHandle& temp) override {
        return bind(temp, replacementPrefix + upperCase(dosPath));
    }
    FailureCode commitReplace(FileHandle& temp, std::string_view dosPath) override {
        const std::string tempName = temp.hostPath();
        // When nothing was written to the temporary, the lookup makes an empty entry, so the
        // target becomes an empty file.
        files[upperCase(dosPath)] = std::move(files[tempName]);
        files.erase(tempName);
        return close(temp);
    }
    void abandonReplace(FileHandle& temp) override {
        files.erase(temp.hostPath());
        (void)close(temp);
    }

private:
    static constexpr const char* replacementPrefix = "$REPLACE$";

    FailureCode bind(FileHandle& file, const std::string& name) {
        file.reset(std::make_unique<OpenFile>(name));
        return FailureCode::none;
    }
};

}  // namespace velkor::test
