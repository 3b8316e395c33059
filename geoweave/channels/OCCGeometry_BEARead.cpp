// Reading the BEA volume-line file back into the main pair. The beam sections are only
// skipped by their counts; the lines come from the binary block, the heating and the
// baffle-bubbler values from the sections after it, matched to the lines by their end points.
// Every count is checked against what the file holds: a malformed block leaves the edge map
// empty and reads no record.
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "channels/internal/BeaRecord.h"
#include "channels/internal/ChannelFiles.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/ReadFailure.h"

using namespace channels_internal;

namespace {

// Distance within which a heating or baffle line names a volume line's end.
constexpr double kEndMatchDistance = 1e-5;

// The file as text lines the way a 1024-byte line buffer reads it: each line runs to its line
// feed (included) or to 1023 bytes.
class LineCursor {
public:
    explicit LineCursor(const std::string& data, size_t position = 0)
        : m_data(data), m_position(position) {}
    bool Next(std::string& line, size_t* start = nullptr) {
        if (m_position >= m_data.size()) return false;
        if (start) *start = m_position;
        size_t end = m_position;
        while (end < m_data.size() && end - m_position < 1023) {
            if (m_data[end++] == '\n') break;
        }
        line.assign(m_data, m_position, end - m_position);
        m_position = end;
        ++m_lines;
        return true;
    }
    size_t Position() const { return m_position; }
    /// The number of the line read last (1 for the first line of the file).
    size_t Line() const { return m_lines; }

private:
    const std::string& m_data;
    size_t m_position;
    size_t m_lines = 0;
};

// Numbers read one after another from the text after a position; a value that does not
// convert ends the reading.
class NumberCursor {
public:
    NumberCursor(const std::string& data, size_t position) : m_data(data), m_position(position) {}
    bool Real(double& value) {
        if (m_position >= m_data.size()) return false;
        const char* begin = m_data.c_str() + m_position;
        char* end = nullptr;
        const double v = std::strtod(begin, &end);
        // A value that is not finite ("nan", "inf", 1e999) is no value of this file.
        if (end == begin || !std::isfinite(v)) return false;
        value = v;
        m_position += static_cast<size_t>(end - begin);
        return true;
    }
    bool Int(long& value) {
        double v = 0;
        if (!Real(v) || v < -2147483648.0 || v > 2147483647.0) return false;
        value = static_cast<long>(v);
        return true;
    }
    /// Values still possible: every value takes at least two bytes (a digit and a blank).
    size_t MostValuesLeft() const {
        return m_position < m_data.size() ? (m_data.size() - m_position + 1) / 2 : 0;
    }

private:
    const std::string& m_data;
    size_t m_position;
};

// Records why the file is refused; false, for returning at once.
bool Refuse(const std::string& reason) {
    trellis::SetReadFailure(reason);
    return false;
}

// One line of the heat-coil or baffle-bubbler sections: its two ends and its values.
struct EndPair {
    Vec3f start, end;
};

bool Contains(const std::string& line, const char* name) {
    return line.find(name) != std::string::npos;
}

// The first record whose ends lie within 1e-5 of the pair's ends, either way round; -1 none.
int MatchingRecord(const EndPair& pair) {
    const double d2 = kEndMatchDistance * kEndMatchDistance;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        const VolumeLines& line = VolumeLineTable[i];
        const bool forwards = line.StartPoint.distanceSquared(pair.start) <= d2 &&
                              line.EndPoint.distanceSquared(pair.end) <= d2;
        const bool backwards = line.StartPoint.distanceSquared(pair.end) <= d2 &&
                               line.EndPoint.distanceSquared(pair.start) <= d2;
        if (forwards || backwards) return i;
    }
    return -1;
}

bool ReadPoint(NumberCursor& in, Vec3f& p) { return in.Real(p.x) && in.Real(p.y) && in.Real(p.z); }

// 1. The baffle-bubbler lines: their ends and their two values.
struct BaffleLine {
    EndPair ends;
    double value1 = 0, value2 = 0;
};

std::vector<BaffleLine> ScanBaffleBubbler(const std::string& data) {
    std::vector<BaffleLine> lines;
    LineCursor cursor(data);
    std::string line;
    while (cursor.Next(line)) {
        if (!Contains(line, "[BAFFLE_BUBBLER_LINE_PARAMETER]")) continue;
        NumberCursor in(data, cursor.Position());
        long count = 0;
        if (!in.Int(count) || count < 0) return lines;
        for (long k = 0; k < count && k < static_cast<long>(in.MostValuesLeft()); ++k) {
            BaffleLine b;
            double number = 0;
            Vec3f inlet;
            if (!ReadPoint(in, b.ends.start) || !ReadPoint(in, b.ends.end) || !in.Real(b.value1) ||
                !in.Real(b.value2) || !in.Real(number) || !ReadPoint(in, inlet))
                break;
            lines.push_back(b);
        }
        return lines;
    }
    return lines;
}

