#pragma once
// The run's journal, ".velkor-journal" in the directory the run runs in: a dot name that
// no DOS program can see or spell. It is there from the start of a run to its end, so a
// run that finds it knows that the last run was killed or stopped before its end. While
// a body takes its new body's place, it holds the intent: which file the replacement
// was renamed onto (its device and inode once renamed), and the write that follows the
// rename (the body's new size into its index record). The next run makes that write
// when the rename was done and the record still holds its message, and removes the
// replacement files the last run left. Its format is in doc/formats.md.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

inline constexpr std::string_view journalFileName = ".velkor-journal";

struct JournalIntent {
    std::string target;  // host path the replacement is renamed onto
    dev_t device = 0;    // the replacement's identity, which the target has once renamed
    ino_t inode = 0;
    std::string temp;       // host path of the replacement before the rename
    std::string patchFile;  // host path of the file the follow-up write goes to
    std::uint64_t patchOffset = 0;
    std::string patch;
    std::uint64_t guardOffset = 0;
    std::string guard;
    bool operator==(const JournalIntent&) const = default;
};

// The journal's bytes: the header, then the intents, if any, and their check.
std::string encodeJournal(const std::vector<JournalIntent>& intents);
enum class JournalState { foreign, idle, intent };
// What bytes read from a journal file hold; torn intents read as idle.
JournalState decodeJournal(std::string_view bytes, std::vector<JournalIntent>& intents);

class RunJournal {
public:
    RunJournal() = default;
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;
    ~RunJournal();

    // Heals what the last run left, then starts this run's journal at path. leftoverDirs
    // are the host directories where the last run may have left replacement files. 0, or
    // the errno of a journal that cannot be made (detail says why).
    int start(const std::string& path, const std::vector<std::string>& leftoverDirs,
              bool& lastRunUnfinished, std::string& detail);
    bool active() const { return fd_ >= 0; }
    // The intents of a batch of replacements, written and flushed before their renames:
    // 0 or the errno. The intents of an earlier batch whose writes were not all made stay
    // beside them, for the next run.
    int recordIntents(const std::vector<JournalIntent>& batch);
    // The writes of the last batch are made.
    void clearIntents();
    // The run came to its end: the journal goes.
    void finish();

private:
    int writeWhole(const std::string& bytes);

    int fd_ = -1;
    std::string path_;
    std::vector<JournalIntent> kept_;     // of batches whose writes were not all made
    std::vector<JournalIntent> current_;  // of the last batch
};

// Makes the write an intent announces, when its rename was done and the guard holds.
void healIntent(const JournalIntent& intent);
// Removes the replacement files a run left in dir (by their name pattern only), but for
// those of a run still alive.
void removeLeftoverReplacements(const std::string& dir);

}  // namespace velkor
