// The folder-picker controls of the destination page, one file pair each:
// the path label (PathLabel.h), the folder list (DirectoryListBox.h) and the
// drive box (DriveComboBox.h), with the drive and font helpers they share
// (DriveFunctions.h). Including this header brings in all of them.
#pragma once

#include "controls/DirectoryListBox.h"
#include "controls/DriveComboBox.h"
#include "controls/DriveFunctions.h"
#include "controls/PathLabel.h"
