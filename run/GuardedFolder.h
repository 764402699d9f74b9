// Removal below one folder (the program folder, the program group, the
// desktop) that follows no link. A name below the folder is taken level by
// level: each folder on the way is looked at once (not once for each of its
// files), and one that is a link, or whose final path leads anywhere but
// where its name says, stops everything below it. A file or folder is
// opened without following a link, its final path held against the name,
// and it is deleted through that same handle, so that nothing swapped in
// between the look and the deletion is touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

enum class TRemoved : uint8_t {
    rdRemoved,
    rdMissing,  // nothing of that kind is there
    rdRefused,  // a link, or a name that leads elsewhere: left as it is
    rdInUse,    // it cannot go now; it may at the next restart
    rdFailed,   // it cannot be looked at
};

class TGuardedFolder {
public:
    // The folder, with or without a final "\".
    explicit TGuardedFolder(const std::string& root);

    // The folder as given, without a final "\".
    const std::string& Root() const { return FRoot; }
    // Whether the folder itself is a link (what is below it is taken where
    // the link leads, but the folder itself is never removed).
    bool IsLink() const { return FLink; }

    // Removes a file below the folder ("plugins\a.dll"); why tells, but for
    // rdRemoved and rdMissing, why it did not: naming what was refused or
    // could not be looked at, or for rdInUse the system's reason alone.
    TRemoved RemoveFile(const std::string& relative, std::string& why);
    // Removes a folder below it, or with an empty name the folder itself,
    // when it is empty (rdInUse when it is not).
    TRemoved RemoveFolder(const std::string& relative, std::string& why);

private:
    struct TLevel {
        std::string Name;  // relative, as first asked for
        TRemoved Verdict;  // rdRemoved: it may be entered
        std::string Why;
    };
    // The verdict on the folders of a relative name, each level looked at once.
    TLevel Enter(const std::string& relativeFolder);
    std::string Expected(const std::string& relative) const;

    std::string FRoot;
    std::string FFinal;  // the folder's final path
    bool FLink = false;
    std::vector<TLevel> FLevels;
};

}  // namespace ostrel
