#include "support/memory_file_system.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "platform/ascii_case.hpp"
#include "platform/files/replacement_name.hpp"
#include "support/memory_node.hpp"

namespace velkor::test {

namespace {

// Linux takes no longer name of a directory entry.
constexpr std::size_t maxNameLength = 255;
// The process the tree's replacement files are named for.
constexpr pid_t treeProcess = 1;

// A mode not listed here, such as writeTruncate, makes readAt answer badFileMode.
bool canRead(OpenMode mode) {
    return mode == OpenMode::readExisting || mode == OpenMode::readCreate ||
           mode == OpenMode::readWriteCreate || mode == OpenMode::readWrite;
}

bool canWrite(OpenMode mode) {
    return mode != OpenMode::readExisting && mode != OpenMode::readCreate;
}

// {"MSG", "A"} becomes "/MSG/A", and no names at all become "/".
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
    // The root already ends in a slash; adding another would give "//A" for an entry of the root.
    if (path.back() != '/') {
        path += '/';
    }
    return path + name;
}

}  // namespace

// An open file holds its node, so that it outlives its entry as an open file on Linux does.
class MemoryFileSystem::MemoryFile : public OpenFile {
public:
    // The mode is reduced to two flags here, which readAt and writableOf check on later calls.
    MemoryFile(std::shared_ptr<Node> node, std::string treePath, OpenMode mode,
               std::uint64_t powerCuts)
        : OpenFile(std::move(treePath)),
          node(std::move(node)),
          readable(canRead(mode)),
          writable(canWrite(mode)),
          powerCuts(powerCuts) {}
    const std::shared_ptr<Node> node;
    const bool readable;
    const bool writable;
    const std::uint64_t powerCuts;  // the cuts before it was opened
};

// Where a DOS path leads: a directory, by its names from the root, that need not be there
// (a drive mapped to a directory that is not there), and an entry in it.
struct MemoryFileSystem::Place {
    // Filled in even where the directory is missing, so that error details can still give the full
    // path.
    std::vector<std::string> names;
    // A plain pointer into the tree: a Place owns no node and serves only within one call.
    Node* dir = nullptr;        // null when the directory is not there
    bool fileOnTheWay = false;  // ... because a file stands where one of its directories would
    std::string name;           // the entry's name as found, or the name as asked for
    Node* entry = nullptr;      // null when the directory has no such entry
    std::string path() const { return treePathOf(names, name); }
};

MemoryFileSystem::MemoryFileSystem(DriveMap drives)
    : root_(std::make_shared<Node>()), drives_(std::move(drives)) {
    // nodeAt looks for names only in nodes marked as directories, so without this no path would
    // lead anywhere.
    root_->directory = true;
}

MemoryFileSystem::~MemoryFileSystem() = default;

FsResult MemoryFileSystem::failed(FailureCode code, const std::string& treePath,
                                  const std::string& reason) {
    return FsResult(code, HostDetail{treePath, reason});
}

// A handle opened before the latest power cut counts as not open: its stored number of cuts no
// longer equals powerCuts_. Callers get null and report badFileNameOrNumber.
MemoryFileSystem::MemoryFile* MemoryFileSystem::ownOf(const FileHandle& file) const {
    MemoryFile* own = file.as<MemoryFile>();
    return own != nullptr && own->powerCuts == powerCuts_ ? own : nullptr;
}

FsResult MemoryFileSystem::powerIsOff() {
    return failed(FailureCode::deviceIoError, "", "the power is off");
}

// The data as the disk holds it is kept from the first change after a flush on.
void MemoryFileSystem::changeData(const std::shared_ptr<Node>& node, DataChange change) {
    // Only the first change takes the copy, and it does so before the change is applied. If "AB"
    // is overwritten twice without a flush, durable still holds "AB".
    if (node->unflushed.empty()) {
        node->durable = node->bytes;
        unflushed_[node->serial] = node;
    }
    // Applied before the record is moved into the list.
    change.applyTo(node->bytes);
    node->unflushed.push_back(std::move(change));
}

// The record shares ownership of the node, and flushCommits later compares it to see whether a
// file's creation is still waiting.
void MemoryFileSystem::madeEntry(Node* dir, const std::string& name,
                                 const std::shared_ptr<Node>& node) {
    dir->entries[name] = node;
    uncommitted_.push_back(DirectoryChange{
        .kind = DirectoryChange::Kind::create, .dir = dir, .name = name, .node = node});
}

