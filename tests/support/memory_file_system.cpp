#include "support/memory_file_system.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/replacement_name.hpp"

namespace velkor::test {

namespace {

// Linux takes no longer name of a directory entry.
constexpr std::size_t maxNameLength = 255;
// The process the tree's replacement files are named for.
constexpr pid_t treeProcess = 1;

bool canRead(OpenMode mode) {
    return mode == OpenMode::readExisting || mode == OpenMode::readCreate ||
           mode == OpenMode::readWriteCreate || mode == OpenMode::readWrite;
}

bool canWrite(OpenMode mode) {
    return mode != OpenMode::readExisting && mode != OpenMode::readCreate;
}

std::string joinTreePath(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names) {
        path += '/';
        path += name;
    }
    return path.empty() ? std::string("/") : path;
}

std::string treePathOf(const std::vector<std::string>& dir, const std::string& name) {
    std::string path = joinTreePath(dir);
    if (path.back() != '/') {
        path += '/';
    }
    return path + name;
}

}  // namespace

struct MemoryFileSystem::Node {
    bool directory = false;
    std::uint64_t serial = 0;                              // the file's identity: its inode number
    std::string bytes;                                     // a file's
    std::map<std::string, std::shared_ptr<Node>> entries;  // a directory's, by name

    // The entry a name stands for: as spelled, in lower case, in upper case, or else the
    // smallest entry equal to it without regard to ASCII case. Empty when there is none.
    std::string match(const std::string& component) const {
        const std::string upper = asciiUpper(component);
        for (const std::string& spelling : {component, asciiLower(component), upper}) {
            if (entries.contains(spelling)) {
                return spelling;
            }
        }
        for (const auto& entry : entries) {
            if (asciiUpper(entry.first) == upper) {
                return entry.first;
            }
        }
        return {};
    }
};

// An open file holds its node, so that it outlives its entry as an open file on Linux does.
class MemoryFileSystem::MemoryFile : public OpenFile {
public:
    MemoryFile(std::shared_ptr<Node> node, std::string treePath, OpenMode mode)
        : OpenFile(std::move(treePath)),
          node(std::move(node)),
          readable(canRead(mode)),
          writable(canWrite(mode)) {}
    const std::shared_ptr<Node> node;
    const bool readable;
    const bool writable;
};

// Where a DOS path leads: a directory, by its names from the root, that need not be there
// (a drive mapped to a directory that is not there), and an entry in it.
struct MemoryFileSystem::Place {
    std::vector<std::string> names;
    Node* dir = nullptr;        // null when the directory is not there
    bool fileOnTheWay = false;  // ... because a file stands where one of its directories would
    std::string name;           // the entry's name as found, or the name as asked for
    Node* entry = nullptr;      // null when the directory has no such entry
    std::string path() const { return treePathOf(names, name); }
};

MemoryFileSystem::MemoryFileSystem(DriveMap drives)
    : root_(std::make_shared<Node>()), drives_(std::move(drives)) {
    root_->directory = true;
}

MemoryFileSystem::~MemoryFileSystem() = default;

FailureCode MemoryFileSystem::failed(FailureCode code, const std::string& treePath,
                                     const std::string& reason) {
    detail_ = HostDetail{treePath, reason};
    return code;
}

// A drive's directory is taken by its tree path, names exactly as they are.
FailureCode MemoryFileSystem::startDirectory(const DosPath& path, Place& where) {
    if (path.drive == 0) {
        where.names = path.fromRoot ? std::vector<std::string>{} : current_;
        where.dir = directoryNodeAt(where.names);
        return FailureCode::none;
    }
    const auto it = drives_.directories.find(path.drive);
    if (it == drives_.directories.end() || it->second.empty()) {
        return failed(FailureCode::pathNotFound, "",
                      std::string("drive ") + path.drive +
                          ": is not mapped to a directory (map it with --drive " + path.drive +
                          ":=DIR)");
    }
    where.names = namesOf(it->second);
    where.dir = root_.get();
    for (const std::string& name : where.names) {
        const auto entry = where.dir->entries.find(name);
        if (entry == where.dir->entries.end() || !entry->second->directory) {
            where.fileOnTheWay = entry != where.dir->entries.end();
            where.dir = nullptr;
            break;
        }
        where.dir = entry->second.get();
    }
    return FailureCode::none;
}

