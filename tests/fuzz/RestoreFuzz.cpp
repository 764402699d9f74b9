// Restores an archive held in memory into a scratch folder under each of the
// five restore modes in turn, so the later modes meet the files the earlier
// ones wrote; once with bare names and once with full paths. The folder is
// emptied before each pass, and nothing may appear beside the target.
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
    static fuzz::TScratch scratch;
    static const std::string target = (scratch.Root() / "target").string();
    static const TRestoreMode kModes[] = {rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer};

    for (bool fullPath : {false, true}) {
        scratch.Empty();
        for (TRestoreMode mode : kModes) {
            TMemoryStream stream;
            stream.SetData(std::vector<uint8_t>(data, data + size));
            TBackupFile backup;
            backup.Host = &host;
            backup.OnError = [](TObject*, int32_t, std::string) {};
            backup.RestoreMode = mode;
            backup.RestoreFullPath = fullPath;
            backup.RestoreFromStream(&stream, target);
            scratch.ExpectOnly({"target"});
        }
    }
    return 0;
}
