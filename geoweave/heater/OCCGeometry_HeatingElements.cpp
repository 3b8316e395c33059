// Heating-element solids of the runner request: every heating element on a working line is
// meshed into its part solids in its own frame; the core parts join the solid under
// construction once the runner's end rings have been aligned to them, the other parts go to
// the caller's heating-part table under placeholder objects.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/HeatCoilMeshGUI.h"
#include "heater/internal/HeatingElementSolids.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

int RequestRingCutNumber = 0;

namespace {

// A unit axis lies along a coordinate axis when |1 - |cos|| is below this.
constexpr double kParallelTolerance = 0.0001;
// A winding flag is set when it is above 0 and this close to 1.
constexpr double kWindingTolerance = 0.001;
// The coils' lead-layout mode: spare length split before and after the leads.
constexpr int kCentredLeads = 2;
// The layer fraction lists handed to every builder.
const std::vector<double> kThreeLayers{1.0, 0.6666666666666666, 0.3333333333333333, 0.0};
const std::vector<double> kOneLayer{1.0, 0.0};

void Log(const std::string& what) {
    WriteLogToFCPFromView(CString("BuildHeatingElementSolids: ") + CString(what.c_str()));
}

// The one rule by which elements are counted and walked.
bool IsElement(const VolumeLines_Vexel& line) {
    return line.LineKind == 2 && line.HeatingKind != 0 && line.HeatFit;
}

// What is wrong with the element list's layout for its kind, or empty: every entry the
// builder call and the direction read must be there.
std::string LayoutFault(const VolumeLines_Vexel& line) {
    const size_t s = line.HeatDims.size();
    const std::string size = std::to_string(s) + " heating entries";
    switch (line.HeatingKind) {
        case 1:
            return s >= 6 ? "" : size + ", a heat tube needs 6";
        case 2:
            return s >= 10 && (s - 8) % 2 == 0 ? "" : size + ", a coil needs 8 + 2k, k >= 1";
        case 3:
            return s >= 11 && (s - 9) % 2 == 0 ? "" : size + ", a brass coil needs 9 + 2k, k >= 1";
        default:
            return "heating kind " + std::to_string(line.HeatingKind) + " has no builder";
    }
}

// The frame of one element: start, unit axis, length and seam point.
struct ElementFrame {
    Vec3f start;
    Vec3f axis;
    double length = 0.0;
    Vec3f seam;
};

// The reference direction across the axis: a coordinate axis the element lies along gives
// the x axis (y for an element along x); otherwise the axis crossed with the coordinate axis
// nearest to it.
Vec3f ReferenceDirection(const Vec3f& axis) {
    const Vec3f e[3] = {Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1)};
    double smallest = std::numeric_limits<double>::max();
    int nearest = 0;
    for (int k = 0; k < 3; ++k) {
        const double gamma = std::fabs(axis.dot(e[k]));
        if (std::fabs(1.0 - gamma) < kParallelTolerance) return k == 0 ? e[1] : e[0];
        const double angle = std::acos(std::min(gamma, 1.0));
        if (angle < smallest) {
            smallest = angle;
            nearest = k;
        }
    }
    Vec3f n = axis.cross(e[nearest]);
    n.normalize();
    return n;
}

// The element is built from the end its stored direction points away from, its seam at the
// turned position of that end's seam point nearest the reference direction.
ElementFrame FrameOf(COCCGeometry& worker, const VolumeLines_Vexel& line, int n) {
    const std::vector<double>& dims = line.HeatDims;
    const Vec3f stored(dims[dims.size() - 3], dims[dims.size() - 2], dims[dims.size() - 1]);
    Vec3f p0 = line.StartPoint, p1 = line.EndPoint;
    Vec3f q0 = line.SectionStartPoints[0];
    Vec3f axis = p1 - p0;
    axis.normalize();
    if (axis.dot(stored) < 0.0) {
        std::swap(p0, p1);
        q0 = line.SectionStartPoints[1];
        axis = -axis;
    }
    const Vec3f target = p0 + ReferenceDirection(axis) * p0.distance(q0);
    double m[4][4];
    worker.GetRotateMatrixByArbitraryAxis(p0, axis, 2.0 * M_PI / n, m);
    ElementFrame frame{p0, axis, p0.distance(p1), q0};
    double best = std::numeric_limits<double>::max();
    Vec3f turned = q0;
    for (int k = 0; k < n; ++k) {
        turned = RotateVertexByArbitraryAxis(turned, m);
        if (turned.distance(target) < best) {
            best = turned.distance(target);
            frame.seam = turned;
        }
    }
    return frame;
}