FailureCode MemoryFileSystem::locateDirectory(std::string_view dosPath, Place& where) {
    if (dosPath.empty()) {
        return failed(FailureCode::badFileNameOrNumber, "", "an empty file name");
    }
    if (dosPath.find('\0') != std::string_view::npos) {
        return failed(FailureCode::badFileName, "", "a zero byte in the file name");
    }
    const DosPath path = requestedPath(dosPath);
    if (const FailureCode code = startDirectory(path, where); code != FailureCode::none) {
        return code;
    }
    const std::size_t count = path.components.size();
    const std::size_t directories = (path.endsWithSeparator || count == 0) ? count : count - 1;
    for (std::size_t i = 0; i < directories; ++i) {
        if (const FailureCode code = enterDirectory(where, path.components[i]);
            code != FailureCode::none) {
            return failed(code, treePathOf(where.names, path.components[i]), "no such directory");
        }
    }
    // A path that names a directory itself ("C:", "MSG\\") stands for its "." entry.
    where.name = directories == count ? std::string(".") : path.components.back();
    where.entry = nullptr;
    return FailureCode::none;
}

FailureCode MemoryFileSystem::locate(std::string_view dosPath, Place& where) {
    if (const FailureCode code = locateDirectory(dosPath, where); code != FailureCode::none) {
        return code;
    }
    if (where.fileOnTheWay) {
        return failed(FailureCode::pathNotFound, where.path(), "Not a directory");
    }
    findEntry(where, where.name);
    return FailureCode::none;
}

// A directory's name is tried as spelled, then cut to 8.3.
FailureCode MemoryFileSystem::enterDirectory(Place& where, const std::string& component) const {
    if (where.dir == nullptr) {
        return FailureCode::pathNotFound;
    }
    if (component.size() > maxNameLength) {
        return FailureCode::badFileName;
    }
    if (isDotName(component)) {
        if (component == ".." && !where.names.empty()) {
            where.names.pop_back();
            where.dir = directoryNodeAt(where.names);
        }
        return FailureCode::none;
    }
    const std::string shortName = truncatedTo83(component);
    for (const std::string& name : {component, shortName}) {
        const std::string found = where.dir->match(name);
        if (!found.empty() && where.dir->entries.at(found)->directory) {
            where.names.push_back(found);
            where.dir = where.dir->entries.at(found).get();
            return FailureCode::none;
        }
        if (shortName == component) {
            break;
        }
    }
    return FailureCode::pathNotFound;
}

void MemoryFileSystem::findEntry(Place& where, const std::string& component) const {
    where.name = component;
    where.entry = nullptr;
    if (where.dir == nullptr) {
        return;
    }
    if (isDotName(component)) {
        where.entry = where.dir;  // "." or "..": a directory either way
        return;
    }
    const std::string found = where.dir->match(component);
    if (!found.empty()) {
        where.name = found;
        where.entry = where.dir->entries.at(found).get();
    }
}

FailureCode MemoryFileSystem::hostPath(std::string_view dosPath, std::string& path) {
    detail_.clear();
    Place where;
    const FailureCode code = locate(dosPath, where);
    if (code == FailureCode::none) {
        path = where.path();
    }
    return code;
}

FailureCode MemoryFileSystem::createFile(Place& where) {
    if (where.dir == nullptr) {
        return failed(FailureCode::pathNotFound, where.path(), "No such file or directory");
    }
    auto node = std::make_shared<Node>();
    node->serial = ++serials_;
    where.entry = node.get();
    where.dir->entries[where.name] = std::move(node);
    return FailureCode::none;
}

