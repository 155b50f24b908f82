#pragma once
// A run that acts as root writes only in directories that root alone can change: one
// that another user can write in, or that is reached through a symbolic link another
// user owns, would let that user plant a name (a link to a file of root's) for the run
// to write through. The check is made on each directory the run will write in, before
// anything is changed.

#include <string>

namespace velkor {

// Who other than root can change the host directory or a link on the way to it, with
// the way out: "can be written by bbs; run velkor as bbs: sudo -u bbs velkor, or velkor
// --user=bbs". Empty when nobody can, or when the directory cannot be looked at (the
// run then meets that on its own).
std::string othersWhoMayWrite(const std::string& hostDir);

}  // namespace velkor
