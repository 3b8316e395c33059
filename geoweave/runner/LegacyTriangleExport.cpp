// The corners of the face triangulations of the legacy object slots, handed to the host as
// three flat coordinate arrays.
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <vector>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"

namespace {

// Calls `visit` with each triangulation of the used slots' faces and its location, slot by
// slot, faces in map order.
template <typename Visit>
void ForEachSlotTriangulation(Visit visit) {
    const int last = std::min(LegacyLastSlot, kLegacySlotCount - 1);
    for (int s = 0; s <= last; ++s) {
        const TopTools_IndexedMapOfShape& faces = LegacyObjectSlots[s].FaceMap;
        for (int f = 1; f <= faces.Extent(); ++f) {
            TopLoc_Location location;
            const Handle(Poly_Triangulation) mesh =
                BRep_Tool::Triangulation(TopoDS::Face(faces(f)), location);
            if (!mesh.IsNull()) visit(*mesh, location);
        }
    }
}

}  // namespace

void COCCGeometry::GetSurfaceTriangleData(int& count, CArray<double, double&>& xs,
                                          CArray<double, double&>& ys,
                                          CArray<double, double&>& zs) {
    // Gathered apart first: a face-map entry that is not a face stops the call with the
    // caller's count and arrays as they were.
    std::vector<double> corners;
    ForEachSlotTriangulation(
        [&corners](const Poly_Triangulation& mesh, const TopLoc_Location& location) {
            const gp_Trsf move = location.Transformation();
            for (int t = 1; t <= mesh.NbTriangles(); ++t) {
                int n[3];
                mesh.Triangle(t).Get(n[0], n[1], n[2]);
                for (int j = 0; j < 3; ++j) {
                    const gp_Pnt p = mesh.Node(n[j]).Transformed(move);
                    corners.insert(corners.end(), {p.X(), p.Y(), p.Z()});
                }
            }
        });
    // The count is the triangles found, whatever the caller passed: arrays sized by a stale
    // count would end in zero corners the host would draw.
    const int corners3 = static_cast<int>(corners.size() / 3);
    count = corners3 / 3;
    CArray<double, double&>* out[3] = {&xs, &ys, &zs};
    for (int c = 0; c < 3; ++c) {
        out[c]->RemoveAll();
        out[c]->SetSize(corners3);
        for (int k = 0; k < corners3; ++k) (*out[c])[k] = corners[3 * k + c];
    }
}
