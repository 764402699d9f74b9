// test: every block of every volume of a setup file or an archive decoded
// and checked, and the file list held against the entries.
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
    } catch (const EPackFailure&) {
        bar.Finish();
        throw;
    } catch (const Exception& e) {
        bar.Finish();
        throw EPackFailure(file, e.Message());
    }
    bar.Done();
    if (!o.Quiet) {
        int64_t sum = 0;
        for (const auto& e : scan.Entries) sum += e.Size;
        io.Out << file << ": OK, " << Count(static_cast<int64_t>(scan.Entries.size()), "file") << ", "
               << Count(sum, "byte") << "\n";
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
