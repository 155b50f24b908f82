#include "config/config_writer.hpp"

#include <string_view>

#include "core/constants.hpp"
#include "core/number.hpp"
#include "core/text.hpp"

namespace velkor {

namespace {

// The quotes belong to the text: parseQuotedItems takes items from between quote characters.
constexpr std::string_view allItem = "\"*\"";

// Keeps a reference to the run context, which must outlive it.
class ConfigLines {
public:
    explicit ConfigLines(RunContext& run) : run_(run) {}

    void text(std::string_view line) { run_.files.writeItems(mainChannel, {line}, true); }
    void text(std::string_view a, std::string_view b) {
        run_.files.writeItems(mainChannel, {a, b}, true);
    }
    void text(std::string_view a, std::string_view b, std::string_view c) {
        run_.files.writeItems(mainChannel, {a, b, c}, true);
    }
    void empty() { text(""); }
    // A stored key line comes back in lower case, trailing blanks and all.
    void stored(const Text& line) { text(lowerCase(line)); }

private:
    RunContext& run_;
};

void writeCommentedHeader(ConfigLines& out, const StripConfig& config) {
    out.text("; Velkor configuration ", config.configPath);
    out.empty();
    out.text("; Last message checked by this file, reset to wherever you want to start");
    out.stored(config.lastMsgLine);
    out.empty();
    out.text("; Messages over this size will have all R: headers but originating stripped");
    out.stored(config.stripSizeLine);
    out.empty();
    out.text("; Left side of @ address, blank will accept all use trailing % for exact match");
    out.stored(config.leftAddrLine);
    out.empty();
    out.text("; Right side of @ address, blank will accept all use trailing % for exact match");
    out.stored(config.rightAddrLine);
    out.empty();
}

// The first section, with the comments that explain its keys; written with empty key
// lines when the configuration has no section.
void writeCommentedFirstSection(ConfigLines& out, const SearchSection& section) {
    out.text("search");
    out.text("; Subject searches, up to 5, enclose in quotes exactly as wanted spaces etc.");
    out.text("; If any of these are found it will strip MSG. Use ", allItem, " for all");
    out.stored(section.lookOneLine);
    out.empty();
    out.text("; Strip these type messages use quotes as above ! B, T, P, A etc. ", allItem,
             " for all");
    out.stored(section.stripTypeLine);
    out.empty();
    out.text("; Complete (Path)\\Filename.ext that contains a list of Callsigns that ");
    out.text("; will not be stripped, List calls one per line in this file max = 25 ");
    out.stored(section.nostripListLine);
    out.empty();
}

// A key the section lacked has an empty stored line and comes out as an empty line. A LAST_EXT
// line is read but not stored, so it is not written back.
void writeSectionKeyLines(ConfigLines& out, const SearchSection& section) {
    out.stored(section.lookOneLine);
    out.stored(section.stripTypeLine);
    out.stored(section.nostripListLine);
}

void writeCommentedLayout(ConfigLines& out, const StripConfig& config) {
    writeCommentedHeader(out, config);
    const SearchSection noSection;
    writeCommentedFirstSection(out, config.sections.empty() ? noSection : config.sections[0]);
    for (std::size_t i = 1; i < config.sections.size(); ++i) {
        out.empty();
        out.text("search");
        writeSectionKeyLines(out, config.sections[i]);
        out.empty();
    }
}

void writeShortLayout(ConfigLines& out, const StripConfig& config) {
    out.text("; Velkor configuration ", config.configPath, " use VELK.001 for setup instructions");
    // These four come before any section because readHeader counts four key lines before
    // readSections looks for a search line.
    out.stored(config.lastMsgLine);
    out.stored(config.stripSizeLine);
    out.stored(config.leftAddrLine);
    out.stored(config.rightAddrLine);
    for (const SearchSection& section : config.sections) {
        out.empty();
        out.text("search");
        writeSectionKeyLines(out, section);
    }
}

// Without end_search the reader meets the end of the file first and gives no configuration. It
// stops at that line, so the version line after it is not read.
void writeClosingLines(ConfigLines& out) {
    out.empty();
    out.text("end_search");
    out.empty();
    out.text("; Velkor ", versionText);
}

// Only the configuration path is put in upper case here, so homeDir must already be in upper case
// to match.
bool usesCommentedLayout(const RunContext& run, const StripConfig& config) {
    return upperCase(config.configPath) == joinText(run.params.homeDir, defaultConfigFile);
}

}  // namespace

// The new content goes to a file beside the old one and takes its place only when it is
// complete, so a failure half-way leaves the old configuration whole. The file the new
// one is begun for is held to the one read before a line is written, and the commit holds
// the name to that file until the new one takes its place.
bool writeStripConfig(RunContext& run, StripConfig& config, float newestMsg,
                      const std::optional<FileVersion>& asRead) {
    run.files.closeAll();
    run.files.createReplacing(mainChannel, config.configPath);
    if (asRead && run.files.replacedVersion(mainChannel) != asRead) {
        run.files.closeChannel(mainChannel);
        return false;
    }
    config.lastMsgLine = joinText("LAST_MSG = ", numberText(newestMsg));
    ConfigLines out(run);
    if (usesCommentedLayout(run, config)) {
        writeCommentedLayout(out, config);
    } else {
        writeShortLayout(out, config);
    }
    writeClosingLines(out);
    return run.files.commitChannel(mainChannel) == Placement::placed;
}

}  // namespace velkor
