// The signing command (SignCommand.h): its words split and checked, and its
// run on one file, {in} and {out} or {file} filled in with absolute paths,
// the signed copy moved over the file only when the tool did its part.
#include "pack/SignCommand.h"

#include <cctype>
#include <fstream>
#include <random>

#include "pack/Commands.h"
#include "platform/BinaryFile.h"
#include "platform/ChildProcess.h"
#include "platform/FilePaths.h"
#include "platform/FileStamp.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

const char* const kPlaceholders[] = {"{in}", "{out}", "{file}"};

// The placeholders a word holds, as "{name}" with a name of letters.
std::vector<std::string> PlaceholdersOf(const std::string& word) {
    std::vector<std::string> found;
    // The search resumes one character after each brace, not after the match, so in "{{in}" the
    // first brace fails and the second still yields "{in}".
    for (size_t open = word.find('{'); open != std::string::npos; open = word.find('{', open + 1)) {
        size_t end = open + 1;
        while (end < word.size() && std::isalpha(static_cast<unsigned char>(word[end]))) ++end;
        // At least one letter and a closing brace are needed, so "{}", "{1}" and an unclosed "{in"
        // count as plain text, while "{IN}" is returned and CheckSignCommand then rejects it as
        // unknown.
        if (end > open + 1 && end < word.size() && word[end] == '}') found.push_back(word.substr(open, end - open + 1));
    }
    return found;
}

// The word with each placeholder replaced in one pass, so that a path that
// holds a placeholder's text is taken as it is.
std::string Replaced(const std::string& word, const std::string& in, const std::string& out) {
    std::string result;
    for (size_t at = 0; at < word.size();) {
        bool done = false;
        // {in} and {file} both stand for the input path. With in as "C:\a.exe", "-in={in}" becomes
        // "-in=C:\a.exe"; at moves past the placeholder in the word, so the inserted path is never
        // scanned.
        for (const auto& [placeholder, value] :
             {std::pair<std::string, const std::string&>{"{in}", in}, {"{file}", in}, {"{out}", out}})
            if (word.compare(at, placeholder.size(), placeholder) == 0) {
                result += value;
                at += placeholder.size();
                done = true;
                break;
            }
        if (!done) result += word[at++];
    }
    return result;
}

// A file that cannot be opened or is shorter than two bytes leaves zeros in mz, at least in part,
// and so gives false. Only the first two bytes are looked at.
bool BeginsWithMz(const fs::path& file) {
    char mz[2] = {0, 0};
    std::ifstream(file, std::ios::binary).read(mz, 2);
    return mz[0] == 'M' && mz[1] == 'Z';
}

// The command's output, indented under the message, without its last line
// break.
std::string Indented(const std::string& output) {
    std::string text;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        // Drops the carriage return of a CRLF ending: "a\r\nb\n" gives "\n  a\n  b", and empty
        // output adds nothing to the message.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += "\n  " + line;
        start = end + 1;
    }
    return text;
}

}  // namespace

std::vector<std::string> SplitCommand(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word at all: "" between blanks is kept as an empty
    // argument, while a run of blanks adds none.
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            // A quote does not end the word it stands in, so -n="My App" is the one word -n=My
            // App. Inside one kind of quote the other kind is an ordinary character.
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote) throw EUsage(std::string("--sign-command: a quote (") + quote + ") is not closed: " + text);
    if (inWord) words.push_back(word);
    if (words.empty()) throw EUsage("--sign-command is empty");
    return words;
}

