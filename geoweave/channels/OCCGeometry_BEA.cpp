// The BEA volume-line file: beam sections of the runner, cooling and heater lines (centimetres)
// for the analyses, the binary block of the system's own lines (millimetres), and the heat-coil
// and baffle-bubbler sections. Lines end in "\n"; the file is written whole or not at all.
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS.hxx>
#include <cstdio>
#include <vector>

#include "channels/internal/BeaRecord.h"
#include "channels/internal/ChannelFiles.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"

using namespace channels_internal;

namespace {

enum class BeamSection { kRunner, kCooler, kHeater };

// The section a line's beams belong to.
BeamSection SectionOf(const VolumeLines& line) {
    if (!line.Cooler) return BeamSection::kRunner;
    return line.LineKind == 3 ? BeamSection::kHeater : BeamSection::kCooler;
}

// The element code of the line's profile in its section; 0 when the section has none.
int ElementCode(const VolumeLines& line) {
    const int profile = line.ProfileType;
    if (SectionOf(line) == BeamSection::kRunner)
        return profile >= 0 && profile <= 5 ? profile + 1 : 0;
    return profile >= 6 && profile <= 8 ? profile + 14 : 0;
}

// One line's beams: its edge's curve, element count and sizes. Lines that cannot be written as
// beams (no element code, no usable edge, no element) are left out of the counts as well, so
// that every count matches the lines that follow it.
struct LineBeams {
    int index = -1;
    int elements = 0;
    Handle(Geom_Curve) curve;
    double first = 0, last = 0;
};

bool BeamsOf(int index, LineBeams& beams) {
    const VolumeLines& line = VolumeLineTable[index];
    if (ElementCode(line) == 0 || index + 1 > VolumeLineEdgeMap.Extent()) return false;
    const TopoDS_Edge edge = TopoDS::Edge(VolumeLineEdgeMap(index + 1));
    if (BRep_Tool::Degenerated(edge)) return false;
    beams.curve = BRep_Tool::Curve(edge, beams.first, beams.last);
    if (beams.curve.IsNull()) return false;
    beams.elements = line.ProfileType == 7 || line.ProfileType == 8 ? 1 : line.DivideNum;
    beams.index = index;
    return beams.elements >= 1;
}

// The value of a linearly varying dimension at element boundary j of m.
double DimensionAt(const double pair[2], int j, int m) {
    return j == m ? pair[1] : pair[0] + j * (pair[1] - pair[0]) / m;
}

void WriteElementLine(std::FILE* f, const VolumeLines& line, int a, int b, int j, int m) {
    const double d1a = 2 * DimensionAt(line.SectionSize, j, m) / 10;
    const double d1b = 2 * DimensionAt(line.SectionSize, j + 1, m) / 10;
    const double d2a = 2 * DimensionAt(line.SectionSize2, j, m) / 10;
    const double d2b = 2 * DimensionAt(line.SectionSize2, j + 1, m) / 10;
    const double h3a = DimensionAt(line.SectionSize3, j, m) / 10;
    const double h3b = DimensionAt(line.SectionSize3, j + 1, m) / 10;
    const double deg = line.Degree;
    switch (ElementCode(line)) {
        case 1:
            std::fprintf(f, "%d %d %lf %lf 0 0 1\n", a, b, d1a, d1b);
            break;
        case 2:
            std::fprintf(f, "%d %d %lf %lf 0 0 2 %lf\n", a, b, d1a, d1b, deg);
            break;
        case 3:
            std::fprintf(f, "%d %d %lf %lf 0 0 3 %lf\n", a, b, d1a, d1b, deg);
            break;
        case 4:
            std::fprintf(f, "%d %d %lf %lf 0 0 4 %lf %lf %lf\n", a, b, d1a, d1b, deg, d2a, d2b);
            break;
        case 5:
            std::fprintf(f, "%d %d %lf %lf 0 0 5 %lf %lf %lf %lf %lf\n", a, b, d1a, d1b, deg, d2a,
                         d2b, h3a, h3b);
            break;
        case 6:
            std::fprintf(f, "%d %d %lf %lf 0 0 6 %lf %lf %lf\n", a, b, d1a, d1b, deg, d2a, d2b);
            break;
        case 20:
            std::fprintf(f, "%d %d %lf %lf 0 0 20\n", a, b, d1a, d1b);
            break;
        case 21:
            std::fprintf(f, "%d %d %lf %lf 0 0 21\n", a, b, d1a, d1b);
            break;
        case 22:
            std::fprintf(f, "%d %d %lf %lf %lf 0 22\n", a, b, d1a, d1b,
                         (2 * line.SectionSize2[0] / 10) / d1a);
            break;
        default:
            break;
    }
}

void WriteNode(std::FILE* f, const gp_Pnt& p) {
    std::fprintf(f, "%lf  %lf  %lf\n", p.X() / 10, p.Y() / 10, p.Z() / 10);
}

// A runner heating line the heat-coil sections list, with its element numbers.
struct HeatingLine {
    int index;
    std::vector<int> elements;  ///< 1-based among all runner elements
};

// Writes one beam section; heating runner lines are collected into `heating`.
void WriteBeamSection(std::FILE* f, const char* header, BeamSection section,
                      std::vector<HeatingLine>* heating) {
    std::vector<LineBeams> lines;
    int elements = 0;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        LineBeams beams;
        if (SectionOf(VolumeLineTable[i]) != section || !BeamsOf(i, beams)) continue;
        lines.push_back(beams);
        elements += beams.elements;
    }
    std::fprintf(f, "%s\n%d  %d\n", header, elements, 2 * elements);
    int element = 0;
    for (const LineBeams& beams : lines) {
        const VolumeLines& line = VolumeLineTable[beams.index];
        const bool heats = heating && line.HeatingKind != 0;
        if (heats) heating->push_back({beams.index, {}});
        for (int j = 0; j < beams.elements; ++j, ++element) {
            WriteElementLine(f, line, 2 * element, 2 * element + 1, j, beams.elements);
            if (heats) heating->back().elements.push_back(element + 1);
        }
    }
    for (const LineBeams& beams : lines) {
        const double f0 = beams.first, span = beams.last - beams.first;
        const int m = beams.elements;
        for (int j = 0; j < m; ++j) {
            WriteNode(f, beams.curve->Value(f0 + span * j / m));
            WriteNode(f, beams.curve->Value(f0 + span * (j + 1) / m));
        }
    }
}

