#pragma once
// The insides of MemoryFileSystem, for its own sources only: the nodes of its tree and
// the changes a power cut may lose.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/name_rule.hpp"
#include "support/memory_file_system.hpp"

namespace velkor::test {

// One change of a file's data: a write of bytes at offset, or (cut) its length set to
// offset. Every member has an initializer, so a designated initializer may leave out any.
struct DataChange {
    bool cut = false;
    std::uint64_t offset = 0;
    std::string bytes = {};

    void applyTo(std::string& data) const { applyFirst(data, bytes.size()); }
    // The change with only the first count bytes of a write made.
    void applyFirst(std::string& data, std::size_t count) const {
        const auto start = static_cast<std::size_t>(offset);
        if (cut) {
            data.resize(start, '\0');
            return;
        }
        if (count == 0) {
            return;
        }
        if (data.size() < start + count) {
            data.resize(start + count, '\0');
        }
        data.replace(start, count, bytes, 0, count);
    }
};

struct MemoryFileSystem::Node {
    bool directory = false;
    std::uint64_t serial = 0;   // the file's identity: its inode number
    bool anotherUsers = false;  // owned by another user than the run's (giveToAnotherUser)
    std::string bytes;          // a file's, as the program sees them
    std::map<std::string, std::shared_ptr<Node>> entries;  // a directory's, by name
    // What is on the disk of a file with unflushed changes: its bytes at its last flush,
    // and the changes since, in order.
    std::string durable;
    std::vector<DataChange> unflushed;

    // The entry a name stands for by the name rule. Empty when there is none.
    std::string match(const std::string& component) const {
        std::string chosen;
        if (trySpellings(component, [&](const std::string& spelling) {
                chosen = spelling;
                return entries.contains(spelling);
            })) {
            return chosen;
        }
        chosen.clear();
        if (isDotName(component)) {
            return chosen;
        }
        for (const auto& entry : entries) {
            if (nameKey(entry.first) == nameKey(component) && winsOver(entry.first, chosen)) {
                chosen = entry.first;
            }
        }
        return chosen;
    }
};

// An entry made, renamed or removed in a directory. The directories stay for the life of
// the tree (the program makes and removes none), so they are held by address. Every
// member has an initializer.
struct MemoryFileSystem::DirectoryChange {
    enum class Kind { create, rename, remove };
    Kind kind = Kind::create;
    Node* dir = nullptr;  // where the entry is made or removed, or renamed to
    std::string name = {};
    std::shared_ptr<Node> node = {};  // the entry's file
    Node* fromDir = nullptr;          // a rename's
    std::string fromName = {};
    std::shared_ptr<Node> replaced = {};  // the file a rename put out of its place, if any

    // The directory as it stood before the change.
    void undo() const {
        switch (kind) {
            case Kind::create:
                dir->entries.erase(name);
                break;
            case Kind::remove:
                dir->entries[name] = node;
                break;
            case Kind::rename:
                if (replaced != nullptr) {
                    dir->entries[name] = replaced;
                } else {
                    dir->entries.erase(name);
                }
                fromDir->entries[fromName] = node;
                break;
        }
    }
};

}  // namespace velkor::test
