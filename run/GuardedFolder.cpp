/*
 * Deletes files and empty folders below one root without passing through links. The root's final
 * path is taken once, when the object is made, and the expected path of every name is built on it.
 * A removal first has the folders of its name judged level by level, with the verdicts kept in a
 * list that later removals share. It then opens the item itself, holds the handle's final path
 * against the expected one, and deletes through that handle.
 */
#include "run/GuardedFolder.h"

#include <windows.h>

#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "run/Trust.h"

namespace ostrel {

namespace {

// Two codes mean the same here: the last name is gone, or a folder above it is.
bool Missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Puts a saved code back as the thread's last error before the text is made, because calls made
// since the failure may have replaced it.
std::string ErrorText(DWORD error) {
    SetLastError(error);
    return LastOSErrorText();
}

// Whether what a handle has open is what its name says: no link (Windows
// opens the link itself and says so), and its final path the expected one
// (Wine, and any system that resolved a link or a drive on the way, tells
// where it really is). Empty when it is; else why not.
std::string Verify(HANDLE h, const std::string& path, const std::string& expected) {
    // The handle is asked, not the name, so the answer is about the item that would be deleted. If
    // this query fails, the final path below still decides.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path + " is a link; it is left as it is";
    const std::string final = FinalPathOf(h);
    if (final.empty()) return path + ": where it leads cannot be told; it is left as it is";
    if (!SameText(final, expected)) return path + " leads to " + final + "; it is left as it is";
    return std::string();
}

// Sharing everything, deletion included, keeps this open from clashing with programs that have the
// item open on such terms. A folder opens only when flags holds FILE_FLAG_BACKUP_SEMANTICS.
HANDLE OpenUnfollowed(const std::wstring& path, DWORD access, DWORD flags = 0) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

// Only marks the item, through a handle opened with DELETE access; the name goes once the handles
// to it are closed.
bool Dispose(HANDLE h) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    return SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

}  // namespace

TGuardedFolder::TGuardedFolder(const std::string& root) : FRoot(root) {
    while (FRoot.size() > 3 && FRoot.back() == '\\') FRoot.pop_back();
    const DWORD attributes = GetFileAttributesW(LongPath(FRoot).c_str());
    // A root that is not there counts as no link.
    FLink = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    FFinal = FinalPath(FRoot);
    if (FFinal.size() > 3 && FFinal.back() == '\\') FFinal.pop_back();
}

// The final path a name must have if no link lies on the way: with FFinal "D:\App",
// "plugins\a.dll" gives "D:\App\plugins\a.dll". A drive root already ends in a backslash and gets
// no second one.
std::string TGuardedFolder::Expected(const std::string& relative) const {
    if (relative.empty()) return FFinal;
    return FFinal.back() == '\\' ? FFinal + relative : FFinal + "\\" + relative;
}

// Walks the growing prefixes of the name: "plugins\x64\de" is judged as "plugins", "plugins\x64",
// then the whole. The first level that may not be entered ends the walk with its own verdict.
TGuardedFolder::TLevel TGuardedFolder::Enter(const std::string& relativeFolder) {
    TLevel verdict{relativeFolder, TRemoved::rdRemoved, std::string()};
    size_t end = 0;
    while (end != std::string::npos) {
        // At the last level find gives npos, so substr takes the whole name and the loop ends
        // after this turn.
        end = relativeFolder.find('\\', end + 1);
        const std::string name = relativeFolder.substr(0, end);
        const TLevel* known = nullptr;
        for (const TLevel& l : FLevels)
            if (SameText(l.Name, name)) known = &l;
        if (known) {
            // A bad verdict answers for everything below it without another look at the disk.
            if (known->Verdict != TRemoved::rdRemoved) return *known;
            continue;
        }
        TLevel level{name, TRemoved::rdRemoved, std::string()};
        const std::string path = FRoot + "\\" + name;
        const std::wstring wide = LongPath(path);
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            level.Verdict = Missing(GetLastError()) ? TRemoved::rdMissing : TRemoved::rdFailed;
            level.Why = path + ": cannot be looked at: " + LastOSErrorText();
        } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            level.Verdict = TRemoved::rdRefused;
            level.Why = path + " is a link; nothing below it is touched";
        } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            level.Verdict = TRemoved::rdMissing;  // a file where the folder was: nothing of its own below
        } else {
            // Reading attributes is all the look needs, so no right to change the folder is asked
            // for.
            HANDLE h = OpenUnfollowed(wide, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
            if (h == INVALID_HANDLE_VALUE) {
                level.Verdict = TRemoved::rdFailed;
                level.Why = path + ": cannot be looked at: " + LastOSErrorText();
            } else {
                level.Why = Verify(h, path, Expected(name));
                if (!level.Why.empty()) {
                    level.Verdict = TRemoved::rdRefused;
                    level.Why += ", and nothing below it is touched";
                }
                CloseHandle(h);
            }
        }
        // Bad verdicts are kept as well as good ones. They are not renewed, but a level replaced
        // by a link later still shows in the final path of the item, which is checked on each
        // removal.
        FLevels.push_back(level);
        if (level.Verdict != TRemoved::rdRemoved) return level;
    }
    return verdict;
}

