// What the folder-picker controls ask of the system, apart from the controls
// themselves: a drive's volume label or network name, a font's cell height,
// a path shortened to a canvas's width, which picture set the system takes,
// the resolution of a folder text and the sub-folders of a folder.
#pragma once

#include <string>
#include <vector>

#include "controls/PathFunctions.h"
#include "platform/win/Graphics.h"

namespace ostrel {

// The volume label of a drive ("" when it has none or is not ready; the
// system shows no box for a drive without a medium), in the letter's case.
std::string VolumeLabelOf(char letter);
// The remote name of a network drive, else its volume label; in the letter's case.
std::string NetworkNameOf(char letter);
// The character-cell height (with internal leading) of a font on the screen.
int FontHeight(TFont& font);
// A path shortened to a width measured with the canvas's font.
std::string ShortenPath(const std::string& path, TCanvas& canvas, int maxWidth);
// "95" when the system's major version is above 3 (the second picture set).
const char* PictureSuffix();

// The result of SplitDirPath.
struct TSplitDirPath {
    char NewDrive;
    std::string DirPart;
    std::string NamePart;
};
// Resolves a folder text: its drive, the folder without the drive part (the
// full path for a network path) and a trailing file name or pattern. Checks
// that the folder exists by changing into it (EInOutError if not); the
// process's current directory is as before afterwards.
TSplitDirPath SplitDirPath(const std::string& text);

// Adds the names of the visible sub-folders of folder to names, kept in the
// locale's case-insensitive order without duplicates; returns how many were found.
int ListSubDirs(const std::string& folder, std::vector<std::string>& names);

}  // namespace ostrel
