// A list variable of the environment (PATH) edited as the list it is: an
// entry added once, and taken out again exactly, whatever else its other
// entries are, however long it is. Entries are separated by ";"; two are the
// same when they differ only in case or a final "\". Portable.
#pragma once

#include <string>

namespace ostrel {

// list with entry at its end (or, prepend, its start), when no entry of
// list is the same; added says whether it was. Everything else of the list
// stays as it was.
std::string WithEntry(const std::string& list, const std::string& entry, bool prepend, bool& added);
// list without its first entry that is the same as entry (and the one ";"
// that went with it); removed says whether there was one.
std::string WithoutEntry(const std::string& list, const std::string& entry, bool& removed);

}  // namespace ostrel
