// The LZMA2 encoder of solid payloads, private to the writer: the data is
// made on a thread of its own while the encoder, with its two match-finder
// threads, compresses it on the calling thread.
#pragma once

#include <cstdint>
#include <functional>

namespace ostrel::format {

// Hands the producer's bytes on; raises what the consumer's side raised when
// the encoding has ended early.
using TByteSink = std::function<void(const void* data, size_t count)>;

struct TLzma2Encoding {
    uint64_t Size = 0;        // bytes in
    uint64_t PackedSize = 0;  // bytes out
    uint32_t PackedCrc = 0;   // CRC-32 of the bytes out
    uint8_t DictionaryProperty = 0;
};

// Encodes the size bytes that produce writes into its sink (on a thread of
// its own) as one LZMA2 stream at the highest level, with the given
// dictionary, handing the stream to consume (on the calling thread).
// progress hears the bytes taken so far and returns false to stop: the
// encoding then ends with EArchiveWriteStopped raised by stopped(). Whatever
// produce or consume raise is raised here once both sides have ended; a
// producer that writes more or fewer than size bytes is a fault
// (EArchiveWriteError). The same input gives the same bytes on any machine
// and any number of processors.
TLzma2Encoding EncodeLzma2(uint64_t size, uint32_t dictionary, const std::function<void(const TByteSink&)>& produce,
                           const TByteSink& consume, const std::function<bool(uint64_t done)>& progress,
                           const std::function<void()>& stopped);

}  // namespace ostrel::format
