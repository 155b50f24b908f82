#pragma once
// Who holds a lock that a run could not take. The kernel lists every lock it holds in
// /proc/locks, each with the process that took it and the device and inode of its file;
// the list is only read, so finding a holder writes nothing anywhere. A holder the list
// does not show (a process in another pid namespace, a file system whose files the list
// names by another device) is not named.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// The processes that hold an flock on the file of the device and inode, as the lines of
// /proc/locks show them, in ascending order; waiters and other kinds of lock are left out.
std::vector<pid_t> flockHoldersIn(std::string_view locks, dev_t device, ino_t inode);

// The holders of an flock on the open file or directory fd, from /proc/locks; none when
// the list cannot be read.
std::vector<pid_t> flockHoldersOf(int fd);

// "process 1234", "processes 12 and 34", "processes 12, 34 and 56"; empty for none.
std::string processesText(const std::vector<pid_t>& processes);

// Who holds a lock, as truthfully as the system tells: "held by another run of velkor
// (process 1234)", "held by other runs of velkor (processes 12 and 34)", or, for a
// process whose program is not velkor, "held by process 1234 (flock, user nobody), which
// is not a run of velkor"; "held by another process, which the system does not name" for
// none. A process is a run of velkor when its program is this one, or is named velkor.
std::string heldByText(const std::vector<pid_t>& processes);

}  // namespace velkor
