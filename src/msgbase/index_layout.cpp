/*
 * Builds body file names by plain joining; no separator is added, so bodyDir must bring its own.
 */
#include "msgbase/index_layout.hpp"

namespace velkor {

Text bodyFileName(std::string_view msgNumberText) {
    return joinTexts({"BB", msgNumberText, ".MSG"});
}

Text bodyFilePath(std::string_view bodyDir, std::string_view msgNumberText) {
    return joinText(bodyDir, bodyFileName(msgNumberText));
}

}  // namespace velkor
