#include "platform/Classes.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

EFOpenError::EFOpenError(const std::string& fileName, int errorCode)
    : Exception("Cannot open file \"" + fileName + "\". " + InOutErrorText(errorCode)),
      FErrorCode(errorCode),
      FReason(InOutErrorText(errorCode)) {}

EFOpenError::EFOpenError(const std::string& fileName, int errorCode, std::string reason)
    : Exception("Cannot open file \"" + fileName + "\". " + InOutErrorText(errorCode)),
      FErrorCode(errorCode),
      FReason(std::move(reason)) {}

void TStream::ReadBuffer(void* buffer, int32_t count) {
    if (count < 0) throw EReadError();
    auto* p = static_cast<uint8_t*>(buffer);
    // Read may move fewer bytes than asked, so the loop goes on until count is used up; bytes read
    // before a failure stay consumed.
    while (count > 0) {
        int32_t n = Read(p, count);
        if (n <= 0) throw EReadError();
        p += n;
        count -= n;
    }
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
    if (count < 0) throw EWriteError();
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        int32_t n = Write(p, count);
        if (n <= 0) throw EWriteError();
        p += n;
        count -= n;
    }
}

const uint8_t* TStream::ReadInPlace(int32_t count, uint8_t* scratch) {
    ReadBuffer(scratch, count);
    return scratch;
}

