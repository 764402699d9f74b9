// What a build gives the setup to do beyond its files (archive/format/Actions.h):
// the actions the build file's tables describe, and the licence and
// information texts named by [product] or --license-file and --info-file;
// with where each was given ("FILE:LINE", or the option), so that what can
// only be checked once the payload is known (a component's paths) or read
// (the texts) still names its place. Build turns them into the setup's own
// entries, SETUP:ACTIONS, SETUP:LICENSE and SETUP:INFO, after the file list;
// list and test show and check them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/format/Actions.h"

namespace ostrel::pack {

// A text file the setup shows on a page of its own.
struct TPageFile {
    std::string Path;   // UTF-8; a build file's relative path is taken from the file's folder
    std::string Where;  // "FILE:LINE" of the key, or the option that named it
    std::string Text;   // what it holds, once ReadPages has read it
};

struct TBuildActions {
    format::TActions Actions;
    std::optional<TPageFile> License, Info;
    // Where each component's record begins, and where each of its payload
    // paths was given: in the order of Actions.Components and their Payload.
    std::vector<std::string> ComponentWhere;
    std::vector<std::vector<std::string>> PayloadWhere;
    // Whether the setup gets any entry of its own.
    bool Any() const { return !Actions.Empty() || License || Info; }
};

// Holds every component's payload paths against the stored names of the
// payload's files (below its root, "docs\manual.pdf"): each must name a
// file, or a folder that holds one, and is then spelt as the payload spells
// it, matched ignoring case as Windows matches names; no file may be in two
// components. Raises EUsage ("WHERE: ...") on the first that fails.
void ResolveComponentPayloads(TBuildActions& actions, const std::vector<std::string>& storedNames);

// Reads each page's text: the file whole, UTF-8, without its byte-order
// mark. Raises EUsage ("WHERE: ...") when one cannot be read, is not UTF-8,
// holds a control character other than a tab, a line break or a form feed,
// or is larger than the setup program takes.
void ReadPages(TBuildActions& actions);

// Empty when text can be a page's (UTF-8, and of the control characters
// only tabs, line breaks and form feeds), else why not.
std::string PageTextProblem(const std::string& text);

// The setup's own entries, in the order the setup program reads them:
// SETUP:ACTIONS when there are actions, then SETUP:LICENSE, SETUP:INFO
// (the texts ReadPages read).
std::vector<std::pair<std::string, std::string>> SetupEntries(const TBuildActions& actions);

}  // namespace ostrel::pack
