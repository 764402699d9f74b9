// The setup program's English texts as one object, each a member named
// after its identifier, so that a form's table of controls can name them
// (kSetupTexts.next) and the run shows them in the language taken
// (runtime/Texts.h finds a caption's text by its English). The members
// follow the table's order, '\0'-ended and next to each other: the object is
// the program's kEnglishTexts. The uninstaller's texts stand in it empty.
#pragma once

#include "runtime/Texts.h"

#define OSTREL_SETUP_S(english) english
#define OSTREL_SETUP_B(english) english
#define OSTREL_SETUP_U(english) ""

namespace ostrel {

struct TSetupTexts {
#define OSTREL_TEXT(program, id, english) char id[sizeof(OSTREL_SETUP_##program(english))];
#include "runtime/TextTable.inc"
#undef OSTREL_TEXT
};
static_assert(alignof(TSetupTexts) == 1, "the texts follow each other without room between them");

extern const TSetupTexts kSetupTexts;

}  // namespace ostrel
