#include "run/velkor_main.hpp"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/constants.hpp"
#include "run/command_line.hpp"
#include "run/host_run.hpp"

namespace velkor {

namespace {

constexpr std::string_view helpText =
    R"(Usage: velkor [--drive X:=DIR]... [--dry-run] [--stats] [--wait[=SECONDS]]
              [--no-lock] [--batch=N] [--user=NAME] [--] [COMMAND TAIL]
       velkor -h | -? | --help | -V | --version

Strips the stacks of routing lines ("R:" lines) off the bulletins of the BBS
whose directory you run it in, keeping the originating line of each. It reads
PARMS.BB there, works through its configuration files (VELK.001 by default),
rewrites the selected message bodies and their index sizes, and writes the
report VELK.OUT for the BBS to import (made anew by every run: have the BBS
import it before the next one).

Command tail (letters in any case, anywhere on the line):
  H        stamp each stripped body with one routing line that records what
           was removed ("[Velkor removed n bytes in m Headers]")
  L        also enter each stripped message, with the lines removed, in the
           activity log VELKOR.LOG in Velkor's home directory
  (1)-(5)  keep the routing lines found among the first n lines of a body;
           when several are given the largest wins
  /x/y/    work through VELK.x, VELK.y, ... instead of VELK.001, in that
           order; a name is padded to three characters with zeros (/7/ is
           VELK.007) or keeps its last three; at most ten names

Beware: an H or an L anywhere in the tail switches its option on, also inside
a configuration name (/HAM/ turns on H); a list counts only when the tail ends
with its slash, so /002 and /002/ h both process VELK.001; a lone / processes
no configuration at all.

Options start with a dash and come before the command tail, whose letters
have none: h and l are tail letters, -h is the help, and a word after -- is
tail as it stands.

Host options (before the command tail):
  --drive X:=DIR  map the DOS drive X: of PARMS.BB and configuration paths to
                  the Linux directory DIR (repeatable); an unmapped drive is
                  "path not found"
  --dry-run       preview: select and strip in memory, report per message
                  what would be removed, and change nothing on disk
  --stats         end with one line of figures on standard error (messages
                  looked at and stripped, routing lines and bytes removed,
                  bodies missing, seconds), also when it is no terminal; a
                  terminal and --dry-run get it anyway
  --wait          when another run holds the base, wait for it to end
  --wait=SECONDS  ... but at most SECONDS, then give up (status 75)
  --no-lock       run without the lock, where the file system cannot lock
  --batch=N       put stripped bodies in place N at a time (default 128),
                  with one flush of their directory each; 1 for one at a time
  --user=NAME     act as the user NAME (only root may name another user)
  -h, -?, --help  show this help and exit
  -V, --version   show the version and exit
  --              end the options; the words after it are the command tail

Run as root in a directory another user owns (the BBS's), velkor takes that
user's identity (uid, groups) before it opens any file, and so has that user's
rights only; --user=NAME names the user. A run that stays root takes its
instructions (PARMS.BB, configurations, no-strip lists) only from files of
root's that no one else can write, and refuses to write in a directory another
user can change, or one above it, or one reached through another user's link.

One run at a time: a run holds a lock on the directory it runs in and on the
message index until it ends. A second run gives up at once with one line on
standard error and exit status 75, touching nothing, unless --wait is given.
Previews (--dry-run) may overlap each other, never a real run. SIGTERM, SIGINT
and SIGHUP stop a run after the message in hand (status 128 + the signal);
the next run takes up where it stopped.

Examples:
  velkor                  process VELK.001
  velkor h l (2)          ... with strip-count line and log, and keep the
                          routing lines among the first 2 lines
  velkor h /001/002/      process VELK.001 and VELK.002 with strip-count line
  velkor --drive C:=/srv --dry-run h /001/
                          ... a DOS tree C:\BBS kept in /srv/bbs

Exit status: 0 when the run ended and no failure was handled; 1 when a failure
was handled (each also named on standard error with its file and cause) or a
malformed configuration file stopped the run; 2 for a malformed or misplaced
host option; 75 when another run holds the base; 128 + n when signal n
stopped the run.
)";

std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program's name; with an argc of 0 or 1 the list is empty.
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

// The help or the version on standard output; status 1, with a line on standard error, when
// it could not be written (a full disk, a closed pipe), as a script piping it expects.
int printed(std::string_view text, const ProgramParts& parts) {
    // A successful write need not reset errno, so it is cleared first; otherwise a value left by
    // an earlier call could be named as the cause.
    errno = 0;
    // The flush brings a write error out now. Text still waiting in the buffer could fail after
    // status 0 had been returned.
    parts.out << text << std::flush;
    if (parts.out) {
        return 0;
    }
    // Copied before anything goes to the error stream, since that write may change errno.
    const int cause = errno;
    // The cause is added only when errno was set: a full disk gives the sentence, a colon and the
    // system's text for it, while 0 gives the sentence alone.
    parts.err << "velkor: cannot write to standard output"
              << (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string()) << "\n";
    return 1;
}

}  // namespace

int velkorProgram(const std::vector<std::string>& arguments, const ProgramParts& parts) {
    const CommandLine line = parseCommandLine(arguments);
    // Tested before help and version, so status 2 wins even when one of those flags is set as
    // well.
    if (!line.usageError.empty()) {
        // One line, so that cron's mail or a journal shows the whole of it.
        parts.err << "velkor: " << line.usageError << "; try 'velkor --help'\n";
        return 2;
    }
    if (line.host.help) {
        return printed(helpText, parts);
    }
    if (line.host.version) {
        // The joined string is a temporary that lives until printed returns, so the view passed to
        // it stays valid.
        return printed("velkor " + std::string(VELKOR_PACKAGE_VERSION) + " (" +
                           std::string(versionText) + ")\n",
                       parts);
    }
    // The status is passed on unchanged, for example 75 for a refused lock or 128 + 15 = 143 after
    // SIGTERM.
    return parts.run(line);
}

// The host's lock, signals and console are set up inside runOnHost, so a call for help or the
// version takes no lock.
int velkorMain(int argc, char** argv) {
    return velkorProgram(argumentsOf(argc, argv),
                         ProgramParts{.out = std::cout, .err = std::cerr, .run = runOnHost});
}

}  // namespace velkor
