/*
 * Looks up the names of user and group ids in the system's databases and gives a text for each id
 * even when no name is found. Both lookups go through one template that handles the buffer, and
 * the text functions differ only in how they write an id without a name.
 */
#include "platform/files/owner_names.hpp"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <vector>

namespace velkor {

namespace {

constexpr std::size_t firstBufferSize = 1024;
// Doubling from 1024 reaches this limit after ten steps; an entry too large even for it counts as
// not found.
constexpr std::size_t largestBufferSize = std::size_t{1} << 20;

// Calls lookup(entry, buffer, size, result), the reentrant form of the database's call,
// with a buffer that grows while it is too small; the name field of the entry found.
template <typename Entry, typename Lookup>
std::optional<std::string> nameFound(Lookup lookup, char* Entry::*name) {
    std::vector<char> buffer(firstBufferSize);
    while (true) {
        Entry entry{};
        Entry* result = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &result);
        if (error == ERANGE && buffer.size() < largestBufferSize) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A null result with no error means the id has no entry. That, a failed lookup and an
        // empty name all give nullopt, so callers cannot tell them apart.
        if (error != 0 || result == nullptr || result->*name == nullptr ||
            *(result->*name) == '\0') {
            return std::nullopt;
        }
        // The name points into buffer, which is freed on return, so it is copied into a string
        // here.
        return std::string(result->*name);
    }
}

}  // namespace

std::optional<std::string> userNameOf(uid_t id) {
    return nameFound<passwd>(
        [id](passwd* entry, char* buffer, std::size_t size, passwd** result) {
            return ::getpwuid_r(id, entry, buffer, size, result);
        },
        &passwd::pw_name);
}

std::optional<std::string> groupNameOf(gid_t id) {
    return nameFound<group>(
        [id](group* entry, char* buffer, std::size_t size, group** result) {
            return ::getgrgid_r(id, entry, buffer, size, result);
        },
        &group::gr_name);
}

std::string userText(uid_t user) {
    return userNameOf(user).value_or(std::to_string(user));
}

std::string groupText(gid_t group) {
    return groupNameOf(group).value_or(std::to_string(group));
}

// An id without a name becomes '#1000', the form sudo takes for a numeric id. The quotes keep a
// shell from reading the # as the start of a comment.
std::string sudoUserWord(uid_t user) {
    return userNameOf(user).value_or("'#" + std::to_string(user) + "'");
}

std::string sudoGroupWord(gid_t group) {
    return groupNameOf(group).value_or("'#" + std::to_string(group) + "'");
}

}  // namespace velkor