TRemoved TGuardedFolder::RemoveFile(const std::string& relative, std::string& why) {
    why.clear();
    // A name without a backslash lies directly in the root and has no levels to judge.
    const size_t cut = relative.find_last_of('\\');
    if (cut != std::string::npos) {
        const TLevel level = Enter(relative.substr(0, cut));
        if (level.Verdict != TRemoved::rdRemoved) {
            why = level.Why;
            return level.Verdict;
        }
    }
    const std::string path = FRoot + "\\" + relative;
    const std::wstring wide = LongPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (Missing(GetLastError())) return TRemoved::rdMissing;
        why = path + ": cannot be looked at: " + LastOSErrorText();
        return TRemoved::rdFailed;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        why = path + " is a link; it is left as it is";
        return TRemoved::rdRefused;
    }
    // A folder now has the file's name: the file itself is gone, and the folder is not touched.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TRemoved::rdMissing;
    // The right to write attributes is asked for here because a read-only mark may have to be
    // cleared through this same handle.
    HANDLE h = OpenUnfollowed(wide, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) {
        // Kept now, since the second open below sets a last error of its own.
        const DWORD error = GetLastError();
        if (Missing(error)) return TRemoved::rdMissing;
        // Held open by another program: it is looked at all the same (its
        // attributes can be read), and then left to the next restart.
        HANDLE look = OpenUnfollowed(wide, FILE_READ_ATTRIBUTES);
        if (look != INVALID_HANDLE_VALUE) {
            why = Verify(look, path, Expected(relative));
            CloseHandle(look);
            if (!why.empty()) return TRemoved::rdRefused;
        }
        // Reached when the look found nothing wrong or could not be made; the reason given is that
        // of the first open.
        why = ErrorText(error);
        return TRemoved::rdInUse;
    }
    why = Verify(h, path, Expected(relative));
    if (!why.empty()) {
        CloseHandle(h);
        return TRemoved::rdRefused;
    }
    // A read-only file cannot be deleted: its attribute goes first.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        // Times left at zero in this structure are not changed, so only the attributes are
        // written.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
        // Zero would mean "leave the attributes alone": a file marked only read-only (1) comes to
        // 0 here and would keep its mark without this.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    }
    const bool disposed = Dispose(h);
    // Read before CloseHandle, which could replace it.
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (disposed) return TRemoved::rdRemoved;
    why = ErrorText(error);
    return TRemoved::rdInUse;
}

TRemoved TGuardedFolder::RemoveFolder(const std::string& relative, std::string& why) {
    why.clear();
    std::string path = FRoot;
    // The root has no level to enter, so the link test made at construction stands in for that.
    if (relative.empty()) {
        if (FLink) {
            why = FRoot + " is a link; it is left as it is";
            return TRemoved::rdRefused;
        }
    } else {
        // Unlike for a file, the whole name goes in: the folder to remove is itself the last level
        // judged.
        const TLevel level = Enter(relative);
        if (level.Verdict != TRemoved::rdRemoved) {
            why = level.Why;
            return level.Verdict;
        }
        path += "\\" + relative;
    }
    const std::wstring wide = LongPath(path);
    HANDLE h = OpenUnfollowed(wide, DELETE | FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (Missing(error)) return TRemoved::rdMissing;
        why = ErrorText(error);
        return TRemoved::rdInUse;
    }
    why = Verify(h, path, Expected(relative));
    if (!why.empty()) {
        CloseHandle(h);
        return TRemoved::rdRefused;
    }
    // The result is not used, as success here does not yet prove the folder gone. The handle must
    // be closed before the look below, since the folder stays until then.
    Dispose(h);
    CloseHandle(h);
    // A folder that is not empty stays (some systems refuse at once, some
    // when the handle is closed): whether it is gone tells.
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES && Missing(GetLastError()))
        return TRemoved::rdRemoved;
    why = "it is not empty";
    return TRemoved::rdInUse;
}

}  // namespace ostrel
