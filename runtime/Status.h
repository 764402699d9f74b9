// The exit statuses of the setup program and the uninstaller: one table for
// both programs, each status with one meaning, numbered as deployment tools
// expect them (the numbers above 1000 are the ones Windows installers use).
//
//   status  setup program                        uninstaller
//   0       done                                 done
//   1       failed; what the run did is taken    something stays; the entry and
//           back (unattended)                    the log are kept for a second try
//   2       bad arguments, or a run log that cannot be opened (both)
//   3       files in use; stopped before writing  files in use; stopped before
//                                                removing
//   4       the folder is refused (not the       -
//           product's, or protected)
//   5       a damaged setup file; nothing        -
//           written
//   6       -                                    no record of the product
//   1602    cancelled by the user (a refused elevation too)
//   1618    another setup is running             -
//   1638    a newer version is installed         -
//   3010    done; a restart finishes it (both)
//
// 1618: a setup of any product holds the lock while it runs. 1638: a
// described product's installed version is newer (/ALLOWDOWNGRADE lets it).
#pragma once

namespace ostrel {

enum TExitStatus : int {
    esDone = 0,
    esFailed = 1,
    esUsage = 2,
    esFilesInUse = 3,
    esFolderRefused = 4,
    esDamaged = 5,
    esNoRecord = 6,
    esCancelled = 1602,
    esAnotherSetup = 1618,
    esNewerInstalled = 1638,
    esRestartNeeded = 3010,
};

// What a status means, in a few words ("done", "files in use"), as the run
// log's last line names it; the same words for both programs.
const char* StatusMeaning(int status);

}  // namespace ostrel
