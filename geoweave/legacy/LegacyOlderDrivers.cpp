// The legacy drivers with the older parameter names: a shape meshed alone into a GTS surface,
// one object meshed in place (with edges passed through its required points in the discrete
// forms), the patch of the faces a run failed on, and the objects of one kind.
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyFacetorRun.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "legacy/internal/LegacyObjectKinds.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "trellis/Progress.h"

using namespace legacy_internal;

namespace {

// The member decides which required points are used, which size tables and parameters are set, and
// whether the result goes into an object or stays in the caller's arrays.
enum class OlderMember {
    ShapeToGts,
    ShapeWithPointsToGts,
    Object,
    ObjectDiscrete,
    ObjectDiscreteSized,
    FailedFacePatch,
    ObjectsOfKind,
};

enum SourceKind { kIges = 1, kStep = 2, kBrep = 3, kFurtherSource = 4 };

// One run of an older driver.
struct OlderRun {
    // The defaults matter, since each entry point fills in only what its member needs: a run
    // without objects leaves the pointer null, and a pointOwner of -1 turns the first pass of
    // required points off.
    OlderMember member = OlderMember::Object;
    TopoDS_Shape shape;
    LegacySizingGroup group;
    char drive = 'c';
    bool elementQ = false;
    CArray<CSurfaceData*>* objects = nullptr;  ///< the object members
    int index = -1;                            ///< the object's index, or the patch's slot
    int pointOwner = -1;  ///< the CAD shape index of the required points (-1: none)
    int sourceKind = 0;
    double topoEps2 = 0.0;
};

// The area of an equilateral triangle of side s.
double TriangleArea(double s) { return std::sqrt(3.0) / 4.0 * s * s; }

// Triangles of side `size` on `area` as an int; none without a size.
int TriangleCount(double area, double size) {
    // Written as a negation so that a NaN size also gives 0.
    if (!(size > 0.0)) return 0;
    // For an area of 100 and a size of 1, one triangle covers about 0.433, so the count is 230.
    const double count = std::trunc(area / TriangleArea(size));
    // Huge, infinite and NaN counts all end here, before the cast to int, which would be undefined
    // for them.
    if (!(count < static_cast<double>(INT_MAX))) return INT_MAX;
    return std::max(static_cast<int>(count), 0);
}

double SurfaceArea(const TopoDS_Shape& face) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    return props.Mass();
}

void LogLine(const std::string& text) { WriteLogToFCPFromView(CString(text.c_str())); }

bool IsDiscrete(OlderMember m) {
    return m == OlderMember::ObjectDiscrete || m == OlderMember::ObjectDiscreteSized;
}
// These members need run.objects and a valid run.index: RunOlder reads the object from them and
// writes the mesh back into it. The GTS members and the patch work on the shape alone.
bool IsObjectMember(OlderMember m) {
    return m == OlderMember::Object || IsDiscrete(m) || m == OlderMember::ObjectsOfKind;
}

// The required points of the first pass: face points of `owner` on face `faceId`.
std::vector<LegacyFacePoint> FirstPassPoints(int owner, int faceId) {
    // The number stored with each point is its row in FacetorRestrictPtTable. Kind 2 marks a point
    // inside a face; the rows of Kind 1 are used for edges in RunOlder.
    std::vector<LegacyFacePoint> points;
    for (int k = 0; k < FacetorRestrictPtTable.GetSize(); ++k) {
        const FacetorRestrictPt& p = FacetorRestrictPtTable[k];
        if (p.ObjectIndex == owner && p.FaceNumber == faceId && p.Kind == 2)
            points.push_back({p.u, p.v, k});
    }
    return points;
}