// The entry must exist, as the lookup is not checked here; callers make sure of it first.
void MemoryFileSystem::removedEntry(Node* dir, const std::string& name) {
    const auto entry = dir->entries.find(name);
    // Recorded before the erase, while the entry can still hand over its node.
    uncommitted_.push_back(DirectoryChange{
        .kind = DirectoryChange::Kind::remove, .dir = dir, .name = name, .node = entry->second});
    dir->entries.erase(entry);
}

// With no change waiting, bytes alone is the content on disk, so the second copy is dropped and
// the node leaves unflushed_.
void MemoryFileSystem::makeDurable(Node& node) {
    if (!node.unflushed.empty()) {
        node.unflushed.clear();
        node.durable.clear();
        unflushed_.erase(node.serial);
    }
}

// The entries already show the changes, so dropping their records is all a commit takes.
void MemoryFileSystem::commitDirectories() {
    uncommitted_.clear();
}

// Tells whether flushing this file also settles the waiting directory changes. Under
// everyFlushCommits it does so each time; otherwise only a changed length or the file's own
// uncommitted creation brings that about.
bool MemoryFileSystem::flushCommits(const Node& node) const {
    if (flushRule_ == FlushRule::everyFlushCommits) {
        return true;
    }
    // Cutting "ABC" to nothing and writing "XYZ" ends at the old size of 3, yet the cut counts as
    // a change of length. Overwriting one byte in place does not. durable is meaningful only while
    // changes wait, hence the first test.
    const bool lengthChanged = !node.unflushed.empty() &&
                               (node.bytes.size() != node.durable.size() ||
                                std::any_of(node.unflushed.begin(), node.unflushed.end(),
                                            [](const DataChange& change) { return change.cut; }));
    return lengthChanged || std::any_of(uncommitted_.begin(), uncommitted_.end(),
                                        [&](const DirectoryChange& change) {
                                            return change.kind == DirectoryChange::Kind::create &&
                                                   change.node.get() == &node;
                                        });
}

// A null node stands for the flush of a directory, which commits in every case. A commit settles
// all waiting directory changes, not just those of one file.
FsResult MemoryFileSystem::flushPoint(Node* node, const std::string& treePath) {
    // Decided before makeDurable, which clears the very lists flushCommits looks at.
    const bool commits = node == nullptr || flushCommits(*node);
    if (node != nullptr) {
        makeDurable(*node);
    }
    if (commits) {
        commitDirectories();
    }
    ++flushes_;
    // The hook runs once the data is settled, but before the result is formed. If the power is off
    // afterwards, the caller gets an error although this flush took effect.
    if (flushHook_) {
        flushHook_(flushes_);
    }
    return powered_ ? FailureCode::none
                    : failed(FailureCode::deviceIoError, treePath, "the power is off");
}

// A drive's directory is taken by its tree path, names exactly as they are.
FsResult MemoryFileSystem::startDirectory(const DosPath& path, Place& where) {
    // Without a drive letter, a path starts at the tree's root or at the current directory.
    if (path.drive == 0) {
        where.names = path.fromRoot ? std::vector<std::string>{} : current_;
        where.dir = directoryNodeAt(where.names);
        return FailureCode::none;
    }
    const auto it = drives_.directories.find(path.drive);
    // A drive mapped to an empty string counts as not mapped.
    if (it == drives_.directories.end() || it->second.empty()) {
        return failed(FailureCode::pathNotFound, "",
                      std::string("drive ") + path.drive +
                          ": is not mapped to a directory (map it with --drive " + path.drive +
                          ":=DIR)");
    }
    where.names = namesOf(it->second);
    where.dir = root_.get();
    // Only the walk stops at a missing name; where.names keeps the whole mapped path.
    for (const std::string& name : where.names) {
        const auto entry = where.dir->entries.find(name);
        if (entry == where.dir->entries.end() || !entry->second->directory) {
            where.fileOnTheWay = entry != where.dir->entries.end();
            where.dir = nullptr;
            break;
        }
        where.dir = entry->second.get();
    }
    // A missing mapped directory is no error yet. Later steps see the null dir and choose their
    // own code.
    return FailureCode::none;
}

