/*
 * Turns a list of arguments into one command's run and an exit status. PackMain answers help and
 * version requests itself, finds the command in kCommands by the first argument, parses the
 * options and passes them with io to the command's Run. The help is put together from the same
 * TCommand and TOption records that the parsing uses, so an option added to a command shows up in
 * its help as well.
 */
#include "pack/Commands.h"

#include <iterator>

#include "pack/Companions.h"
#include "pack/Config.h"

#ifndef OSTREL_VERSION
#define OSTREL_VERSION "0.0.0"
#endif

namespace ostrel::pack {

namespace {

// The commands in the order the help shows them. A new command is a file of
// its own with its TCommand, and one line here.
const TCommand* const kCommands[] = {&kBuildCommand, &kCreateCommand,  &kListCommand,
                                     &kTestCommand,  &kExtractCommand, &kManifestCommand};

// What the whole help says after the commands.
const char* const kUsageEnd =
    "\n"
    "  ostrel-pack --help | --version     ostrel-pack help COMMAND, or COMMAND --help, for one command\n"
    "\n"
    "Every option has a long name (--title, --output, --jobs, --quiet, --dir); values\n"
    "go apart or attached (-j 4, -j4, --jobs 4, --jobs=4); -- ends the options.\n"
    "A directory PATH gives its files with their paths relative to it, a file PATH\n"
    "its bare name. Names are stored in UTF-8 in a solid payload, in the older format\n"
    "in the code page CP (1252 unless given).\n"
    "SOURCE_DATE_EPOCH, when set, caps the stored date-times and has them taken in UTC.\n"
    "Exit status: 0 done, 1 an archive or a file failed, 2 wrong usage,\n"
    "130 or 143 create, build or extract stopped by SIGINT (Ctrl-C) or SIGTERM.\n"
    "The user guide, one page per topic: docs/ in the source, /usr/share/doc/ostrel-pack/guide/\n"
    "(Debian), guide\\ beside ostrel-pack.exe (Windows); and man ostrel-pack.\n";

// text broken into lines of at most width columns, each after indent.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
    std::string out, line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // A word joins the line while indent, line, one space and word fit in width: indent 10 and
        // width 88 leave 78 columns of text. A longer word is not broken but gets a line of its
        // own.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

// The whole help: each command's synopsis and summary, then the options and
// statuses that all share.
std::string Usage() {
    std::string text = "usage: ostrel-pack COMMAND [OPTIONS]\n\n";
    const std::string program = "ostrel-pack ";
    for (const TCommand* c : kCommands) {
        std::string name = c->Name;
        std::string synopsis = c->Usage;
        // Usage must begin with "ostrel-pack NAME " and go on with at least one word: for an empty
        // rest Wrapped returns an empty string, and substr(10) below would throw.
        synopsis.erase(0, program.size() + name.size() + 1);
        const std::string wrapped = Wrapped(synopsis, 10, 88);
        // Two spaces and the name padded to 8 replace the 10 columns of indent that substr(10)
        // removes. "manifest" just fits; a longer name would be cut.
        name.resize(8, ' ');
        text += "  " + name + wrapped.substr(10);
        const std::string purpose = c->Purpose;
        const std::string summary = purpose.substr(0, purpose.find('\n'));
        // Setting bit 0x20 makes an ASCII capital small: "Restore the files" becomes "restore the
        // files". The summary must not be empty.
        text += Wrapped(std::string(1, static_cast<char>(summary[0] | 0x20)) + summary.substr(1), 10, 88);
    }
    return text + kUsageEnd;
}

// A command's whole help: usage, what it does, every option, an example.
std::string CommandHelp(const TCommand& command) {
    std::string text = "usage: " + std::string(command.Usage) + "\n\n" + command.Purpose + "\n\nOptions:\n";
    auto line = [&](const std::string& names, const std::string& help) {
        std::string shown = "  " + names;
        // Help starts at column 26: "  -h, --help" is 12 long and gets 14 spaces, while names that
        // reach 26 push the help to the next line.
        shown += shown.size() < 26 ? std::string(26 - shown.size(), ' ') : "\n" + std::string(26, ' ');
        text += shown + help + "\n";
    };
    for (const TOption* o : command.Options) {
        // Four spaces stand in for "-x, ", so the long names line up.
        std::string names = o->Short ? std::string("-") + o->Short + ", " : "    ";
        names += o->Long;
        if (o->Value) names += std::string(" ") + o->Value;
        line(names, o->Help);
    }
    line("-h, --help", "print this help");
    text += "\nExample:\n  " + std::string(command.Example) + "\n";
    return command.Notes ? text + "\n" + command.Notes : text;
}

std::string CommandNames() {
    std::string names;
    for (const TCommand* c : kCommands) names += (names.empty() ? "" : "|") + std::string(c->Name);
    return names;
}

}  // namespace

std::vector<const TCommand*> AllCommands() {
    return std::vector<const TCommand*>(std::begin(kCommands), std::end(kCommands));
}

const TCommand* FindCommand(const std::string& name) {
    for (const TCommand* c : kCommands)
        if (name == c->Name) return c;
    return nullptr;
}

int PackMain(const std::vector<std::string>& args, TPackIo& io) {
    // The empty list is tested first because the later tests read args[0]. It counts as wrong
    // usage: the same help, but on Err and with status 2.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? io.Err : io.Out) << Usage();
        return args.empty() ? kExitUsage : kExitOk;
    }
    if (args[0] == "--version") {
        io.Out << "ostrel-pack " << OSTREL_VERSION << "\n"
               << "Copyright (c) 2026 Ostrel Computers Ltd. Licensed under the zlib licence; includes zlib and the "
                  "LZMA SDK (public domain).\n";
        for (const char* arch : {"x86", "x64"}) {
            const std::string found = FoundStub(io.ProgramPath, arch);
            io.Out << "stub " << arch << ": " << (found.empty() ? "not found" : found) << "\n";
        }
        return kExitOk;
    }
    if (args[0] == "help") {
        // "help COMMAND" prints what "COMMAND --help" prints.
        if (args.size() == 1) {
            io.Out << Usage();
            return kExitOk;
        }
        const TCommand* asked = args.size() == 2 ? FindCommand(args[1]) : nullptr;
        if (!asked) {
            io.Err << "ostrel-pack help: " << (args.size() == 2 ? "unknown command " + args[1] : "one COMMAND at most")
                   << "\nusage: ostrel-pack help [" << CommandNames() << "]\n";
            return kExitUsage;
        }
        io.Out << CommandHelp(*asked);
        return kExitOk;
    }
    const TCommand* command = FindCommand(args[0]);
    if (!command) {
        // One line: the whole help would bury the mistake.
        io.Err << "ostrel-pack: unknown command '" << args[0] << "'; see ostrel-pack --help\n";
        return kExitUsage;
    }
    // Asked before parsing, so that --help is answered even beside arguments ParseOptions would
    // refuse.
    if (AsksForHelp(command->Options, args)) {
        io.Out << CommandHelp(*command);
        return kExitOk;
    }
    // The one place where a command's failure becomes its message and its
    // exit status.
    try {
        // The first pass finds --config; the second starts from the file's settings and lays the
        // same arguments over them, so --title beats the file's title.
        TOptions options = ParseOptions(command->Options, args);
        if (options.Config)
            options = ParseOptions(command->Options, args, ReadBuildFile(*options.Config, command->Options));
        return command->Run(options, io);
    } catch (const EUsage& e) {
        // ReadBuildFile throws EUsage too, so a mistake in the build file also ends with the
        // command's usage and status 2.
        io.Err << "ostrel-pack " << command->Name << ": " << e.Message() << "\nusage: " << command->Usage << "\n";
        return kExitUsage;
    } catch (const EPackFailure& e) {
        // The status travels in the exception: an extract stopped by SIGINT throws 128 + 2 and
        // exits with 130.
        io.Err << "ostrel-pack: " << e.Message() << "\n";
        return e.Status();
    } catch (const std::exception& e) {
        io.Err << "ostrel-pack: " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace ostrel::pack
