// The resource editor (PeResources.h): the resource tree read and written,
// the version resource made and read back, icon files taken apart, the
// manifest's execution level found and set, and the stub's image laid out
// anew around a resource section of another size.
#include "archive/pe/PeResources.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

#include "archive/format/ByteOrder.h"
#include "archive/pe/PeHeader.h"
#include "platform/Classes.h"

namespace ostrel::format {

namespace {

using Bytes = std::vector<uint8_t>;

// The 16- and 32-bit fields of bytes in memory, at an offset checked
// before.
uint32_t Get16(const Bytes& b, size_t at) {
    // Does no bounds check of its own, like the three helpers after it: callers compare the offset
    // with the size first.
    return GetU16(b.data() + at);
}
uint32_t Get32(const Bytes& b, size_t at) {
    return GetU32(b.data() + at);
}
void Put16(Bytes& b, size_t at, uint32_t v) {
    PutU16(b.data() + at, static_cast<uint16_t>(v));
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    PutU32(b.data() + at, v);
}
// Appends a field.
void Add16(Bytes& b, uint32_t v) {
    // The new bytes must exist before Put16 writes into them; Add32 works the same way.
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}
void Add32(Bytes& b, uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}
// Counts from the start of b, so a block padded this way keeps its alignment only when it is
// itself placed on a 4-byte boundary.
void PadTo4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}
// Rounds v up to a multiple of to, which must not be zero: 0x1234 to 0x200 gives 0x1400. The
// 64-bit type keeps sums of 32-bit fields from wrapping.
uint64_t AlignUp(uint64_t v, uint64_t to) {
    return (v + to - 1) / to * to;
}

// Converts UTF-8 strictly and raises EResourceError on malformed input, so no replacement
// character can slip into a version text.
std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        const int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || i + static_cast<size_t>(more) >= text.size()) throw EResourceError("not UTF-8 text: " + text);
        uint32_t code = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const uint8_t t = static_cast<uint8_t>(text[i + k]);
            if ((t & 0xC0) != 0x80) throw EResourceError("not UTF-8 text: " + text);
            code = code << 6 | (t & 0x3F);
        }
        // The smallest code point each length may carry, indexed by the number of continuation
        // bytes. C0 80 decodes to 0, below 0x80, and is refused as overlong.
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            throw EResourceError("not UTF-8 text: " + text);
        // Code points past 16 bits become a surrogate pair: U+1F600 leaves 0xF600, whose upper ten
        // bits give D83D and lower ten DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += static_cast<size_t>(more) + 1;
    }
    return out;
}

// The way back from Utf16, used for keys and values read from a version resource. It raises
// nothing: a surrogate without its partner is written as a three-byte form of its own.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate joins the low one after it, and ++i consumes that second unit so that
        // the loop does not meet it again.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// --- The version resource --------------------------------------------------

// One node of VS_VERSIONINFO: wLength, wValueLength, wType, the key with its
// terminator, padding to 32 bits, the value, and each child padded to 32
// bits. wLength counts up to the end of the last child, not the padding that
// may follow it.
Bytes VersionNode(const std::u16string& key, const Bytes& value, uint16_t valueLength, bool text,
                  const std::vector<Bytes>& children) {
    // Six bytes are held back for the three header fields. They are filled in last, because the
    // length is known only when the children are in.
    Bytes b(6, 0);
    for (char16_t c : key) Add16(b, c);
    Add16(b, 0);
    PadTo4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        // The padding goes before each child and not after it, which keeps the padding behind the
        // last child out of wLength. Children are finished nodes; since each starts on a 4-byte
        // boundary, the alignment inside it holds here too.
        PadTo4(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    // wLength has 16 bits. This also catches a value length that StringNode's cast cut short,
    // since such a text takes more than 0xFFFF bytes.
    if (b.size() > 0xFFFF) throw EResourceError("the version texts are too long");
    Put16(b, 0, static_cast<uint32_t>(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, text ? 1 : 0);
    return b;
}

// Makes a leaf of the string table: the value as UTF-16 with its terminator, and no children. An
// empty value would count one unit, the terminator.
Bytes StringNode(const std::string& key, const std::string& value) {
    const std::u16string v = Utf16(value);
    Bytes bytes;
    for (char16_t c : v) Add16(bytes, c);
    Add16(bytes, 0);
    // wValueLength of a text counts its 16-bit units with the terminator.
    return VersionNode(Utf16(key), bytes, static_cast<uint16_t>(v.size() + 1), true, {});
}

// --- The application manifest ----------------------------------------------

// Where the value of the level attribute of the manifest's one
// requestedExecutionLevel element lies: its offset and length. The text is
// walked as XML is: comments, CDATA sections and processing instructions
// passed over, attribute values quoted with " or ', an element named with or
// without a namespace prefix ("asmv3:requestedExecutionLevel").
std::pair<size_t, size_t> ExecutionLevelSpan(const Bytes& manifest) {
    // A copy byte for byte, so offsets found in the text hold for the manifest's bytes as well.
    const std::string text(manifest.begin(), manifest.end());
    auto bad = [](const std::string& why) { return EResourceError("its manifest " + why); };
    // Gives the offset just past the end mark. Callers start the search behind the opening mark,
    // so that the dashes of "<!--" cannot serve as the comment's end.
    auto skipTo = [&](size_t from, const char* end) {
        const size_t at = text.find(end, from);
        if (at == std::string::npos) throw bad("is not well-formed XML (a comment or section without its end)");
        return at + std::char_traits<char>::length(end);
    };
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Without a colon find gives npos, and npos + 1 is 0, so the whole name is returned.
    auto local = [](const std::string& name) { return name.substr(name.find(':') + 1); };
    std::optional<std::pair<size_t, size_t>> found;
    int elements = 0;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at)) {
        // Comments and CDATA sections are tested before the general "<!" below, which would end
        // them at the first ">" even if that stood inside their text.
        if (text.compare(at, 4, "<!--") == 0) {
            at = skipTo(at + 4, "-->");
            continue;
        }
        if (text.compare(at, 9, "<![CDATA[") == 0) {
            at = skipTo(at + 9, "]]>");
            continue;
        }
        if (text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "<!") == 0 || text.compare(at, 2, "</") == 0) {
            at = skipTo(at + 2, ">");
            continue;
        }
        size_t p = at + 1;
        while (p < text.size() && !blank(text[p]) && text[p] != '>' && text[p] != '/') ++p;
        const std::string name = text.substr(at + 1, p - at - 1);
        // The prefix is ignored, not resolved to its namespace. Elements are counted even when
        // they have no level, so that the errors after the loop can tell a missing element from a
        // missing attribute.
        const bool wanted = local(name) == "requestedExecutionLevel";
        if (wanted) ++elements;
        // The attributes, up to the tag's end.
        while (true) {
            while (p < text.size() && blank(text[p])) ++p;
            if (p >= text.size()) throw bad("is not well-formed XML (a tag without its end)");
            // Leaves p on the ">" or "/>", where the outer search goes on. Attribute values were
            // stepped over whole, so a "<" or ">" inside quotes neither starts nor ends a tag.
            if (text[p] == '>' || text.compare(p, 2, "/>") == 0) break;
            const size_t nameAt = p;
            while (p < text.size() && !blank(text[p]) && text[p] != '=' && text[p] != '>') ++p;
            const std::string attribute = text.substr(nameAt, p - nameAt);
            while (p < text.size() && blank(text[p])) ++p;
            if (p >= text.size() || text[p] != '=') throw bad("is not well-formed XML (an attribute without a value)");
            ++p;
            while (p < text.size() && blank(text[p])) ++p;
            if (p >= text.size() || (text[p] != '"' && text[p] != '\''))
                throw bad("is not well-formed XML (an unquoted value)");
            // Searches for the same quote that opened the value, so level='a"b' is one value.
            const size_t close = text.find(text[p], p + 1);
            if (close == std::string::npos) throw bad("is not well-formed XML (a value without its end)");
            // The span leaves out both quotes. With the value's opening quote at 100 and its
            // closing quote at 110, it is offset 101 and length 9.
            if (wanted && local(attribute) == "level") found = std::pair{p + 1, close - p - 1};
            p = close + 1;
        }
        at = p;
    }
    if (elements == 0) throw bad("has no requestedExecutionLevel element");
    if (elements > 1) throw bad("has more than one requestedExecutionLevel element");
    if (!found) throw bad("gives its requestedExecutionLevel no level");
    return *found;
}

