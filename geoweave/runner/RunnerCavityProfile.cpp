// The runner-cavity boolean profile: where the lateral surface of each runner, taken as a
// straight truncated cone of 360 generators, crosses the cavity faces. The crossings inside a
// cavity face become required points of the cavity (slot 0), and their feet on the runner's
// faces required points of the runner (slot 1), so both bodies are meshed to a common profile.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeSegment.hxx>
#include <GeomAPI_IntCS.hxx>
#include <Geom_Surface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <cfloat>
#include <cmath>
#include <vector>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "lumivex/ANNTtool.h"
#include "pipes/internal/CurveSurfaceIntersections.h"
#include "pipes/internal/PipeGeometryTool.h"

namespace {

// The two legacy slots the profile reads: the cavity body and the runner body.
constexpr int kCavitySlot = 0;
constexpr int kRunnerSlot = 1;
constexpr int kCirclePoints = 360;
// Required points made here lie inside a face.
constexpr int kInsideFace = 2;

// The faces of a body in exploration order; face k of the result is face number k + 1.
std::vector<TopoDS_Face> FacesOf(const TopoDS_Shape& body) {
    std::vector<TopoDS_Face> faces;
    if (body.IsNull()) return faces;
    for (TopExp_Explorer f(body, TopAbs_FACE); f.More(); f.Next())
        faces.push_back(TopoDS::Face(f.Current()));
    return faces;
}

gp_Pnt ToPnt(const VolumnLinesPt3d& p) { return gp_Pnt(p.x, p.y, p.z); }

bool IsFinite(const Vec3f& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Appends the crossings of the segment from `a` to `b` with the unbounded surfaces of the
// faces, numbered from 1. Stretches lying in a surface give nothing.
void CrossSegment(const gp_Pnt& a, const gp_Pnt& b, const std::vector<TopoDS_Face>& faces,
                  CArray<ProfilePt>& out) {
    if (a.Distance(b) <= Precision::Confusion()) return;
    const Handle(Geom_TrimmedCurve) segment = GC_MakeSegment(a, b).Value();
    for (size_t i = 0; i < faces.size(); ++i) {
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(faces[i]);
        if (surface.IsNull()) continue;
        GeomAPI_IntCS crossing(segment, surface);
        if (!crossing.IsDone()) continue;
        for (int k = 1; k <= crossing.NbPoints(); ++k) {
            const gp_Pnt p = crossing.Point(k);
            ProfilePt record;
            record.x = p.X(), record.y = p.Y(), record.z = p.Z();
            record.FirstShape = kCavitySlot;
            record.FirstFace = static_cast<int32_t>(i) + 1;
            out.Add(record);
        }
    }
}

// The crossings of one line's cone with the cavity faces: generator j joins end-circle point
// j to its nearest start-circle point, which for coaxial circles is the one at the same angle.
void CrossLineCone(const VolumeLines& line, const Vec3f& direction,
                   const std::vector<TopoDS_Face>& cavity, CArray<ProfilePt>& out) {
    const CPipeGeometryTool tool;
    CArray<VolumnLinesPt3d> start, end;
    tool.MakeCirclePoints360(line.StartPoint, direction, line.SectionSize[0], start);
    tool.MakeCirclePoints360(line.EndPoint, direction, line.SectionSize[1], end);
    std::vector<Vec3f> startPoints;
    for (int k = 0; k < kCirclePoints; ++k)
        startPoints.emplace_back(start[k].x, start[k].y, start[k].z);
    ANNTree* tree = ANNTtool::MakeAnnTool(startPoints);
    // Released on every way out: the kernel may throw out of the crossing.
    struct TreeRelease {
        ANNTree* tree;
        ~TreeRelease() { ANNTtool::DestroyANNkdtree(tree); }
    } release{tree};
    for (int j = 0; j < kCirclePoints; ++j) {
        int nearest = -1;
        ANNTtool::AnnSearchKNearest(tree, Vec3f(end[j].x, end[j].y, end[j].z), 1, &nearest,
                                    nullptr);
        if (nearest < 0) continue;
        CrossSegment(ToPnt(end[j]), ToPnt(start[nearest]), cavity, out);
    }
}

// The foot of `point` on `face` with its face parameters, when the nearest solutions all lie
// inside the face; false when there is none or one lies on an edge or at a vertex of the face.
bool InteriorFoot(const TopoDS_Face& face, const gp_Pnt& point, double deflection, gp_Pnt& foot,
                  double& u, double& v) {
    BRepExtrema_DistShapeShape distance(face, BRepBuilderAPI_MakeVertex(point).Vertex(), deflection,
                                        Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    if (!distance.IsDone() || distance.NbSolution() < 1) return false;
    for (int k = 1; k <= distance.NbSolution(); ++k)
        if (distance.SupportTypeShape1(k) != BRepExtrema_IsInFace) return false;
    foot = distance.PointOnShape1(1);
    distance.ParOnFaceS1(1, u, v);
    return true;
}

// Appends a kind-2 record of `slot` at `foot` on face `faceNumber` unless the table already
// holds one of that slot and face closer than `newness`.
void StoreIfNew(const gp_Pnt& foot, double u, double v, int faceNumber, int slot, double newness) {
    const double point[3] = {foot.X(), foot.Y(), foot.Z()};
    if (!CPipeGeometryTool().IsNewRestrictPoint(point, faceNumber, slot, newness)) return;
    FacetorRestrictPt record;
    record.x = point[0], record.y = point[1], record.z = point[2];
    record.u = u, record.v = v;
    record.FaceNumber = faceNumber;
    record.ObjectIndex = slot;
    record.Kind = kInsideFace;
    FacetorRestrictPtTable.Add(record);
}

}  // namespace

void COCCGeometry::CalcualteRunnerCavityBoolenProfile() {
    // 1. A fresh table.
    FacetorRestrictPtTable.RemoveAll();
    FacetorRestrictPtTable.FreeExtra();
    const std::vector<TopoDS_Face> cavity = FacesOf(LegacyObjectSlots[kCavitySlot].Shape);
    const std::vector<TopoDS_Face> runner = FacesOf(LegacyObjectSlots[kRunnerSlot].Shape);

    // 2. Crossings of every line's cone; t, a fifth of the smallest mean radius, is the
    // spacing below which points on one cavity face count as the same.
    double t = DBL_MAX;
    CArray<ProfilePt> crossings;
    for (int i = 0; i < PropertyVolumeLineTable.GetSize(); ++i) {
        const VolumeLines& line = PropertyVolumeLineTable[i];
        Vec3f direction = line.EndPoint - line.StartPoint;
        const double length = direction.length();
        // A line whose ends coincide has no axis to build a cone on; a size that is not a
        // number gives no circle.
        if (!IsFinite(direction) || !(length > Precision::Confusion())) continue;
        if (!std::isfinite(line.SectionSize[0]) || !std::isfinite(line.SectionSize[1])) continue;
        direction = direction / length;
        t = std::min(t, (line.SectionSize[0] + line.SectionSize[1]) * 0.5 / 5.0);
        CrossLineCone(line, direction, cavity, crossings);
    }

    // 3. The crossings inside their cavity face, by their foot on that face.
    for (int i = 0; i < crossings.GetSize(); ++i) {
        const ProfilePt& p = crossings[i];
        const TopoDS_Face& face = cavity[static_cast<size_t>(p.FirstFace) - 1];
        gp_Pnt foot;
        double u = 0.0, v = 0.0;
        if (!InteriorFoot(face, gp_Pnt(p.x, p.y, p.z), t * 0.5, foot, u, v)) continue;
        StoreIfNew(foot, u, v, p.FirstFace, kCavitySlot, t);
    }

    // 4. Each cavity point's foot inside every runner face; points added here are not
    // projected again.
    const int cavityPoints = FacetorRestrictPtTable.GetSize();
    for (int i = 0; i < cavityPoints; ++i) {
        const gp_Pnt point(FacetorRestrictPtTable[i].x, FacetorRestrictPtTable[i].y,
                           FacetorRestrictPtTable[i].z);
        for (size_t g = 0; g < runner.size(); ++g) {
            gp_Pnt foot;
            double u = 0.0, v = 0.0;
            if (!InteriorFoot(runner[g], point, t * 0.5, foot, u, v)) continue;
            StoreIfNew(foot, u, v, static_cast<int>(g) + 1, kRunnerSlot, t / 20.0);
        }
    }
}
