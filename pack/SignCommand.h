// The vendor's signing command (build --sign-command CMD, sign_command in a
// build file), which build runs on the uninstaller before it goes into the
// payload and on the finished setup file, before either takes its place:
// anti-virus programs and the system's rules block unsigned uninstallers,
// and the uninstaller is made anew by every build (it carries the list of
// the payload's files), so only the build can sign it. The command is a
// program and its arguments, run without a shell (platform/ChildProcess.h);
// it names the file as {in} and {out} (a tool that writes a signed copy,
// such as osslsigncode) or as {file} (one that signs in place, such as
// signtool). Its failure fails the build, and nothing is written.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::pack {

// The words of a command given as one text: blanks part them; "..." and
// '...' group, the quotes dropped; there are no escapes, so a Windows path
// stays as it is, on every system. EUsage for an empty command or a quote
// that is not closed.
std::vector<std::string> SplitCommand(const std::string& text);

// Checks a signing command's words: a program first (not a placeholder),
// and the file named as {in} and {out}, or as {file}, each a word or part
// of one ("-in={in}"); EUsage naming what is wrong (no file named, {file}
// with {in} or {out}, {in} without {out}, a placeholder it does not know).
void CheckSignCommand(const std::vector<std::string>& words);

class TSigner {
public:
    // The command's words, the folder it runs in (empty: the current one;
    // a build file's command runs in the build file's folder, where its
    // relative paths point), the output named when a stop ends the build,
    // and the stop flag of TPackIo.
    TSigner(std::vector<std::string> words, std::filesystem::path folder, std::string output,
            const std::atomic<int>* stop);

    // Signs file, which shown names in messages ("unist.exe"). With {in}
    // and {out}, the command reads the file and writes a new one beside
    // it, which then takes the file's place; with {file} it changes the
    // file itself. EPackFailure (exit 1) when the command cannot start,
    // fails, or leaves no Windows program; the exit status of a stop when
    // the build was stopped meanwhile. Either way nothing of the command's
    // is left but the file.
    void Sign(const std::filesystem::path& file, const std::string& shown) const;

private:
    std::vector<std::string> FWords;
    std::filesystem::path FFolder;
    std::string FOutput;
    const std::atomic<int>* FStop;
};

}  // namespace ostrel::pack