// 2. Where the parts of the file lie.
struct FileLayout {
    bool heaterSection = false;
    bool heatCoil = false;
    size_t blockEnd = 0;        ///< one past the binary block
    size_t heatCoilVolume = 0;  ///< start of the "[HEATCOIL_VOLUMELINE_PARAMETER]" line
};

FileLayout ScanLayout(const std::string& data) {
    FileLayout layout;
    layout.blockEnd = data.size();
    LineCursor cursor(data);
    std::string line;
    size_t start = 0;
    while (cursor.Next(line, &start)) {
        if (Contains(line, "[HEATER_LINES]")) layout.heaterSection = true;
        if (!layout.heatCoil && Contains(line, "[HEATCOIL_LINE_PARAMETER]")) {
            layout.heatCoil = true;
            layout.blockEnd = start > 0 ? start - 1 : 0;  // the line feed after the block
        }
        if (Contains(line, "[HEATCOIL_VOLUMELINE_PARAMETER]")) {
            layout.heatCoilVolume = start;
            break;
        }
    }
    return layout;
}

// 3. Skips the beam section `name` (header, counts, element and node lines); false, with the
// reason, when the file ends inside it.
bool SkipBeamSection(LineCursor& cursor, const char* name) {
    std::string line;
    if (!cursor.Next(line) || !cursor.Next(line))
        return Refuse("the file ends at line " + std::to_string(cursor.Line()) + " before the " +
                      name + " section's counts");
    // strtol saturates where sscanf's overflow is undefined; each count is cut to more lines
    // than any file holds, so that their sum stays in range.
    const char* at = line.c_str();
    char* end = nullptr;
    long elements = std::strtol(at, &end, 10);
    const bool first = end != at;
    at = end;
    long nodes = std::strtol(at, &end, 10);
    if (!first || end == at) elements = nodes = 0;
    constexpr long kMostLines = 1L << 40;
    const long skip = std::clamp(elements, 0L, kMostLines) + std::clamp(nodes, 0L, kMostLines);
    for (long k = 0; k < skip; ++k)
        if (!cursor.Next(line))
            return Refuse("the " + std::string(name) + " section ends at line " +
                          std::to_string(cursor.Line()) + ", short of its " +
                          std::to_string(elements) + " element and " + std::to_string(nodes) +
                          " node lines");
    return true;
}

// 4. The binary block into the main pair. False, with the reason and the edge map emptied,
// when it is malformed: an entry that cannot be read, a record count that is not the edge
// count, record bytes that do not fill the block exactly, a number that is not finite (the
// table emptied too). `where` names the block for the reason.
bool ReadBinaryBlock(const std::string& data, size_t position, const FileLayout& layout,
                     const std::string& where) {
    auto refuse = [&where](const std::string& what) {
        VolumeLineEdgeMap.Clear();
        return Refuse(where + ": " + what);
    };
    ByteReader in(data, position, layout.blockEnd);
    int32_t edgeCount = -1;
    if (!in.Get(edgeCount) || edgeCount < 0 || static_cast<size_t>(edgeCount) > in.Remaining() / 4)
        return refuse("no edge count that fits the block");
    std::vector<TopoDS_Edge> edges;
    for (int32_t k = 0; k < edgeCount; ++k) {
        const size_t at = in.Position();
        std::string why;
        TopoDS_Edge edge = ReadBEA_VolumeLineCurve(in, &why);
        if (edge.IsNull())
            return refuse("curve entry " + std::to_string(k + 1) + " of " +
                          std::to_string(edgeCount) + " (byte " + std::to_string(at) + "): " + why);
        edges.push_back(edge);
    }
    const size_t recordBytes = layout.heaterSection ? kBeaRecordBytes : kBeaRecordBytesWithoutKind;
    int32_t recordCount = -1;
    if (!in.Get(recordCount) || recordCount != edgeCount)
        return refuse("a record count that is not the edge count " + std::to_string(edgeCount));
    // Without heat-coil sections the block runs to the end of the file, line feed included.
    size_t bytes = in.Remaining();
    if (!layout.heatCoil && bytes == static_cast<size_t>(recordCount) * recordBytes + 1 &&
        data[layout.blockEnd - 1] == '\n')
        --bytes;
    if (bytes != static_cast<size_t>(recordCount) * recordBytes)
        return refuse(std::to_string(recordCount) + " records of " + std::to_string(recordBytes) +
                      " bytes in " + std::to_string(bytes) + " bytes");
    for (const TopoDS_Edge& edge : edges) VolumeLineEdgeMap.Add(edge);
    VolumeLineTable.SetSize(recordCount);
    const int16_t code = layout.heaterSection ? 3 : 0;
    for (int i = 0; i < recordCount; ++i) {
        VolumeLines& line = VolumeLineTable[i];
        if (!ReadBEA_VolumeLineRecord(line, in, code)) {
            VolumeLineTable.RemoveAll();
            return refuse("record " + std::to_string(i + 1) + " of " + std::to_string(recordCount) +
                          ": a number that is not finite");
        }
        // The record's start goes to the first-parameter end of its edge.
        double first = 0, last = 0;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edges[static_cast<size_t>(i)], first, last);
        const gp_Pnt a = curve->Value(first), b = curve->Value(last);
        const Vec3f pa(a.X(), a.Y(), a.Z()), pb(b.X(), b.Y(), b.Z());
        if (line.StartPoint.distanceSquared(pa) > line.StartPoint.distanceSquared(pb))
            std::swap(line.StartPoint, line.EndPoint);
    }
    return true;
}