void CheckSignCommand(const std::vector<std::string>& words) {
    // The first word can be empty although the list is not, when the command begins with a pair of
    // quotes with nothing between them.
    if (words.empty() || words[0].empty()) throw EUsage("--sign-command names no program");
    bool in = false, out = false, file = false;
    for (size_t i = 0; i < words.size(); ++i)
        for (const std::string& p : PlaceholdersOf(words[i])) {
            if (i == 0) throw EUsage("--sign-command begins with " + p + ": its first word is the program to run");
            in = in || p == "{in}";
            out = out || p == "{out}";
            file = file || p == "{file}";
            bool known = false;
            for (const char* k : kPlaceholders) known = known || p == k;
            if (!known)
                throw EUsage("--sign-command: unknown placeholder " + p +
                             " (the file is {in} and {out} for a signer that writes a copy, {file} for one that "
                             "signs in place)");
        }
    if (file && (in || out))
        throw EUsage("--sign-command names the file as {file} and as {in} or {out}: one or the other");
    // Past the check above, a command without {file} needs both others; the message tells apart
    // one of them missing and neither given.
    if (!file && !(in && out))
        throw EUsage(in || out ? "--sign-command has " + std::string(in ? "{in} without {out}" : "{out} without {in}")
                               : "--sign-command names no file: put {in} and {out}, or {file}, where the file goes");
}

TSigner::TSigner(std::vector<std::string> words, fs::path folder, std::string output, const std::atomic<int>* stop)
    : FWords(std::move(words)), FFolder(std::move(folder)), FOutput(std::move(output)), FStop(stop) {}

// Expects words that CheckSignCommand accepted: a single {file} anywhere selects signing in place,
// and otherwise {out} must be there for the command to name its copy.
void TSigner::Sign(const fs::path& file, const std::string& shown) const {
    std::error_code ec;
    // Made absolute because the command may run in another folder, where a relative path would
    // point elsewhere.
    const fs::path in = fs::absolute(file, ec);
    bool inPlace = false;
    for (const std::string& word : FWords)
        for (const std::string& p : PlaceholdersOf(word)) inPlace = inPlace || p == "{file}";
    // A new name beside the file for the signed copy: nothing stands there,
    // and whatever the command leaves there goes when it fails.
    fs::path out;
    if (!inPlace) {
        std::random_device random;
        for (int attempt = 0; attempt < 16 && out.empty(); ++attempt) {
            fs::path candidate = in;
            candidate += ".signed-" + std::to_string(ProcessId()) + "-" + std::to_string(random()) + ".exe";
            if (!fs::exists(candidate, ec)) out = candidate;
        }
        if (out.empty()) throw EPackFailure(shown, "no free name beside " + PathToUtf8(in) + " for the signed copy");
    }
    // Runs on every way out, the exceptions below included. It refers to out, which is declared
    // earlier and so outlives it. In place, out is empty and nothing is removed; after a
    // successful move the name no longer holds the copy.
    struct TRemove {
        const fs::path& Path;
        ~TRemove() {
            std::error_code ignored;
            if (!Path.empty()) fs::remove(Path, ignored);
        }
    } removeOut{out};

    std::vector<std::string> args;
    for (const std::string& word : FWords) args.push_back(Replaced(word, PathToUtf8(in), PathToUtf8(out)));
    const TChildRun run = RunChild(args, FFolder);
    // Asked before the command's own result, so that a command ended by the same stop is reported
    // as a stop and not as a signing failure.
    if (FStop && FStop->load())
        throw EPackFailure("", "stopped; " + FOutput + " was not written", kExitSignal + FStop->load());
    const std::string failed = "the signing command failed on " + shown + ", so nothing was written: ";
    if (!run.Started) throw EPackFailure("", failed + run.Output);
    if (run.Signal)
        throw EPackFailure(
            "", failed + FWords[0] + " was ended by signal " + std::to_string(run.Signal) + Indented(run.Output));
    if (run.ExitCode != 0)
        throw EPackFailure(
            "", failed + FWords[0] + " ended with status " + std::to_string(run.ExitCode) + Indented(run.Output));
    const fs::path result = inPlace ? in : out;
    // A zero exit status is not enough: the tool may have written nothing or something else, and
    // this check comes before the copy can replace the file.
    if (!fs::is_regular_file(result, ec) || !BeginsWithMz(result))
        throw EPackFailure("", failed + FWords[0] + " left no Windows program " +
                                   (inPlace ? "in " + PathToUtf8(in) : "at {out} (" + PathToUtf8(out) + ")") +
                                   Indented(run.Output));
    if (!inPlace) {
        std::string reason;
        if (!MoveOver(out, in, &reason))
            throw EPackFailure(PathToUtf8(in), "cannot take the signed copy's place (" + reason + ")");
    }
}

}  // namespace ostrel::pack