// Resolves all but the last component and does not look that one up, so directoryOf can use it
// without any entry having to exist.
FsResult MemoryFileSystem::locateDirectory(std::string_view dosPath, Place& where) {
    if (FsResult unusable = unusablePath(dosPath); unusable != FailureCode::none) {
        return unusable;
    }
    const DosPath path = requestedPath(dosPath);
    if (const FsResult code = startDirectory(path, where); code != FailureCode::none) {
        return code;
    }
    const std::size_t count = path.components.size();
    const std::size_t directories = path.directoryCount();
    // With two components of which one is a directory, the loop enters the first and the second
    // becomes where.name.
    for (std::size_t i = 0; i < directories; ++i) {
        if (const FsResult code = enterDirectory(where, path.components[i]);
            code != FailureCode::none) {
            // Keeps the code from enterDirectory and adds the path as far as it was followed, plus
            // the component that failed.
            return failed(code.code, treePathOf(where.names, path.components[i]),
                          "no such directory");
        }
    }
    // A path that names a directory itself ("C:", "MSG\\") stands for its "." entry.
    where.name = directories == count ? std::string(".") : path.components.back();
    where.entry = nullptr;
    return FailureCode::none;
}

FsResult MemoryFileSystem::locate(std::string_view dosPath, Place& where) {
    if (const FsResult code = locateDirectory(dosPath, where); code != FailureCode::none) {
        return code;
    }
    // Checked before the lookup, because a null dir would otherwise look like a merely missing
    // entry, and remove would answer fileNotFound instead of pathNotFound.
    if (where.fileOnTheWay) {
        return failed(FailureCode::pathNotFound, where.path(), "Not a directory");
    }
    findEntry(where, where.name);
    return FailureCode::none;
}

// A directory's name is tried under the names of the name rule.
FsResult MemoryFileSystem::enterDirectory(Place& where, const std::string& component) const {
    if (where.dir == nullptr) {
        return FailureCode::pathNotFound;
    }
    // Tested before any matching, so an overlong name gives badFileName rather than pathNotFound.
    if (component.size() > maxNameLength) {
        return FailureCode::badFileName;
    }
    if (isDotName(component)) {
        // The parent is found by walking the shortened names from the root. At the root itself
        // ".." changes nothing, and "." never does.
        if (component == ".." && !where.names.empty()) {
            where.names.pop_back();
            where.dir = directoryNodeAt(where.names);
        }
        return FailureCode::none;
    }
    // The candidates are tried in order and the first that matches a directory wins; a plain file
    // of that name is passed over.
    for (const std::string& name : directoryNamesFor(component)) {
        const std::string found = where.dir->match(name);
        if (!found.empty() && where.dir->entries.at(found)->directory) {
            where.names.push_back(found);
            where.dir = where.dir->entries.at(found).get();
            return FailureCode::none;
        }
    }
    return FailureCode::pathNotFound;
}

void MemoryFileSystem::findEntry(Place& where, const std::string& component) const {
    where.name = component;
    where.entry = nullptr;
    // A missing directory leaves entry null and the name as asked for, which is what createFile
    // needs to report the path.
    if (where.dir == nullptr) {
        return;
    }
    if (isDotName(component)) {
        where.entry = where.dir;  // "." or "..": a directory either way
        return;
    }
    // The name as it stands in the tree replaces the one asked for, so later lookups by where.name
    // are exact.
    const std::string found = where.dir->match(component);
    if (!found.empty()) {
        where.name = found;
        where.entry = where.dir->entries.at(found).get();
    }
}

// Succeeds for an entry that does not exist, giving the path it would have. path is left alone on
// failure.
FsResult MemoryFileSystem::hostPath(std::string_view dosPath, std::string& path) {
    if (!powered_) {
        return powerIsOff();
    }
    Place where;
    const FsResult code = locate(dosPath, where);
    if (code == FailureCode::none) {
        path = where.path();
    }
    return code;
}

FsResult MemoryFileSystem::createFile(Place& where) {
    // Directories on the way are not made here; a file can only be created where its directory
    // exists.
    if (where.dir == nullptr) {
        return failed(FailureCode::pathNotFound, where.path(), "No such file or directory");
    }
    auto node = std::make_shared<Node>();
    // Each new file gets a fresh serial, so one removed and made again under the same name has
    // another identity.
    node->serial = ++serials_;
    where.entry = node.get();
    madeEntry(where.dir, where.name, node);
    return FailureCode::none;
}

FsResult MemoryFileSystem::bind(const std::shared_ptr<Node>& node, const std::string& treePath,
                                OpenMode mode, FileHandle& file) {
    file.reset(std::make_unique<MemoryFile>(node, treePath, mode, powerCuts_));
    return FailureCode::none;
}