// 5. The heating lines of "[HEATCOIL_VOLUMELINE_PARAMETER]" onto the matching records.
void ApplyHeatCoil(const std::string& data, size_t position) {
    LineCursor cursor(data, position);
    std::string line;
    cursor.Next(line);
    NumberCursor in(data, cursor.Position());
    long count = 0;
    if (!in.Int(count) || count < 0) return;
    std::vector<EndPair> ends;
    for (long k = 0; k < count && k < static_cast<long>(in.MostValuesLeft()); ++k) {
        EndPair pair;
        if (!ReadPoint(in, pair.start) || !ReadPoint(in, pair.end)) return;
        ends.push_back(pair);
    }
    for (const EndPair& pair : ends) {
        long fits = 0, kind = 0, m = 0;
        if (!in.Int(fits) || !in.Int(kind) || !in.Int(m) || m < 0 ||
            static_cast<size_t>(m) > in.MostValuesLeft())
            return;
        std::vector<double> dims(static_cast<size_t>(m));
        for (double& d : dims)
            if (!in.Real(d)) return;
        const int i = MatchingRecord(pair);
        if (i < 0) continue;
        VolumeLines& target = VolumeLineTable[i];
        target.HeatFit = fits == 1;
        target.HeatingKind = static_cast<int32_t>(kind);
        target.HeatDims = std::move(dims);
    }
}

}  // namespace

bool COCCGeometry::ReadBEA_ForVolumeLines(CString path) {
    std::string data;
    if (!ReadWholeFile(path, data)) return false;
    const std::vector<BaffleLine> baffles = ScanBaffleBubbler(data);
    const FileLayout layout = ScanLayout(data);
    // The beam sections, then the "[EOF]" line before the binary block.
    LineCursor cursor(data);
    bool read = SkipBeamSection(cursor, "[RUNNER_LINES]") &&
                SkipBeamSection(cursor, "[COOLER_LINES]") &&
                (!layout.heaterSection || SkipBeamSection(cursor, "[HEATER_LINES]"));
    std::string line;
    if (read) {
        if (!cursor.Next(line) || !Contains(line, "[EOF]") || cursor.Position() > layout.blockEnd)
            read = Refuse("line " + std::to_string(cursor.Line() + (line.empty() ? 1 : 0)) +
                          ": no \"[EOF]\" line after the beam sections");
        else
            read = ReadBinaryBlock(data, cursor.Position(), layout,
                                   "the binary block after line " + std::to_string(cursor.Line()));
    }
    if (layout.heatCoil && layout.heatCoilVolume > 0) ApplyHeatCoil(data, layout.heatCoilVolume);
    for (const BaffleLine& b : baffles) {
        const int i = MatchingRecord(b.ends);
        if (i < 0) continue;
        VolumeLineTable[i].BaffleBubblerValue1 = b.value1;
        VolumeLineTable[i].BaffleBubblerValue2 = b.value2;
    }
    return read;
}
