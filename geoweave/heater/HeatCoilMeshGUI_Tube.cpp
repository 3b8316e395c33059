// The heat tube: three coaxial parts meshed as stacks of rings, hexahedra everywhere but next
// to the axis, where the core part has prisms.
#include <cmath>
#include <vector>

#include "geoweave/HeatCoilMeshGUI.h"
#include "heater/internal/HeaterParts.h"
#include "trellis/SolidDataNewImplement.h"

namespace {

using heater_internal::AppendNode;

// One part of the tube: its solid, its radii (outermost first) and whether its last ring is
// the axis.
struct TubePart {
    CSolidDataNew* solid;
    std::vector<double> radii;
    bool toAxis;
};

// The shared frame of the three parts.
struct TubeFrame {
    Vec3f origin;
    int sectors;
    double angleStep;
    std::vector<double> stations;  // heights z_0 (origin) ... z_M
};

// Fills one layer entry: a new ring node, or the repeat that closes a ring or marks the axis.
int LayerNode(const TubeFrame& f, TubePart& part, const int* layer, int ring, int q, double z) {
    const int n1 = f.sectors + 1;
    const bool axis = part.toAxis && ring + 1 == static_cast<int>(part.radii.size());
    if (q == f.sectors || (axis && q > 0)) return layer[ring * n1 + (axis ? q - 1 : 0)];
    const double r = part.radii[static_cast<size_t>(ring)];
    return AppendNode(*part.solid, Vec3f(f.origin.x + r * std::cos(q * f.angleStep),
                                         f.origin.y + r * std::sin(q * f.angleStep), z));
}

// The node phase of one part: station layers, each slab's pair copied into the lists.
void BuildTubeNodes(const TubeFrame& f, TubePart& part, std::vector<std::vector<int>>& tops,
                    std::vector<std::vector<int>>& bottoms) {
    const int rings = static_cast<int>(part.radii.size());
    const int n1 = f.sectors + 1;
    std::vector<int> previous(static_cast<size_t>(rings * n1)), current(previous.size());
    const int slabs = static_cast<int>(f.stations.size()) - 1;
    for (int j = 0; j < slabs; ++j) {
        if (j > 0) previous.swap(current);
        for (int ring = 0; ring < rings; ++ring)
            for (int q = 0; q <= f.sectors; ++q) {
                const int g = ring * n1 + q;
                // The first slab makes both its layers together, entry by entry.
                if (j == 0)
                    previous[g] = LayerNode(f, part, previous.data(), ring, q, f.stations[0]);
                current[g] = LayerNode(f, part, current.data(), ring, q, f.stations[j + 1]);
            }
        tops.push_back(previous);
        bottoms.push_back(current);
    }
}

// The cell phase of one part: a hexahedron per ring interval and sector, a prism next to the
// axis, each renumbered from the right-handed order of the ring layout into a positive cell.
void BuildTubeCells(HeatCoilMeshGUI& tool, const TubeFrame& f, TubePart& part,
                    std::vector<std::vector<int>>& tops, std::vector<std::vector<int>>& bottoms) {
    const int rings = static_cast<int>(part.radii.size());
    const int n = f.sectors;
    for (size_t j = 0; j < tops.size(); ++j) {
        const std::vector<int>& t = tops[j];
        const std::vector<int>& u = bottoms[j];
        for (int k = 0; k + 1 < rings; ++k)
            for (int q = 0; q < n; ++q) {
                const int g = k * (n + 1) + q;
                if (part.toAxis && k + 2 == rings) {
                    int prism[6] = {t[g], t[g + 1], t[g + n + 1], u[g], u[g + 1], u[g + n + 1]};
                    tool.ReverseCell(prism, HeatCoilMeshGUI::kPrism);
                    tool.SaveCellToSolid(prism, HeatCoilMeshGUI::kPrism, part.solid,
                                         heater_internal::kStorageStep);
                } else {
                    int hex[8] = {t[g], t[g + 1], t[g + n + 2], t[g + n + 1],
                                  u[g], u[g + 1], u[g + n + 2], u[g + n + 1]};
                    tool.ReverseCell(hex, HeatCoilMeshGUI::kHexahedron);
                    tool.SaveCellToSolid(hex, HeatCoilMeshGUI::kHexahedron, part.solid,
                                         heater_internal::kStorageStep);
                }
            }
    }
    tops.clear();
    bottoms.clear();
    heater_internal::CutToCounts(*part.solid);
    // The relation build steps the process-wide progress bar, which takes one caller at a time.
#pragma omp critical(heater_relations)
    CSolidDataNewImplement().BuildRelation(part.solid);
}

}  // namespace

bool HeatCoilMeshGUI::CreateSolidForHeatTube(CArray<CSolidDataNew*>& solids, int axialDivision,
                                             int ringDivision, Vec3f axis, Vec3f origin,
                                             Vec3f angleReference, double innerDiameter,
                                             double outerDiameter, double heaterDiameter,
                                             double lineLength, std::vector<double> coreFractions,
                                             std::vector<double> tubeFractions,
                                             std::vector<double> heaterFractions) {
    // 1. Arguments.
    const double radii[3] = {innerDiameter / 2.0, outerDiameter / 2.0, heaterDiameter / 2.0};
    const std::vector<double>* fractions[3] = {&coreFractions, &tubeFractions, &heaterFractions};
    const char* const names[3] = {"core fractions", "tube fractions", "heater fractions"};
    std::string fault = heater_internal::FreshArrayFault(solids, 1);
    if (fault.empty() && axialDivision < 1)
        fault = "axial division " + std::to_string(axialDivision) + " is below 1";
    if (fault.empty())
        fault = heater_internal::ElementFault(ringDivision, fractions, names, radii, lineLength,
                                              axis, origin, angleReference);
    if (!fault.empty()) {
        heater_internal::LogRefusal("CreateSolidForHeatTube", fault);
        return false;
    }
    axis.normalize();

    // 2. Radii, angle step and stations; the rings turn clockwise seen from +z.
    TubePart parts[3] = {
        {solids[0], heater_internal::RadiiList(coreFractions, radii[0], 0.0), true},
        {solids[1], heater_internal::RadiiList(tubeFractions, radii[1], radii[0]), false},
        {solids[2], heater_internal::RadiiList(heaterFractions, radii[2], radii[1]), false}};
    TubeFrame frame{origin, ringDivision, -2.0 * M_PI / ringDivision, {}};
    for (int j = 0; j <= axialDivision; ++j)
        frame.stations.push_back(origin.z - j * (lineLength / axialDivision));

    // 3. Nodes, then cells, one part per iteration.
    std::vector<std::vector<int>> tops[3], bottoms[3];
#pragma omp parallel for schedule(static)
    for (int p = 0; p < 3; ++p) BuildTubeNodes(frame, parts[p], tops[p], bottoms[p]);
#pragma omp parallel for schedule(static)
    for (int p = 0; p < 3; ++p) BuildTubeCells(*this, frame, parts[p], tops[p], bottoms[p]);

    // 4. Into place.
    heater_internal::PlaceSolids(*this, solids, axis, origin, angleReference);
    return true;
}
