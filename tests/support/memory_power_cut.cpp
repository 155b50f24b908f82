// What a power cut leaves of MemoryFileSystem: a copy of its tree with the directory
// operations after the prefix kept undone, last first, and each file with unflushed
// changes as its last flush left it with the prefix of its changes kept made again.
#include <algorithm>
#include <random>

#include "support/memory_file_system.hpp"
#include "support/memory_node.hpp"

namespace velkor::test {

namespace {

using Clones = std::map<const void*, std::shared_ptr<void>>;

// What a disk writes whole, in bytes of a file from its start (its blocks begin on one).
constexpr std::uint64_t sectorSize = 512;

// A draw from 0 to most, both included, the same on every host.
std::size_t drawUpTo(std::mt19937_64& draws, std::size_t most) {
    return static_cast<std::size_t>(draws() % (static_cast<std::uint64_t>(most) + 1));
}

std::size_t keptOf(Survival survival, std::size_t count, std::mt19937_64& draws) {
    switch (survival) {
        case Survival::none:
            return 0;
        case Survival::all:
            return count;
        case Survival::seededPrefix:
            return drawUpTo(draws, count);
    }
    return 0;
}

// How much of a write a cut keeps when it keeps some of it: up to a sector boundary of
// the file within it, or nothing, as a disk writes each sector whole.
std::size_t drawnPart(const DataChange& change, std::mt19937_64& draws) {
    if (change.cut) {
        return 0;
    }
    const std::uint64_t end = change.offset + change.bytes.size();
    const std::uint64_t first = (change.offset / sectorSize + 1) * sectorSize;
    const std::uint64_t boundaries = first < end ? (end - 1 - first) / sectorSize + 1 : 0;
    const std::size_t drawn = drawUpTo(draws, static_cast<std::size_t>(boundaries));
    return drawn == 0 ? 0
                      : static_cast<std::size_t>(first + (drawn - 1) * sectorSize - change.offset);
}

}  // namespace

std::map<const MemoryFileSystem::Node*, std::string> MemoryFileSystem::livePaths() const {
    std::map<const Node*, std::string> paths;
    std::vector<std::pair<const Node*, std::string>> dirs = {{root_.get(), ""}};
    while (!dirs.empty()) {
        const auto [dir, path] = dirs.back();
        dirs.pop_back();
        for (const auto& [name, node] : dir->entries) {
            if (node->directory) {
                dirs.emplace_back(node.get(), path + "/" + name);
            } else {
                paths[node.get()] = path + "/" + name;
            }
        }
    }
    return paths;
}

// The directory operations are drawn first, then the files by their serials.
MemoryFileSystem::Survivors MemoryFileSystem::survivorsOf(const CutPlan& plan) const {
    std::mt19937_64 draws(plan.seed);
    Survivors kept;
    kept.directoryOperations = plan.directoryOperations
                                   ? std::min(*plan.directoryOperations, uncommitted_.size())
                                   : keptOf(plan.directories, uncommitted_.size(), draws);
    const std::map<const Node*, std::string> paths =
        plan.files.empty() ? std::map<const Node*, std::string>{} : livePaths();
    for (const auto& [serial, node] : unflushed_) {
        const std::vector<DataChange>& changes = node->unflushed;
        KeptWrites& file = kept.files[serial];
        const auto path = paths.find(node.get());
        if (path != paths.end() && plan.files.contains(path->second)) {
            file = plan.files.at(path->second);
            continue;
        }
        file.whole = keptOf(plan.data, changes.size(), draws);
        if (plan.data == Survival::seededPrefix && file.whole < changes.size()) {
            file.bytesOfNext = drawnPart(changes[file.whole], draws);
        }
    }
    return kept;
}

namespace {

// The node and everything below it, once each; the copies have nothing unflushed.
template <typename Node>
std::shared_ptr<Node> cloneOf(const std::shared_ptr<Node>& node, Clones& clones) {
    if (node == nullptr) {
        return nullptr;
    }
    if (const auto found = clones.find(node.get()); found != clones.end()) {
        return std::static_pointer_cast<Node>(found->second);
    }
    auto copy = std::make_shared<Node>();
    copy->directory = node->directory;
    copy->serial = node->serial;
    copy->bytes = node->bytes;
    clones[node.get()] = copy;
    for (const auto& [name, entry] : node->entries) {
        copy->entries[name] = cloneOf(entry, clones);
    }
    return copy;
}

template <typename Node>
Node* cloneOf(Node* dir, Clones& clones) {
    return static_cast<Node*>(clones.at(dir).get());
}

std::string keptData(const std::string& durable, const std::vector<DataChange>& changes,
                     KeptWrites kept) {
    std::string data = durable;
    const std::size_t whole = std::min(kept.whole, changes.size());
    for (std::size_t i = 0; i < whole; ++i) {
        changes[i].applyTo(data);
    }
    if (whole < changes.size() && kept.bytesOfNext > 0) {
        changes[whole].applyFirst(data, std::min(kept.bytesOfNext, changes[whole].bytes.size()));
    }
    return data;
}

}  // namespace

std::unique_ptr<MemoryFileSystem> MemoryFileSystem::survivorOf(const CutPlan& plan) const {
    const Survivors kept = survivorsOf(plan);
    auto survivor = std::make_unique<MemoryFileSystem>(drives_);
    survivor->current_ = current_;
    survivor->replacements_ = replacements_;
    survivor->serials_ = serials_;
    Clones clones;
    survivor->root_ = cloneOf(root_, clones);
    for (std::size_t i = uncommitted_.size(); i-- > kept.directoryOperations;) {
        DirectoryChange change = uncommitted_[i];
        change.dir = cloneOf(change.dir, clones);
        change.fromDir = change.fromDir == nullptr ? nullptr : cloneOf(change.fromDir, clones);
        change.node = cloneOf(change.node, clones);
        change.replaced = cloneOf(change.replaced, clones);
        change.undo();
    }
    for (const auto& [serial, node] : unflushed_) {
        if (const auto clone = clones.find(node.get()); clone != clones.end()) {
            static_cast<Node*>(clone->second.get())->bytes =
                keptData(node->durable, node->unflushed, kept.files.at(serial));
        }
    }
    return survivor;
}

namespace {

// FNV-1a over the bytes, each text ended by its length.
class Fingerprint {
public:
    void add(std::string_view bytes) {
        for (const char c : bytes) {
            addByte(static_cast<unsigned char>(c));
        }
        add(bytes.size());
    }
    void add(std::uint64_t number) {
        for (int i = 0; i < 8; ++i) {
            addByte(static_cast<unsigned char>(number >> (8 * i)));
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    void addByte(unsigned char byte) { hash_ = (hash_ ^ byte) * 1099511628211ull; }
    std::uint64_t hash_ = 14695981039346656037ull;
};

template <typename Node>
void addBelow(const Node& dir, Fingerprint& print) {
    print.add(dir.entries.size());
    for (const auto& [name, node] : dir.entries) {
        print.add(name);
        print.add(node->directory ? 0 : node->serial + 1);
        if (node->directory) {
            addBelow(*node, print);
        } else {
            print.add(node->bytes);
        }
    }
}

}  // namespace

bool MemoryFileSystem::allOnDisk() const {
    if (!uncommitted_.empty()) {
        return false;
    }
    for (const auto& entry : livePaths()) {
        if (!entry.first->unflushed.empty()) {
            return false;
        }
    }
    return true;
}

std::uint64_t MemoryFileSystem::fingerprint() const {
    Fingerprint print;
    addBelow(*root_, print);
    return print.value();
}

void MemoryFileSystem::powerCut(const CutPlan& plan) {
    root_ = std::move(survivorOf(plan)->root_);
    pending_.clear();
    unflushed_.clear();
    uncommitted_.clear();
    renamedSinceSync_ = false;
    ++powerCuts_;
    powered_ = false;
}

}  // namespace velkor::test
