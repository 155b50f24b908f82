#pragma once
// The user a run acts as. A run started as root in a directory that another user owns
// (the BBS's user, whose network-facing program writes there) takes that user's identity
// before it opens any file: its uid, primary gid and supplementary groups, from the user
// database. Nothing that user plants in the base can then make the run touch a file the
// user could not touch anyway. --user=NAME names the user; only root may name another.

#include <string>

namespace velkor {

struct RunIdentity {
    int status = 0;     // 0 when the run may go on; 2 for a wrong --user, 1 when it failed
    std::string error;  // the stderr line's text, without "velkor: ", when status is not 0
    bool root = false;  // the run acts as root (and must write only where root alone can)
    std::string name;   // the user the run acts as
};

// Takes the identity the run acts as: the user named (empty for none), else, for root,
// the owner of the directory the run runs in.
RunIdentity takeRunIdentity(const std::string& requested);

}  // namespace velkor