// --- The resource section ----------------------------------------------------

struct TPe {
    size_t Optional = 0, Sections = 0;
    uint32_t SectionCount = 0, DirCount = 0;
    size_t Dirs = 0;  // the data directories' offset
    uint32_t FileAlign = 0, SectionAlign = 0;

    // Field half of data directory i: 0 is its address, 1 its size. A directory beyond the count
    // reads as 0, so callers treat it like an empty one.
    uint32_t Dir(const Bytes& b, int i, int half) const {
        return static_cast<uint32_t>(i) < DirCount ? Get32(b, Dirs + 8 * i + 4 * half) : 0;
    }
    // Each section header takes 40 bytes. Within it the callers use the virtual size at 8, the
    // address at 12, the raw size at 16 and the file offset at 20.
    size_t Section(uint32_t i) const { return Sections + 40 * static_cast<size_t>(i); }
};

// The headers of a PE program, every offset checked against the file; with
// aligned, the alignments that sections are laid out by too.
TPe ReadPe(const Bytes& b, const std::string& what, bool aligned = true) {
    // Every message begins with what, the name the caller gives the file.
    auto bad = [&](const std::string& why) { return EResourceError(what + ": " + why); };
    TPeHeader h;
    TMemoryStream stream;
    stream.SetData(b);
    switch (ReadPeHeader(stream, stream.Size(), h)) {
        case phNoDosHeader:
            throw bad("not a Windows program (no MZ header)");
        case phNoPeHeader:
            throw bad("not a Windows PE program (no PE header)");
        default:
            break;
    }
    // Without a known magic the place of the directory count is unknown, so nothing after it could
    // be found.
    if (h.CountAt == 0) throw bad("neither a PE32 nor a PE32+ program");
    TPe pe;
    pe.SectionCount = h.Sections;
    pe.Optional = static_cast<size_t>(h.Optional);
    const uint32_t optionalSize = h.OptionalSize;
    // The data directories follow their count.
    const size_t dirsAt = static_cast<size_t>(h.CountAt) + 4;
    // With this check passed, the fixed fields used later (offsets 8, 32, 36, 56 and 64) lie
    // inside the file too, since the directories begin at 96 or 112.
    if (optionalSize < dirsAt || pe.Optional + optionalSize > b.size()) throw bad("its optional header is cut short");
    // Takes the smaller of the count the header claims and the number that fits. A PE32 optional
    // header of 224 bytes has room for (224 - 96) / 8 = 16.
    pe.DirCount = std::min<uint32_t>(Get32(b, pe.Optional + dirsAt - 4), (optionalSize - dirsAt) / 8);
    pe.Dirs = pe.Optional + dirsAt;
    pe.Sections = pe.Optional + optionalSize;
    if (pe.Sections + 40 * static_cast<size_t>(pe.SectionCount) > b.size()) throw bad("its section table is cut short");
    pe.SectionAlign = Get32(b, pe.Optional + 32);
    pe.FileAlign = Get32(b, pe.Optional + 36);
    auto power = [](uint32_t v) { return v && !(v & (v - 1)); };
    // IsPeProgram and HasResources pass aligned as false, since they lay nothing out.
    // WithResources rounds by these values, so a zero must not get through to AlignUp.
    if (aligned && (!power(pe.FileAlign) || !power(pe.SectionAlign) || pe.FileAlign > pe.SectionAlign))
        throw bad("its section or file alignment is not a power of two");
    return pe;
}

// The tree of a resource section whose bytes are section, loaded at rva.
class TTreeReader {
public:
    // Keeps references to section and what, which must both outlive the reader.
    TTreeReader(const Bytes& section, uint32_t rva, const std::string& what)
        : FSection(section), FRva(rva), FWhat(what) {}

