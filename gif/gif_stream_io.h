#pragma once
// Byte-level helpers shared by the reader, the decoder and the writer.
#include <cstdint>
#include <string>
#include <vector>

namespace zapic {

class TStream;

// Reads exactly count bytes; fewer raise GIFException "Premature end of data".
void ReadExact(TStream& stream, void* buffer, int64_t count);
// One byte, or -1 at the end of the stream.
int ReadByte(TStream& stream);
// One byte; the end of the stream raises "Premature end of data".
uint8_t ReadByteExact(TStream& stream);
void WriteByte(TStream& stream, uint8_t value);
void WriteWord(TStream& stream, uint16_t value);
// Steps back over bytes just looked at.
void StepBack(TStream& stream, int64_t count = 1);

// 0 for 0; otherwise the smallest b >= 1 with 2^b >= n.
int BitsForColors(int count);

// Data sub-blocks as text: each sub-block becomes one line (cut at its first zero byte).
void ReadSubBlocksAsLines(TStream& stream, std::vector<std::string>& lines);
// Each line in pieces of at most 255 bytes; empty lines vanish; a zero byte ends the run.
void WriteLinesAsSubBlocks(TStream& stream, const std::vector<std::string>& lines);
// Steps over data sub-blocks up to and including the zero-length one (or the end of the stream).
void SkipSubBlocks(TStream& stream);

} // namespace zapic
