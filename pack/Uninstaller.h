// The uninstaller that `build` adds to a setup file's payload as unist.exe:
// found the way the stub is (ostrel-unist-ARCH.exe beside the program, in
// ../share/ostrel/, or in this source tree's build), of the stub's
// architecture, and followed by what it needs to know, in the layout of a
// setup file: the program, an archive holding only the title and the list
// of the installed files (bare names), and the trailer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pack/Inputs.h"

namespace ostrel::pack {

class TSigner;

// The name the uninstaller has in the program folder: the uninstall entry
// and the Start-menu shortcut name it.
inline const char* const kUninstallerName = "unist.exe";

// Where the uninstaller of arch ("x86" or "x64") is looked for, in order.
std::vector<std::string> UninstallerCandidates(const std::string& programPath, const std::string& arch);

// The architecture of a Windows program from its PE header: "x86", "x64", or
// empty when the file is not one of those.
std::string ProgramArch(const std::filesystem::path& program);
// The uninstaller's architecture for a stub: the stub's own, or arch when its
// header does not say.
std::string UninstallerArch(const std::filesystem::path& stub, const std::string& arch);

// The uninstaller as the setup file carries it: the program followed, in the
// layout of a setup file, by an archive holding the title and a file list
// naming the given files (bare names, in the archive's code page, with their
// date-times and sizes) and no file data. With utf8Names (the title and
// names are UTF-8, as a payload with the UTF-8 flag stores them), the title
// begins with format::kUtf8ListMark, which tells the uninstaller so.
// actionsText, when not empty, follows the list as the entry SETUP:ACTIONS
// (archive/format/Actions.h): the uninstaller's own copy of the product's
// actions.
std::string InstalledListFile(const std::string& program, const std::string& title,
                              const std::vector<TArchiveItem>& files, bool utf8Names,
                              const std::string& actionsText = std::string());

// The uninstaller file made for one build: a temporary file, removed when
// this object ends.
class TUninstaller {
public:
    TUninstaller() = default;
    ~TUninstaller();
    TUninstaller(const TUninstaller&) = delete;
    TUninstaller& operator=(const TUninstaller&) = delete;

    // Adds unist.exe to inputs unless one of them already has that name
    // (ignoring case): the payload's own always wins. The program is the
    // first of candidates that exists; given an execution level, its
    // manifest asks for that one; its list as InstalledListFile makes it,
    // with actionsText; with a signer, it is signed then, list and all (a
    // failure of the signer is raised). Returns a warning when no
    // uninstaller could be added, else empty.
    std::string AddTo(TInputs& inputs, const std::string& title, bool utf8Names,
                      const std::vector<std::string>& candidates, const TSigner* signer = nullptr,
                      const std::string& actionsText = std::string(), const char* executionLevel = nullptr);

private:
    std::filesystem::path FFile;
};

}  // namespace ostrel::pack
