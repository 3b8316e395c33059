// The gate patch split by two runner tubes into the opening piece and the inner piece, the
// opening grown over the cavity faces around the gate that still belong to the connection.
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <vector>

#include "channelmesh/internal/GeometryHelpers.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "corvane/SurfaceData.h"
#include "runner/internal/GateOverlapSteps.h"
#include "runner/internal/ShapeCutting.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/SurfaceListing.h"

namespace runner_internal {

namespace {

// Faces turning this far (radians, 60 degrees with the half turn as 3.1415926) or more from the
// gate's face normal do not face the gate.
constexpr double kFacingAngle = 1.0471975333333332;

// True when the face lies near the gate axis, faces the gate and is not excluded.
bool GrowthTakes(CTriangleData* face, const GateNode& gate, GHashTable* excluded) {
    const double nearLimit = 3.0 * gate.Radius, centroidLimit = 4.0 * gate.Radius;
    if (!TriangleNearAxis(gate.GatePoint, gate.Axis, face, &nearLimit) &&
        !TriangleCentroidNearAxis(gate.GatePoint, gate.Axis, face, &centroidLimit))
        return false;
    Vec3f normal;
    channelmesh_internal::TriangleNormalOfPoints(face->m_Vertex[0]->m_Position,
                                                 face->m_Vertex[1]->m_Position,
                                                 face->m_Vertex[2]->m_Position, normal);
    normal.normalize();
    if (!(AngleOf2Vector(normal, gate.FaceNormal, false) < kFacingAngle)) return false;
    return excluded == nullptr || !g_hash_table_contains(excluded, face);
}

// Grows `gateFaces` over the cavity from its faces and returns the faces added, in the order
// taken. Attach words: 1 for gate faces, -1 for the rest.
std::vector<CTriangleData*> GrowGateFaces(const GateNode& gate, GHashTable* gateFaces,
                                          GHashTable* excluded) {
    CSurfaceData* cavity = gate.Cavity;
    for (CTriangleData* f : cavity->m_FaceArray) f->m_AttachData = -1;
    // A face can be pushed once per taken neighbour, so the stack grows as it needs. It starts
    // in creation order: the grown faces' order becomes the opening's face order, which the
    // sewing and the mesher follow, and the set's own order follows the addresses.
    std::vector<CTriangleData*> stack = FacesInCreationOrder(gateFaces);
    for (CTriangleData* f : stack) f->m_AttachData = 1;
    std::vector<CTriangleData*> grown;
    while (!stack.empty()) {
        CTriangleData* f = stack.back();
        stack.pop_back();
        if (!GrowthTakes(f, gate, excluded)) continue;
        if (!g_hash_table_contains(gateFaces, f)) {
            grown.push_back(f);
            g_hash_table_insert(gateFaces, f, f);
            f->m_AttachData = 1;
        }
        for (int k = 0; k < 3; ++k) {
            const CEdgeData* e = f->m_Edge[k];
            if (e == nullptr) continue;
            for (CTriangleData* g : e->m_FaceArray)
                if (g->m_AttachData == -1) stack.push_back(g);
        }
    }
    return grown;
}

}  // namespace

bool TriangleCentroidNearAxis(const Vec3f& point, const Vec3f& direction, CTriangleData* face,
                              const double* limit) {
    if (face == nullptr || limit == nullptr) return false;
    Vec3f unit = direction;
    if (!(unit.normalize() > 0.0)) return false;
    const Vec3f g = (face->m_Vertex[0]->m_Position + face->m_Vertex[1]->m_Position +
                     face->m_Vertex[2]->m_Position) /
                    3.0;
    return (g - point).cross(unit).length() <= *limit;
}

double GatePieceSewingTolerance(double ringRadius) { return std::min(0.1 * ringRadius, 0.1); }

bool SplitGatePatchByRunnerLofts(int* count, GateNode* gate, const TopoDS_Shape& gatePatch,
                                 TopoDS_Shape& outer, TopoDS_Shape& inner,
                                 const std::vector<Vec3f>& ringB, const std::vector<Vec3f>& ringA,
                                 GHashTable* gateFaces, GHashTable* excluded) {
    if (count == nullptr || gate == nullptr || gate->Cavity == nullptr || gateFaces == nullptr ||
        *count < 3 || ringA.size() < static_cast<size_t>(*count) ||
        ringB.size() < static_cast<size_t>(*count))
        return false;
    // 1. Both tubes reach twice ring A's radius either way of the gate point.
    const double halfLength = 2.0 * (ringA[0] - gate->GatePoint).length();

    // 2.-4. The opening: the larger piece of the cut by ring A's tube.
    const TopoDS_Shape tubeA = LoftGateTube(ringA, *count, gate->Axis, halfLength);
    if (tubeA.IsNull()) return false;
    TopoDS_Shape a0, a1;
    int attempts = 0;
    if (!ImprintSectionsOnFaces(gatePatch, tubeA, a0, a1, false, true, false, &attempts))
        return false;
    outer = GroupBoxMeasure(a0) > GroupBoxMeasure(a1) ? a0 : a1;

    // 5.-7. The inner piece: the smaller piece of the cut by ring B's tube.
    const TopoDS_Shape tubeB = LoftGateTube(ringB, *count, gate->Axis, halfLength);
    if (tubeB.IsNull()) return false;
    TopoDS_Shape b0, b1;
    if (!ImprintSectionsOnFaces(gatePatch, tubeB, b0, b1, false, true, false, nullptr) ||
        !ShapeHasFace(b0) || !ShapeHasFace(b1))
        return false;
    inner = GroupBoxMeasure(b1) > GroupBoxMeasure(b0) ? b0 : b1;

    // 8. Grow the opening over the cavity faces around the gate.
    const std::vector<CTriangleData*> grown = GrowGateFaces(*gate, gateFaces, excluded);
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    builder.Add(compound, outer);
    for (CTriangleData* f : grown) {
        TopoDS_Shape face;
        if (MakeFaceFromTriangle(f, face)) builder.Add(compound, face);
    }
    outer = compound;

    // 9. Sew both pieces.
    const double tolerance = GatePieceSewingTolerance(gate->RingRadius);
    PipeMeshBuilder::SewConnectorFaces(outer, tolerance);
    PipeMeshBuilder::SewConnectorFaces(inner, tolerance);
    return true;
}

}  // namespace runner_internal
