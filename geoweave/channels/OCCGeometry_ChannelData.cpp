// The channel-data file: the properties of the lines of PropertyVolumeLineTable beside a CAD
// file, as text blocks in centimetres, lines ended by CR LF. Reading it copies the stored
// properties onto the rebuilt lines that match by their points and puts the lines into the
// file's order.
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "channels/internal/ChannelFiles.h"
#include "channels/internal/VolumeLineTables.h"
#include "facade/internal/OCCGeometry.h"
#include "trellis/ReadFailure.h"

using namespace channels_internal;

namespace {

// The channel-data name of a CAD path: its file name's extension replaced by ".cdata" (a name
// without one gets ".cdata" appended); dots in folder names play no part.
CString ChannelDataName(const CString& path) {
    const int nameStart = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/')) + 1;
    const int dot = path.ReverseFind(L'.');
    return (dot >= nameStart ? path.Left(dot) : path) + L".cdata";
}

void WriteTriple(std::FILE* f, const char* header, double a, double b, double c) {
    std::fprintf(f, "%s\r\n%.8f\r\n%.8f\r\n%.8f\r\n", header, a / 10, b / 10, c / 10);
}

void WriteBlock(std::FILE* f, const VolumeLines& line) {
    WriteTriple(f, "[Start Point]", line.StartPoint.x, line.StartPoint.y, line.StartPoint.z);
    WriteTriple(f, "[Middle Point]", line.MiddlePoint.x, line.MiddlePoint.y, line.MiddlePoint.z);
    WriteTriple(f, "[End Point]", line.EndPoint.x, line.EndPoint.y, line.EndPoint.z);
    WriteTriple(f, "[StartPtRadius]", line.SectionSize[0], line.SectionSize2[0],
                line.SectionSize3[0]);
    WriteTriple(f, "[EndPtRadius]", line.SectionSize[1], line.SectionSize2[1],
                line.SectionSize3[1]);
    std::fprintf(f, "[Cooler]\r\n%d\r\n", line.Cooler ? 1 : -1);
    std::fprintf(f, "[ProfileType]\r\n%d\r\n", line.ProfileType);
    std::fprintf(f, "[LineType]\r\n%d\r\n", line.LineType);
    std::fprintf(f, "[Degree]\r\n%f\r\n", line.Degree);
    std::fprintf(f, "[DivideNum]\r\n%d\r\n\r\n", line.DivideNum);
}

// The file's text lines (at most 511 characters each, CR LF or LF), counted from 1.
class TextLines {
public:
    explicit TextLines(const std::string& data) : m_data(data) {}
    bool Next(std::string& line) {
        if (m_position >= m_data.size()) return false;
        size_t end = m_data.find('\n', m_position);
        if (end == std::string::npos) end = m_data.size();
        line.assign(m_data, m_position, std::min<size_t>(end - m_position, 511));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_position = end + 1;
        ++m_line;
        return true;
    }
    /// The number of the line read last.
    size_t Line() const { return m_line; }

private:
    const std::string& m_data;
    size_t m_position = 0;
    size_t m_line = 0;
};

// One block's values; a section missing from a block keeps the previous block's values.
struct Block {
    double start[3] = {0, 0, 0}, middle[3] = {0, 0, 0}, end[3] = {0, 0, 0};
    double startDims[3] = {0, 0, 0}, endDims[3] = {0, 0, 0};
    int cooler = 0, profile = 0, lineType = 0, divideNum = 0;
    double degree = 0;
};

bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// The blocks of a file, read before anything is applied. A refusal names its line.
class BlockReader {
public:
    explicit BlockReader(const std::string& data) : m_lines(data) {}

    /// The blocks the count line announces, up to the end of the file; false, with the
    /// reason recorded, for a value that is not a finite number or a line that belongs to no
    /// section.
    bool Read(std::vector<Block>& blocks) {
        long count = 0;
        if (Advance() && m_current.find("[Number of Lines]") != std::string::npos) {
            double n = 0;
            if (!Value(n, "[Number of Lines]")) return false;
            count = n > 0 && n < 2147483648.0 ? static_cast<long>(n) : 0;
            if (!Advance()) m_current.clear();
        }
        Block block;
        for (long i = 0; i < count && !m_current.empty(); ++i) {
            if (!ReadBlock(block, i + 1)) return false;
            blocks.push_back(block);
        }
        return true;
    }

private:
    bool Advance() { return m_lines.Next(m_current); }
    bool Refuse(const std::string& what) {
        trellis::SetReadFailure("line " + std::to_string(m_lines.Line()) + ": " + what);
        return false;
    }
    // The number on the next line (0 at the end of the file).
    bool Value(double& value, const char* section) {
        std::string line;
        if (!m_lines.Next(line)) {
            value = 0.0;
            return true;
        }
        value = std::strtod(line.c_str(), nullptr);
        return std::isfinite(value) ||
               Refuse(std::string("a value of ") + section + " that is not a finite number");
    }
    // Reads the values of section `name` when the current line holds it; false on a refusal.
    bool Section(const char* name, double* values, int count, bool& found) {
        found = m_current.find(name) != std::string::npos;
        if (!found) return true;
        for (int k = 0; k < count; ++k)
            if (!Value(values[k], name)) return false;
        if (!Advance()) m_current.clear();
        return true;
    }
    bool Integer(const char* name, int& value, bool& found) {
        double v = value;
        if (!Section(name, &v, 1, found)) return false;
        value = std::fabs(v) < 2e9 ? static_cast<int>(v) : 0;
        return true;
    }
    // Block `number` from the current line on; the current line ends as the line after it.
    bool ReadBlock(Block& block, long number) {
        bool found[10];
        const bool read = Section("[Start Point]", block.start, 3, found[0]) &&
                          Section("[Middle Point]", block.middle, 3, found[1]) &&
                          Section("[End Point]", block.end, 3, found[2]) &&
                          Section("[StartPtRadius]", block.startDims, 3, found[3]) &&
                          Section("[EndPtRadius]", block.endDims, 3, found[4]) &&
                          Integer("[Cooler]", block.cooler, found[5]) &&
                          Integer("[ProfileType]", block.profile, found[6]) &&
                          Integer("[LineType]", block.lineType, found[7]) &&
                          Section("[Degree]", &block.degree, 1, found[8]) &&
                          Integer("[DivideNum]", block.divideNum, found[9]);
        if (!read) return false;
        // A block of no known section would be read again and again from the same line.
        if (std::none_of(found, found + 10, [](bool f) { return f; }))
            return Refuse("no section of block " + std::to_string(number) + " (\"[Start Point]\"" +
                          " or another)");
        // The blank line that closes the block.
        while (IsBlank(m_current) && Advance()) {
        }
        return true;
    }

