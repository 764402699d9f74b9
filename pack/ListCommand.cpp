// list: what a setup file or an archive holds, as its file list names it
// (or, without one, as its entries are): the title, then each file's size,
// packed size, ratio, date-time and name, and the totals, then what the
// setup does beyond its files (its own entries); the product it describes
// and the vendor's options before the files; or all of it as JSON.
#include <cstdio>
#include <optional>
#include <utility>

#include "archive/format/Actions.h"
#include "archive/format/Metadata.h"
#include "archive/read/Solid.h"
#include "pack/ActionsListing.h"
#include "pack/Commands.h"
#include "pack/Source.h"
#include "pack/Text.h"

namespace ostrel::pack {

namespace {

int List(const TOptions& o, TPackIo& io) {
    if (o.Paths.size() != 1) throw EUsage("list takes one FILE");
    const std::string& file = o.Paths[0];
    const TSource source = OpenSource(file);
    // The file list gives the names, dates and sizes; the blocks are only
    // passed over for their packed sizes. Without a list, every block is
    // decoded for the sizes.
    format::TScanOptions options;
    options.Decode = false;
    options.StopAtMissingVolume = true;
    format::TArchiveScan scan = Scan(source, options);
    std::vector<TListed> entries;
    if (scan.HasList) {
        try {
            entries = ParseList(scan.ListLines);
        } catch (const Exception& e) {
            throw EPackFailure(file, e.Message());
        }
    } else {
        options.Decode = true;
        options.StopAtMissingVolume = false;
        scan = Scan(source, options);
        for (const auto& e : scan.Entries) entries.push_back({e.Name, e.DateTime, e.Size});
    }
    const bool known = scan.MissingVolume == 0;
    if (!known)
        // The file list is whole in the volumes that are there; only the
        // packed sizes need the others.
        io.Err << "ostrel-pack: warning: " << file << ": missing volume " << VolumeDigits(scan.MissingVolume)
               << ": packed sizes are not shown\n";
    else if (scan.Entries.size() != entries.size())
        throw EPackFailure(file, "the file list names " + Count(static_cast<int64_t>(entries.size()), "file") +
                                     ", the archive holds " + std::to_string(scan.Entries.size()));
    auto packed = [&](size_t i) { return scan.Entries[i].Packed; };
    // The setup's own entries are no files: listed after them, as what the
    // setup does. The rows, the count and the totals are the files'.
    std::vector<size_t> files;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!format::IsSetupEntry(entries[i].Name)) files.push_back(i);
    const TSetupEntries setup = scan.IsSolid ? ReadSetupEntries(source) : TSetupEntries();
    // A solid payload's bytes belong to no one file: only the whole is known.
    const bool perFile = known && !scan.IsSolid;
    const int64_t solidPacked = static_cast<int64_t>(scan.Solid.PackedSize);

