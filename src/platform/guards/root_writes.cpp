#include "platform/guards/root_writes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/files/owner_names.hpp"

namespace velkor {

namespace {

constexpr int maxLinkHops = 40;

std::string runAs(uid_t user) {
    const std::string name = userText(user);
    return "; run velkor as " + name + ": sudo -u " + sudoUserWord(user) +
           " velkor, or velkor --user=" + name;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        return path;
    }
    return std::string(cwd.data()) + "/" + path;
}

std::vector<std::string> namesOf(const std::string& path) {
    std::vector<std::string> names;
    std::string name;
    for (const char c : path + "/") {
        if (c != '/') {
            name += c;
        } else if (!name.empty()) {
            names.push_back(std::move(name));
            name.clear();
        }
    }
    return names;
}

std::string linkTarget(const std::string& path) {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    return n <= 0 ? std::string() : std::string(buffer.data(), static_cast<std::size_t>(n));
}

// The directory's own writers: its owner, its group, everyone.
std::string writersOf(const std::string& dir, const struct stat& info) {
    if (info.st_uid != 0 && (info.st_mode & S_IWUSR) != 0) {
        return "can be written by " + userText(info.st_uid) + runAs(info.st_uid);
    }
    if (info.st_gid != 0 && (info.st_mode & S_IWGRP) != 0) {
        return "can be written by the group " + groupText(info.st_gid) +
               "; take its write permission away (chmod g-w " + dir +
               "), or run velkor as a user of the base with --user=NAME";
    }
    if ((info.st_mode & S_IWOTH) != 0) {
        return "can be written by every user; take their write permission away (chmod o-w " + dir +
               ")";
    }
    return {};
}

}  // namespace

// The path is walked one name at a time, each symbolic link on the way looked at before
// it is followed, as the kernel would follow it.
std::string othersWhoMayWrite(const std::string& hostDir) {
    std::vector<std::string> pending = namesOf(absolute(hostDir));
    std::string walked;
    int hops = 0;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const std::string& name = pending[i];
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            walked = walked.substr(0, walked.rfind('/'));
            continue;
        }
        const std::string path = walked + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return {};
        }
        if (!S_ISLNK(info.st_mode)) {
            walked = path;
            continue;
        }
        if (info.st_uid != 0) {
            return "is reached through the symbolic link " + path + ", owned by " +
                   userText(info.st_uid) + runAs(info.st_uid);
        }
        const std::string target = linkTarget(path);
        if (target.empty() || ++hops > maxLinkHops) {
            return {};
        }
        std::vector<std::string> rest = namesOf(target);
        rest.insert(rest.end(), pending.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    pending.end());
        pending = std::move(rest);
        i = static_cast<std::size_t>(-1);
        if (target.front() == '/') {
            walked.clear();
        }
    }
    struct stat info {};
    const std::string dir = walked.empty() ? std::string("/") : walked;
    if (::stat(dir.c_str(), &info) != 0) {
        return {};
    }
    return writersOf(dir, info);
}

}  // namespace velkor
