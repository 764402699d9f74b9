// What is read of a Windows program's PE header: where a signature's
// certificate table begins, where the program's image ends, and the machine
// it is made for (PeHeader.h has the one reading of the headers). A setup
// file is a Windows program whose image is followed by the archive and
// the 4-byte trailer; signing it appends a certificate table after all of
// that, and the program's own PE header says where that table begins, so
// the trailer is then the four bytes right before it.
#pragma once

#include <cstdint>

#include "platform/Classes.h"

namespace ostrel::format {

// The offset just past the trailer of the setup file read through stream,
// which holds size bytes: the certificate table's file offset when the PE
// header (PE32 or PE32+) names a certificate table that ends exactly at the
// end of the file, otherwise size. Every field is checked against the file
// before use; a header that does not hold together counts as no table. The
// stream's position is left anywhere.
int64_t TrailerEnd(TStream& stream, int64_t size);

// Where the program's own image ends in the file: past its last section's
// data (0 when the stream holds no Windows program). A setup file's payload
// begins there unless the stub itself was signed.
int64_t ImageEnd(TStream& stream, int64_t size);

// The machine a Windows program is made for, from its PE header: "x86",
// "x64", or empty when the stream holds no program for either. The stream's
// position is left anywhere.
const char* ProgramMachine(TStream& stream);

}  // namespace ostrel::format