FailureCode MemoryFileSystem::bind(const std::shared_ptr<Node>& node, const std::string& treePath,
                                   OpenMode mode, FileHandle& file) {
    file.reset(std::make_unique<MemoryFile>(node, treePath, mode));
    return FailureCode::none;
}

FailureCode MemoryFileSystem::open(std::string_view dosPath, OpenMode mode, FileHandle& file) {
    detail_.clear();
    file.reset();
    Place where;
    if (const FailureCode code = locate(dosPath, where); code != FailureCode::none) {
        return code;
    }
    if (where.entry != nullptr && where.entry->directory) {
        return failed(FailureCode::pathFileAccessError, where.path(), "Is a directory");
    }
    if (where.entry == nullptr) {
        if (mode == OpenMode::readExisting || mode == OpenMode::readWrite) {
            return failed(FailureCode::fileNotFound, where.path(), "No such file or directory");
        }
        if (const FailureCode code = createFile(where); code != FailureCode::none) {
            return code;
        }
    } else if (mode == OpenMode::writeTruncate) {
        where.entry->bytes.clear();
    }
    return bind(where.dir->entries.at(where.name), where.path(), mode, file);
}

FailureCode MemoryFileSystem::readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                     std::size_t size, std::size_t& got) {
    detail_.clear();
    got = 0;
    const MemoryFile* own = file.as<MemoryFile>();
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    if (!own->readable) {
        return failed(FailureCode::badFileMode, file.hostPath(), "Bad file descriptor");
    }
    const std::string& bytes = own->node->bytes;
    if (offset < bytes.size()) {
        const auto start = static_cast<std::size_t>(offset);
        got = std::min(size, bytes.size() - start);
        bytes.copy(buffer, got, start);
    }
    return FailureCode::none;
}

FailureCode MemoryFileSystem::writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                      std::size_t size) {
    detail_.clear();
    const MemoryFile* own = file.as<MemoryFile>();
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    if (!own->writable) {
        return failed(FailureCode::badFileMode, file.hostPath(), "Bad file descriptor");
    }
    if (size == 0) {
        return FailureCode::none;
    }
    std::string& bytes = own->node->bytes;
    const auto start = static_cast<std::size_t>(offset);
    if (bytes.size() < start + size) {
        bytes.resize(start + size, '\0');
    }
    bytes.replace(start, size, data, size);
    return FailureCode::none;
}

FailureCode MemoryFileSystem::length(FileHandle& file, std::uint64_t& size) {
    detail_.clear();
    const MemoryFile* own = file.as<MemoryFile>();
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    size = own->node->bytes.size();
    return FailureCode::none;
}

FailureCode MemoryFileSystem::close(FileHandle& file) {
    detail_.clear();
    file.reset();
    return FailureCode::none;
}

FailureCode MemoryFileSystem::remove(std::string_view dosPath) {
    detail_.clear();
    Place where;
    if (const FailureCode code = locate(dosPath, where); code != FailureCode::none) {
        return code;
    }
    if (where.entry == nullptr) {
        return failed(FailureCode::fileNotFound, where.path(), "No such file or directory");
    }
    if (where.entry->directory) {
        return failed(FailureCode::pathFileAccessError, where.path(), "Is a directory");
    }
    where.dir->entries.erase(where.name);
    return FailureCode::none;
}

std::string MemoryFileSystem::plainFileName(std::string_view dosPath) {
    detail_.clear();
    Place where;
    if (locate(dosPath, where) != FailureCode::none || where.entry == nullptr ||
        where.entry->directory) {
        return {};
    }
    return where.name;
}

FailureCode MemoryFileSystem::directoryOf(std::string_view prefix, std::string& hostDir) {
    detail_.clear();
    Place where;
    if (const FailureCode code = locateDirectory(std::string(prefix) + "X", where);
        code != FailureCode::none) {
        return code;
    }
    hostDir = joinTreePath(where.names);
    return FailureCode::none;
}