FsResult MemoryFileSystem::open(std::string_view dosPath, OpenMode mode, FileHandle& file) {
    // Emptied first, so that a failed open never leaves the caller with the previous file.
    file.reset();
    if (!powered_) {
        return powerIsOff();
    }
    Place where;
    if (const FsResult code = locate(dosPath, where); code != FailureCode::none) {
        return code;
    }
    if (where.entry != nullptr && where.entry->directory) {
        return failed(FailureCode::pathFileAccessError, where.path(), "Is a directory");
    }
    if (where.entry == nullptr) {
        // These two modes need an existing file; with the others a missing one is created.
        if (mode == OpenMode::readExisting || mode == OpenMode::readWrite) {
            return failed(FailureCode::fileNotFound, where.path(), "No such file or directory");
        }
        if (const FsResult code = createFile(where); code != FailureCode::none) {
            return code;
        }
    } else if (mode == OpenMode::writeTruncate) {
        // Goes through changeData like a write, so the old content remains the durable one until a
        // flush.
        changeData(where.dir->entries.at(where.name), DataChange{.cut = true});
    }
    return bind(where.dir->entries.at(where.name), where.path(), mode, file);
}

FsResult MemoryFileSystem::readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                  std::size_t size, std::size_t& got) {
    // Set before any check, so that every refusal also reports zero bytes.
    got = 0;
    if (!powered_) {
        return powerIsOff();
    }
    const MemoryFile* own = ownOf(file);
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    if (!own->readable) {
        return failed(FailureCode::badFileMode, file.hostPath(), "Bad file descriptor");
    }
    const std::string& bytes = own->node->bytes;
    // With 10 bytes in the file, a read of 5 at offset 8 gets 2. At offset 10 or beyond it gets 0
    // and still succeeds, which is how a caller sees the end.
    if (offset < bytes.size()) {
        const auto start = static_cast<std::size_t>(offset);
        got = std::min(size, bytes.size() - start);
        bytes.copy(buffer, got, start);
    }
    return FailureCode::none;
}

// The open file a change goes to, or why it may not be changed.
FsResult MemoryFileSystem::writableOf(const FileHandle& file, const MemoryFile*& own) {
    if (!powered_) {
        return powerIsOff();
    }
    // Handed back through own for the caller to write to; it is of use only when the result is
    // none.
    own = ownOf(file);
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    if (!own->writable) {
        return failed(FailureCode::badFileMode, file.hostPath(), "Bad file descriptor");
    }
    return FailureCode::none;
}

FsResult MemoryFileSystem::writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                   std::size_t size) {
    const MemoryFile* own = nullptr;
    if (const FsResult refused = writableOf(file, own); refused != FailureCode::none) {
        return refused;
    }
    // An empty write leaves no record, so it neither lengthens the file nor makes it count as
    // unflushed.
    if (size == 0) {
        return FailureCode::none;
    }
    // The bytes are copied because the record outlives the caller's buffer.
    changeData(own->node, DataChange{.offset = offset, .bytes = std::string(data, size)});
    return FailureCode::none;
}

FsResult MemoryFileSystem::length(FileHandle& file, std::uint64_t& size) {
    if (!powered_) {
        return powerIsOff();
    }
    const MemoryFile* own = ownOf(file);
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    // Counts unflushed writes too.
    size = own->node->bytes.size();
    return FailureCode::none;
}

FsResult MemoryFileSystem::close(FileHandle& file) {
    // Released before the power is looked at, so the handle is empty even when an error comes
    // back. Closing flushes nothing; the node keeps its waiting changes.
    file.reset();
    return powered_ ? FailureCode::none : powerIsOff();
}

FsResult MemoryFileSystem::remove(std::string_view dosPath) {
    if (!powered_) {
        return powerIsOff();
    }
    Place where;
    if (const FsResult code = locate(dosPath, where); code != FailureCode::none) {
        return code;
    }
    if (where.entry == nullptr) {
        return failed(FailureCode::fileNotFound, where.path(), "No such file or directory");
    }
    if (where.entry->directory) {
        return failed(FailureCode::pathFileAccessError, where.path(), "Is a directory");
    }
    // The name is gone at once, but the removal stays uncommitted until a flush point commits
    // directories.
    removedEntry(where.dir, where.name);
    return FailureCode::none;
}

// Has no way to report a code, so a bad path, a missing entry, a directory and a power loss all
// give an empty string. Otherwise the name comes back as the tree spells it.
std::string MemoryFileSystem::plainFileName(std::string_view dosPath) {
    Place where;
    if (!powered_ || locate(dosPath, where) != FailureCode::none || where.entry == nullptr ||
        where.entry->directory) {
        return {};
    }
    return where.name;
}

FsResult MemoryFileSystem::directoryOf(std::string_view prefix, std::string& hostDir) {
    if (!powered_) {
        return powerIsOff();
    }
    Place where;
    // The "X" gives the prefix a last component for locateDirectory to set aside; it is never
    // looked up. "MSG\" becomes "MSG\X" and yields the directory MSG.
    if (const FsResult code = locateDirectory(std::string(prefix) + "X", where);
        code != FailureCode::none) {
        return code;
    }
    hostDir = joinTreePath(where.names);
    return FailureCode::none;
}

