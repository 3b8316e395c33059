// Records of the binary multi-surface file: little-endian words written and read one value at
// a time, and the beam-line sets that follow the surfaces.
#pragma once

#include <cstdint>
#include <cstdio>

class CBEALineData;

namespace trellis_internal {

/// Little-endian values appended to a stream; the first failed write is remembered.
class BinaryOut {
public:
    explicit BinaryOut(std::FILE* file) : m_file(file) {}
    void Int32(int32_t value);
    void Byte(uint8_t value);
    void Float(float value);
    void Double(double value);
    void Bytes(const void* data, size_t size);
    bool Ok() const { return m_ok; }

private:
    /// The low `size` bytes of the word, least significant first.
    void Word(uint64_t word, int size);

    std::FILE* m_file;
    bool m_ok = true;
};

/// Little-endian values read from a stream of known length: a read that would pass the end
/// fails, consumes nothing more and leaves the value unchanged.
class BinaryIn {
public:
    BinaryIn(std::FILE* file, int64_t remaining) : m_file(file), m_remaining(remaining) {}
    bool Int32(int32_t& value);
    bool Byte(uint8_t& value);
    bool Float(float& value);
    bool Double(double& value);
    /// A finite float64 x, y, z.
    bool Point(double xyz[3]);
    /// Bytes not yet read.
    int64_t Remaining() const { return m_remaining; }

private:
    bool Bytes(void* data, size_t size);
    /// A word of `size` bytes, least significant first.
    bool Word(uint64_t& word, int size);

    std::FILE* m_file;
    int64_t m_remaining;
};

/// Which line set a record belongs to: its element codes and channel flag follow from it.
enum class LineSetRole { kRunner, kChannel, kExtraChannel };

/// True when every element of the set carries the sizes its kind is written with and names
/// points of the set, and every point is finite.
bool LineSetWritable(const CBEALineData& set, LineSetRole role);
/// Writes the element count, the point count, the element records and the points.
void WriteLineSet(BinaryOut& out, const CBEALineData& set, LineSetRole role);
/// Reads one set into `set` (empty on entry): false for a negative count, a count beyond the
/// file, a code the role does not know, a point number out of range, a coordinate that is not
/// finite, or the end of the file.
bool ReadLineSet(BinaryIn& in, CBEALineData& set, LineSetRole role);

}  // namespace trellis_internal