    const TCodePage codePage = NamesCodePage(source, o.CodePage);
    const format::TArchiveHeader& header = scan.Header;
    // The product a solid setup file describes, in UTF-8 whatever the code page.
    format::TProductInfo product;
    format::TCatalogInfo catalog;
    if (scan.IsSolid) {
        std::string why;
        if (!format::ParseProductInfo(scan.Solid.Metadata, product, why) ||
            !format::ParseCatalogInfo(scan.Solid.Metadata, catalog, why))
            throw EPackFailure(file, "damaged product description: " + why);
    }
    const std::pair<const char*, const std::optional<std::string>*> described[] = {
        {"name", &product.Name},
        {"publisher", &product.Publisher},
        {"version", &product.Version},
        {"url", &product.Url},
        {"program", &product.Program},
        {"help_file", &product.Help},
        {"install_folder", &product.Folder},
        {"id", &product.Id},
        {"scope", &product.Scope},
        {"mutex", &product.Mutex},
        {"license", &catalog.License},
        {"description", &catalog.Description},
    };
    const bool hasProduct = product != format::TProductInfo() || catalog != format::TCatalogInfo();
    if (o.Json) {
        io.Out << "{\"title\": " << JsonString(codePage.ToUtf8(header.Title))
               << ", \"total_size\": " << header.TotalSize << ", \"file_count\": " << files.size();
        // A solid payload says so, with its sizes; other archives list as they always have.
        if (scan.IsSolid)
            io.Out << ", \"compression\": \"lzma2\", \"solid_size\": " << scan.Solid.Size << ", \"solid_packed_size\": " << solidPacked
                   << ", \"dictionary\": " << format::DictionarySize(scan.Solid.DictionaryProperty);
        if (hasProduct) {
            io.Out << ", \"product\": {";
            const char* comma = "";
            for (const auto& [key, value] : described)
                if (*value) {
                    io.Out << comma << "\"" << key << "\": " << JsonString(**value);
                    comma = ", ";
                }
            io.Out << "}";
        }
        // The vendor's options, by their build file keys.
        if (const auto names = SetupOptionNames(source.Options); !names.empty()) {
            io.Out << ", \"options\": [";
            for (size_t i = 0; i < names.size(); ++i) io.Out << (i ? ", " : "") << JsonString(names[i]);
            io.Out << "]";
        }
        io.Out << ", \"files\": [";
        for (const size_t i : files)
            io.Out << (i != files[0] ? ", " : "") << "{\"name\": " << JsonString(codePage.ToUtf8(entries[i].Name))
                   << ", \"datetime\": " << entries[i].DateTime << ", \"modified\": \""
                   << IsoDateTime(entries[i].DateTime) << "\", \"size\": " << entries[i].Size
                   << ", \"packed_size\": " << (perFile ? std::to_string(packed(i)) : "null") << "}";
        io.Out << "]";
        ListSetupEntriesJson(io.Out, setup);
        io.Out << "}\n";
        return kExitOk;
    }
    // As unzip -v and 7z l show an archive: sizes, the space saved, the
    // date-time, the name; then the totals.
    auto ratio = [](int64_t size, int64_t packedSize) -> std::string {
        if (size == 0) return "0%";
        const int64_t saved = (size - packedSize) * 100 / size;
        return std::to_string(saved) + "%";
    };
    // A title from an older archive may hold a line break: shown escaped.
    io.Out << "Title: " << Printable(codePage.ToUtf8(header.Title)) << "\n";
    if (scan.IsSolid)
        io.Out << "Solid LZMA2: " << Count(static_cast<int64_t>(scan.Solid.Size), "byte") << " in "
               << Count(solidPacked, "byte") << ", dictionary "
               << (format::DictionarySize(scan.Solid.DictionaryProperty) >> 10) << " KiB\n";
    for (const auto& [key, value] : described)
        if (*value) io.Out << "Product " << key << ": " << Printable(**value) << "\n";
    if (const auto names = SetupOptionNames(source.Options); !names.empty()) {
        io.Out << "Options:";
        for (size_t i = 0; i < names.size(); ++i) io.Out << (i ? ", " : " ") << names[i];
        io.Out << "\n";
    }
    char line[96];
    std::snprintf(line, sizeof line, "%12s  %12s  %5s  %-19s  ", "Size", "Packed", "Ratio", "Date-time");
    io.Out << line << "Name\n";
    int64_t sum = 0, packedSum = 0;
    for (const size_t i : files) {
        const auto& e = entries[i];
        std::snprintf(line, sizeof line, "%12lld  %12s  %5s  %-19s  ", static_cast<long long>(e.Size),
                      perFile ? std::to_string(packed(i)).c_str() : "-",
                      perFile ? ratio(e.Size, packed(i)).c_str() : "-", FormatDosDateTime(e.DateTime).c_str());
        io.Out << line << codePage.ToUtf8(e.Name) << "\n";
        sum += e.Size;
        if (perFile) packedSum += packed(i);
    }
    std::snprintf(line, sizeof line, "%12s  %12s  %5s  %-19s  ", "------------", "------------", "-----", "");
    io.Out << line << "-------\n";
    if (scan.IsSolid) packedSum = solidPacked;
    const bool totalKnown = known || scan.IsSolid;
    std::snprintf(line, sizeof line, "%12lld  %12s  %5s  %-19s  ", static_cast<long long>(sum),
                  totalKnown ? std::to_string(packedSum).c_str() : "-",
                  totalKnown ? ratio(sum, packedSum).c_str() : "-", "");
    io.Out << line << Count(static_cast<int64_t>(files.size()), "file") << ", " << Count(sum, "byte") << "\n";
    ListSetupEntries(io.Out, setup);
    return kExitOk;
}

}  // namespace

const TCommand kListCommand{
    "list",
    "ostrel-pack list [--json] [--codepage CP] FILE",
    "List the title and the files of a setup file or an archive: size, packed size, ratio, date-time, name.",
    {&kJsonOption, &kCodePageOption},
    "ostrel-pack list myapp-setup.exe",
    List,
};

}  // namespace ostrel::pack