// The replacement is made under a name of its own that no other entry has, in the
// target's directory.
FailureCode MemoryFileSystem::beginReplace(std::string_view dosPath, FileHandle& temp) {
    detail_.clear();
    temp.reset();
    Place where;
    if (const FailureCode code = locate(dosPath, where); code != FailureCode::none) {
        return code;
    }
    if (where.entry != nullptr && where.entry->directory) {
        return failed(FailureCode::pathFileAccessError, where.path(), "not a plain file");
    }
    Place own = where;
    do {
        own.name = replacementName(treeProcess, ++replacements_);
    } while (own.dir != nullptr && own.dir->entries.contains(own.name));
    if (const FailureCode code = createFile(own); code != FailureCode::none) {
        return code;
    }
    pending_[own.path()] = Pending{where.names, where.name};
    return bind(own.dir->entries.at(own.name), own.path(), OpenMode::readWriteCreate, temp);
}

FailureCode MemoryFileSystem::commitReplace(FileHandle& temp, std::string_view dosPath) {
    detail_.clear();
    (void)dosPath;  // the target was found when the replacement was begun
    const auto found = pending_.find(temp.hostPath());
    if (!temp.isOpen() || found == pending_.end()) {
        return FailureCode::badFileNameOrNumber;
    }
    const Pending pending = found->second;
    if (const FailureCode code = putInPlace(temp, pending); code != FailureCode::none) {
        abandonReplace(temp);
        return code;
    }
    pending_.erase(found);
    return close(temp);
}

// As a rename does: the replacement's node takes the target's name.
FailureCode MemoryFileSystem::putInPlace(FileHandle& temp, const Pending& pending) {
    Node* dir = directoryNodeAt(pending.dir);
    const std::shared_ptr<Node>& node = temp.as<MemoryFile>()->node;
    const std::string ownName = namesOf(temp.hostPath()).back();
    if (dir == nullptr || !dir->entries.contains(ownName) || dir->entries.at(ownName) != node) {
        return failed(FailureCode::fileNotFound, temp.hostPath(), "No such file or directory");
    }
    const auto target = dir->entries.find(pending.target);
    if (target != dir->entries.end() && target->second->directory) {
        return failed(FailureCode::pathFileAccessError, treePathOf(pending.dir, pending.target),
                      "Is a directory");
    }
    dir->entries[pending.target] = node;
    dir->entries.erase(ownName);
    return FailureCode::none;
}

void MemoryFileSystem::abandonReplace(FileHandle& temp) {
    pending_.erase(temp.hostPath());
    if (!temp.isOpen()) {
        return;
    }
    std::vector<std::string> names = namesOf(temp.hostPath());
    const std::string ownName = names.back();
    names.pop_back();
    Node* dir = directoryNodeAt(names);
    if (dir != nullptr && dir->entries.contains(ownName) &&
        dir->entries.at(ownName) == temp.as<MemoryFile>()->node) {
        dir->entries.erase(ownName);
    }
    temp.reset();
}

FailureCode MemoryFileSystem::targetOf(FileHandle& temp, std::string& hostPath) {
    const auto found = pending_.find(temp.hostPath());
    if (!temp.isOpen() || found == pending_.end()) {
        return FailureCode::badFileNameOrNumber;
    }
    hostPath = treePathOf(found->second.dir, found->second.target);
    return FailureCode::none;
}

FailureCode MemoryFileSystem::flush(FileHandle& file) {
    detail_.clear();
    return file.as<MemoryFile>() == nullptr ? FailureCode::badFileNameOrNumber : FailureCode::none;
}

FailureCode MemoryFileSystem::truncate(FileHandle& file, std::uint64_t size) {
    detail_.clear();
    const MemoryFile* own = file.as<MemoryFile>();
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    if (!own->writable) {
        return failed(FailureCode::badFileMode, file.hostPath(), "Bad file descriptor");
    }
    own->node->bytes.resize(static_cast<std::size_t>(size), '\0');
    return FailureCode::none;
}

