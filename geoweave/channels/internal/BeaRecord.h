// The binary block of the BEA file: the curve of every volume-line edge and the stored fields
// of every volume-line record, little-endian, millimetres.
#pragma once

#include <Geom_Curve.hxx>
#include <TopoDS_Edge.hxx>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "channels/internal/VolumeLineRecords.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the BEA block is written as the machine stores numbers: little-endian only"
#endif

namespace channels_internal {

/// Bytes of one record entry with the kind field (files with a heater section) and without.
constexpr size_t kBeaRecordBytes = 24085;
constexpr size_t kBeaRecordBytesWithoutKind = 24083;

/// Curve kinds of the curve entries.
enum BeaCurveKind : int32_t { kBeaBSpline = 0, kBeaCircle = 1, kBeaParabola = 2, kBeaEllipse = 3 };

/// Appends the bytes of plain values to a buffer.
class ByteWriter {
public:
    template <class T>
    void Put(const T& value) {
        const char* p = reinterpret_cast<const char*>(&value);
        bytes.append(p, sizeof(T));
    }
    void PutPoint(const Vec3f& p) { Put(p.x), Put(p.y), Put(p.z); }
    std::string bytes;
};

/// Reads plain values from [position, end) of a buffer; each read fails past the end.
class ByteReader {
public:
    ByteReader(const std::string& data, size_t position, size_t end)
        : m_data(data), m_position(position), m_end(end) {}
    template <class T>
    bool Get(T& value) {
        if (Remaining() < sizeof(T)) return false;
        std::memcpy(&value, m_data.data() + m_position, sizeof(T));
        m_position += sizeof(T);
        return true;
    }
    bool GetPoint(Vec3f& p) { return Get(p.x) && Get(p.y) && Get(p.z); }
    bool Skip(size_t n) {
        if (Remaining() < n) return false;
        m_position += n;
        return true;
    }
    size_t Remaining() const { return m_position < m_end ? m_end - m_position : 0; }
    size_t Position() const { return m_position; }

private:
    const std::string& m_data;
    size_t m_position;
    size_t m_end;
};

/// The curve entry of one edge (its 3D curve over the edge's range). Circles, parabolas and
/// ellipses keep their frame; any other curve is written as a B-spline of its range. False
/// for an edge without a 3D curve.
bool SaveBEA_VolumeLineCurve(const TopoDS_Edge& edge, ByteWriter& out);
/// The edge of one curve entry; a null edge, with the reason in `why` when given, for a
/// malformed entry (unknown kind, counts that do not fit the block, a number that is not
/// finite, a curve Open CASCADE refuses).
TopoDS_Edge ReadBEA_VolumeLineCurve(ByteReader& in, std::string* why = nullptr);
/// Writes the binary block: edge count, curve entries, record count, record entries. False,
/// with nothing written to `file`, when an edge has no 3D curve or a write fails.
bool SaveBEA_VolumeLineCurves(std::FILE* file);
/// One record entry (24,085 bytes; the spare word of every ring point zeroed).
void SaveBEA_VolumeLineRecord(const VolumeLines& line, ByteWriter& out);
/// Reads one record entry into `line`; `layout` 3 reads the kind field, 0 leaves the kind.
/// Fields not in the entry keep their values. False when the block ends first or a real of
/// the entry (point, dimension, degree, parameter, ring point) is not finite.
bool ReadBEA_VolumeLineRecord(VolumeLines& line, ByteReader& in, int16_t layout);

}  // namespace channels_internal