    // Returns the leaves in the order of the tree, each with its own copy of the data, so the list
    // does not depend on the section's bytes afterwards.
    std::vector<TResource> Read() {
        std::vector<TResource> out;
        ReadDirectory(0, 0, TResource{}, out);
        return out;
    }

private:
    const Bytes& FSection;
    uint32_t FRva;
    const std::string& FWhat;
    size_t FSeen = 0;

    EResourceError Bad(const std::string& why) const {
        return EResourceError(FWhat + ": its resource tree is damaged (" + why + ")");
    }
    void Need(uint64_t at, uint64_t count) const {
        // Compares by subtraction after the first test, so at + count is never formed and cannot
        // wrap.
        if (at > FSection.size() || count > FSection.size() - at) throw Bad("an entry points outside its section");
    }

    // Decodes the first field of a directory entry. With the top bit set, the rest is the section
    // offset of a name: a 16-bit count, then that many UTF-16 units.
    TResourceId Id(uint32_t field) const {
        TResourceId id;
        if (!(field & 0x80000000u)) {
            if (field > 0xFFFF) throw Bad("an id beyond 16 bits");
            id.Id = static_cast<uint16_t>(field);
            return id;
        }
        const uint32_t at = field & 0x7FFFFFFF;
        Need(at, 2);
        const uint32_t length = Get16(FSection, at);
        Need(at + 2, 2ull * length);
        // An empty Name is how TResourceId marks a numeric id, so an empty name from the file
        // would be taken for id 0.
        if (length == 0) throw Bad("an empty name");
        for (uint32_t i = 0; i < length; ++i) id.Name.push_back(static_cast<char16_t>(Get16(FSection, at + 2 + 2 * i)));
        return id;
    }

    // Reads one directory table and everything below it. Level 0 holds types, level 1 names, level
    // 2 languages; path is passed by value, so each branch carries only its own type and name.
    void ReadDirectory(uint32_t at, int level, TResource path, std::vector<TResource>& out) {
        Need(at, 16);
        // The table counts named entries and id entries separately. They stand in one run, and Id
        // tells them apart by the top bit.
        const uint32_t count = Get16(FSection, at + 12) + Get16(FSection, at + 14);
        Need(at + 16, 8ull * count);
        // Each entry is at least 8 bytes of the section: a tree that loops
        // back on itself runs out of them.
        FSeen += count + 1;
        if (FSeen > FSection.size() / 8 + 1) throw Bad("it loops");
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t entry = at + 16 + 8 * i;
            const TResourceId id = Id(Get32(FSection, entry));
            const uint32_t target = Get32(FSection, entry + 4);
            TResource here = path;
            if (level == 0) here.Type = id;
            if (level == 1) here.Name = id;
            if (level == 2) {
                if (!id.Name.empty()) throw Bad("a named language");
                here.Language = id.Id;
            }
            const bool directory = target & 0x80000000u;
            // Levels 0 and 1 must lead to a directory and level 2 to data. This also limits the
            // recursion to three calls deep.
            if (directory != (level < 2)) throw Bad("a level of the tree is missing or extra");
            if (directory) {
                ReadDirectory(target & 0x7FFFFFFF, level + 1, here, out);
                continue;
            }
            Need(target, 16);
            // A data entry gives an address in the loaded image, unlike the offsets above it,
            // which count from the section's start. Subtracting FRva turns it into one of those:
            // 0x5120 in a section at 0x5000 is offset 0x120.
            const uint32_t dataRva = Get32(FSection, target), size = Get32(FSection, target + 4);
            if (dataRva < FRva) throw Bad("its data lies before its section");
            Need(static_cast<uint64_t>(dataRva) - FRva, size);
            here.CodePage = Get32(FSection, target + 8);
            here.Data.assign(FSection.begin() + (dataRva - FRva), FSection.begin() + (dataRva - FRva + size));
            out.push_back(std::move(here));
        }
    }
};

// The order of a resource directory: names first, in the order of their
// 16-bit units, then ids in ascending order.
bool IdBefore(const TResourceId& a, const TResourceId& b) {
    // Exactly one of the two is a name here, and that one comes first.
    if (a.Name.empty() != b.Name.empty()) return !a.Name.empty();
    if (!a.Name.empty()) return a.Name < b.Name;
    return a.Id < b.Id;
}