int64_t TStream::Size() {
    int64_t here = Seek(0, TSeekOrigin::soCurrent);
    int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

// --- TFileStream: the buffering; the system calls are in SysUtils*.cpp ----

TFileStream::~TFileStream() {
    if (FWriting) WritePending();
    RawClose();
}

bool TFileStream::WritePending() {
    const uint8_t* p = FBuffer.get();
    int32_t left = FBufferLen;
    // Emptied before the writes, so bytes the system refuses are dropped and not tried again.
    FBufferLen = 0;
    while (left > 0) {
        int32_t n = RawWrite(p, left);
        if (n <= 0) {
            FWriteFailed = true;
            return false;
        }
        p += n;
        left -= n;
    }
    // An earlier failure still counts, even if this time everything went or nothing was pending.
    return !FWriteFailed;
}

void TFileStream::DropReadAhead() {
    if (FWriting || FBufferPos == FBufferLen) {
        FBufferPos = FBufferLen = 0;
        return;
    }
    // The system stands at the end of what was read ahead. With 100 bytes read and 30 handed out,
    // this moves it back by 70.
    RawSeek(FBufferPos - FBufferLen, TSeekOrigin::soCurrent);
    FBufferPos = FBufferLen = 0;
}

void TFileStream::Flush() {
    if (FWriting && !WritePending()) throw EWriteError();
    // Reports a failure kept from an earlier call, such as CommitWrite, with nothing left to
    // write.
    if (FWriteFailed) throw EWriteError();
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    if (FWriting) {
        if (!WritePending()) return 0;
        FWriting = false;
    }
    if (FBufferPos == FBufferLen) {
        if (count >= kBufferSize) return RawRead(buffer, count);
        if (!FBuffer) FBuffer.reset(new uint8_t[kBufferSize]);
        FBufferPos = 0;
        FBufferLen = std::max(RawRead(FBuffer.get(), kBufferSize), 0);
        if (FBufferLen == 0) return 0;
    }
    int32_t n = std::min(count, FBufferLen - FBufferPos);
    std::memcpy(buffer, FBuffer.get() + FBufferPos, static_cast<size_t>(n));
    FBufferPos += n;
    return n;
}

const uint8_t* TFileStream::ReadInPlace(int32_t count, uint8_t* scratch) {
    if (FWriting || count <= 0 || count > kBufferSize / 2) return TStream::ReadInPlace(count, scratch);
    if (FBufferLen - FBufferPos < count) {
        // Keep what is left at the front and fill up behind it.
        if (!FBuffer) FBuffer.reset(new uint8_t[kBufferSize]);
        int32_t left = FBufferLen - FBufferPos;
        // The two ranges may overlap, hence memmove. With 10 bytes left and 40 wanted, the 10 move
        // to the front and the read asks for up to 65526 more.
        std::memmove(FBuffer.get(), FBuffer.get() + FBufferPos, static_cast<size_t>(left));
        FBufferPos = 0;
        FBufferLen = left;
        while (FBufferLen < count) {
            int32_t n = RawRead(FBuffer.get() + FBufferLen, kBufferSize - FBufferLen);
            if (n <= 0) {
                FBufferPos = FBufferLen;  // what was there is consumed, as a short read would
                throw EReadError();
            }
            FBufferLen += n;
        }
    }
    // The pointer is into FBuffer, so the next read or write may overwrite what it shows.
    const uint8_t* p = FBuffer.get() + FBufferPos;
    FBufferPos += count;
    return p;
}

uint8_t* TFileStream::WriteSpace(int32_t count) {
    if (FWriteFailed || count <= 0 || count > kBufferSize) return nullptr;
    if (!FWriting) {
        DropReadAhead();
        FWriting = true;
    }
    // The room must be in one piece: with 65000 bytes pending only 536 are free, so a request for
    // 1000 writes the buffer out first.
    if (kBufferSize - FBufferLen < count && !WritePending()) return nullptr;
    if (!FBuffer) FBuffer.reset(new uint8_t[kBufferSize]);
    return FBuffer.get() + FBufferLen;
}

void TFileStream::CommitWrite(int32_t count) {
    FBufferLen += count;
    // A failure here is kept and reported by the next Write or Flush.
    if (FBufferLen == kBufferSize) WritePending();
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    if (count <= 0 || FWriteFailed) return 0;
    if (!FWriting) {
        DropReadAhead();
        FWriting = true;
    }
    // Only with nothing pending may a large block bypass the buffer, or it would reach the file
    // ahead of older bytes.
    if (FBufferLen == 0 && count >= kBufferSize) return RawWrite(buffer, count);
    if (!FBuffer) FBuffer.reset(new uint8_t[kBufferSize]);
    // May take only part: with 65000 pending, 536 of 70000 bytes go in, and WriteBuffer calls
    // again for the rest.
    int32_t n = std::min(count, kBufferSize - FBufferLen);
    std::memcpy(FBuffer.get() + FBufferLen, buffer, static_cast<size_t>(n));
    FBufferLen += n;
    if (FBufferLen == kBufferSize && !WritePending()) return 0;
    return n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (FWriting) {
        if (!WritePending()) throw EWriteError();
        FWriting = false;
        return RawSeek(offset, origin);
    }
    int64_t ahead = FBufferLen - FBufferPos;
    if (origin == TSeekOrigin::soCurrent) {
        // Asking for the position, or moving within what was read ahead,
        // keeps the buffer.
        if (offset >= 0 && offset <= ahead) {
            FBufferPos += static_cast<int32_t>(offset);
            // Take the system at 1000 with 700 bytes unread: an offset of 100 leaves 600 ahead, so
            // the position is 400.
            return RawSeek(0, TSeekOrigin::soCurrent) - (ahead - offset);
        }
        // The system is ahead of the caller by the unread bytes: with 700 of them, an offset of
        // -50 becomes -750.
        offset -= ahead;
    }
    FBufferPos = FBufferLen = 0;
    return RawSeek(offset, origin);
}

int64_t TFileStream::Size() {
    if (FWriting && !WritePending()) throw EWriteError();
    return RawSize();
}

void TFileStream::SetFileDate(int32_t dosDateTime) {
    if (FWriting) WritePending();
    RawSetFileDate(dosDateTime);
}

// --- TMemoryStream -------------------------------------------------------

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    if (count <= 0 || FPosition >= FData.size()) return 0;
    size_t n = std::min(static_cast<size_t>(count), FData.size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return static_cast<int32_t>(n);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    size_t end = FPosition + static_cast<size_t>(count);
    // After a seek past the end, resize fills the gap with zeros.
    if (end > FData.size()) FData.resize(end);
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0
                   : origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(FPosition)
                                                      : static_cast<int64_t>(FData.size());
    int64_t target = base + offset;
    // A target past the end is allowed; Read then returns 0.
    if (target < 0) throw EReadError("Seek before the start of a stream");
    FPosition = static_cast<size_t>(target);
    return target;
}

const uint8_t* TMemoryStream::ReadInPlace(int32_t count, uint8_t* scratch) {
    // The position is tested first because the unsigned subtraction would wrap if it lay past the
    // end.
    if (count < 0 || FPosition > FData.size() || FData.size() - FPosition < static_cast<size_t>(count))
        return TStream::ReadInPlace(count, scratch);
    const uint8_t* p = FData.data() + FPosition;
    FPosition += static_cast<size_t>(count);
    return p;
}

int32_t TMemoryStream::ReadAt(int64_t offset, void* buffer, int32_t count) noexcept {
    if (offset < 0 || count < 0) return -1;
    if (static_cast<uint64_t>(offset) >= FData.size()) return 0;
    const size_t n = std::min(static_cast<size_t>(count), FData.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, FData.data() + offset, n);
    return static_cast<int32_t>(n);
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::SetData(std::vector<uint8_t> data) {
    FData = std::move(data);
    FPosition = 0;
}

// --- TStringList -----------------------------------------------------------

void TStringList::SetText(const char* text, size_t length) {
    FItems.clear();
    if (length == 0) return;  // an empty stream may hand over no buffer at all
    const char* end = static_cast<const char*>(std::memchr(text, 0, length));
    if (!end) end = text + length;
    const char* p = text;
    while (p < end) {
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n') ++p;
        FItems.emplace_back(start, p);
        // CR LF is consumed as one break, while each further break gives an empty item: "a\r\n\nb"
        // becomes "a", "" and "b".
        if (p < end && *p++ == '\r' && p < end && *p == '\n') ++p;
    }
}

void TStringList::LoadFromStream(TStream& stream) {
    // Negative when the position lies past the end; the text is then empty.
    int64_t rest = stream.Size() - stream.Position();
    std::vector<char> text(rest > 0 ? static_cast<size_t>(rest) : 0);
    if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    SetText(text.data(), text.size());
}

}  // namespace ostrel
