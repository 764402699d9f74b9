// The uninstaller's English texts, '\0'-separated in the table's order; the
// setup program's stand there empty.
#include "runtime/Texts.h"

#define OSTREL_UNINSTALL_S(english) ""
#define OSTREL_UNINSTALL_B(english) english
#define OSTREL_UNINSTALL_U(english) english

namespace ostrel {

namespace {
const char kTexts[] =
#define OSTREL_TEXT(program, id, english) OSTREL_UNINSTALL_##program(english) "\0"
#include "runtime/TextTable.inc"
#undef OSTREL_TEXT
    ;
}  // namespace

const char* const kEnglishTexts = kTexts;

}  // namespace ostrel