// The section's bytes for resources loaded at rva: every directory table
// first, then the data entries, the names, and each resource's data on an
// 8-byte boundary.
Bytes WriteTree(std::vector<TResource> resources, uint32_t rva) {
    // Sorting brings equal types and equal names together. The grouping below compares neighbours
    // only, so it would split a type into several entries if the list were unsorted.
    std::stable_sort(resources.begin(), resources.end(), [](const TResource& a, const TResource& b) {
        if (!(a.Type == b.Type)) return IdBefore(a.Type, b.Type);
        if (!(a.Name == b.Name)) return IdBefore(a.Name, b.Name);
        return a.Language < b.Language;
    });
    for (size_t i = 1; i < resources.size(); ++i)
        if (resources[i].Type == resources[i - 1].Type && resources[i].Name == resources[i - 1].Name &&
            resources[i].Language == resources[i - 1].Language)
            throw EResourceError("two resources of the same type, name and language");

    // The directories: [first, last) ranges of resources per node.
    struct TNode {
        size_t First, Last;
        int Level;
        uint32_t At = 0;
    };
    // The root covers the whole list. An empty list still gives a root directory, with no entries.
    std::vector<TNode> nodes{{0, resources.size(), 0}};
    auto key = [&](size_t i, int level) -> const TResourceId& {
        return level == 0 ? resources[i].Type : resources[i].Name;
    };
    // Breadth first: the root, the type directories, the name directories.
    std::vector<std::vector<std::pair<size_t, size_t>>> children;
    uint32_t size = 0;
    // First pass: sets the offset of each directory table. The loop indexes nodes anew each time,
    // because push_back may move the vector and a reference into it would dangle.
    for (size_t n = 0; n < nodes.size(); ++n) {
        nodes[n].At = size;
        std::vector<std::pair<size_t, size_t>> groups;
        for (size_t i = nodes[n].First; i < nodes[n].Last;) {
            size_t j = i + 1;
            if (nodes[n].Level < 2)
                while (j < nodes[n].Last && key(j, nodes[n].Level) == key(i, nodes[n].Level)) ++j;
            // At level 2 j stays at i + 1, so each resource has an entry of its own there.
            groups.emplace_back(i, j);
            if (nodes[n].Level < 2) nodes.push_back({i, j, nodes[n].Level + 1});
            i = j;
        }
        size += 16 + 8 * static_cast<uint32_t>(groups.size());
        children.push_back(std::move(groups));
    }
    // The data entries follow the last table. For two types with one resource each, the tables
    // take 32 + 2 * 24 + 2 * 24 = 128 bytes, the data entries stand at 128 and the names would
    // begin at 160.
    const uint32_t dataEntries = size;
    size += 16 * static_cast<uint32_t>(resources.size());
    // The names, each once per place it is used.
    Bytes strings;
    const uint32_t stringsAt = size;
    // Holds the tables and data entries only and must not grow until the names are appended, or
    // stringsAt would be wrong.
    Bytes out(size, 0);
    // The next node that a directory entry points to. The first pass pushed nodes in the order in
    // which this pass meets their groups, and node 0 is the root, so counting from 1 finds each
    // one's table.
    size_t child = 1;
    for (size_t n = 0; n < nodes.size(); ++n) {
        const TNode& node = nodes[n];
        const auto& groups = children[n];
        uint32_t named = 0;
        for (const auto& g : groups)
            if (node.Level < 2 && !key(g.first, node.Level).Name.empty()) ++named;
        // IdBefore puts names first, so the first named entries are the named ones, as the two
        // counts demand.
        Put16(out, node.At + 12, named);
        Put16(out, node.At + 14, static_cast<uint32_t>(groups.size()) - named);
        for (size_t k = 0; k < groups.size(); ++k) {
            const size_t entry = node.At + 16 + 8 * k;
            const size_t i = groups[k].first;
            if (node.Level < 2) {
                const TResourceId& id = key(i, node.Level);
                if (id.Name.empty()) {
                    Put32(out, entry, id.Id);
                } else {
                    // The top bit marks a name's offset, counted from the section's start. It must
                    // be taken before the name is added to strings.
                    Put32(out, entry, 0x80000000u | (stringsAt + static_cast<uint32_t>(strings.size())));
                    Add16(strings, static_cast<uint32_t>(id.Name.size()));
                    for (char16_t c : id.Name) Add16(strings, c);
                }
                Put32(out, entry + 4, 0x80000000u | nodes[child++].At);
            } else {
                Put32(out, entry, resources[i].Language);
                // A leaf's group starts at the resource's own index, which is also the index of
                // its data entry.
                Put32(out, entry + 4, dataEntries + 16 * static_cast<uint32_t>(i));
            }
        }
    }
    out.insert(out.end(), strings.begin(), strings.end());
    for (size_t i = 0; i < resources.size(); ++i) {
        while (out.size() % 8) out.push_back(0);
        const size_t entry = dataEntries + 16 * i;
        // The address in the loaded image, taken after the padding. It is right only if the
        // section is loaded at the rva given here.
        Put32(out, entry, rva + static_cast<uint32_t>(out.size()));
        Put32(out, entry + 4, static_cast<uint32_t>(resources[i].Data.size()));
        Put32(out, entry + 8, resources[i].CodePage);
        out.insert(out.end(), resources[i].Data.begin(), resources[i].Data.end());
    }
    while (out.size() % 8) out.push_back(0);
    return out;
}

// Where the resource section is and what follows it.
struct TLayout {
    TPe Pe;
    uint32_t Resources = 0;  // its index in the section table
    int Relocations = -1;    // the base relocation section after it, if any
};

// Accepts only an image whose resource section can change its size without anything else moving,
// apart from the base relocations. WithResources counts on each of these checks when it puts the
// file together again.
TLayout Layout(const Bytes& b, const std::string& what) {
    TLayout l;
    l.Pe = ReadPe(b, what);
    const TPe& pe = l.Pe;
    auto bad = [&](const std::string& why) { return EResourceError(what + ": " + why); };
    // Directory 4 is the certificate table. A signature covers the bytes that would change.
    if (pe.Dir(b, 4, 1) != 0)
        throw bad("the program is signed; its resources cannot be changed (sign the setup file instead)");
    const uint32_t rsrc = pe.Dir(b, 2, 0);
    if (rsrc == 0 || pe.Dir(b, 2, 1) == 0) throw bad("the program has no resources");
    bool found = false;
    uint64_t rawEnd = 0;
    for (uint32_t i = 0; i < pe.SectionCount; ++i) {
        const size_t s = pe.Section(i);
        const uint64_t raw = Get32(b, s + 16), at = Get32(b, s + 20);
        if (raw && at + raw > b.size()) throw bad("a section's data lies past the end of the file");
        if (raw) rawEnd = std::max(rawEnd, at + raw);
        // The resource directory must point at a section's very start, because offsets in the tree
        // count from there.
        if (Get32(b, s + 12) == rsrc) {
            l.Resources = i;
            found = true;
        }
    }
    if (!found) throw bad("its resources do not begin a section");
    // WithResources copies what lies before the resource data and then the relocations, so
    // anything behind the last section would be lost.
    if (rawEnd != b.size()) throw bad("bytes follow its image (a stub carries nothing after its last section)");
    const size_t r = pe.Section(l.Resources);
    const uint32_t rVa = Get32(b, r + 12), rRaw = Get32(b, r + 20);
    const uint32_t relocations = pe.Dir(b, 5, 0);
    for (uint32_t i = 0; i < pe.SectionCount; ++i) {
        if (i == l.Resources) continue;
        const size_t s = pe.Section(i);
        // A section counts as following when it does so in memory or in the file. The pass is
        // separate because it needs the resource section's own place first.
        const bool after = Get32(b, s + 12) > rVa || (Get32(b, s + 16) && Get32(b, s + 20) > rRaw);
        if (!after) continue;
        // Only the base relocations may follow: nothing points into them but
        // their directory entry, so they move along.
        if (l.Relocations >= 0 || relocations == 0 || Get32(b, s + 12) != relocations)
            throw bad("its resource section is not its last section, so it cannot grow");
        l.Relocations = static_cast<int>(i);
    }
    // Being after in one sense was enough above. Moving the section requires that it is behind the
    // resources both in memory and in the file.
    if (l.Relocations >= 0) {
        const size_t s = pe.Section(static_cast<uint32_t>(l.Relocations));
        if (Get32(b, s + 12) < rVa || Get32(b, s + 20) < rRaw)
            throw bad("its base relocations lie between the resources and the image's start");
    }
    return l;
}

