#pragma once
// Plain files held in memory by their upper-cased DOS path, with replacement; every
// directory exists. For tests and micro-benchmarks that need no disk. Handles are numbers
// of this object's own, given back at close.

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "platform/file_system.hpp"

namespace velkor::test {

class MemoryFiles : public FileSystem {
public:
    std::map<std::string, std::string> files;

    int open(std::string_view dosPath, OpenMode mode, FileHandle& file) override {
        const std::string name = upperCase(dosPath);
        if (!files.contains(name)) {
            if (mode == OpenMode::readExisting) {
                return 53;
            }
            files[name];
        }
        if (mode == OpenMode::writeTruncate) {
            files[name].clear();
        }
        return bind(file, name);
    }
    int readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
               std::size_t& got) override {
        const std::string& bytes = files[open_.at(file.fd())];
        got = offset < bytes.size() ? std::min<std::size_t>(size, bytes.size() - offset) : 0;
        bytes.copy(buffer, got, got != 0 ? offset : 0);
        return 0;
    }
    int writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                std::size_t size) override {
        std::string& bytes = files[open_.at(file.fd())];
        if (bytes.size() < offset + size) {
            bytes.resize(offset + size, '\0');
        }
        bytes.replace(offset, size, data, size);
        return 0;
    }
    int length(FileHandle& file, std::uint64_t& size) override {
        size = files[open_.at(file.fd())].size();
        return 0;
    }
    int close(FileHandle& file) override {
        open_.erase(file.release());
        return 0;
    }
    int remove(std::string_view dosPath) override {
        return files.erase(upperCase(dosPath)) != 0 ? 0 : 53;
    }
    std::string plainFileName(std::string_view dosPath) override {
        return files.contains(upperCase(dosPath)) ? std::string(dosPath) : std::string();
    }
    int beginReplace(std::string_view dosPath, FileHandle& temp) override {
        return bind(temp, replacementPrefix + upperCase(dosPath));
    }
    int commitReplace(FileHandle& temp, std::string_view dosPath) override {
        const std::string tempName = open_.at(temp.fd());
        files[upperCase(dosPath)] = std::move(files[tempName]);
        files.erase(tempName);
        return close(temp);
    }
    void abandonReplace(FileHandle& temp) override {
        files.erase(open_.at(temp.fd()));
        (void)close(temp);
    }

private:
    static constexpr const char* replacementPrefix = "$REPLACE$";

    int bind(FileHandle& file, const std::string& name) {
        file.reset(nextHandle_);
        open_[nextHandle_++] = name;
        return 0;
    }

    std::map<int, std::string> open_;
    int nextHandle_ = 1000;
};

}  // namespace velkor::test
