// Estimates of a mesh's size before it is made, so that a size the mesh cannot be made at (one
// single precision cannot resolve, or one giving more cells than the machine can hold) is
// refused in one line that names a size that fits, instead of a run that ends in a useless
// mesh or exhausts the memory.
#pragma once

#include <string>
#include <vector>

class CSurfaceData;

namespace molvex_volume {

/// The cells a run may make unless asked for more (--max-cells); about 2.5 GB of memory in the
/// in-process hexahedral mesher, less in the tetrahedral one.
constexpr double kDefaultMaxCells = 5e6;

/// What the estimates need of the surfaces to be meshed: their box, enclosed volume and area.
struct MeshExtent {
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    double volume = 0;  ///< mm3, the enclosed volume (closed surfaces)
    double area = 0;    ///< mm2
    /// The coordinate farthest from the origin, and its axis (0 x, 1 y, 2 z).
    double Farthest(int* axis) const;
};
/// The extent of the closed surfaces together.
MeshExtent ExtentOf(const std::vector<const CSurfaceData*>& surfaces);

/// The smallest size single precision (the mesh files' coordinates) resolves at `farthest`: a
/// hundred of its steps there.
double SmallestResolvedSize(double farthest);

/// CommandError when `size` is below SmallestResolvedSize at the extent's farthest
/// coordinate: "a size of S mm (OPTION) is below what single precision resolves at
/// x = X mm ...: give at least F mm". `option` names the setting ("--size").
void CheckSizeResolved(const MeshExtent& extent, double size, const std::string& option);

/// Hexahedra of a uniform grid of cubes of edge `size` over the box.
double EstimateHexahedra(const MeshExtent& extent, double size);
/// The cube edge at which the box holds about `cells` hexahedra.
double HexaSizeFor(const MeshExtent& extent, double cells);
/// Tetrahedra of about edge `size` filling the enclosed volume (regular ones).
double EstimateTetrahedra(const MeshExtent& extent, double size);
/// The edge at which the enclosed volume holds about `cells` tetrahedra.
double TetraSizeFor(const MeshExtent& extent, double cells);

/// CommandError when `estimate` exceeds `limit`: "about N KIND at SIZE mm (OPTION), past the
/// limit of L (--max-cells): a OPTION of at least F mm fits". `fitting` is the size for the
/// limit.
void CheckCellLimit(double estimate, double limit, const char* kind, double size,
                    const std::string& option, double fitting);

/// Parses a --max-cells value: a whole number from 1 to 1e12. False for anything else.
bool ParseMaxCells(const char* text, double& value);

/// ParseMaxCells for `molvex volume`'s roads: a refused value also prints their usage error.
bool ParseVolumeMaxCells(const char* text, double& value);

}  // namespace molvex_volume
