// Streams, the string list and the component base. TStream reads and writes
// exact amounts through ReadBuffer/WriteBuffer, which fail on a short read or
// write; TFileStream opens files with the access and sharing modes below;
// TMemoryStream keeps its data in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

namespace ostrel {

class TObject {
public:
    virtual ~TObject() = default;
};

// A non-visual part owned by a form or by nobody.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr) : FOwner(owner) {}
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    TComponent* Owner() const { return FOwner; }
    std::string Name;

private:
    TComponent* FOwner;
};

// A read that came short of the bytes asked for, or a malformed stream.
class EReadError : public Exception {
public:
    using Exception::Exception;
    EReadError() : Exception("Stream read error") {}
};
// A write that stored fewer bytes than given (a full disk).
class EWriteError : public Exception {
public:
    using Exception::Exception;
    EWriteError() : Exception("Stream write error") {}
};
// A file that could not be opened or created.
class EFOpenError : public Exception {
public:
    EFOpenError(const std::string& fileName, int errorCode);
    // With the system's own text for the failure (LastOSErrorText).
    EFOpenError(const std::string& fileName, int errorCode, std::string reason);
    int ErrorCode() const noexcept { return FErrorCode; }
    // The system's text, or the text for ErrorCode when none was given.
    const std::string& Reason() const noexcept { return FReason; }

private:
    int FErrorCode;
    std::string FReason;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads or writes up to count bytes; returns how many were moved.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    // Exact forms: EReadError / EWriteError when fewer bytes move.
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);

    // Moves past the next count bytes and returns where they are: in the
    // stream's own memory when it holds them, else read into scratch (which
    // has room for count bytes). EReadError on a short read.
    virtual const uint8_t* ReadInPlace(int32_t count, uint8_t* scratch);

    // Room for up to count bytes at the position in the stream's own memory,
    // or nullptr where it has none; CommitWrite(n) then takes the first n
    // bytes of that room as written. Saves a copy of data made in place.
    virtual uint8_t* WriteSpace(int32_t) { return nullptr; }
    virtual void CommitWrite(int32_t) {}

    // Reads up to count bytes at offset, from any thread, without raising,
    // without moving the stream's position and without its buffer; -1 when
    // this stream cannot (the default). Whoever reads so owns the stream
    // meanwhile: its other reads wait, and seek before they go on.
    virtual int32_t ReadAt(int64_t, void*, int32_t) noexcept { return -1; }

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
    // True for a file stream (the engine counts progress for files only).
    virtual bool IsFile() const { return false; }
};

// File modes: one access mode or fmCreate, combined with one sharing mode.
enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,  // create or replace, read and write, exclusive
    // Create a file that does not exist yet (never one that does, nor through
    // a link), read and write, exclusive.
    fmCreateNew = 0xFE00,
};

// Reads and writes go through one buffer of kBufferSize bytes, so a block
// of a few bytes costs no system call. Flush() hands pending writes to the
// system and raises EWriteError when they did not all go (a full disk); the
// destructor flushes too, but can report nothing.
class TFileStream : public TStream {
public:
    static constexpr int32_t kBufferSize = 64 * 1024;

    // Raises EFOpenError when the file cannot be opened or created.
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    const uint8_t* ReadInPlace(int32_t count, uint8_t* scratch) override;
    int32_t ReadAt(int64_t offset, void* buffer, int32_t count) noexcept override;
    uint8_t* WriteSpace(int32_t count) override;
    void CommitWrite(int32_t count) override;
    void Flush();
    bool IsFile() const override { return true; }

    const std::string& FileName() const { return FFileName; }
    // The system's text for the last write that failed ("No space left on
    // device"); empty when none did.
    const std::string& WriteErrorText() const { return FWriteErrorText; }
    // Sets the file's last-write time from an MS-DOS date-time in local time
    // (after pending writes, which would change it again).
    void SetFileDate(int32_t dosDateTime);

private:
    // The operating system's own calls, one implementation per system.
    int32_t RawRead(void* buffer, int32_t count);
    int32_t RawWrite(const void* buffer, int32_t count);
    int64_t RawSeek(int64_t offset, TSeekOrigin origin);
    int64_t RawSize();
    void RawSetFileDate(int32_t dosDateTime);
    void RawClose();

    bool WritePending();   // false when the system took less than given
    void DropReadAhead();  // moves the system's position back to ours

    std::string FFileName;
    std::string FWriteErrorText;
    intptr_t FHandle;
    std::unique_ptr<uint8_t[]> FBuffer;
    int32_t FBufferPos = 0;  // reading: next byte to hand out
    int32_t FBufferLen = 0;  // reading: bytes read ahead; writing: bytes pending
    bool FWriting = false;
    bool FWriteFailed = false;
};

class TMemoryStream : public TStream {
public:
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    const uint8_t* ReadInPlace(int32_t count, uint8_t* scratch) override;
    int32_t ReadAt(int64_t offset, void* buffer, int32_t count) noexcept override;

    void Clear();
    const std::vector<uint8_t>& Data() const { return FData; }
    void SetData(std::vector<uint8_t> data);

private:
    std::vector<uint8_t> FData;
    size_t FPosition = 0;
};

// An ordered list of texts.
class TStringList : public TObject {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& operator[](int index) const { return FItems.at(index); }
    void Add(std::string item) { FItems.push_back(std::move(item)); }
    void Clear() { FItems.clear(); }
    const std::vector<std::string>& Items() const { return FItems; }

    // Replaces the items by the lines of a text: a line ends at CR LF, at a
    // lone CR or at a lone LF; text after the last break is one more item;
    // no empty item follows a final break; a zero byte ends the text.
    void SetText(const char* text, size_t length);
    // Loads the lines of the stream's text from its current position.
    void LoadFromStream(TStream& stream);

private:
    std::vector<std::string> FItems;
};

}  // namespace ostrel