// Gives the section as it is in memory. With a virtual size of 0x1234 and 0x1400 raw bytes, the
// file padding is cut off at 0x1234; a virtual size of 0 keeps the raw bytes. The raw range must
// lie inside the file, which is not checked here.
Bytes SectionBytes(const Bytes& b, size_t header) {
    const uint32_t raw = Get32(b, header + 16), at = Get32(b, header + 20), virt = Get32(b, header + 8);
    Bytes s(b.begin() + at, b.begin() + at + raw);
    // What lies past the raw data in memory is zeros.
    if (virt > raw) s.resize(virt, 0);
    if (virt && virt < raw) s.resize(virt);
    return s;
}

}  // namespace

// Missing parts stay 0: "1.2" gives 1, 2, 0, 0, and an empty text gives four zeros.
std::array<uint16_t, 4> ParseVersionNumbers(const std::string& text) {
    std::array<uint16_t, 4> v{};
    if (text.empty()) return v;
    size_t part = 0, at = 0;
    while (true) {
        // At most six digits are read, so n stays below a million and cannot overflow. A seventh
        // digit is neither the end nor a dot and is refused below.
        size_t end = at;
        uint32_t n = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 6)
            n = n * 10 + static_cast<uint32_t>(text[end++] - '0');
        // An empty part, as in "1..2" or after a last dot, fails here, and so does a fifth number.
        if (end == at || n > 0xFFFF || part == 4)
            throw EResourceError("not a version of up to four numbers from 0 to 65535 (like 1.2.3.4): " + text);
        v[part++] = static_cast<uint16_t>(n);
        if (end == text.size()) break;
        if (text[end] != '.')
            throw EResourceError("not a version of up to four numbers from 0 to 65535 (like 1.2.3.4): " + text);
        // A dot at the end of the text leaves at equal to the size, so the next round finds no
        // digit and raises the error.
        at = end + 1;
    }
    return v;
}

// Builds the tree from the leaves up, since VersionNode needs its children finished. Raises
// EResourceError when a version is not numeric or a text is not UTF-8.
std::vector<uint8_t> VersionResource(const TVersionInfo& info) {
    // Without a file version the product version stands for both, in the numbers and in the text.
    const std::string fileVersion = info.FileVersion.empty() ? info.ProductVersion : info.FileVersion;
    const auto file = ParseVersionNumbers(fileVersion), product = ParseVersionNumbers(info.ProductVersion);
    Bytes fixed;
    Add32(fixed, 0xFEEF04BD);  // the signature
    Add32(fixed, 0x00010000);  // the structure's version
    Add32(fixed, static_cast<uint32_t>(file[0]) << 16 | file[1]);
    Add32(fixed, static_cast<uint32_t>(file[2]) << 16 | file[3]);
    Add32(fixed, static_cast<uint32_t>(product[0]) << 16 | product[1]);
    Add32(fixed, static_cast<uint32_t>(product[2]) << 16 | product[3]);
    Add32(fixed, 0x3F);        // the flags mask
    Add32(fixed, 0);           // the flags: a release build
    Add32(fixed, 0x00040004);  // for Windows NT, 32-bit API
    Add32(fixed, 1);           // an application
    Add32(fixed, 0);
    Add32(fixed, 0);  // no date
    Add32(fixed, 0);

    std::vector<Bytes> strings;
    const std::pair<const char*, const std::string*> texts[] = {
        {"CompanyName", &info.Company},      {"FileDescription", &info.FileDescription},
        {"FileVersion", &fileVersion},       {"InternalName", &info.OriginalFilename},
        {"LegalCopyright", &info.Copyright}, {"OriginalFilename", &info.OriginalFilename},
        {"ProductName", &info.ProductName},  {"ProductVersion", &info.ProductVersion},
    };
    // An empty text gets no entry at all.
    for (const auto& [key, value] : texts)
        if (!value->empty()) strings.push_back(StringNode(key, *value));
    // The key spells the table's language and code page in hexadecimal: 04B0 is 1200, the code
    // page that Translation names below, so the two must change together.
    const Bytes table = VersionNode(u"040904B0", {}, 0, true, strings);
    const Bytes stringInfo = VersionNode(u"StringFileInfo", {}, 0, true, {table});
    Bytes translation;
    Add16(translation, kLangEnglishUs);
    Add16(translation, 1200);  // UTF-16
    const Bytes var = VersionNode(u"Translation", translation, 4, false, {});
    const Bytes varInfo = VersionNode(u"VarFileInfo", {}, 0, true, {var});
    // The length is 52 bytes, thirteen 32-bit fields, and ParseVersionResource refuses any other.
    return VersionNode(u"VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false, {stringInfo, varInfo});
}

// Takes an .ico file apart into its images and their directory fields. WithResources turns these
// into one group and one icon resource per image.
std::vector<TIconImage> ReadIconFile(const std::vector<uint8_t>& file) {
    auto bad = [](const std::string& why) { return EResourceError("not an icon file (" + why + ")"); };
    if (file.size() < 6) throw bad("shorter than its 6-byte header");
    if (Get16(file, 0) != 0 || Get16(file, 2) != 1) throw bad("its header is not that of an icon");
    const uint32_t count = Get16(file, 4);
    if (count == 0) throw bad("it holds no image");
    // A directory entry takes 16 bytes, so three images need 6 + 48 = 54 bytes before the first
    // image's data.
    if (6 + 16ull * count > file.size())
        throw bad("its directory of " + std::to_string(count) + " images is cut short");
    std::vector<TIconImage> images;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = 6 + 16 * static_cast<size_t>(i);
        TIconImage image;
        image.Width = file[e];
        image.Height = file[e + 1];
        image.Colors = file[e + 2];
        image.Planes = static_cast<uint16_t>(Get16(file, e + 4));
        image.BitCount = static_cast<uint16_t>(Get16(file, e + 6));
        const uint64_t size = Get32(file, e + 8), at = Get32(file, e + 12);
        const std::string which = "image " + std::to_string(i + 1);
        // The least size also covers the signature and header reads below, which look at the first
        // 8 and 4 bytes.
        if (size < 40) throw bad(which + " is too small to be a bitmap or a PNG");
        // Image data may not overlap the directory. The size is compared with what is left after
        // at, so the sum is not needed.
        if (at < 6 + 16ull * count || at > file.size() || size > file.size() - at)
            throw bad(which + " lies outside the file");
        image.Data.assign(file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at + size));
        // Each image is a PNG or a BITMAPINFOHEADER-led bitmap.
        static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        const bool png = std::equal(kPng, kPng + 8, image.Data.begin());
        if (!png && Get32(image.Data, 0) != 40) throw bad(which + " is neither a bitmap nor a PNG");
        images.push_back(std::move(image));
    }
    return images;
}

