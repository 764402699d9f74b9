// Opens a solid payload held in memory (as `create --solid` writes one, from
// its first byte) and reads the archive inside it to its end, as the setup
// program does once the payload's CRC-32 has passed: every header field,
// the LZMA2 stream and the sizes are hostile. The CRC-32 is checked too, but
// its failure does not stop the decoding, so that the fuzzer reaches the
// decoder with streams the check would refuse.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "archive/read/Backup.h"
#include "archive/read/Errors.h"
#include "archive/read/Solid.h"
#include "platform/Classes.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TSilentHost host;
    TMemoryStream file;
    file.SetData(std::vector<uint8_t>(data, data + size));
    try {
        const format::TSolidHeader header = format::ReadSolidHeader(file, 0, file.Size());
        // The decoder takes the smaller of the dictionary and the archive:
        // a header that asks for more than the fuzzer's memory limit is
        // refused by the allocation, which is not what is tested here.
        const uint64_t dictionary = format::DictionarySize(header.DictionaryProperty);
        if ((dictionary < header.Size ? dictionary : header.Size) > (uint64_t{256} << 20)) return 0;
        try {
            format::CheckSolidCrc(file, header);
        } catch (const EArchiveDamaged&) {
        }
        format::TSolidStream stream(file, header);
        TBackupFile backup;
        backup.Host = &host;
        backup.OnError = [](TObject*, int32_t, std::string) {};
        TStringList files;
        std::string title;
        backup.ReadContentsFromStream(&stream, &files, title);
        stream.CheckToEnd();
    } catch (const std::exception&) {
        // Refused: what the readers do with damage.
    }
    return 0;
}
