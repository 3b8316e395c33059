// IGES_GUI: beam elements along the volume lines, and their pruning with the lines.
#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <vector>

#include "channels/internal/LineBuilding.h"
#include "channels/internal/VolumeLineTables.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"
#include "lumivex/BEALineData.h"

namespace {

// Element codes of the cooling side by profile type.
constexpr int8_t kChannelCode = 20;  // profile 6
constexpr int8_t kBaffleCode = 21;   // profile 7
constexpr int8_t kBubblerCode = 22;  // profile 8

// The points at arc lengths L k / n (k = 1 to n) from the start of the edge's curve; the last
// is the curve's end.
std::vector<Vec3f> SamplePoints(const TopoDS_Edge& edge, int n) {
    BRepAdaptor_Curve curve(edge);
    const double length = channels_internal::EdgeLength(edge);
    std::vector<Vec3f> points;
    for (int k = 1; k <= n; ++k) {
        const double u =
            k == n
                ? curve.LastParameter()
                : GCPnts_AbscissaPoint(curve, length * k / n, curve.FirstParameter()).Parameter();
        const gp_Pnt p = curve.Value(u);
        points.emplace_back(p.X(), p.Y(), p.Z());
    }
    return points;
}

// What every element of a line carries.
BEASUBDATA LineElement(const VolumeLines& line, int index) {
    BEASUBDATA e;
    e.m_VolumeLineIndex = index;
    e.m_SectionParameter = static_cast<float>(line.Degree);
    e.m_DesignNumber = line.DesignNumber;
    e.m_DraftFlag1 = line.DraftFlag1;
    e.m_DraftFlag2 = line.DraftFlag2;
    e.m_DraftAngle = line.DraftAngle;
    if (line.Cooler) {
        e.m_ChannelFlag = 1;
        if (line.LineKind == 3) e.m_LineKind = 3;
    } else {
        e.m_ChannelFlag = 0;
        e.m_ElementKind = static_cast<int8_t>(line.ProfileType);
    }
    return e;
}

// The baffle or bubbler element, from the end point to the start point.
void AddBaffleBubbler(CBEALineData& beams, const VolumeLines& line, BEASUBDATA e) {
    const double start[1] = {2.0 * line.SectionSize[0]}, end[1] = {2.0 * line.SectionSize[1]};
    e.SetSizes(1, start, end);
    e.m_BaffleBubblerValue1 = line.BaffleBubblerValue1;
    e.m_BaffleBubblerValue2 = line.BaffleBubblerValue2;
    if (line.ProfileType == 7) {
        e.m_ElementKind = kBaffleCode;
    } else {
        e.m_ElementKind = kBubblerCode;
        // The bubbler's float is the ratio of its two radii (0 for a zero radius).
        e.m_SectionParameter = line.SectionSize[0] != 0.0
                                   ? static_cast<float>(line.SectionSize2[0] / line.SectionSize[0])
                                   : 0.0f;
        const Vec3f& inlet = line.BubblerInletDirection;
        e.m_BubblerInletDirection[0] = inlet.x;
        e.m_BubblerInletDirection[1] = inlet.y;
        e.m_BubblerInletDirection[2] = inlet.z;
        e.m_BaffleBubblerNumber = line.BaffleBubblerNumber;
    }
    beams.Addelement(line.EndPoint, line.StartPoint, e);
}

// The chain of n elements from the start point along the samples; each size spread linearly
// from its start to its end value. Runner lines of profile 0 to 2 with heating data pass it
// on with a coil drawing.
void AddChain(CBEALineData& beams, const VolumeLines& line, const BEASUBDATA& base,
              const std::vector<Vec3f>& samples, int sizeCount) {
    const int n = static_cast<int>(samples.size());
    const double starts[3] = {2.0 * line.SectionSize[0], 2.0 * line.SectionSize2[0],
                              line.SectionSize3[0]};
    const double ends[3] = {2.0 * line.SectionSize[1], 2.0 * line.SectionSize2[1],
                            line.SectionSize3[1]};
    const bool heated = !line.Cooler && line.ProfileType <= 2 && line.HeatingKind != 0;
    Vec3f from = line.StartPoint;
    for (int k = 0; k < n; ++k) {
        BEASUBDATA e = base;
        double a[3], b[3];
        for (int s = 0; s < sizeCount; ++s) {
            const double step = (ends[s] - starts[s]) / n;
            a[s] = starts[s] + k * step;
            b[s] = starts[s] + (k + 1) * step;
        }
        e.SetSizes(sizeCount, a, b);
        if (heated) {
            e.m_HeatFit = line.HeatFit ? 1 : 0;
            e.m_HeatingKind = line.HeatingKind;
            e.m_HeatDims = line.HeatDims;
            e.CreateHeatCoilDrawRectangularhelix(from, samples[static_cast<size_t>(k)]);
        }
        beams.Addelement(from, samples[static_cast<size_t>(k)], e);
        from = samples[static_cast<size_t>(k)];
    }
}

// The sizes per end of a line's chain elements; 0 for a line that gets no elements.
int ChainSizeCount(const VolumeLines& line) {
    if (line.Cooler) return line.ProfileType == 6 ? 1 : 0;
    if (line.ProfileType < 0 || line.ProfileType > 5) return 0;
    return BEASUBDATA::RunnerSizeCount(line.ProfileType);
}

}  // namespace

