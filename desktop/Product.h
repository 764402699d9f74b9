// The product the setup program installs, as its texts name it: the title
// (the archive's, which keys the install log, the uninstall entry and the
// uninstaller's /T=), and what users see. A setup file that describes its
// product (archive/format/Metadata.h) gives these; one that does not installs as
// setup files always have: the title names the product, the program
// (TITLE.exe), the help file (TITLE.hlp) and the folder below
// c:\program files\ostrel. Portable, so the defaults are checked without
// Windows.
#pragma once

#include <string>

#include "archive/format/Metadata.h"

namespace ostrel {

struct TProduct {
    std::string Title;
    std::string Name;       // as users see it: the wizard, the shortcuts, the entry
    std::string Publisher;
    std::string Version;    // empty: none
    std::string Url;        // empty: none
    std::string Program;    // inside the install folder
    std::string Help;       // inside the install folder; empty: no help file
    std::string Folder;     // where setup installs unless told otherwise
    std::string Id;         // its identity across versions (described products)
    std::string Scope;      // "machine", "user" or "either"; empty: as setup files always have
    std::string Mutex;      // held by its program while it runs; empty: none
    // The scope the install has (Scope, or the user's choice of "either"):
    // for one user (its entry below HKCU, the user's shortcuts, no
    // administrator rights), else for everyone, with the shortcuts in the
    // all-users Start menu and desktop when AllUsers.
    bool PerUser = false;
    bool AllUsers = false;
    bool Described = false; // the setup file describes its product
    // The payload holds the uninstaller (build --no-uninstaller leaves it
    // out): without it, no uninstall entry and no shortcut to start it.
    bool HasUninstaller = true;
};

// The product of a setup file that does not describe it.
TProduct DefaultProduct(const std::string& title);

// The product a setup file describes: what it leaves out as by default, its
// folder's "{programfiles}" replaced by programFiles (without a final "\"),
// its id, when it gives none, its publisher and name.
TProduct DescribedProduct(const std::string& title, const format::TProductInfo& info, const std::string& programFiles);

// Two versions compared by their dotted parts, each as a number when it is
// one ("1.10.0" is newer than "1.9.3"; "2.0" and "2.0.0" are the same):
// below 0 when a is older, 0 when the same, above 0 when newer.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace ostrel
