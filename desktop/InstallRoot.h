// The install root, the folder that holds each program's folder (root +
// title), in the four spellings the setup program has always written it.
// Each one shows: in the folder the wizard makes and offers, in shortcut
// targets and in the uninstall entry, and the tests compare them byte for
// byte. So they stay four, each spelled as it is, and all of them are named
// here (the two strings are defined once, in InstallRoot.cpp).
#pragma once

#include <string>

namespace ostrel {

// The wizard's: the folder it makes when first shown, where Next on the
// first page puts the folder list, and an unattended install's default.
inline const char* const kInstallRoot = "c:\\program files\\ostrel\\";
// Where Back from the last page puts the folder list: "Ostrel" capitalised.
inline const char* const kBackRoot = "c:\\program files\\Ostrel\\";
// The default program folder as shortcut targets, their working folders and
// the launch name it: "Program" capitalised ("c:\Program files\ostrel\").
extern const std::string kShortcutRoot;
// The default program folder as the uninstall entry's texts name it, all in
// lower case ("c:\program files\ostrel\").
extern const std::string kUninstallRoot;

}  // namespace ostrel