// The second pass: the point assignments of object `index` inside face `faceId`, without
// those within `tolerance` of a first-pass point of `owner` on the face (no test below 0).
void AddSecondPassPoints(std::vector<LegacyFacePoint>& points, int index, int faceId, int owner,
                         double tolerance) {
    // A row must name the object twice, in ObjectIndex and in HostRefs[2], and have 2 in
    // HostRefs[3]. Here the stored number is a row of AssignTriangleSizeTable, not of
    // FacetorRestrictPtTable as in the first pass, so equal numbers from the two passes do not
    // mean the same point.
    for (int k = 0; k < AssignTriangleSizeTable.GetSize(); ++k) {
        const AssignTriangleSize& a = AssignTriangleSizeTable[k];
        if (!a.IsPointRecord() || a.ObjectIndex != index || a.HostRefs[2] != index ||
            a.HostRefs[1] != faceId || a.HostRefs[3] != 2)
            continue;
        bool near = false;
        // A negative tolerance skips this scan, so every matching assignment is kept. Otherwise it
        // stops at the first near point.
        for (int j = 0; j < FacetorRestrictPtTable.GetSize() && tolerance >= 0.0 && !near; ++j) {
            const FacetorRestrictPt& p = FacetorRestrictPtTable[j];
            if (p.ObjectIndex != owner || p.FaceNumber != faceId || p.Kind != 2) continue;
            const double dx = p.x - a.Point[0], dy = p.y - a.Point[1], dz = p.z - a.Point[2];
            // The distance is taken in space, not in u and v, whose scale depends on the surface.
            // With h = 5 the caller passes 0.05.
            near = std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance;
        }
        if (!near) points.push_back({a.PointParams[1], a.PointParams[2], k});
    }
}

}  // namespace

