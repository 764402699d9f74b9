// A fresh folder for one test, removed with everything in it afterwards;
// and a host that records what the engine asked of it.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/Host.h"

namespace ostrel::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder, in the form the engine takes (with "\" on Windows).
    const std::string& Path() const { return FPath; }
    // The folder joined with a relative name written with "\".
    std::string operator/(const std::string& name) const;

private:
    std::string FPath;
};

// The names in a folder (engine form of its path), sorted; empty when there
// is no such folder. Shows what a run left behind.
std::vector<std::string> FolderNames(const std::string& path);
// Of those, the writer's temporary files (NAME.tmp-PID-NUMBER): a run that
// ended leaves none.
std::vector<std::string> TemporaryNames(const std::string& path);

class RecordingHost : public THost {
public:
    void ProcessMessages() override { ++Pumps; }
    void ShowErrorDialog(const std::string& message) override { Errors.push_back(message); }
    bool ConfirmDialog(const std::string& message) override {
        Prompts.push_back(message);
        if (Answers.empty()) return false;
        bool a = Answers.front();
        Answers.pop_front();
        return a;
    }
    int Pumps = 0;
    std::vector<std::string> Errors;
    std::vector<std::string> Prompts;
    std::deque<bool> Answers;  // answers to ConfirmDialog; Cancel when empty
};

}  // namespace ostrel::test
