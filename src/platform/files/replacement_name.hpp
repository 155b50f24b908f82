#pragma once
// The names of the run's own replacement files: ".velkor-<process id>-<count>.new", a
// dot name that no DOS program can see or spell, made with O_EXCL so that it is no
// other file's. A file is ever removed as a leftover of a killed run only when its name
// has exactly this form.

#include <sys/types.h>
#include <string>
#include <string_view>

namespace velkor {

std::string replacementName(pid_t process, unsigned long count);
// Whether name has the form of a replacement file's name; process is set to the id of
// the run that made it.
bool isReplacementName(std::string_view name, pid_t& process);

}  // namespace velkor