namespace legacy_internal {

// The interior discretisation parameters of an edge through its required parameters: each
// distinct parameter (a repeat of one kept before is dropped) is a vertex, and a piece between
// neighbours of length L >= 2 h is cut into trunc(L / h) equal arcs.
std::vector<double> OlderEdgeParameters(const Handle(Geom_Curve) & curve, double first, double last,
                                        const std::vector<double>& required, double h) {
    // Repeats are found by exact equality, so two parameters that differ only by rounding both
    // stay as vertices.
    std::vector<double> kept;
    for (double t : required)
        if (std::find(kept.begin(), kept.end(), t) == kept.end()) kept.push_back(t);
    std::vector<double> sorted = kept;
    std::sort(sorted.begin(), sorted.end());
    // The edge ends only bound the pieces; they do not enter the result unless they were required
    // themselves.
    std::vector<double> bounds;
    bounds.push_back(first);
    bounds.insert(bounds.end(), sorted.begin(), sorted.end());
    bounds.push_back(last);
    GeomAdaptor_Curve adaptor(curve);
    std::vector<double> all = kept;
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const double a = bounds[k], b = bounds[k + 1];
        // A required parameter equal to an end of the edge makes an empty piece, which is skipped
        // here.
        if (!(b > a)) continue;
        const double length = GCPnts_AbscissaPoint::Length(adaptor, a, b);
        // Cuts go by arc length, not by parameter. On a straight edge from 0 to 10 parametrised by
        // length, with 4 required and h = 3, the piece 0 to 4 is shorter than 6 and stays whole;
        // the piece 4 to 10 has length 6, gives n = 2 and is cut at 7. The result is 4, 7.
        if (length < 2.0 * h) continue;
        const int n = static_cast<int>(length / h);
        for (int j = 1; j < n; ++j)
            all.push_back(GCPnts_AbscissaPoint(adaptor, j * length / n, a).Parameter());
    }
    // Required and added parameters were collected apart, so they are sorted into one rising
    // sequence along the edge.
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace legacy_internal

namespace {

// The run of one older member; the result goes to `out` (array form). False when the mesher
// gave no mesh or the run ended at a refused call.
bool RunOlder(const OlderRun& run, LegacyObjectSlot& out) {
    // The steps depend on each other: the context and maps must exist before the shape is
    // described, the session opens after that, and sizes and parameters are set before the mesh is
    // computed. An early return leaves `out` unwritten, and the scope object is destroyed on each
    // way out.
    const OlderMember member = run.member;
    const double h = run.group.Size, g = run.group.Grad;
    const int geomFlag = run.group.GeomFlag, physMode = run.group.PhysMode;
    const bool discrete = IsDiscrete(member);
    const bool objectMember = IsObjectMember(member);
    CSurfaceData* object = objectMember ? (*run.objects)[run.index] : nullptr;
    const int shapeIndex = object != nullptr ? object->m_ShapeIndex : -1;

    LegacyFacetorRunScope scope;
    if (objectMember) PrepareLegacyObject(*run.objects, run.index);
    // The pointer is read again because PrepareLegacyObject works on the array element itself;
    // shapeIndex keeps the value from before that call.
    if (objectMember) object = (*run.objects)[run.index];
    OpenLegacyFacetorLog(LegacyLogKind::ExchangeFolder, run.drive);
    const lattix_message_callback_t messages = member == OlderMember::FailedFacePatch
                                                   ? FacetorMessageLogCallback
                                                   : FcxMesherMessageCallback;
    if (!CreateLegacyFacetorContext(messages, true, discrete)) return false;
    ResetLegacyFacetorMaps(run.shape, false);

    // Required points and discretisations.
    LegacyDescribeOptions options;
    const int owner = run.pointOwner;
    // ShapeToGts passes -1 as the owner and so gets no required points at all.
    const bool firstPass = owner != -1 && member != OlderMember::ObjectsOfKind;
    // ObjectDiscrete is left out on purpose of the second pass: it takes its face points from
    // FacetorRestrictPtTable alone. Objects of a kind use point assignments only with geomFlag 0
    // and physMode 2.
    const bool secondPass =
        member == OlderMember::Object || member == OlderMember::ObjectDiscreteSized ||
        (member == OlderMember::ObjectsOfKind && geomFlag == 0 && physMode == 2);
    const int index = run.index;
    if (firstPass || secondPass) {
        // Captures by copy, so the callback does not depend on the locals of this function.
        options.FacePoints = [=](int faceId) {
            std::vector<LegacyFacePoint> points;
            if (firstPass) points = FirstPassPoints(owner, faceId);
            // Objects of a kind have no first pass to collide with, so -1 turns the nearness test
            // off for them; the others drop assignments within a hundredth of the size.
            if (secondPass)
                AddSecondPassPoints(points, index, faceId, owner,
                                    member == OlderMember::ObjectsOfKind ? -1.0 : h / 100.0);
            return points;
        };
    }
    if (discrete) {
        // Finds the required parameters of one edge by its face id and its position in that face.
        // Without such a point, or without a curve, it returns false and leaves `interior` alone;
        // only edges that carry required points are cut here.
        options.EdgeParameters = [owner, h](const LegacyEdgeUse& use,
                                            std::vector<double>& interior) {
            std::vector<double> required;
            for (int k = 0; k < FacetorRestrictPtTable.GetSize(); ++k) {
                const FacetorRestrictPt& p = FacetorRestrictPtTable[k];
                if (p.ObjectIndex == owner && p.FaceNumber == use.FaceId &&
                    p.EdgeNumber == use.Position && p.Kind == 1)
                    required.push_back(p.t);
            }
            if (required.empty() || use.Curve.IsNull()) return false;
            interior = OlderEdgeParameters(use.Curve, use.First, use.Last, required, h);
            return true;
        };
    }
    if (!DescribeLegacyShape(run.shape, options)) return false;
    if (member == OlderMember::ObjectDiscrete) MendpassFlag = false;
    if (!OpenLegacyFacetorSession()) return false;

    // Size tables, estimate and the smallest size m.
    int estimate = 0;
    // Only face assignments lower m. Edge assignments change neither m nor the estimate.
    double m = h;
    // Everything starts at h and the assignments then overwrite single entries, so where two rows
    // name the same face or edge the later row wins. Map indices start at 1 and the tables at 0,
    // hence the - 1 on each access.
    if (objectMember) {
        const TopTools_IndexedMapOfShape& faceMap = ObjectFaceMapTable[shapeIndex];
        const TopTools_IndexedMapOfShape& edgeMap = ObjectEdgeMapTable[shapeIndex];
        const int faceCount = faceMap.Extent();
        std::vector<double> faceEntries(static_cast<size_t>(faceCount), h);
        FacetorEdgeSizeTable.assign(static_cast<size_t>(FacetorEdgeMap.Extent()), h);
        // The estimate is the largest count of a single face, not the sum over the faces.
        for (int j = 0; j < faceCount; ++j)
            estimate = std::max(estimate, TriangleCount(object->m_FaceAreaList[j], h));
        for (int k = 0; k < AssignTriangleSizeTable.GetSize(); ++k) {
            const AssignTriangleSize& a = AssignTriangleSizeTable[k];
            // Point records are no sizes of a face or edge; they enter through the face point
            // callback.
            if (a.ObjectIndex != index || a.IsPointRecord()) continue;
            if (a.FaceIndex != -1 && a.EdgeIndex == -1) {
                // CheckOlderObject has already made sure that FaceIndex lies in 1 to the number of
                // faces, so j is a valid entry of both lists.
                const size_t j = static_cast<size_t>(a.FaceIndex) - 1;
                faceEntries[j] = a.Size;
                estimate = std::max(estimate, TriangleCount(object->m_FaceAreaList[j], a.Size));
                m = std::min(m, a.Size);
                // Here a face size also goes to the edges around the face. An edge between two
                // sized faces takes the size of the later row, and an edge row after them
                // overrides both.
                if (member == OlderMember::ObjectsOfKind) {
                    for (TopExp_Explorer e(faceMap(a.FaceIndex), TopAbs_EDGE); e.More(); e.Next()) {
                        // FindIndex returns 0 for an edge that the run's map does not hold.
                        const int id = FacetorEdgeMap.FindIndex(e.Current());
                        if (id >= 1) FacetorEdgeSizeTable[static_cast<size_t>(id) - 1] = a.Size;
                    }
                }
            } else if (a.FaceIndex == -1 && a.EdgeIndex != -1) {
                // The row counts edges in the object's own map, while the table follows
                // FacetorEdgeMap, so the number is translated through the edge shape.
                const int id = FacetorEdgeMap.FindIndex(edgeMap(a.EdgeIndex));
                if (id >= 1) FacetorEdgeSizeTable[static_cast<size_t>(id) - 1] = a.Size;
            }
        }
        // The callbacks read the face table by face id: one entry per face visit, the
        // object's entry of that face number, h beyond the object's faces.
        FacetorFaceSizeTable.clear();
        // The explorer visits a face again for each place it is used, whereas the map holds it
        // once. With 6 mapped faces and 8 visits, the last two entries get h.
        int id = 0;
        for (TopExp_Explorer f(run.shape, TopAbs_FACE); f.More(); f.Next(), ++id)
            FacetorFaceSizeTable.push_back(id < faceCount ? faceEntries[static_cast<size_t>(id)]
                                                          : h);
    } else if (member == OlderMember::FailedFacePatch) {
        // The position j of a failed id in LegacyFaceIdTable leads to face j + 1 of the slot's
        // map. An id that is not found, or lies beyond the map, adds nothing to the estimate but
        // still has its entry of size h.
        const LegacyObjectSlot& slot = LegacyObjectSlots[run.index];
        FacetorFaceSizeTable.assign(static_cast<size_t>(FailedFaceIdList.GetSize()), h);
        for (int k = 0; k < FailedFaceIdList.GetSize(); ++k) {
            int j = 0;
            while (j < LegacyFaceIdTable.GetSize() && LegacyFaceIdTable[j] != FailedFaceIdList[k])
                ++j;
            if (j < LegacyFaceIdTable.GetSize() && j + 1 <= slot.FaceMap.Extent())
                estimate = std::max(estimate, TriangleCount(SurfaceArea(slot.FaceMap(j + 1)), h));
        }
    }
    FacetorDefaultSize = h;

    // Memory.
    const bool sized = objectMember || member == OlderMember::FailedFacePatch;
    // Both doublings stop at INT_MAX instead of overflowing. An estimate of 60000 with geomFlag 1
    // becomes 120000, passes the limit and asks for 240000; with geomFlag 0 it stays at 60000 and
    // "memory" is not set.
    if (geomFlag == 1) estimate = estimate > INT_MAX / 2 ? INT_MAX : 2 * estimate;
    if (sized && estimate > 100000)
        SetLegacyFacetorParam("memory", estimate > INT_MAX / 2 ? INT_MAX : 2 * estimate);

    // Parameters.
    const bool gts = !objectMember && member != OlderMember::FailedFacePatch;
    // A physMode outside 0 to 2 sets nothing here. The minimum uses m, so the finest face
    // assignment lowers it as well as h.
    const auto physical = [&](bool withMinimum) {
        if (physMode == 0) {
            SetLegacyFacetorParam("hphy_flag", "0");
        } else if (physMode == 1) {
            SetLegacyFacetorParam("hphy_flag", "1");
            if (withMinimum) SetLegacyFacetorParam("hphymin", 0.1 * m);
            SetLegacyFacetorParam("hphydef", h);
        } else if (physMode == 2) {
            SetLegacyFacetorParam("hphy_flag", "2");
        }
    };
    switch (member) {
        case OlderMember::ShapeToGts:
        case OlderMember::ShapeWithPointsToGts:
            physical(false);
            break;
        case OlderMember::Object:
        case OlderMember::ObjectDiscreteSized:
            // The minimum and the size callbacks are set whatever physMode is; physMode then only
            // picks the flag and the default size.
            SetLegacyFacetorParam("hphymin", 0.1 * m);
            if (!AttachLegacySizeCallbacks()) return false;
            physical(false);
            break;
        case OlderMember::ObjectDiscrete:
            // Modes 0 and 1 both run with flag 1 and size h here, and differ only in the minimum,
            // which mode 0 does not set. The callbacks are attached in mode 2 alone.
            if (physMode == 1) SetLegacyFacetorParam("hphymin", 0.1 * m);
            if (physMode == 2 && !AttachLegacySizeCallbacks()) return false;
            if (physMode == 0 || physMode == 1) {
                SetLegacyFacetorParam("hphy_flag", "1");
                SetLegacyFacetorParam("hphydef", h);
            } else if (physMode == 2) {
                SetLegacyFacetorParam("hphy_flag", "2");
            }
            break;
        case OlderMember::FailedFacePatch:
            // The patch does not look at physMode: it always runs with flag 1, and its minimum
            // comes from h since it has no assignments that could lower m.
            SetLegacyFacetorParam("hphymin", 0.1 * h);
            if (!AttachLegacyFaceSizeCallback()) return false;
            SetLegacyFacetorParam("hphy_flag", "1");
            SetLegacyFacetorParam("hphydef", h);
            break;
        case OlderMember::ObjectsOfKind:
            // The size callbacks are attached only in mode 2, where h is still given as the
            // default size.
            if (physMode == 1) {
                physical(true);
            } else if (physMode == 2) {
                SetLegacyFacetorParam("hphy_flag", "2");
                if (!AttachLegacySizeCallbacks()) return false;
                SetLegacyFacetorParam("hphydef", h);
            } else {
                physical(false);
            }
            break;
    }
    // Any nonzero geomFlag is passed on as 1.
    SetLegacyFacetorParam("hgeo_flag", geomFlag == 0 ? "0" : "1");
    if (!gts) SetLegacyFacetorParam("hgeomin", "0.000001");
    SetLegacyFacetorParam("gradation", g);
    const auto topo = [](const char* value) {
        for (const char* name : {"topo_curves", "topo_points", "topo_project"})
            SetLegacyFacetorParam(name, value);
    };
    // The GTS members have fixed topology settings; the others choose by source kind. An IGES
    // object gets "1" when meshed alone but "0" among the objects of a kind. A source kind that
    // matches no branch, such as kBrep, sets none of the three.
    const int source = run.sourceKind;
    if (member == OlderMember::ShapeToGts) {
        topo("0");
    } else if (member == OlderMember::ShapeWithPointsToGts) {
        topo("1");
    } else if (member == OlderMember::ObjectsOfKind) {
        if (source == kIges || source == kStep || source == kFurtherSource) topo("0");
    } else if (source == kIges) {
        topo("1");
        if (member == OlderMember::FailedFacePatch) {
            SetLegacyFacetorParam("topo_eps1", "0.01");
            SetLegacyFacetorParam("topo_eps2", run.topoEps2);
        }
    } else if (source == kStep) {
        topo("0");
    }
    SetLegacyFacetorParam("patch_independent", "0");
    const bool ofKind = member == OlderMember::ObjectsOfKind;
    SetLegacyFacetorParam("debug", ofKind ? "1" : "0");
    SetLegacyFacetorParam("verb", ofKind ? "100" : "10");
    SetLegacyFacetorParam("angle_meshs", "8.0");
    SetLegacyFacetorParam("angle_meshc", "8.0");
    if (ofKind || member == OlderMember::ObjectDiscrete) {
        for (const char* name :
             {"merge_edges", "remove_tiny_edges", "manifold_geometry", "closed_geometry"})
            SetLegacyFacetorParam(name, "1");
    }
    if (run.elementQ && !gts) SetLegacyFacetorParam("element", "q1.0");

    const int status = ComputeLegacyFacetorMesh();
    // Objects of a kind give up on a status other than 0 or 1. The other members go on and let the
    // mesh query decide, so a run with a bad status can still deliver a mesh.
    if (ofKind && status != 0 && status != 1) return false;
    lattix_mesh_t* mesh = nullptr;
    if (lattix_facetor_data_get_mesh(FacetorSession, &mesh) != 0 || mesh == nullptr) return false;
    // The arrays are copied out first, because the mesh is not used any more once it is handed
    // back to the session.
    ReadLegacyFacetorArrays(mesh, out);
    lattix_facetor_data_regain_mesh(FacetorSession, mesh);
    if (objectMember) {
        // Reached only with a mesh in hand, so a failed run does not mark the object as meshed.
        object->m_State = CSurfaceData::kCadMeshed;
        COCCGeometry().FillObjectMeshFromFacetorArrays(*run.objects, run.index, out);
    }
    return true;
}

// False, with one log line naming the object and the bad number, when objects[index] cannot
// be meshed from its tables: it is then left untouched.
bool CheckOlderObject(CArray<CSurfaceData*>& objects, int index) {
    // Logs and returns false in one expression, so that each check below can return it directly.
    const auto refuse = [index](const std::string& what) {
        LogLine("Legacy surface mesher: object " + std::to_string(index) + " left alone: " + what);
        return false;
    };
    if (index < 0 || index >= objects.GetSize() || objects[index] == nullptr)
        return refuse("index " + std::to_string(index) + " is outside the object array");
    const CSurfaceData* object = objects[index];
    const int shape = object->m_ShapeIndex;
    // One shape index is used for all three tables, so it has to fit the shortest of them.
    if (shape < 0 || shape >= ObjectShapeTable.GetSize() || shape >= ObjectFaceMapTable.GetSize() ||
        shape >= ObjectEdgeMapTable.GetSize())
        return refuse("shape index " + std::to_string(shape) + " is outside the shape tables");
    const int faces = ObjectFaceMapTable[shape].Extent();
    const int edges = ObjectEdgeMapTable[shape].Extent();
    // More areas than faces are accepted. Fewer are not, since RunOlder reads one area for each
    // face in the map.
    if (object->m_FaceAreaList.GetSize() < faces)
        return refuse(std::to_string(object->m_FaceAreaList.GetSize()) + " face areas for " +
                      std::to_string(faces) + " faces");
    // Applies the same filter as the size loop in RunOlder. A row with both a face and an edge
    // passes, as RunOlder ignores it. A row with neither has EdgeIndex -1 and fails the edge test,
    // so it refuses the whole object.
    for (int k = 0; k < AssignTriangleSizeTable.GetSize(); ++k) {
        const AssignTriangleSize& a = AssignTriangleSizeTable[k];
        if (a.ObjectIndex != index || a.IsPointRecord()) continue;
        if (a.FaceIndex != -1 && a.EdgeIndex == -1 && (a.FaceIndex < 1 || a.FaceIndex > faces))
            return refuse("size assignment " + std::to_string(k) + " names face " +
                          std::to_string(a.FaceIndex));
        if (a.FaceIndex == -1 && (a.EdgeIndex < 1 || a.EdgeIndex > edges))
            return refuse("size assignment " + std::to_string(k) + " names edge " +
                          std::to_string(a.EdgeIndex));
    }
    return true;
}

void MeshOlderObject(OlderMember member, CArray<CSurfaceData*>& objects, int index,
                     const TopoDS_Shape& shape, const LegacySizingGroup& group, char drive,
                     bool elementQ) {
    if (index < 0 || index >= objects.GetSize() || objects[index] == nullptr) {
        // Called only for its log line; the index is already known to be bad.
        CheckOlderObject(objects, index);
        return;
    }
    const CSurfaceData* object = objects[index];
    // Only objects with a negative domain code and a CAD shape are meshed here. The others are
    // left without a log line, which is why this comes before the full check.
    if (object->m_DomainCode >= 0 || object->m_ShapeIndex == -1) return;
    if (!CheckOlderObject(objects, index)) return;
    OlderRun run;
    run.member = member;
    run.shape = shape;
    run.group = group;
    run.drive = drive;
    run.elementQ = elementQ;
    run.objects = &objects;
    run.index = index;
    // Two numberings meet here: FacetorRestrictPtTable names its owner by CAD shape index, while
    // AssignTriangleSizeTable uses the position in the object array, kept in run.index.
    run.pointOwner = object->m_ShapeIndex;
    run.sourceKind = object->m_SourceKind;
    LegacyObjectSlot result;
    // The arrays are only a carrier and are dropped afterwards: on success RunOlder has already
    // filled the object from them.
    RunOlder(run, result);
}

_GtsSurface* MeshOlderShapeToGts(OlderMember member, const TopoDS_Shape& shape, int shapeIndex,
                                 const LegacySizingGroup& group, char drive) {
    OlderRun run;
    run.member = member;
    run.shape = shape;
    run.group = group;
    run.drive = drive;
    run.pointOwner = shapeIndex;
    LegacyObjectSlot result;
    // No surface is built from a failed run; the caller gets null and has to test for it.
    if (!RunOlder(run, result)) return nullptr;
    return COCCGeometry().BuildGtsSurfaceFromFacetorArrays(result);
}

}  // namespace

_GtsSurface* COCCGeometry::FacetorOldMeshShapeToGts(TopoDS_Shape shape, int geomFlag, int physMode,
                                                    double size, double grad, char drive) {
    return MeshOlderShapeToGts(OlderMember::ShapeToGts, shape, -1,
                               LegacySizingGroup{geomFlag, physMode, size, grad}, drive);
}

_GtsSurface* COCCGeometry::FacetorOldMeshShapeWithPointsToGts(TopoDS_Shape shape, int shapeIndex,
                                                              int geomFlag, int physMode,
                                                              double size, double grad,
                                                              char drive) {
    return MeshOlderShapeToGts(OlderMember::ShapeWithPointsToGts, shape, shapeIndex,
                               LegacySizingGroup{geomFlag, physMode, size, grad}, drive);
}

void COCCGeometry::FacetorOldMeshObject(CArray<CSurfaceData*>& objects, int index,
                                        TopoDS_Shape shape, int geomFlag, int physMode, double size,
                                        double grad, char drive, bool elementQ) {
    MeshOlderObject(OlderMember::Object, objects, index, shape,
                    LegacySizingGroup{geomFlag, physMode, size, grad}, drive, elementQ);
}

void COCCGeometry::FacetorOldMeshObjectDiscrete(CArray<CSurfaceData*>& objects, int index,
                                                TopoDS_Shape shape, int geomFlag, int physMode,
                                                double size, double grad, char drive,
                                                bool elementQ) {
    MeshOlderObject(OlderMember::ObjectDiscrete, objects, index, shape,
                    LegacySizingGroup{geomFlag, physMode, size, grad}, drive, elementQ);
}

void COCCGeometry::FacetorOldMeshObjectDiscreteSized(CArray<CSurfaceData*>& objects, int index,
                                                     TopoDS_Shape shape, int geomFlag, int physMode,
                                                     double size, double grad, char drive,
                                                     bool elementQ) {
    MeshOlderObject(OlderMember::ObjectDiscreteSized, objects, index, shape,
                    LegacySizingGroup{geomFlag, physMode, size, grad}, drive, elementQ);
}

void COCCGeometry::FacetorOldMeshFailedFacePatch(int slot, TopoDS_Shape shape, int geomFlag,
                                                 int /*unused*/, double size, double grad,
                                                 char drive, bool elementQ, double topoEps2) {
    if (slot < 0 || slot >= kLegacySlotCount) {
        LogLine("Legacy surface mesher: slot " + std::to_string(slot) + " is outside 0 to 399");
        return;
    }
    // Only a slot with a negative type code is patched; any other is left without a log line.
    if (LegacyObjectSlots[slot].TypeCode >= 0) return;
    OlderRun run;
    run.member = OlderMember::FailedFacePatch;
    run.shape = shape;
    run.group = LegacySizingGroup{geomFlag, 1, size, grad};
    run.drive = drive;
    run.elementQ = elementQ;
    run.index = slot;
    // The required points are those whose owner number equals the slot.
    run.pointOwner = slot;
    run.topoEps2 = topoEps2;
    // Emptied before the run, so that a failed run does not leave the mesh of an earlier patch to
    // be taken for this one.
    LegacyShapeMeshArrays = LegacyObjectSlot();
    RunOlder(run, LegacyShapeMeshArrays);
}

void COCCGeometry::FacetorOldMeshObjectsOfKind(CArray<CSurfaceData*>& objects,
                                               const LegacySizingGroup& kind0,
                                               const LegacySizingGroup& kind1,
                                               const LegacySizingGroup& kind2,
                                               const LegacySizingGroup& kind3, int kind, char drive,
                                               bool elementQ) {
    const LegacyKindTable table = LegacyKindTable::HeatersApart;
    // Kind 3 is valid here, unlike in PrepareObjectOfKind, because the HeatersApart table gives it
    // codes of its own and there is a fourth sizing group.
    if (kind < 0 || kind > 3) return;
    // The flag is cleared once, before the first run, and only for two or more objects with own
    // codes. One object of the kind plus one with a code below -199 leaves it alone, although the
    // loop meshes both.
    if (CountObjectsOfKind(objects, kind, table) > 1) MendpassFlag = false;
    const LegacySizingGroup groups[] = {kind0, kind1, kind2, kind3};
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CSurfaceData* object = objects[i];
        if (!IsConsideredLegacyObject(object) ||
            !IsLegacyObjectOfKind(object->m_DomainCode, kind, table))
            continue;
        // A refused object is skipped and the rest are still meshed. The check also has to come
        // before ObjectShapeTable is read, since IsConsideredLegacyObject rules out only a shape
        // index of -1.
        if (!CheckOlderObject(objects, i)) continue;
        OlderRun run;
        run.member = OlderMember::ObjectsOfKind;
        run.shape = ObjectShapeTable[object->m_ShapeIndex];
        run.group = groups[kind];
        run.drive = drive;
        run.elementQ = elementQ;
        run.objects = &objects;
        run.index = i;
        run.sourceKind = object->m_SourceKind;
        LegacyObjectSlot result;
        // The return value is not used: a failed run does not stop the objects after it.
        RunOlder(run, result);
    }
}