// ReadPe's refusal is the answer "no". The alignment is not asked for, so a program with unusual
// alignments still counts.
bool IsPeProgram(const std::vector<uint8_t>& file) {
    try {
        ReadPe(file, "", false);
        return true;
    } catch (const EResourceError&) {
        return false;
    }
}

bool HasResources(const std::vector<uint8_t>& file) {
    if (!IsPeProgram(file)) return false;
    const TPe pe = ReadPe(file, "", false);
    // Both the address and the size must be set, the same condition Layout puts on a stub.
    return pe.Dir(file, 2, 0) != 0 && pe.Dir(file, 2, 1) != 0;
}

// Less strict than Layout: a signed program, or one with an archive behind its image, can be read
// too. Gives an empty list when there is no resource directory.
std::vector<TResource> ReadResources(const std::vector<uint8_t>& file) {
    const TPe pe = ReadPe(file, "the program");
    const uint32_t rva = pe.Dir(file, 2, 0);
    if (rva == 0) return {};
    for (uint32_t i = 0; i < pe.SectionCount; ++i) {
        const size_t s = pe.Section(i);
        if (Get32(file, s + 12) != rva) continue;
        if (static_cast<uint64_t>(Get32(file, s + 20)) + Get32(file, s + 16) > file.size())
            throw EResourceError("the program: its resource section lies past the end of the file");
        const Bytes section = SectionBytes(file, s);
        // The reader is made and used in one expression: it keeps a reference to the string made
        // from the literal, which lives only until the expression ends.
        return TTreeReader(section, rva, "the program").Read();
    }
    throw EResourceError("the program: its resources do not begin a section");
}

std::string ManifestExecutionLevel(const std::vector<uint8_t>& manifest) {
    const auto [at, length] = ExecutionLevelSpan(manifest);
    return std::string(manifest.begin() + static_cast<ptrdiff_t>(at),
                       manifest.begin() + static_cast<ptrdiff_t>(at + length));
}

// Replaces only what stands between the quotes. From asInvoker to requireAdministrator the
// manifest grows by 11 bytes. The level goes in unescaped, so it must not hold a quote or another
// character that XML would need escaped.
std::vector<uint8_t> WithExecutionLevel(const std::vector<uint8_t>& manifest, const std::string& level) {
    const auto [at, length] = ExecutionLevelSpan(manifest);
    Bytes out(manifest.begin(), manifest.begin() + static_cast<ptrdiff_t>(at));
    out.insert(out.end(), level.begin(), level.end());
    out.insert(out.end(), manifest.begin() + static_cast<ptrdiff_t>(at + length), manifest.end());
    return out;
}

// Takes the first manifest with id 1, whatever its language. Gives an empty result when there is
// none.
std::vector<uint8_t> ApplicationManifest(const std::vector<TResource>& resources) {
    for (const TResource& r : resources)
        if (r.Type == TResourceId{kRtManifest, {}} && r.Name == TResourceId{1, {}}) return r.Data;
    return {};
}