// The replacement is made under a name of its own that no other entry has, in the
// target's directory.
FsResult MemoryFileSystem::beginReplace(std::string_view dosPath, FileHandle& temp) {
    temp.reset();
    if (!powered_) {
        return powerIsOff();
    }
    Place where;
    if (const FsResult code = locate(dosPath, where); code != FailureCode::none) {
        return code;
    }
    if (where.entry != nullptr && where.entry->directory) {
        return failed(FailureCode::pathFileAccessError, where.path(), "not a plain file");
    }
    Place own = where;
    do {
        own.name = replacementName(treeProcess, ++replacements_);
    } while (own.dir != nullptr && own.dir->entries.contains(own.name));
    if (const FsResult code = createFile(own); code != FailureCode::none) {
        return code;
    }
    std::shared_ptr<Node> was;
    FileVersion wasVersion;
    if (where.entry != nullptr) {
        was = own.dir->entries.at(where.name);
        wasVersion = versionOfNode(*was);
    }
    pending_[own.path()] = Pending{where.names, where.name, false, std::move(was), wasVersion};
    return bind(own.dir->entries.at(own.name), own.path(), OpenMode::readWriteCreate, temp);
}

void MemoryFileSystem::flushReplacements(std::span<FileHandle* const> temps,
                                         std::span<FsResult> codes) {
    // Each file has its own flush point and the power is checked anew each time. If the hook cuts
    // it at the second of three, the first has succeeded, the second reports the loss and so does
    // the third.
    for (std::size_t i = 0; i < temps.size(); ++i) {
        const MemoryFile* own = powered_ ? ownOf(*temps[i]) : nullptr;
        const auto found = pending_.find(temps[i]->hostPath());
        if (!powered_) {
            codes[i] = powerIsOff();
        } else if (own == nullptr) {
            codes[i] = FailureCode::badFileNameOrNumber;
        } else if (found == pending_.end()) {
            codes[i] =
                flushPoint(own->node.get(), temps[i]->hostPath());  // a file written in place
        } else if (found->second.flushed) {
            // A replacement is flushed once; asking again succeeds without running the hook. Later
            // writes do not clear the mark, so all bytes must be written before this flush.
            codes[i] = FailureCode::none;
        } else {
            // Marked before flushPoint runs the hook; found is not used after that.
            found->second.flushed = true;
            codes[i] = flushPoint(own->node.get(), temps[i]->hostPath());
        }
    }
}

// Flushed first when no batch flushed it.
// Only while the target holds the file it held when the replacement was begun.
FsResult MemoryFileSystem::placeReplacement(FileHandle& temp, std::string_view dosPath,
                                            Placement& placement) {
    (void)dosPath;  // the target was found when the replacement was begun
    placement = Placement::placed;
    if (!powered_) {
        return powerIsOff();
    }
    const auto found = pending_.find(temp.hostPath());
    if (ownOf(temp) == nullptr || found == pending_.end()) {
        return FailureCode::badFileNameOrNumber;
    }
    const Pending pending = found->second;
    FsResult code;
    if (!pending.flushed) {
        found->second.flushed = true;
        code = flushPoint(ownOf(temp)->node.get(), temp.hostPath());
    }
    if (code == FailureCode::none) {
        placement = placementOf(pending);
        if (placement != Placement::placed) {
            abandonReplace(temp);
            return FailureCode::none;
        }
        code = putInPlace(temp, pending);
    }
    if (code != FailureCode::none) {
        abandonReplace(temp);
        return code;
    }
    pending_.erase(temp.hostPath());
    return close(temp);
}

Placement MemoryFileSystem::placementOf(const Pending& pending) {
    if (pending.was == nullptr) {
        return Placement::placed;
    }
    Node* dir = directoryNodeAt(pending.dir);
    const auto target =
        dir == nullptr ? decltype(dir->entries)::iterator{} : dir->entries.find(pending.target);
    if (dir == nullptr || target == dir->entries.end()) {
        return Placement::targetGone;
    }
    return target->second == pending.was && versionOfNode(*pending.was) == pending.wasVersion
               ? Placement::placed
               : Placement::targetReplaced;
}