// The heating dimensions as one line ("%lf" separated by a space); nothing for an empty list.
void WriteDims(std::FILE* f, const std::vector<double>& dims) {
    for (size_t k = 0; k < dims.size(); ++k)
        std::fprintf(f, k + 1 < dims.size() ? "%lf " : "%lf\n", dims[k]);
}

void WriteHeatCoilSections(std::FILE* f, const std::vector<HeatingLine>& heating) {
    int elements = 0;
    for (const HeatingLine& h : heating) elements += static_cast<int>(h.elements.size());
    std::fprintf(f, "[HEATCOIL_LINE_PARAMETER]\n%d\n", elements);
    for (const HeatingLine& h : heating) {
        const VolumeLines& line = VolumeLineTable[h.index];
        for (int number : h.elements) {
            std::fprintf(f, "%d %d %d %d\n", number, line.HeatFit ? 1 : 0, line.HeatingKind,
                         static_cast<int>(line.HeatDims.size()));
            WriteDims(f, line.HeatDims);
        }
    }
    std::fprintf(f, "[HEATCOIL_VOLUMELINE_PARAMETER]\n%d\n", static_cast<int>(heating.size()));
    for (const HeatingLine& h : heating) {
        const VolumeLines& line = VolumeLineTable[h.index];
        std::fprintf(f, "%lf %lf %lf %lf %lf %lf\n", line.StartPoint.x, line.StartPoint.y,
                     line.StartPoint.z, line.EndPoint.x, line.EndPoint.y, line.EndPoint.z);
    }
    for (const HeatingLine& h : heating) {
        const VolumeLines& line = VolumeLineTable[h.index];
        std::fprintf(f, "%d %d %d\n", line.HeatFit ? 1 : 0, line.HeatingKind,
                     static_cast<int>(line.HeatDims.size()));
        WriteDims(f, line.HeatDims);
    }
    std::fprintf(f, "[EOF_HEATCOIL]\n");
}

void WriteBaffleBubblerSection(std::FILE* f) {
    std::vector<const VolumeLines*> lines;
    for (const VolumeLines& line : VolumeLineTable)
        if (line.ProfileType == 7 || line.ProfileType == 8) lines.push_back(&line);
    std::fprintf(f, "[BAFFLE_BUBBLER_LINE_PARAMETER]\n%d\n", static_cast<int>(lines.size()));
    for (const VolumeLines* line : lines) {
        std::fprintf(f, "%lf %lf %lf %lf %lf %lf %lf %lf %d %lf %lf %lf\n", line->StartPoint.x,
                     line->StartPoint.y, line->StartPoint.z, line->EndPoint.x, line->EndPoint.y,
                     line->EndPoint.z, line->BaffleBubblerValue1, line->BaffleBubblerValue2,
                     line->BaffleBubblerNumber, line->BubblerInletDirection.x,
                     line->BubblerInletDirection.y, line->BubblerInletDirection.z);
    }
    std::fprintf(f, "[EOF_BAFFLE_BUBBLER]\n");
}

}  // namespace

bool COCCGeometry::SaveBEA_ForVolumeLines(CString path) {
    return WriteWholeFile(path, [](std::FILE* f) {
        // 1. Beam sections.
        std::vector<HeatingLine> heating;
        WriteBeamSection(f, "[RUNNER_LINES]", BeamSection::kRunner, &heating);
        WriteBeamSection(f, "[COOLER_LINES]", BeamSection::kCooler, nullptr);
        WriteBeamSection(f, "[HEATER_LINES]", BeamSection::kHeater, nullptr);
        // 2. The binary block between "[EOF]" and a line feed.
        std::fprintf(f, "[EOF]\n");
        if (!SaveBEA_VolumeLineCurves(f)) return false;
        std::fprintf(f, "\n");
        // 3. Heating and baffle-bubbler data.
        WriteHeatCoilSections(f, heating);
        WriteBaffleBubblerSection(f);
        return std::ferror(f) == 0;
    });
}