FailureCode MemoryFileSystem::identityOf(FileHandle& file, FileIdentity& identity) {
    detail_.clear();
    const MemoryFile* own = file.as<MemoryFile>();
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    identity = FileIdentity{1, own->node->serial};
    return FailureCode::none;
}

// By the tree path, names exactly as they are; a new file only in a directory that is
// there.
FailureCode MemoryFileSystem::openHostFile(const std::string& hostPath, OpenMode mode,
                                           FileHandle& file) {
    detail_.clear();
    file.reset();
    std::vector<std::string> names = namesOf(hostPath);
    Node* node = names.empty() ? nullptr : nodeAt(names);
    if (node != nullptr && node->directory) {
        return failed(FailureCode::pathFileAccessError, hostPath, "Is a directory");
    }
    Place where;
    where.name = names.empty() ? std::string() : names.back();
    if (!names.empty()) {
        names.pop_back();
    }
    where.names = names;
    where.dir = directoryNodeAt(names);
    if (node == nullptr) {
        if (mode == OpenMode::readExisting || mode == OpenMode::readWrite || where.name.empty()) {
            return failed(FailureCode::fileNotFound, hostPath, "No such file or directory");
        }
        if (const FailureCode code = createFile(where); code != FailureCode::none) {
            return code;
        }
    } else if (mode == OpenMode::writeTruncate) {
        where.dir->entries.at(where.name)->bytes.clear();
    }
    return bind(where.dir->entries.at(where.name), hostPath, mode, file);
}

FailureCode MemoryFileSystem::removeHostFile(const std::string& hostPath) {
    detail_.clear();
    std::vector<std::string> names = namesOf(hostPath);
    const Node* node = names.empty() ? nullptr : nodeAt(names);
    if (node == nullptr || node->directory) {
        return failed(
            node == nullptr ? FailureCode::fileNotFound : FailureCode::pathFileAccessError,
            hostPath, node == nullptr ? "No such file or directory" : "Is a directory");
    }
    const std::string name = names.back();
    names.pop_back();
    directoryNodeAt(names)->entries.erase(name);
    return FailureCode::none;
}

// Every run of the tree has ended: a file under the replacement pattern is a leftover.
void MemoryFileSystem::removeLeftoverReplacements(const std::string& hostDir) {
    Node* dir = directoryNodeAt(namesOf(hostDir));
    if (dir == nullptr) {
        return;
    }
    std::erase_if(dir->entries, [](const auto& entry) {
        pid_t process = 0;
        return !entry.second->directory && isReplacementName(entry.first, process);
    });
}

