// PARMS.BB of arbitrary bytes: the reader gives trimmed upper-case values of at most 60
// characters (the hierarchical address begins with "."), or fails with code 5 for a line
// longer than a text; and the values written back as a parameter file read the same.
#include "core/failure.hpp"
#include "fuzz_support.hpp"
#include "run/host_params_reader.hpp"

namespace velkor::fuzz {
namespace {

constexpr std::size_t valueLimit = 60;

void checkValue(const Text& value, std::size_t limit) {
    check(value.size() <= limit, "a value is cut to 60 characters");
    for (const char c : value) {
        check(!(c >= 'a' && c <= 'z'), "a value is upper case");
    }
    check(value.empty() || (value.front() != ' ' && value.back() != ' '), "a value is trimmed");
}

bool hasLineFeed(const HostParams& p) {
    for (const Text* value : {&p.homeDir, &p.bbsCall, &p.indexFile, &p.bodyDir, &p.hierAddress}) {
        if (value->find('\n') != Text::npos) {
            return true;
        }
    }
    return false;
}

// One line per value that is set. A hierarchical address of 61 characters got its "."
// from the reader, so it is written without it.
std::string parmsFileOf(const HostParams& p) {
    std::string text;
    const auto line = [&text](const char* key, const Text& value) {
        if (!value.empty()) {
            text += std::string(key) + "=" + value + "\r\n";
        }
    };
    line(";VELKOR_DIR", p.homeDir);
    line("BB_SIGN", p.bbsCall);
    line("MSG_FILE", p.indexFile);
    line("MSG_DIR", p.bodyDir);
    line("BB_HIER_ADDR",
         p.hierAddress.size() > valueLimit ? p.hierAddress.substr(1) : p.hierAddress);
    return text;
}

std::optional<HostParams> readParms(const std::string& bytes) {
    scratchDir().write("PARMS.BB", bytes);
    FuzzRun fuzz;
    try {
        return readHostParams(fuzz.run);
    } catch (const Failure& failure) {
        check(failure.code() == FailureCode::badArgument, "only a too long line fails");
        return std::nullopt;
    }
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor;
    using namespace velkor::fuzz;
    const std::optional<HostParams> params = readParms(bytesOf(data, size));
    if (!params) {
        return 0;
    }
    checkValue(params->homeDir, valueLimit);
    checkValue(params->bbsCall, valueLimit);
    checkValue(params->indexFile, valueLimit);
    checkValue(params->bodyDir, valueLimit);
    checkValue(params->hierAddress, valueLimit + 1);
    check(params->hierAddress.empty() || params->hierAddress.front() == '.',
          "the hierarchical address begins with a point");
    if (!hasLineFeed(*params)) {
        check(readParms(parmsFileOf(*params)) == params, "the values read back the same");
    }
    return 0;
}
