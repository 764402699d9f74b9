// test: every block of every volume of a setup file or an archive decoded
// and checked, the file list held against the entries, and the setup's own
// entries read as the setup program reads them.
#include "archive/format/Actions.h"
#include "pack/Commands.h"
#include "pack/Source.h"
#include "pack/Terminal.h"
#include "pack/Text.h"

namespace ostrel::pack {

namespace {

// The file list against the entries: names, date-times and sizes agree.
void CheckList(const format::TArchiveScan& scan, const TCodePage& codePage) {
    const auto listed = ParseList(scan.ListLines);
    const auto& entries = scan.Entries;
    bool prefixAgrees = listed.size() > entries.size();
    for (size_t i = 0; prefixAgrees && i < entries.size(); ++i) prefixAgrees = listed[i].Name == entries[i].Name;
    if (prefixAgrees) throw Exception(MissingFiles(listed, entries.size(), codePage));
    if (listed.size() != entries.size())
        throw Exception("the file list names " + Count(static_cast<int64_t>(listed.size()), "file") +
                        ", the archive holds " + std::to_string(entries.size()));
    for (size_t i = 0; i < listed.size(); ++i) {
        const auto& l = listed[i];
        const auto& e = entries[i];
        if (l.Name != e.Name || l.DateTime != e.DateTime || l.Size != e.Size)
            throw Exception("the file list does not agree with entry " + std::to_string(i + 1) + " (" +
                            codePage.ToUtf8(e.Name) + ")");
    }
}

// The setup's own entries: flagged when there are any, right after the
// file list where the setup program reads them, their actions and texts
// sound (ReadSetupEntries raises when they are not).
void CheckSetupEntries(const TSource& source, const format::TArchiveScan& scan) {
    std::vector<std::string> listed;
    for (const auto& e : scan.Entries)
        if (format::IsSetupEntry(e.Name)) listed.push_back(e.Name);
    const TSetupEntries setup = scan.IsSolid ? ReadSetupEntries(source) : TSetupEntries();
    if (!setup.Flagged && !listed.empty())
        throw Exception("it holds the setup's own entries (" + listed[0] +
                        "), but its header does not say so: the setup program would pass them over");
    if (setup.Names != listed)
        throw Exception(
            "the setup's own entries are not all right after the file list, where the setup program "
            "reads them");
}

int Test(const TOptions& o, TPackIo& io) {
    if (o.Paths.size() != 1) throw EUsage("test takes one FILE");
    const std::string& file = o.Paths[0];
    TProgressBar bar(io.Err, io.Terminal && !o.Quiet);
    TCodePage codePage;  // the names', once the file is open
    format::TScanOptions options;
    options.CheckCrc = true;
    options.OnProgress = [&](int64_t done, int64_t total, const std::string& name) {
        bar.Update(total > 0 ? static_cast<int>(done * 100 / total) : 100, ShownName(name, codePage));
    };
    format::TArchiveScan scan;
    try {
        const TSource source = OpenSource(file);
        codePage = NamesCodePage(source, codePage);
        scan = Scan(source, options);
        if (scan.HasList) CheckList(scan, codePage);
        CheckSetupEntries(source, scan);
    } catch (const EPackFailure&) {
        bar.Finish();
        throw;
    } catch (const Exception& e) {
        bar.Finish();
        throw EPackFailure(file, e.Message());
    }
    bar.Done();
    if (!o.Quiet) {
        // The files, as list counts them: the setup's own entries are none.
        int64_t sum = 0, files = 0;
        for (const auto& e : scan.Entries)
            if (!format::IsSetupEntry(e.Name)) {
                sum += e.Size;
                ++files;
            }
        io.Out << file << ": OK, " << Count(files, "file") << ", " << Count(sum, "byte") << "\n";
    }
    return kExitOk;
}

}  // namespace

const TCommand kTestCommand{
    "test",
    "ostrel-pack test [-q] FILE",
    "Decode every block of every volume of a setup file or an archive, and check its file list;\n"
    "a solid payload's CRC-32, sizes and end are checked too.",
    {&kQuietOption},
    "ostrel-pack test myapp.arc",
    Test,
};

}  // namespace ostrel::pack
