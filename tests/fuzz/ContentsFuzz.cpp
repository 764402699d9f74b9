// Reads the title and file list of an archive held in memory, as the setup
// program does before its wizard opens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/read/Backup.h"
#include "platform/Classes.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TSilentHost host;
    TMemoryStream stream;
    stream.SetData(std::vector<uint8_t>(data, data + size));
    TBackupFile backup;
    backup.Host = &host;
    backup.OnError = [](TObject*, int32_t, std::string) {};
    TStringList files;
    std::string title;
    backup.ReadContentsFromStream(&stream, &files, title);
    return 0;
}