    TextLines m_lines;
    std::string m_current;
};

}  // namespace

bool COCCGeometry::SavePropertyVolumeLines(CString path) {
    if (PropertyVolumeLineTable.IsEmpty()) return false;
    // A block per edge that has a property record and is not degenerated; the count names
    // exactly the blocks written.
    std::vector<int> lines;
    const int pairs = std::min(PropertyVolumeLineTable.GetSize(), VolumeLineEdgeMap.Extent());
    for (int i = 0; i < pairs; ++i) {
        if (!BRep_Tool::Degenerated(TopoDS::Edge(VolumeLineEdgeMap(i + 1)))) lines.push_back(i);
    }
    return WriteWholeFile(ChannelDataName(path), [&lines](std::FILE* f) {
        std::fprintf(f, "[Number of Lines]\r\n%d\r\n", static_cast<int>(lines.size()));
        for (int i : lines) WriteBlock(f, PropertyVolumeLineTable[i]);
        return std::ferror(f) == 0;
    });
}

void COCCGeometry::ApplyVolumeLineProperty(const double start[3], const double middle[3],
                                           const double end[3], const double dims[6], int cooler,
                                           int profile, int lineType, double degree, int divideNum,
                                           std::vector<int>& matches, int position) {
    VolumeLines query;
    query.StartPoint = Vec3f(start[0] * 10, start[1] * 10, start[2] * 10);
    query.MiddlePoint = Vec3f(middle[0] * 10, middle[1] * 10, middle[2] * 10);
    query.EndPoint = Vec3f(end[0] * 10, end[1] * 10, end[2] * 10);
    int found = -1;
    for (int k = 0; k < PropertyVolumeLineTable.GetSize() && found < 0; ++k) {
        const VolumeLines& line = PropertyVolumeLineTable[k];
        if (SamePoint(line.StartPoint, query.StartPoint, kCoincidentTolerance) &&
            SamePoint(line.MiddlePoint, query.MiddlePoint, kCoincidentTolerance) &&
            SamePoint(line.EndPoint, query.EndPoint, kCoincidentTolerance))
            found = k;
    }
    if (position >= 0 && position < static_cast<int>(matches.size())) matches[position] = found;
    if (found < 0) return;
    VolumeLines& line = PropertyVolumeLineTable[found];
    line.SectionSize[0] = dims[0], line.SectionSize2[0] = dims[1], line.SectionSize3[0] = dims[2];
    line.SectionSize[1] = dims[3], line.SectionSize2[1] = dims[4], line.SectionSize3[1] = dims[5];
    line.Cooler = cooler == 1;
    line.ProfileType = profile;
    line.LineType = lineType;
    line.Degree = degree;
    line.DivideNum = divideNum;
}

bool COCCGeometry::ReadPropertyVolumeLinesandCompare(CString path) {
    std::string data;
    if (!ReadWholeFile(path, data)) return false;
    // 1. Every block, read whole before anything changes; a count beyond the blocks the file
    // holds stops at its end.
    std::vector<Block> blocks;
    if (!BlockReader(data).Read(blocks)) return false;
    std::vector<int> matches(blocks.size(), -1);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        const double dims[6] = {block.startDims[0] * 10, block.startDims[1] * 10,
                                block.startDims[2] * 10, block.endDims[0] * 10,
                                block.endDims[1] * 10,   block.endDims[2] * 10};
        ApplyVolumeLineProperty(block.start, block.middle, block.end, dims, block.cooler,
                                block.profile, block.lineType, block.degree, block.divideNum,
                                matches, static_cast<int>(i));
    }
    // 2. The matched lines and their edges in the file's order, each once. The current lines
    // follow the same order while they run parallel to the edges, so that every pair keeps
    // record i with edge i + 1.
    const int edgeCount = VolumeLineEdgeMap.Extent();
    const bool mainParallel = VolumeLineTable.GetSize() == edgeCount;
    CArray<VolumeLines> properties, current_lines;
    TopTools_IndexedMapOfShape edges;
    for (int k : matches) {
        if (k < 0 || k >= edgeCount || edges.Contains(VolumeLineEdgeMap(k + 1))) continue;
        edges.Add(VolumeLineEdgeMap(k + 1));
        properties.Add(PropertyVolumeLineTable[k]);
        if (mainParallel) current_lines.Add(VolumeLineTable[k]);
    }
    PropertyVolumeLineTable.RemoveAll();
    PropertyVolumeLineTable.Append(properties);
    VolumeLineEdgeMap = edges;
    if (mainParallel) {
        VolumeLineTable.RemoveAll();
        VolumeLineTable.Append(current_lines);
    }
    return true;
}