// As a rename does: the replacement's node takes the target's name.
FsResult MemoryFileSystem::putInPlace(FileHandle& temp, const Pending& pending) {
    Node* dir = directoryNodeAt(pending.dir);
    const MemoryFile* own = temp.as<MemoryFile>();
    if (own == nullptr) {
        return failed(FailureCode::badFileNameOrNumber, temp.hostPath(), "Bad file descriptor");
    }
    const std::shared_ptr<Node>& node = own->node;
    const std::string ownName = namesOf(temp.hostPath()).back();
    // The entry must still lead to the node this handle holds. Otherwise the file was removed, or
    // another now bears its name, and that one must not be moved.
    if (dir == nullptr || !dir->entries.contains(ownName) || dir->entries.at(ownName) != node) {
        return failed(FailureCode::fileNotFound, temp.hostPath(), "No such file or directory");
    }
    const auto target = dir->entries.find(pending.target);
    if (target != dir->entries.end() && target->second->directory) {
        return failed(FailureCode::pathFileAccessError, treePathOf(pending.dir, pending.target),
                      "Is a directory");
    }
    // Built before the entries change, while the target's old node can still be taken into the
    // record. replaced is null when there was no such file.
    DirectoryChange rename{.kind = DirectoryChange::Kind::rename,
                           .dir = dir,
                           .name = pending.target,
                           .node = node,
                           .fromDir = dir,
                           .fromName = ownName,
                           .replaced = target == dir->entries.end() ? nullptr : target->second};
    // node refers to the pointer held by the open file, so erasing the old entry next does not
    // invalidate it.
    dir->entries[pending.target] = node;
    dir->entries.erase(ownName);
    uncommitted_.push_back(std::move(rename));
    // Tells syncDirectories that there is something to flush.
    renamedSinceSync_ = true;
    return FailureCode::none;
}

// The directories renamed into are flushed: a commit, when there were any.
FsResult MemoryFileSystem::syncDirectories() {
    if (!powered_) {
        return powerIsOff();
    }
    // Without a rename since the last call there is no flush point, so the flush count does not
    // move and the hook does not run.
    if (!renamedSinceSync_) {
        return FailureCode::none;
    }
    renamedSinceSync_ = false;
    return flushPoint(nullptr, "");
}

void MemoryFileSystem::abandonReplace(FileHandle& temp) {
    pending_.erase(temp.hostPath());
    // With the power off, or a handle from before a cut, only the handle is released. The entry
    // stays behind for removeLeftoverReplacements.
    const MemoryFile* own = powered_ ? ownOf(temp) : nullptr;
    if (own == nullptr) {
        temp.reset();
        return;
    }
    std::vector<std::string> names = namesOf(temp.hostPath());
    const std::string ownName = names.back();
    names.pop_back();
    Node* dir = directoryNodeAt(names);
    // Removed only if the name still leads to this very node, so another file that has taken the
    // name is left alone.
    if (dir != nullptr && dir->entries.contains(ownName) && dir->entries.at(ownName) == own->node) {
        removedEntry(dir, ownName);
    }
    temp.reset();
}

// Answers only between beginReplace and the commit or abandonment, while the replacement has its
// entry in pending_.
FsResult MemoryFileSystem::targetOf(FileHandle& temp, std::string& hostPath) {
    if (!powered_) {
        return powerIsOff();
    }
    const auto found = pending_.find(temp.hostPath());
    if (ownOf(temp) == nullptr || found == pending_.end()) {
        return FailureCode::badFileNameOrNumber;
    }
    hostPath = treePathOf(found->second.dir, found->second.target);
    return FailureCode::none;
}

FsResult MemoryFileSystem::targetVersionOf(FileHandle& temp, std::optional<FileVersion>& version) {
    if (!powered_) {
        return powerIsOff();
    }
    const auto found = pending_.find(temp.hostPath());
    if (ownOf(temp) == nullptr || found == pending_.end()) {
        return FailureCode::badFileNameOrNumber;
    }
    version.reset();
    if (found->second.was != nullptr) {
        version = found->second.wasVersion;
    }
    return FailureCode::none;
}

FsResult MemoryFileSystem::flush(FileHandle& file) {
    if (!powered_) {
        return powerIsOff();
    }
    // Writability is not asked for, so a handle opened for reading can be flushed too.
    const MemoryFile* own = ownOf(file);
    return own == nullptr ? FailureCode::badFileNameOrNumber
                          : flushPoint(own->node.get(), file.hostPath());
}

FsResult MemoryFileSystem::truncate(FileHandle& file, std::uint64_t size) {
    const MemoryFile* own = nullptr;
    if (const FsResult refused = writableOf(file, own); refused != FailureCode::none) {
        return refused;
    }
    // Recorded as a cut even when the size equals the present length, so flushCommits treats the
    // file as changed in length.
    changeData(own->node, DataChange{.cut = true, .offset = size});
    return FailureCode::none;
}