// A null version, iconFile or executionLevel leaves that part of the stub as it is. The input
// image is not changed; the result is a new one, and every refusal is an EResourceError.
std::vector<uint8_t> WithResources(const std::vector<uint8_t>& stubImage, const TVersionInfo* version,
                                   const std::vector<uint8_t>* iconFile, const char* executionLevel) {
    const std::string what = "the stub";
    // The icon first: a bad icon is the user's mistake, said as such.
    std::vector<TIconImage> icons;
    if (iconFile) icons = ReadIconFile(*iconFile);
    const TLayout l = Layout(stubImage, what);
    const TPe& pe = l.Pe;
    const size_t rHeader = pe.Section(l.Resources);
    const uint32_t rva = Get32(stubImage, rHeader + 12);
    const Bytes old = SectionBytes(stubImage, rHeader);
    std::vector<TResource> resources = TTreeReader(old, rva, what).Read();

    if (executionLevel) {
        // The manifest Windows reads when it starts the program: id 1
        // (CREATEPROCESS_MANIFEST_RESOURCE_ID), the same in every language.
        bool manifest = false;
        for (TResource& r : resources) {
            // There is no break after a match, so manifests in several languages all get the
            // level.
            if (!(r.Type == TResourceId{kRtManifest, {}} && r.Name == TResourceId{1, {}})) continue;
            try {
                r.Data = WithExecutionLevel(r.Data, executionLevel);
            } catch (const EResourceError& e) {
                throw EResourceError(what + ": " + e.Message());
            }
            manifest = true;
        }
        if (!manifest)
            throw EResourceError(what +
                                 ": it has no application manifest (RT_MANIFEST 1) whose execution level "
                                 "could be set");
    }
    // Removes every resource of a numeric type, in all names and languages. Without this an old
    // entry could stay beside the new one, or share its ids and make WriteTree refuse the list.
    auto drop = [&](uint16_t type) {
        std::erase_if(resources, [&](const TResource& r) { return r.Type.Name.empty() && r.Type.Id == type; });
    };
    if (version) {
        drop(kRtVersion);
        TResource r;
        r.Type.Id = kRtVersion;
        r.Name.Id = 1;
        r.Language = kLangEnglishUs;
        r.Data = VersionResource(*version);
        resources.push_back(std::move(r));
    }
    if (iconFile) {
        drop(kRtIcon);
        drop(kRtGroupIcon);
        // GRPICONDIR: the .ico header with, in each entry, the RT_ICON id in
        // place of the image's offset.
        TResource group;
        group.Type.Id = kRtGroupIcon;
        group.Name.Id = 1;
        group.Language = kLangEnglishUs;
        Add16(group.Data, 0);
        Add16(group.Data, 1);
        Add16(group.Data, static_cast<uint32_t>(icons.size()));
        for (size_t i = 0; i < icons.size(); ++i) {
            const TIconImage& icon = icons[i];
            group.Data.insert(group.Data.end(), {icon.Width, icon.Height, icon.Colors, 0});
            Add16(group.Data, icon.Planes);
            Add16(group.Data, icon.BitCount);
            Add32(group.Data, static_cast<uint32_t>(icon.Data.size()));
            // Ids run from 1 in the file's order and must match those given to the images just
            // below. An entry takes 14 bytes, 2 less than in the .ico file, because the id has 16
            // bits and the offset 32.
            Add16(group.Data, static_cast<uint32_t>(i + 1));
            TResource image;
            image.Type.Id = kRtIcon;
            image.Name.Id = static_cast<uint16_t>(i + 1);
            image.Language = kLangEnglishUs;
            image.Data = icon.Data;
            resources.push_back(std::move(image));
        }
        resources.push_back(std::move(group));
    }
    // Laid out for the old address: the section stays where it was in memory, so the addresses of
    // all sections before it still hold.
    const Bytes tree = WriteTree(std::move(resources), rva);

    // The new image: everything before the resource section's data as it
    // was, the section, then the base relocations moved past it.
    const uint32_t rRawAt = Get32(stubImage, rHeader + 20);
    // The file holds whole multiples of FileAlign: a tree of 0x1234 bytes takes 0x1400 with an
    // alignment of 0x200. The section's virtual size keeps the exact 0x1234.
    const uint32_t rRaw = static_cast<uint32_t>(AlignUp(tree.size(), pe.FileAlign));
    const uint32_t oldRaw = Get32(stubImage, rHeader + 16);
    Bytes out(stubImage.begin(), stubImage.begin() + rRawAt);
    out.insert(out.end(), tree.begin(), tree.end());
    out.resize(static_cast<size_t>(rRawAt) + rRaw, 0);
    Put32(out, rHeader + 8, static_cast<uint32_t>(tree.size()));
    Put32(out, rHeader + 16, rRaw);
    // The next free address in memory. A tree of 0x1234 bytes at 0x5000 ends at 0x6234, which
    // rounds up to 0x7000 with an alignment of 0x1000.
    uint64_t imageEnd = AlignUp(static_cast<uint64_t>(rva) + tree.size(), pe.SectionAlign);
    if (l.Relocations >= 0) {
        const size_t s = pe.Section(static_cast<uint32_t>(l.Relocations));
        const uint32_t raw = Get32(stubImage, s + 16), at = Get32(stubImage, s + 20);
        const uint32_t virt = Get32(stubImage, s + 8);
        Put32(out, s + 12, static_cast<uint32_t>(imageEnd));
        // The file offset is the size of out before the relocation data is appended, so this must
        // come before the insert.
        Put32(out, s + 20, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), stubImage.begin() + at, stubImage.begin() + at + raw);
        // Directory 5 names the relocations by address and must follow the section. Its size
        // stays, as the data is copied unchanged.
        Put32(out, pe.Dirs + 5 * 8, static_cast<uint32_t>(imageEnd));
        imageEnd = AlignUp(imageEnd + std::max(virt, raw), pe.SectionAlign);
    }
    // One test at the end is enough for the casts above too, since imageEnd and the file only grow
    // on the way.
    if (imageEnd > 0xFFFFFFFFu || out.size() > 0x7FFFFFFF)
        throw EResourceError(what + ": the resources make it too large");
    // Only the size of directory 2 changes, since the section's address is the same.
    Put32(out, pe.Dirs + 2 * 8 + 4, static_cast<uint32_t>(tree.size()));
    Put32(out, pe.Optional + 56, static_cast<uint32_t>(imageEnd));  // SizeOfImage
    // SizeOfInitializedData follows the resource section's raw size.
    Put32(out, pe.Optional + 8, Get32(out, pe.Optional + 8) - oldRaw + rRaw);
    // The old sum does not fit the new bytes. PeChecksum leaves this field out, so a sum can be
    // computed from the finished image and put here later.
    Put32(out, pe.Optional + 64, 0);  // CheckSum
    return out;
}

