#pragma once
// Small steps on Linux paths and descriptors that the file system's rooms share: the
// parent and last name of a host path, opening only plain files, flushing, and following
// symbolic links. Each gives 0 or the failure code the host condition maps to.

#include <string>

namespace velkor {

// The failure code of the errno the last host call left.
int lastError();

std::string parentOf(const std::string& path);
std::string baseNameOf(const std::string& path);

// Opens without waiting on a FIFO or device (O_NONBLOCK; it changes nothing for a plain
// file) and keeps only plain files. -1 with the failure code in code otherwise.
// reason, when given, gets the system's words for a failure.
int openPlainFile(const std::string& path, int flags, int& code, int createMode = 0666,
                  std::string* reason = nullptr);

// fsync, where the file system can; 0 or the failure code.
int syncFile(int fd);
int syncDirectory(const std::string& dir);

// The path of the entry that path finally stands for after its symbolic links (a link's
// target may itself not exist yet).
int followSymlinks(std::string path, std::string& target);

}  // namespace velkor
