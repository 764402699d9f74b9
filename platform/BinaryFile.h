// A file read or written in bytes through the C library and named by a
// std::filesystem path, so that a name in any script opens on every system:
// the packer's inputs, read in order, and its outputs, made new and never
// opened over a file that is there. A call that fails returns false and
// keeps the system's reason for Reason(). The packer's only: the setup
// program and the uninstaller read and write through TFileStream, and their
// build leaves this out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/FileStamp.h"

namespace ostrel {

class TBinaryFile {
public:
    TBinaryFile() = default;
    // Closes the file without a word; Close says what went wrong.
    ~TBinaryFile();
    TBinaryFile(const TBinaryFile&) = delete;
    TBinaryFile& operator=(const TBinaryFile&) = delete;

    // Opens a file for reading. On POSIX it is opened without waiting, so
    // that a FIFO put in a file's place cannot hold the run, and anything
    // but a regular file is refused ("not a regular file").
    bool OpenRead(const std::filesystem::path& path);
    // Creates a file that must not exist yet, for writing through a buffer
    // of a megabyte (CreateNewFile).
    bool CreateNew(const std::filesystem::path& path);
    // Opens the file of the last Open or Create again, for reading and
    // writing from its start, once what was written is handed on.
    bool Reopen();

    // Reads up to count bytes: fewer at the file's end, or when the read
    // fails, which Failed() then tells.
    size_t Read(void* buffer, size_t count);
    bool Failed();
    // Whether the file has no byte left to read.
    bool AtEnd();
    bool Write(const void* data, size_t count);
    // Moves to an offset from the file's start, or to its end.
    bool Seek(int64_t offset);
    bool SeekEnd();
    bool Stamp(TFileStamp& stamp);
    // Hands what the C library holds to the system and has it put on the
    // disk (FlushToDisk).
    bool FlushToDisk();
    bool Close();

    bool IsOpen() const { return FFile != nullptr; }
    const std::string& Reason() const { return FReason; }

private:
    // Keeps the text of a C library error number, or a reason as it is.
    bool Fail(int error);
    bool Fail(std::string reason);
    std::filesystem::path FPath;
    std::FILE* FFile = nullptr;
    std::string FReason;
};

// This process's number, for names that no other run makes.
int ProcessId();

}  // namespace ostrel
