#pragma once
// Owners and groups by the names the system gives them (the password and group
// databases), for the words a sysop reads.

#include <sys/types.h>

#include <optional>
#include <string>

namespace velkor {

// The name of the user or group, or none where the system has no name for it.
std::optional<std::string> userNameOf(uid_t user);
std::optional<std::string> groupNameOf(gid_t group);

// "bbs", or "1001" for a user or group that has no name.
std::string userText(uid_t user);
std::string groupText(gid_t group);

// What sudo takes for -u or -g: the name, or "'#1001'" (the number, quoted for the shell)
// where there is none.
std::string sudoUserWord(uid_t user);
std::string sudoGroupWord(gid_t group);

}  // namespace velkor
