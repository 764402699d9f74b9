#include "runtime/SetupTexts.h"

namespace ostrel {

const TSetupTexts kSetupTexts = {
#define OSTREL_TEXT(program, id, english) OSTREL_SETUP_##program(english),
#include "runtime/TextTable.inc"
#undef OSTREL_TEXT
};

const char* const kEnglishTexts = kSetupTexts.window_caption;

}  // namespace ostrel