bool WindingFlag(double w) { return w > 0.0 && std::fabs(w - 1.0) <= kWindingTolerance; }

// The lead lengths and counts of a coil list: `count` lengths from `base`, then the counts.
void Leads(const std::vector<double>& dims, size_t base, size_t count, std::vector<double>& lengths,
           std::vector<int>& counts) {
    for (size_t k = 0; k < count; ++k) {
        lengths.push_back(dims[base + k]);
        counts.push_back(static_cast<int>((dims[base + count + k] * 10.0 + 1.0) / 10.0));
    }
}

// Slabs of a heat tube: the integer part of length / d0, at least one.
int AxialSegments(double length, double d0) {
    const double ratio = d0 > 0.0 ? length / d0 : 0.0;
    if (!(ratio >= 1.0)) return 1;
    return ratio < static_cast<double>(INT_MAX) ? static_cast<int>(ratio) : INT_MAX;
}

// Calls the builder of the element's kind with its frame and list.
bool BuildElement(heater_internal::ElementBuilders& builders, CArray<CSolidDataNew*>& parts,
                  const VolumeLines_Vexel& line, const ElementFrame& f, int n) {
    const std::vector<double>& d = line.HeatDims;
    const std::vector<double>& steps = GlobalSectionRadiusSteps;
    std::vector<double> lengths;
    std::vector<int> counts;
    switch (line.HeatingKind) {
        case 1:
            return builders.Tube(parts, AxialSegments(f.length, d[0]), n, f.axis, f.start, f.seam,
                                 d[0], d[1], d[2], f.length, steps, kThreeLayers, kOneLayer);
        case 2:
            Leads(d, 5, (d.size() - 8) / 2, lengths, counts);
            return builders.Coil(parts, WindingFlag(d[4]), n, f.axis, f.start, f.seam,
                                 kCentredLeads, d[0], d[1], d[2], d[3], f.length, steps,
                                 kThreeLayers, kOneLayer, lengths, counts);
        default:
            Leads(d, 6, (d.size() - 9) / 2, lengths, counts);
            return builders.BrassCoil(parts, WindingFlag(d[5]), n, f.axis, f.start, f.seam,
                                      kCentredLeads, d[0], d[1], d[2], d[3], d[4], f.length, steps,
                                      kThreeLayers, kOneLayer, kOneLayer, lengths, counts);
    }
}

// Hands every part but the first to the table under a new placeholder; the first is returned.
CSolidDataNew* DistributeParts(CArray<CSolidDataNew*>& parts, GHashTable*& table) {
    CSolidDataNew* first = parts[0];
    CSolidDataNewImplement tool;
    for (int p = 1; p < parts.GetSize(); ++p) {
        CSolidDataNew* part = parts[p];
        tool.RemoveBuildRelation(part);
        tool.BuildRelation_New(part, true);
        tool.FindMaxMin(part, part->m_MaxPoint, part->m_MinPoint);
        part->m_bSolidCooling = 0;
        part->m_bSecondOrder = 0;
        auto* placeholder = new CSurfaceData;
        placeholder->m_PipeBodyMark = 0;
        placeholder->m_DomainCode = part->m_DomainCode;
        placeholder->m_State = CSurfaceData::kHeatingPart;
        if (!table) table = g_hash_table_new(nullptr, nullptr);
        g_hash_table_insert(table, placeholder, part);
    }
    parts.RemoveAll();
    return first;
}

}  // namespace

