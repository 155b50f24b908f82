#pragma once
// The names of the run's own replacement files:
// ".velkor-<process id>-<start>-<boot>-<count>.new", a dot name that no DOS program can
// see or spell, made with O_EXCL so that it is no other file's. The start (the process's
// start in clock ticks after boot) and the boot (the first eight hex digits of the
// kernel's boot id) tell the run from a later process given the same number, which
// numbers come round to. A file is ever removed as a leftover of a killed run only when
// its name has exactly this form, or the shorter ".velkor-<process id>-<count>.new" of
// the versions before, whose maker is known by its number alone.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

// The process that made a replacement file.
struct ReplacementMaker {
    pid_t process = 0;
    std::uint64_t start = 0;  // 0: unknown (a name of the versions before)
    std::string boot;         // empty: unknown

    bool operator==(const ReplacementMaker&) const = default;
};

// This process, as /proc tells it (start and boot unknown where it cannot).
ReplacementMaker thisProcessAsMaker();
// When the process numbered process started, in clock ticks after boot; 0 when /proc
// cannot tell (no such process).
std::uint64_t processStart(pid_t process);
// The first eight hex digits of the kernel's boot id; empty when unknown.
std::string bootTag();

std::string replacementName(const ReplacementMaker& maker, unsigned long count);
// The shorter name of the versions before.
std::string replacementName(pid_t process, unsigned long count);
// Whether name has the form of a replacement file's name; maker is set to what it tells
// of the run that made it.
bool isReplacementName(std::string_view name, ReplacementMaker& maker);
bool isReplacementName(std::string_view name, pid_t& process);

}  // namespace velkor
