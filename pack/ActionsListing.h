// How list shows a setup's own entries (pack/Source.h's TSetupEntries):
// its actions in a section per kind after the files, and the sizes of its
// licence and information texts; or the same as JSON members, the actions'
// records under the build file's own table and key names.
#pragma once

#include <ostream>

#include "pack/Source.h"

namespace ostrel::pack {

// The lines after the files' total line; nothing when there is nothing.
void ListSetupEntries(std::ostream& out, const TSetupEntries& setup);

// The members after "files" (each with its leading ", "): "actions",
// "license" and "info", each only when the setup has it.
void ListSetupEntriesJson(std::ostream& out, const TSetupEntries& setup);

}  // namespace ostrel::pack
