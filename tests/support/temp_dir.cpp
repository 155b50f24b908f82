/*
 * Makes a uniquely named directory with mkdtemp, keeps its path in path_ and removes the tree in
 * the destructor. The file methods turn a relative name into a full path through pathOf and then
 * work straight on the disk, so that path is the object's whole state. Creating and writing throw
 * on failure, while the clean-up and the existence test drop their errors.
 */
#include "temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace velkor::test {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
    std::string pattern = (fs::path(parent) / "velkor-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        // Built anew for the second try, because mkdtemp writes its result over the X characters
        // in place.
        pattern = (fs::temp_directory_path() / "velkor-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary directory");
        }
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only directories behind; open them up before removing.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // The mode is changed before the iterator moves on, since that step opens the directory.
        // is_directory follows links, so without the symlink test the target of a link could have
        // its mode changed outside the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempDir::pathOf(std::string_view name) const {
    return (fs::path(path_) / fs::path(name)).string();
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    const fs::path target = pathOf(name);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + target.string());
    }
}

std::string TempDir::read(std::string_view name) const {
    std::ifstream in(pathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::exists(std::string_view name) const {
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    return fs::exists(fs::symlink_status(pathOf(name), ignored));
}

void TempDir::makeDir(std::string_view name) const {
    fs::create_directories(pathOf(name));
}

}  // namespace velkor::test
