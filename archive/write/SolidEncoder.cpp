// EncodeLzma2 (SolidEncoder.h): the producer's bytes handed through a
// bounded pipe to the LZMA SDK's LZMA2 encoder on the calling thread, its
// output's size and CRC-32 counted, failures on either side raised once
// both have ended.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "Alloc.h"
#include "Lzma2Enc.h"
#include "archive/format/Crc32.h"
#include "archive/write/SolidEncoder.h"
#include "archive/write/Writer.h"

namespace ostrel::format {

namespace {

// The bytes on their way from the producer's thread to the encoder: a
// bounded queue of buffers. Either side can abort it, which ends the other's
// wait.
class TPipe {
public:
    void Push(const void* data, size_t count) {
        const auto* p = static_cast<const uint8_t*>(data);
        while (count > 0) {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [&] { return FAborted || FQueued < kLimit; });
            if (FAborted) throw EArchiveWriteError("the encoder stopped");
            const size_t n = std::min(count, kLimit - FQueued);
            FBuffer.insert(FBuffer.end(), p, p + n);
            FQueued += n;
            p += n;
            count -= n;
            FChanged.notify_all();
        }
    }
    // Moves up to count bytes out; 0 at the end. False when aborted.
    bool Pull(uint8_t* out, size_t& count) {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FAborted || FClosed || FQueued > FTaken; });
        if (FAborted) return false;
        const size_t n = std::min(count, FQueued - FTaken);
        std::memcpy(out, FBuffer.data() + FTaken, n);
        FTaken += n;
        if (FTaken == FQueued) {
            FBuffer.clear();
            FTaken = FQueued = 0;
        } else if (FTaken >= kLimit / 2) {
            FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(FTaken));
            FQueued -= FTaken;
            FTaken = 0;
        }
        count = n;
        FChanged.notify_all();
        return true;
    }
    void Close() {
        std::lock_guard lock(FMutex);
        FClosed = true;
        FChanged.notify_all();
    }
    void Abort() {
        std::lock_guard lock(FMutex);
        FAborted = true;
        FChanged.notify_all();
    }

private:
    static constexpr size_t kLimit = 4 << 20;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<uint8_t> FBuffer;
    size_t FQueued = 0, FTaken = 0;
    bool FClosed = false, FAborted = false;
};

// The encoder's callbacks. They are called from C code, through which no
// exception may pass: a failure is kept and reported as the SDK's error.
struct TInput {
    ISeqInStream Vt;
    TPipe* Pipe;
    uint64_t Taken = 0;
};
struct TOutput {
    ISeqOutStream Vt;
    const TByteSink* Consume;
    uint64_t Written = 0;
    uint32_t Crc = 0;
    TCrc32 Table;
    std::exception_ptr Failure;
};
struct TProgress {
    ICompressProgress Vt;
    const std::function<bool(uint64_t)>* Report;
    bool Stopped = false;
    std::exception_ptr Failure;
};

SRes ReadInput(ISeqInStreamPtr p, void* buffer, size_t* size) {
    auto* in = reinterpret_cast<TInput*>(const_cast<ISeqInStream*>(p));
    if (!in->Pipe->Pull(static_cast<uint8_t*>(buffer), *size)) return SZ_ERROR_READ;
    in->Taken += *size;
    return SZ_OK;
}

size_t WriteOutput(ISeqOutStreamPtr p, const void* data, size_t size) {
    auto* out = reinterpret_cast<TOutput*>(const_cast<ISeqOutStream*>(p));
    try {
        (*out->Consume)(data, size);
    } catch (...) {
        out->Failure = std::current_exception();
        return 0;
    }
    out->Crc = out->Table.Update(out->Crc, data, size);
    out->Written += size;
    return size;
}

SRes ReportProgress(ICompressProgressPtr p, UInt64 inSize, UInt64) {
    auto* progress = reinterpret_cast<TProgress*>(const_cast<ICompressProgress*>(p));
    try {
        if (inSize != static_cast<UInt64>(-1) && !(*progress->Report)(inSize)) {
            progress->Stopped = true;
            return SZ_ERROR_PROGRESS;
        }
    } catch (...) {
        progress->Failure = std::current_exception();
        return SZ_ERROR_PROGRESS;
    }
    return SZ_OK;
}

}  // namespace

TLzma2Encoding EncodeLzma2(uint64_t size, uint32_t dictionary, const std::function<void(const TByteSink&)>& produce,
                           const TByteSink& consume, const std::function<bool(uint64_t)>& progress,
                           const std::function<void()>& stopped) {
    CLzma2EncHandle encoder = Lzma2Enc_Create(&g_Alloc, &g_BigAlloc);
    if (!encoder) throw EArchiveWriteError("not enough memory for the LZMA2 encoder");
    struct TRelease {
        CLzma2EncHandle Encoder;
        ~TRelease() { Lzma2Enc_Destroy(Encoder); }
    } release{encoder};

    CLzma2EncProps props;
    Lzma2EncProps_Init(&props);
    props.lzmaProps.level = 9;
    props.lzmaProps.dictSize = dictionary;
    props.lzmaProps.reduceSize = size;
    // Two match-finder threads, whatever the machine: the stream's bytes
    // depend on the number, so it is fixed. One block, never split.
    props.lzmaProps.numThreads = 2;
    props.blockSize = LZMA2_ENC_PROPS_BLOCK_SIZE_SOLID;
    props.numBlockThreads_Reduced = 1;
    props.numBlockThreads_Max = 1;
    props.numTotalThreads = 2;
    if (Lzma2Enc_SetProps(encoder, &props) != SZ_OK) throw EArchiveWriteError("bad LZMA2 settings");
    Lzma2Enc_SetDataSize(encoder, size);

    TLzma2Encoding result;
    result.DictionaryProperty = Lzma2Enc_WriteProperties(encoder);

    TPipe pipe;
    std::exception_ptr produceFailure;
    uint64_t produced = 0;
    std::thread producer([&] {
        try {
            produce([&](const void* data, size_t count) {
                produced += count;
                pipe.Push(data, count);
            });
            pipe.Close();
        } catch (...) {
            produceFailure = std::current_exception();
            pipe.Abort();
        }
    });

    TInput in{{ReadInput}, &pipe, 0};
    TOutput out{{WriteOutput}, &consume, 0, 0, {}, nullptr};
    TProgress report{{ReportProgress}, &progress, false, nullptr};
    const SRes status = Lzma2Enc_Encode2(encoder, &out.Vt, nullptr, nullptr, &in.Vt, nullptr, 0, &report.Vt);
    pipe.Abort();  // a producer still writing ends
    producer.join();

    if (produceFailure) std::rethrow_exception(produceFailure);
    if (out.Failure) std::rethrow_exception(out.Failure);
    if (report.Failure) std::rethrow_exception(report.Failure);
    if (report.Stopped) {
        stopped();
        throw EArchiveWriteError("stopped");
    }
    if (status == SZ_ERROR_MEM)
        throw EArchiveWriteError("not enough memory for LZMA2 compression with a dictionary of " +
                                 std::to_string(dictionary >> 20) + " MiB; a smaller --dictionary needs less");
    if (status != SZ_OK) throw EArchiveWriteError("LZMA2 compression failed (error " + std::to_string(status) + ")");
    if (produced != size || in.Taken != size)
        throw EArchiveWriteError("the payload came to " + std::to_string(produced) + " bytes where " +
                                 std::to_string(size) + " were expected");
    result.Size = size;
    result.PackedSize = out.Written;
    result.PackedCrc = out.Crc;
    return result;
}

}  // namespace ostrel::format
