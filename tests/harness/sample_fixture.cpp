#include "sample_fixture.hpp"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace velkor::test {

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

int exitStatusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program and its arguments as one shell command, each word quoted.
std::string commandLine(const std::vector<std::string>& words) {
    std::string command;
    for (const std::string& word : words) {
        command += (command.empty() ? "" : " ") + quoted(word);
    }
    return command;
}

// In dir, the words with standard input from /dev/null and the output in output's files
// "out" and "err".
std::string shellCommand(const std::string& dir, const std::vector<std::string>& words,
                         const TempDir& output) {
    return "cd " + quoted(dir) + " && " + commandLine(words) + " </dev/null >" +
           quoted(output.pathOf("out")) + " 2>" + quoted(output.pathOf("err"));
}

}  // namespace

// A program of this build with its arguments, behind the cross-compiling emulator's
// words (VELKOR_EMULATOR, words split at spaces; empty in a native build).
std::vector<std::string> underEmulator(const std::string& program,
                                       const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    std::istringstream emulator(VELKOR_EMULATOR);
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

void makeSampleBase(const TempDir& dir) {
    const std::string command = commandLine(underEmulator(VELKOR_SAMPLE_TOOL, {dir.path()}));
    if (exitStatusOf(std::system(command.c_str())) != 0) {
        throw std::runtime_error("make-sample failed: " + command);
    }
}

std::string sampleBodyName(int number) {
    return "MAIL/BB" + std::to_string(number) + ".MSG";
}

StrippedBody strippedWithCountLine(const std::string& body) {
    std::vector<std::string> routing;
    std::size_t at = 0;
    while (body.compare(at, 2, "R:") == 0) {
        const std::size_t end = body.find('\n', at) + 1;
        routing.push_back(body.substr(at, end - at));
        at = end;
    }
    StrippedBody stripped;
    stripped.headersRemoved = static_cast<int>(routing.size()) - 1;
    for (std::size_t i = 0; i + 1 < routing.size(); ++i) {
        stripped.removedBlock += routing[i];
    }
    stripped.bytesRemoved = static_cast<int>(stripped.removedBlock.size());
    const std::string countLine = "R:261222/1405 @:N6BBSX.#NCA.CA.USA.NO [Velkor removed " +
                                  std::to_string(stripped.bytesRemoved) + " bytes in " +
                                  std::to_string(stripped.headersRemoved) + " Headers]";
    stripped.body = countLine.substr(0, 79) + "\r\n" + routing.back() + body.substr(at);
    return stripped;
}

std::string previewLine(int number, const StrippedBody& stripped) {
    return "SRV>:Velkor would remove " + std::to_string(stripped.headersRemoved) + " headers (" +
           std::to_string(stripped.bytesRemoved) + " bytes) from msg. #" + std::to_string(number);
}

ProgramResult runProgram(const std::string& dir, const std::string& program,
                         const std::vector<std::string>& arguments) {
    const std::vector<std::string> words = underEmulator(program, arguments);
    return runHostProgram(dir, words.front(), {words.begin() + 1, words.end()});
}

ProgramResult runHostProgram(const std::string& dir, const std::string& program,
                             const std::vector<std::string>& arguments) {
    const TempDir output;
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const std::string command = shellCommand(dir, words, output);
    ProgramResult result;
    result.status = exitStatusOf(std::system(command.c_str()));
    result.out = output.read("out");
    result.err = output.read("err");
    return result;
}

ProgramResult runProgramAs(uid_t user, gid_t group, const std::string& dir,
                           const std::string& program, const std::vector<std::string>& arguments) {
    const TempDir output;
    if (::chown(output.path().c_str(), user, group) != 0) {
        throw std::runtime_error("cannot give the output directory to the user");
    }
    // A copy of the program the user can reach: the build may lie where only its own
    // user can enter (a clone in /root).
    const std::string copy = output.pathOf(fs::path(program).filename().string());
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const std::string command = shellCommand(dir, underEmulator(copy, arguments), output);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
            ::_exit(125);
        }
        ::_exit(exitStatusOf(std::system(command.c_str())) & 0xff);
    }
    int status = 0;
    ProgramResult result;
    result.status = child > 0 && ::waitpid(child, &status, 0) == child ? exitStatusOf(status) : -1;
    result.out = output.read("out");
    result.err = output.read("err");
    return result;
}

std::map<std::string, std::string> treeOf(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        tree[name] = entry.is_directory() ? std::string("<directory>") : fileBytes(entry.path());
    }
    return tree;
}

std::map<std::string, std::string> withRunTimesMasked(std::map<std::string, std::string> tree) {
    static const std::regex countLine(R"(R:\d{6}/\d{4}( @:[^\r\n]*\[Velkor removed))");
    static const std::regex entryTime(R"(\d\d:\d\d:\d\d on \d\d-\d\d-\d{4})");
    static const std::regex closingTime(R"(ran at \(\d\d:\d\d:\d\d\))");
    for (auto& [name, bytes] : tree) {
        bytes = std::regex_replace(bytes, countLine, "R:yymmdd/hhmm$1");
        bytes = std::regex_replace(bytes, entryTime, "hh:mm:ss on mm-dd-yyyy");
        bytes = std::regex_replace(bytes, closingTime, "ran at (hh:mm:ss)");
    }
    return tree;
}

}  // namespace velkor::test