namespace heater_internal {

bool ElementBuilders::Tube(CArray<CSolidDataNew*>& parts, int axialSegments, int n, Vec3f axis,
                           Vec3f start, Vec3f seam, double d0, double d1, double d2, double length,
                           std::vector<double> steps, std::vector<double> threeLayers,
                           std::vector<double> oneLayer) {
    return HeatCoilMeshGUI().CreateSolidForHeatTube(parts, axialSegments, n, axis, start, seam, d0,
                                                    d1, d2, length, steps, threeLayers, oneLayer);
}

bool ElementBuilders::Coil(CArray<CSolidDataNew*>& parts, bool winding, int n, Vec3f axis,
                           Vec3f start, Vec3f seam, int layoutMode, double d0, double d1, double d2,
                           double d3, double length, std::vector<double> steps,
                           std::vector<double> threeLayers, std::vector<double> oneLayer,
                           std::vector<double> leads, std::vector<int> counts) {
    return HeatCoilMeshGUI().CreateSolidForHeatCoilWithoutBrass(
        parts, winding, n, axis, start, seam, layoutMode, d0, d1, d2, d3, length, steps,
        threeLayers, oneLayer, leads, counts);
}

bool ElementBuilders::BrassCoil(CArray<CSolidDataNew*>& parts, bool winding, int n, Vec3f axis,
                                Vec3f start, Vec3f seam, int layoutMode, double d0, double d1,
                                double d2, double d3, double d4, double length,
                                std::vector<double> steps, std::vector<double> threeLayers,
                                std::vector<double> oneLayer, std::vector<double> sleeveLayer,
                                std::vector<double> leads, std::vector<int> counts) {
    return HeatCoilMeshGUI().CreateSolidForHeatCoilWithBrass(
        parts, winding, n, axis, start, seam, layoutMode, d0, d1, d2, d3, d4, length, steps,
        threeLayers, oneLayer, sleeveLayer, leads, counts);
}

void BuildHeatingElementSolids(GHashTable*& table, ElementBuilders& builders) {
    CArray<VolumeLines_Vexel>& lines = WorkingVolumeLineTable;
    bool any = false;
    for (const VolumeLines_Vexel& line : lines) any = any || IsElement(line);
    if (!any) return;
    const int n = RequestRingCutNumber;
    if (n < 3) {
        Log("ring cut number " + std::to_string(n) + " is below 3: no element built");
        return;
    }

    // 1. Each element meshed in its frame; the core part kept, the others to the table.
    COCCGeometry worker;
    CArray<CSolidDataNew*> firstParts;
    CArray<int> elementLines;
    for (int i = 0; i < lines.GetSize(); ++i) {
        const VolumeLines_Vexel& line = lines[i];
        if (!IsElement(line)) continue;
        const std::string fault = LayoutFault(line);
        if (!fault.empty()) {
            Log("line " + std::to_string(i) + ": " + fault);
            continue;
        }
        const ElementFrame frame = FrameOf(worker, line, n);
        CArray<CSolidDataNew*> parts;
        HeatCoilMeshGUI().GetInitialHeatCoilSolid(parts, line.HeatingKind);
        if (!BuildElement(builders, parts, line, frame, n)) {
            for (int p = 0; p < parts.GetSize(); ++p) DeleteSolidDataNew(parts[p], true);
            Log("line " + std::to_string(i) + ": the element builder refused it");
            continue;
        }
        firstParts.Add(DistributeParts(parts, table));
        elementLines.Add(i);
    }

    // 2. Runner rings onto the elements' rings, then the core parts merged in element order.
    worker.AlignRunnerRingsToHeatingElements(elementLines, lines, SolidMeshUnderConstruction, n,
                                             GlobalSectionRadiusSteps);
    HeatCoilMeshGUI tool;
    for (int e = 0; e < firstParts.GetSize(); ++e) {
        tool.CombineTwoSolid(SolidMeshUnderConstruction, firstParts[e]);
        DeleteSolidDataNew(firstParts[e], true);
    }
}

void FreeHeatingPartTable(GHashTable*& table) {
    if (!table) return;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        DeleteCsurfaceData(static_cast<CSurfaceData*>(key), false, true);
        DeleteSolidDataNew(static_cast<CSolidDataNew*>(value), true);
    }
    g_hash_table_destroy(table);
    table = nullptr;
}

}  // namespace heater_internal

void COCCGeometry::BuildHeatingElementSolids(GHashTable*& table) {
    heater_internal::ElementBuilders builders;
    heater_internal::BuildHeatingElementSolids(table, builders);
}

void COCCGeometry::GetRotateMatrixByArbitraryAxis(Vec3f point, Vec3f axis, double angle,
                                                  double m[4][4]) {
    GetRotateMatricesByArbitraryAxis(point, axis, angle, m);
}