void IGES_GUI::GetBeanBack(CBEALineData& beams) {
    // 1. The elements made from no line wait aside with their points.
    CBEALineData kept;
    for (int e = 0; e < beams.m_ElementArray.GetSize(); ++e) {
        const BEASUBDATA& element = beams.m_ElementArray[e];
        if (element.m_VolumeLineIndex >= 0) continue;
        kept.Addelement(beams.m_PointArray[element.m_StartIndex],
                        beams.m_PointArray[element.m_EndIndex], element);
    }
    beams.clearall();
    // 2. The elements of every line of the active pair.
    CArray<VolumeLines>& table = GetActiveVolumeLineTable();
    TopTools_IndexedMapOfShape& edges = GetActiveVolumeLineEdgeMap();
    bool any = false;
    for (int i = 0; i < table.GetSize(); ++i) {
        const TopoDS_Edge edge = TopoDS::Edge(edges.FindKey(i + 1));
        if (BRep_Tool::Degenerated(edge)) continue;
        any = true;
        const VolumeLines& line = table[i];
        const BEASUBDATA base = LineElement(line, i);
        if (line.Cooler && (line.ProfileType == 7 || line.ProfileType == 8)) {
            AddBaffleBubbler(beams, line, base);
            continue;
        }
        const int sizeCount = ChainSizeCount(line);
        if (sizeCount == 0) continue;
        BEASUBDATA chain = base;
        if (line.Cooler) chain.m_ElementKind = kChannelCode;
        AddChain(beams, line, chain, SamplePoints(edge, std::max(1, line.DivideNum)), sizeCount);
    }
    // 3. The free elements again, after the new ones.
    for (int e = 0; e < kept.m_ElementArray.GetSize(); ++e) {
        const BEASUBDATA& element = kept.m_ElementArray[e];
        beams.Addelement(kept.m_PointArray[element.m_StartIndex],
                         kept.m_PointArray[element.m_EndIndex], element);
    }
    if (any) beams.m_bLoaded = 1;
}

void IGES_GUI::DeleteSurfaceBeam(CArray<int, int&>& indices, CBEALineData& beams) {
    COCCGeometry().DeleteSurfaceBeam(indices, beams, false, nullptr);
}

void IGES_GUI::DeleteNoUseSurfaceBeam(CArray<int, int&>& elements, CBEALineData& beams) {
    COCCGeometry().DeleteNoUseSurfaceBeam(elements, beams);
}
