#pragma once
// The run's constants.

#include <string_view>

namespace velkor {

constexpr std::string_view versionText = "V2.12D";
constexpr std::string_view reportFileName = "VELK.OUT";
constexpr std::string_view logFileName = "VELKOR.LOG";
constexpr std::string_view paramFileName = "PARMS.BB";
constexpr std::string_view defaultConfigFile = "VELK.001";
constexpr std::string_view lineEnd = "\r\n";
// The exit status of a run that finds the base held by another run (EX_TEMPFAIL: cron
// wrappers and systemd take it as "try later").
constexpr int lockRefusedStatus = 75;

// Channels of the file table.
constexpr int mainChannel = 1;    // parameter file, configuration file, message index, log
constexpr int secondChannel = 2;  // no-strip list, message body
constexpr int reportChannel = 5;  // report file

}  // namespace velkor