// Reads what VersionResource makes, and resources of other tools in the same layout. Each node is
// checked against its parent's end before its fields are used.
TVersionRead ParseVersionResource(const std::vector<uint8_t>& data) {
    auto bad = [](const std::string& why) { return EResourceError("a damaged version resource (" + why + ")"); };
    struct TNode {
        std::u16string Key;
        size_t Value = 0, ValueLength = 0;  // the value's offset and its bytes
        size_t ChildrenAt = 0, End = 0;
        bool Text = false;
    };
    auto node = [&](size_t at, size_t limit) {
        if (at + 6 > limit) throw bad("a node is cut short");
        TNode n;
        const size_t length = Get16(data, at);
        n.End = at + length;
        // A length of at least 6 also makes the walk over the children move on at each step.
        if (length < 6 || n.End > limit) throw bad("a node's length");
        n.Text = Get16(data, at + 4) == 1;
        size_t p = at + 6;
        while (true) {
            if (p + 2 > n.End) throw bad("a key without its end");
            const char16_t c = static_cast<char16_t>(Get16(data, p));
            p += 2;
            if (!c) break;
            n.Key.push_back(c);
        }
        p = AlignUp(p, 4);
        n.Value = p;
        // A text's length counts 16-bit units and a binary value's counts bytes. Here both become
        // bytes.
        n.ValueLength = Get16(data, at + 2) * (n.Text ? 2 : 1);
        if (p + n.ValueLength > n.End) {
            // A node without a value may end right after its key, before the padding. A one-letter
            // key ends at 10, while p has been rounded up to 12.
            if (!(n.ValueLength == 0 && p >= n.End)) throw bad("a value past its node");
        }
        n.ChildrenAt = AlignUp(p + n.ValueLength, 4);
        return n;
    };
    auto children = [&](const TNode& parent) {
        std::vector<TNode> out;
        // A node ends before its padding, so the next one is looked for at the following 4-byte
        // boundary. A rest of fewer than 6 bytes cannot hold a header and ends the list.
        for (size_t at = parent.ChildrenAt; at + 6 <= parent.End; at = AlignUp(out.back().End, 4))
            out.push_back(node(at, parent.End));
        return out;
    };
    TVersionRead r;
    const TNode root = node(0, data.size());
    if (root.Key != u"VS_VERSION_INFO" || root.ValueLength != 52) throw bad("not VS_VERSION_INFO");
    if (Get32(data, root.Value) != 0xFEEF04BD) throw bad("the fixed part's signature");
    auto version = [&](size_t at) {
        return std::array<uint16_t, 4>{
            static_cast<uint16_t>(Get32(data, at) >> 16), static_cast<uint16_t>(Get32(data, at)),
            static_cast<uint16_t>(Get32(data, at + 4) >> 16), static_cast<uint16_t>(Get32(data, at + 4))};
    };
    r.FileVersion = version(root.Value + 8);
    r.ProductVersion = version(root.Value + 16);
    for (const TNode& info : children(root)) {
        if (info.Key == u"StringFileInfo") {
            for (const TNode& table : children(info)) {
                // With several string tables the last key stays in Table, and a string given again
                // replaces the earlier one.
                r.Table = Utf8(table.Key);
                for (const TNode& s : children(table)) {
                    std::u16string value;
                    // Stops at the first zero unit or at the stated length, so a value stored
                    // without its terminator is read whole.
                    for (size_t i = 0; i + 1 < s.ValueLength; i += 2) {
                        const char16_t c = static_cast<char16_t>(Get16(data, s.Value + i));
                        if (!c) break;
                        value.push_back(c);
                    }
                    r.Strings[Utf8(s.Key)] = Utf8(value);
                }
            }
        } else if (info.Key == u"VarFileInfo") {
            // Each translation is 4 bytes, the language in the lower half and the code page in the
            // upper; a rest of fewer than 4 is passed over.
            for (const TNode& var : children(info))
                for (size_t i = 0; i + 4 <= var.ValueLength; i += 4)
                    r.Translations.push_back(Get32(data, var.Value + i));
        }
    }
    return r;
}

// Undoes the grouping of WithResources: each 14-byte entry is joined with the icon its id names.
// Gives an empty list without a group, and raises EResourceError when an icon is missing or its
// size differs from the entry's.
std::vector<TIconImage> FirstIconGroup(const std::vector<TResource>& resources) {
    for (const TResource& group : resources) {
        if (!group.Type.Name.empty() || group.Type.Id != kRtGroupIcon) continue;
        const Bytes& g = group.Data;
        if (g.size() < 6 || 6 + 14ull * Get16(g, 4) > g.size()) throw EResourceError("a damaged icon group");
        std::vector<TIconImage> images;
        for (uint32_t i = 0; i < Get16(g, 4); ++i) {
            const size_t e = 6 + 14 * static_cast<size_t>(i);
            TIconImage image{g[e],
                             g[e + 1],
                             g[e + 2],
                             static_cast<uint16_t>(Get16(g, e + 4)),
                             static_cast<uint16_t>(Get16(g, e + 6)),
                             {}};
            const uint32_t id = Get16(g, e + 12);
            const auto it = std::find_if(resources.begin(), resources.end(), [&](const TResource& r) {
                return r.Type.Name.empty() && r.Type.Id == kRtIcon && r.Name.Name.empty() && r.Name.Id == id;
            });
            if (it == resources.end()) throw EResourceError("an icon group names a missing icon " + std::to_string(id));
            if (it->Data.size() != Get32(g, e + 8)) throw EResourceError("an icon group gives a wrong size");
            image.Data = it->Data;
            images.push_back(std::move(image));
        }
        return images;
    }
    return {};
}

// Offset 64 of the optional header is the same in PE32 and PE32+. Gives -1 when the file is not
// such a program.
int64_t PeChecksumAt(const std::vector<uint8_t>& file) {
    if (!IsPeProgram(file)) return -1;
    const TPe pe = ReadPe(file, "", false);
    return static_cast<int64_t>(pe.Optional) + 64;
}

uint32_t PeChecksum(const std::vector<uint8_t>& file) {
    const int64_t at = PeChecksumAt(file);
    // Without a checksum field the value is SIZE_MAX. It is odd, and adding 2 wraps it to 1, so
    // neither test below can match an even i and nothing is left out.
    const size_t field = at < 0 ? SIZE_MAX : static_cast<size_t>(at);
    uint64_t sum = 0;
    for (size_t i = 0; i < file.size(); i += 2) {
        // The 4-byte field is skipped as two words, which works when it stands at an even offset.
        if (i == field || i == field + 2) continue;
        // An odd last byte counts as a word with a zero upper half.
        sum += file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
        // Adds the carry back into the lower 16 bits: 0xFFFF + 2 is 0x10001 and folds to 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The file's length is added after the last fold, so the result can be wider than 16 bits.
    return static_cast<uint32_t>(sum + file.size());
}

}  // namespace ostrel::format
