#include "platform/guards/run_identity.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files/owner_names.hpp"

namespace velkor {

namespace {

// A user as the run takes it on: from the user database, or, for an owner with no
// entry there, the bare uid with the directory's group and no other groups.
struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    bool inDatabase = true;
};

std::optional<Account> accountOf(const passwd* entry) {
    if (entry == nullptr) {
        return std::nullopt;
    }
    return Account{entry->pw_name, entry->pw_uid, entry->pw_gid, true};
}

std::optional<Account> accountNamed(const std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0) {
        return std::nullopt;
    }
    return accountOf(found);
}

std::optional<Account> accountOfUid(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0) {
        return std::nullopt;
    }
    return accountOf(found);
}

RunIdentity failedWith(int status, std::string error) {
    return RunIdentity{.status = status, .error = std::move(error), .root = false, .name = {}};
}

// Whether the process holds none of root's groups but those the user database gives the
// user: the groups root started with are all gone.
bool keepsNothingOfRoots(const Account& account) {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    if (::getgroups(static_cast<int>(groups.size()), groups.data()) < 0) {
        return false;
    }
    if (!account.inDatabase && !groups.empty()) {
        return false;
    }
    return ::getegid() == account.gid && ::geteuid() == account.uid;
}

// The groups first, then the group, then the user: once the uid is given up, the rest
// can no longer be changed.
RunIdentity become(const Account& account) {
    const int groups = account.inDatabase ? ::initgroups(account.name.c_str(), account.gid)
                                          : ::setgroups(0, nullptr);
    if (groups != 0 || ::setresgid(account.gid, account.gid, account.gid) != 0 ||
        ::setresuid(account.uid, account.uid, account.uid) != 0) {
        return failedWith(1, "cannot act as " + account.name + ": " + std::strerror(errno) +
                                 "; nothing was changed");
    }
    if (!keepsNothingOfRoots(account)) {
        return failedWith(1, "cannot act as " + account.name +
                                 ": the process still holds a group or id of root's; nothing "
                                 "was changed");
    }
    return RunIdentity{.status = 0, .error = {}, .root = false, .name = account.name};
}

RunIdentity actAs(const Account& account) {
    if (account.uid == 0) {
        return RunIdentity{.status = 0, .error = {}, .root = true, .name = account.name};
    }
    return become(account);
}

RunIdentity takeNamedUser(const std::string& requested) {
    const std::optional<Account> account = accountNamed(requested);
    if (!account) {
        return failedWith(2, "no such user '" + requested + "' (--user=" + requested + ")");
    }
    const uid_t self = ::geteuid();
    if (self != 0) {
        if (account->uid != self) {
            return failedWith(2, "only root may run velkor as another user (--user=" + requested +
                                     "; this run's user is " + userText(self) + ")");
        }
        return RunIdentity{.status = 0, .error = {}, .root = false, .name = account->name};
    }
    return actAs(*account);
}

// Root without --user acts as the owner of the directory it runs in.
RunIdentity takeOwnerOfDirectory() {
    struct stat info {};
    if (::stat(".", &info) != 0) {
        return failedWith(1, std::string("cannot look at the directory it runs in: ") +
                                 std::strerror(errno) + "; nothing was changed");
    }
    if (info.st_uid == 0) {
        return RunIdentity{.status = 0, .error = {}, .root = true, .name = "root"};
    }
    std::optional<Account> account = accountOfUid(info.st_uid);
    if (!account && info.st_gid == 0) {
        // The directory's group would be root's own group: a run as that owner would
        // keep a right of root's.
        return failedWith(1, "the directory it runs in is owned by " + userText(info.st_uid) +
                                 ", who has no entry in the user database, and its group is "
                                 "root's; give the directory a group (chgrp GROUP .), or name "
                                 "the user to act as with --user=NAME; nothing was changed");
    }
    if (!account) {
        account = Account{userText(info.st_uid), info.st_uid, info.st_gid, false};
    }
    return become(*account);
}

}  // namespace

RunIdentity takeRunIdentity(const std::string& requested) {
    if (!requested.empty()) {
        return takeNamedUser(requested);
    }
    if (::geteuid() != 0) {
        return RunIdentity{.status = 0, .error = {}, .root = false, .name = userText(::geteuid())};
    }
    return takeOwnerOfDirectory();
}

}  // namespace velkor