FsResult MemoryFileSystem::identityOf(FileHandle& file, FileIdentity& identity) {
    if (!powered_) {
        return powerIsOff();
    }
    const MemoryFile* own = ownOf(file);
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    // The first part is the same for all files, so the serial alone tells them apart. Two handles
    // on one node compare equal.
    identity = FileIdentity{1, own->node->serial};
    return FailureCode::none;
}

FileVersion MemoryFileSystem::versionOfNode(const Node& node) {
    return FileVersion{FileIdentity{1, node.serial}, node.bytes.size(), 0,
                       static_cast<std::int64_t>(std::hash<std::string>{}(node.bytes))};
}

FsResult MemoryFileSystem::versionOf(FileHandle& file, FileVersion& version) {
    if (!powered_) {
        return powerIsOff();
    }
    const MemoryFile* own = ownOf(file);
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    version = versionOfNode(*own->node);
    return FailureCode::none;
}

FsResult MemoryFileSystem::checkOwnFile(FileHandle& file) {
    if (!powered_) {
        return powerIsOff();
    }
    const MemoryFile* own = ownOf(file);
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    if (own->node->anotherUsers) {
        return failed(FailureCode::pathFileAccessError, file.hostPath(),
                      "it is owned by another user, not by this run's user");
    }
    return FailureCode::none;
}

// By the tree path, names exactly as they are; a new file only in a directory that is
// there.
FsResult MemoryFileSystem::openHostFile(const std::string& hostPath, OpenMode mode,
                                        FileHandle& file) {
    file.reset();
    if (!powered_) {
        return powerIsOff();
    }
    std::vector<std::string> names = namesOf(hostPath);
    // A path that leads to the root has no names; it is treated as a missing file and refused in
    // every mode.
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
        // Gives pathNotFound when the parent directory is missing.
        if (const FsResult code = createFile(where); code != FailureCode::none) {
            return code;
        }
    } else if (mode == OpenMode::writeTruncate) {
        changeData(where.dir->entries.at(where.name), DataChange{.cut = true});
    }
    // The handle carries hostPath as it was given, not a path rebuilt from the names.
    return bind(where.dir->entries.at(where.name), hostPath, mode, file);
}

// The removal is flushed with its directory: a commit.
FsResult MemoryFileSystem::removeHostFile(const std::string& hostPath) {
    if (!powered_) {
        return powerIsOff();
    }
    std::vector<std::string> names = namesOf(hostPath);
    const Node* node = names.empty() ? nullptr : nodeAt(names);
    if (node == nullptr || node->directory) {
        return failed(
            node == nullptr ? FailureCode::fileNotFound : FailureCode::pathFileAccessError,
            hostPath, node == nullptr ? "No such file or directory" : "Is a directory");
    }
    const std::string name = names.back();
    names.pop_back();
    removedEntry(directoryNodeAt(names), name);
    // Unlike remove, this settles the removal before it returns, along with every other directory
    // change still waiting.
    return flushPoint(nullptr, hostPath);
}

// Every run of the tree has ended: a file under the replacement pattern is a leftover.
void MemoryFileSystem::removeLeftoverReplacements(const std::string& hostDir) {
    Node* dir = powered_ ? directoryNodeAt(namesOf(hostDir)) : nullptr;
    if (dir == nullptr) {
        return;
    }
    // Collected first, because removedEntry erases from the map the loop above walks through.
    std::vector<std::string> leftovers;
    for (const auto& [name, node] : dir->entries) {
        pid_t process = 0;
        // The process number read from the name is not looked at: a leftover of any process goes.
        if (!node->directory && isReplacementName(name, process)) {
            leftovers.push_back(name);
        }
    }
    for (const std::string& name : leftovers) {
        removedEntry(dir, name);
    }
}