std::vector<std::string> MemoryFileSystem::namesOf(std::string_view treePath) const {
    std::vector<std::string> names;
    if (treePath.empty() || treePath.front() != '/') {
        names = current_;
    }
    std::size_t start = 0;
    while (start <= treePath.size()) {
        const std::size_t slash = std::min(treePath.find('/', start), treePath.size());
        const std::string name(treePath.substr(start, slash - start));
        if (name == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = slash + 1;
    }
    return names;
}

// The node the names lead to, a file or a directory; null when there is none.
MemoryFileSystem::Node* MemoryFileSystem::nodeAt(const std::vector<std::string>& names) const {
    Node* node = root_.get();
    for (const std::string& name : names) {
        if (!node->directory) {
            return nullptr;
        }
        const auto entry = node->entries.find(name);
        if (entry == node->entries.end()) {
            return nullptr;
        }
        node = entry->second.get();
    }
    return node;
}

MemoryFileSystem::Node* MemoryFileSystem::directoryNodeAt(
    const std::vector<std::string>& names) const {
    Node* node = nodeAt(names);
    return node != nullptr && node->directory ? node : nullptr;
}

MemoryFileSystem::Node& MemoryFileSystem::directoryAt(const std::vector<std::string>& names,
                                                      bool make) {
    Node* node = root_.get();
    for (const std::string& name : names) {
        auto entry = node->entries.find(name);
        if (entry == node->entries.end()) {
            if (!make) {
                throw std::invalid_argument("no directory " + joinTreePath(names));
            }
            auto made = std::make_shared<Node>();
            made->directory = true;
            entry = node->entries.emplace(name, std::move(made)).first;
        }
        if (!entry->second->directory) {
            throw std::invalid_argument("a file on the way to " + joinTreePath(names));
        }
        node = entry->second.get();
    }
    return *node;
}

void MemoryFileSystem::mapDrive(char letter, std::string treePath) {
    drives_.directories[asciiUpper(std::string_view(&letter, 1)).front()] = std::move(treePath);
}

void MemoryFileSystem::setCurrentDirectory(std::string_view treePath) {
    std::vector<std::string> names = namesOf(treePath);
    directoryAt(names, false);
    current_ = std::move(names);
}

std::string MemoryFileSystem::currentDirectory() const {
    return joinTreePath(current_);
}

void MemoryFileSystem::makeDir(std::string_view treePath) {
    directoryAt(namesOf(treePath), true);
}

void MemoryFileSystem::write(std::string_view treePath, std::string_view bytes) {
    std::vector<std::string> names = namesOf(treePath);
    if (names.empty()) {
        throw std::invalid_argument("the root is no file");
    }
    const std::string name = names.back();
    names.pop_back();
    std::shared_ptr<Node>& entry = directoryAt(names, true).entries[name];
    if (entry == nullptr) {
        entry = std::make_shared<Node>();
        entry->serial = ++serials_;
    }
    if (entry->directory) {
        throw std::invalid_argument(std::string(treePath) + " is a directory");
    }
    entry->bytes = std::string(bytes);
}

std::string MemoryFileSystem::read(std::string_view treePath) const {
    const Node* node = nodeAt(namesOf(treePath));
    return node == nullptr || node->directory ? std::string() : node->bytes;
}

std::string& MemoryFileSystem::bytesOf(std::string_view treePath) {
    Node* node = nodeAt(namesOf(treePath));
    if (node == nullptr || node->directory) {
        throw std::invalid_argument("no file " + std::string(treePath));
    }
    return node->bytes;
}

bool MemoryFileSystem::exists(std::string_view treePath) const {
    return nodeAt(namesOf(treePath)) != nullptr;
}

bool MemoryFileSystem::isDirectory(std::string_view treePath) const {
    const Node* node = nodeAt(namesOf(treePath));
    return node != nullptr && node->directory;
}

std::vector<std::string> MemoryFileSystem::list(std::string_view treePath) const {
    std::vector<std::string> names;
    const Node* node = nodeAt(namesOf(treePath));
    if (node != nullptr) {
        for (const auto& entry : node->entries) {
            names.push_back(entry.first);
        }
    }
    return names;
}

namespace {

template <typename Directory>
void addBelow(const Directory& dir, const std::string& prefix,
              std::map<std::string, std::string>& out) {
    for (const auto& [name, node] : dir.entries) {
        if (node->directory) {
            out[prefix + name + "/"];
            addBelow(*node, prefix + name + "/", out);
        } else {
            out[prefix + name] = node->bytes;
        }
    }
}

}  // namespace

std::map<std::string, std::string> MemoryFileSystem::tree(std::string_view treePath) const {
    std::map<std::string, std::string> out;
    const Node* node = nodeAt(namesOf(treePath));
    if (node != nullptr && node->directory) {
        addBelow(*node, "", out);
    }
    return out;
}

void MemoryFileSystem::erase(std::string_view treePath) {
    std::vector<std::string> names = namesOf(treePath);
    if (names.empty()) {
        throw std::invalid_argument("the root cannot be taken out");
    }
    const std::string name = names.back();
    names.pop_back();
    Node* dir = directoryNodeAt(names);
    if (dir == nullptr || dir->entries.erase(name) == 0) {
        throw std::invalid_argument("no entry " + std::string(treePath));
    }
}

}  // namespace velkor::test