// Splits a tree path into names from the root, resolving "." and ".." on the way. With the current
// directory /A/B, "../C//./D" gives A, C, D. A ".." at the root is ignored.
std::vector<std::string> MemoryFileSystem::namesOf(std::string_view treePath) const {
    std::vector<std::string> names;
    if (treePath.empty() || treePath.front() != '/') {
        names = current_;
    }
    std::size_t start = 0;
    while (start <= treePath.size()) {
        // Without a further slash this is the end of the path, and start then moves past it, which
        // ends the loop.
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
    // No names lead to the root itself. Names must match exactly here, with none of the matching
    // done for DOS paths.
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

// Throws instead of returning a code, as a wrong path here is a mistake in the test itself.
MemoryFileSystem::Node& MemoryFileSystem::directoryAt(const std::vector<std::string>& names,
                                                      bool make) {
    Node* node = root_.get();
    for (const std::string& name : names) {
        auto entry = node->entries.find(name);
        if (entry == node->entries.end()) {
            if (!make) {
                throw std::invalid_argument("no directory " + joinTreePath(names));
            }
            // Made without a DirectoryChange, so the new directory counts as already on disk.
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
    // The letter is stored in upper case, so 'c' and 'C' set the same drive. Whether the directory
    // exists is left to startDirectory.
    drives_.directories[asciiUpper(std::string_view(&letter, 1)).front()] = std::move(treePath);
}

void MemoryFileSystem::setCurrentDirectory(std::string_view treePath) {
    std::vector<std::string> names = namesOf(treePath);
    // Called for its exception: a path that is no directory throws before current_ is changed.
    directoryAt(names, false);
    current_ = std::move(names);
}

std::string MemoryFileSystem::currentDirectory() const {
    return joinTreePath(current_);
}

void MemoryFileSystem::makeDir(std::string_view treePath) {
    // Changes still waiting are settled first, since the edit itself is not recorded and counts as
    // durable.
    commitDirectories();
    directoryAt(namesOf(treePath), true);
}

void MemoryFileSystem::write(std::string_view treePath, std::string_view bytes) {
    std::vector<std::string> names = namesOf(treePath);
    if (names.empty()) {
        throw std::invalid_argument("the root is no file");
    }
    const std::string name = names.back();
    names.pop_back();
    commitDirectories();
    // Missing directories are made on the way. The reference is null for a new name, and filling
    // it puts the file in the tree.
    std::shared_ptr<Node>& entry = directoryAt(names, true).entries[name];
    if (entry == nullptr) {
        entry = std::make_shared<Node>();
        // An existing file keeps its node and serial, so open handles see the new bytes and its
        // identity stays.
        entry->serial = ++serials_;
    }
    if (entry->directory) {
        throw std::invalid_argument(std::string(treePath) + " is a directory");
    }
    // Drops the waiting changes before the bytes are replaced, so the new content counts as being
    // on disk.
    makeDurable(*entry);
    entry->bytes = std::string(bytes);
}

// A missing file and an empty one both give an empty string; exists tells them apart.
std::string MemoryFileSystem::read(std::string_view treePath) const {
    const Node* node = nodeAt(namesOf(treePath));
    return node == nullptr || node->directory ? std::string() : node->bytes;
}

std::string& MemoryFileSystem::bytesOf(std::string_view treePath) {
    Node* node = nodeAt(namesOf(treePath));
    if (node == nullptr || node->directory) {
        throw std::invalid_argument("no file " + std::string(treePath));
    }
    // Edits through the returned reference bypass changeData. With nothing left waiting, the next
    // recorded change takes them into its durable copy.
    commitDirectories();
    makeDurable(*node);
    return node->bytes;
}

void MemoryFileSystem::giveToAnotherUser(std::string_view treePath) {
    Node* node = nodeAt(namesOf(treePath));
    if (node == nullptr || node->directory) {
        throw std::invalid_argument("no file " + std::string(treePath));
    }
    node->anotherUsers = true;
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
    // A path that leads nowhere gives an empty list, not an error.
    if (node != nullptr) {
        for (const auto& entry : node->entries) {
            names.push_back(entry.first);
        }
    }
    return names;
}

namespace {

// Being a template, it can walk the nodes without naming their type.
template <typename Directory>
void addBelow(const Directory& dir, const std::string& prefix,
              std::map<std::string, std::string>& out) {
    for (const auto& [name, node] : dir.entries) {
        if (node->directory) {
            // The lookup alone creates the key with an empty value, so empty directories show up
            // too. A file A holding "x" beside an empty directory S gives "A" with "x" and "S/"
            // with nothing.
            out[prefix + name + "/"];
            addBelow(*node, prefix + name + "/", out);
        } else {
            out[prefix + name] = node->bytes;
        }
    }
}

}  // namespace

// Keys are relative to treePath. A missing path or a plain file gives an empty map.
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
    // Settled before the entry goes, because the records hold plain pointers to directories and
    // the one erased may be among them.
    commitDirectories();
    // A directory goes together with everything below it; nothing is recorded, so no later step
    // can bring it back.
    if (dir == nullptr || dir->entries.erase(name) == 0) {
        throw std::invalid_argument("no entry " + std::string(treePath));
    }
}

}  // namespace velkor::test
