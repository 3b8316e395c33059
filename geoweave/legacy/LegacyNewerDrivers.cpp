// The legacy drivers with the newer parameter names that mesh the objects of one kind, and
// the one-object run they share with the locating members.
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyFacetorRun.h"
#include "legacy/internal/LegacyNewerRun.h"
#include "mfc/AfxHost.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "trellis/Progress.h"

namespace legacy_internal {
namespace {

// The area of an equilateral triangle of unit side.
const double kUnitTriangle = std::sqrt(3.0) / 4.0;

void LogObjectLine(const std::string& text) { WriteLogToFCPFromView(CString(text.c_str())); }

// Triangles of side `size` on `area`, as an int ("too many" rather than wrapping round); none
// without a size (the mesher then sizes the object itself).
int TriangleEstimate(double area, double size) {
    // Written as a negated test so that a NaN size also gives 0, along with zero and negative
    // sizes.
    if (!(size > 0.0)) return 0;
    // The unit triangle's area scales with the square of the side. For an area of 100 and a side
    // of 2, one triangle covers about 1.732, so 57.7 is cut to 57.
    const double count = std::trunc(area / (kUnitTriangle * size * size));
    // The negated test also catches infinity and NaN. Casting such a value, or one beyond the int
    // range, would be undefined behaviour, so it becomes INT_MAX first.
    if (!(count < static_cast<double>(INT_MAX))) return INT_MAX;
    return std::max(static_cast<int>(count), 0);
}

// With surface properties, the mass that OpenCASCADE integrates is the area of the face.
double SurfaceArea(const TopoDS_Shape& face) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    return props.Mass();
}

// Splits ObjectsOfKind from the other members wherever the run picks different rules: the source
// of size_min, the geometric local mode, the topology switches.
bool IsTableOneMember(NewerMember member) { return member == NewerMember::ObjectsOfKind; }

}  // namespace

// Has to pass before RunNewerLegacyObject and MeshNewerObjectWithRetries, which index the shape
// tables with this shape index without testing it. A refusal is logged and leaves the object as it
// was.
bool CheckNewerRunObject(const CSurfaceData* object, int objectNumber) {
    const int shape = object->m_ShapeIndex;
    if (shape < 0 || shape >= ObjectShapeTable.GetSize() || shape >= ObjectFaceMapTable.GetSize() ||
        shape >= ObjectEdgeMapTable.GetSize()) {
        LogObjectLine("Legacy surface mesher: object " + std::to_string(objectNumber) +
                      " left alone: shape index " + std::to_string(shape) +
                      " is outside the shape tables");
        return false;
    }
    const int faces = ObjectFaceMapTable[shape].Extent();
    const int areas = object->m_FaceAreaList.GetSize();
    // An empty list passes because the run fills it itself. A list that is too short would be read
    // past its end, since the run takes one area per face; surplus entries are not read.
    if (areas != 0 && areas < faces) {
        LogObjectLine("Legacy surface mesher: object " + std::to_string(objectNumber) +
                      " left alone: " + std::to_string(areas) + " face areas for " +
                      std::to_string(faces) + " faces");
        return false;
    }
    return true;
}

// Meshes one object in a fixed order: describe the shape, fill the size tables, open the session,
// set the parameters, compute, hand the mesh to Store. The object must have passed
// CheckNewerRunObject. The outcome FacesReported leaves FailedFaceIdList filled on purpose,
// because the next run of the same object reads it as the set of faces to skip.
NewerRunOutcome RunNewerLegacyObject(const NewerRunRequest& request) {
    CSurfaceData* object = request.Object;
    const NewerMember member = request.Member;
    const bool locating = member == NewerMember::Locate || member == NewerMember::LocateLocal;
    const int shapeIndex = object->m_ShapeIndex;
    const TopoDS_Shape shape = ObjectShapeTable[shapeIndex];
    const TopTools_IndexedMapOfShape& faceMap = ObjectFaceMapTable[shapeIndex];
    const TopTools_IndexedMapOfShape& edgeMap = ObjectEdgeMapTable[shapeIndex];
    const int number = request.ObjectNumber;
    const double h = request.Group.Size;
    const double g = request.Group.Grad;
    const int geomMode = request.Group.GeomFlag;
    int physMode = request.Group.PhysMode;
    // A ratio of exactly -1.0 selects the default of 0.3; other values are used as given.
    const double r = request.SizeMinRatio == -1.0 ? 0.3 : request.SizeMinRatio;
    const bool discrete = member == NewerMember::Discrete && geomMode == 0 && physMode == 1;

    // Kept alive until the run's state is released (declared before the scope).
    std::vector<double> faceFactors;
    FcxSizeTable factorView;
    LegacyFacetorRunScope scope;

    // 3. Log, context and CAD.
    OpenLegacyFacetorLog(LegacyLogKind::MesherLog, 'c');
    if (!CreateLegacyFacetorContext(FcxMesherMessageCallback, !locating, discrete)) {
        // The list is shared by all objects, so ids left here would make the next object skip
        // faces of its own with the same numbers.
        FailedFaceIdList.RemoveAll();
        return NewerRunOutcome::NoMesh;
    }
    // 4. The faces reported by earlier runs of this object are left out.
    std::set<int> excluded;
    // The ids are copied rather than read later from the list, because after the computation the
    // copy is what tells newly reported faces from those already left out.
    for (int k = 0; k < FailedFaceIdList.GetSize(); ++k) excluded.insert(FailedFaceIdList[k]);
    // 5-7.
    LegacyDescribeOptions options;
    options.PointCounterStart = ResetLegacyFacetorMaps(shape, true);
    options.FaceUids = options.EdgeUids = locating;
    options.SkipFace = [&excluded](int faceId) { return excluded.count(faceId) != 0; };
    if (discrete) options.EdgeSize = [h](int) { return h; };
    if (geomMode == 0 && physMode == 2) {
        options.FacePoints = [number](int faceId) {
            std::vector<LegacyFacePoint> points;
            // A record counts only when both its object index and its host reference 2 name this
            // object, and host reference 1 names the asked face. The record's index k travels with
            // the point.
            for (int k = 0; k < AssignTriangleSizeTable.GetSize(); ++k) {
                const AssignTriangleSize& a = AssignTriangleSizeTable[k];
                if (!a.IsPointRecord() || a.ObjectIndex != number || a.HostRefs[2] != number ||
                    a.HostRefs[1] != faceId || a.HostRefs[3] != 2)
                    continue;
                points.push_back({a.PointParams[1], a.PointParams[2], k});
            }
            return points;
        };
    }
    if (!DescribeLegacyShape(shape, options)) {
        FailedFaceIdList.RemoveAll();
        return NewerRunOutcome::NoMesh;
    }

    // 8-9. Sizes per face of the object's face map, the estimate from the face areas.
    const int faceCount = faceMap.Extent();
    // The areas are computed once and stay on the object, so a rerun finds them ready. The face
    // map counts from 1 and the list from 0: the area of faceMap(j) lands at j - 1.
    if (object->m_FaceAreaList.GetSize() == 0) {
        for (int j = 1; j <= faceCount; ++j) object->m_FaceAreaList.Add(SurfaceArea(faceMap(j)));
    }
    // Face entries follow the object's own face map, while the edge table follows FacetorEdgeMap,
    // the run's numbering. Both start at the group's size, and the records below then change
    // single entries.
    std::vector<double> faceEntries(static_cast<size_t>(faceCount), h);
    FacetorEdgeSizeTable.assign(static_cast<size_t>(FacetorEdgeMap.Extent()), h);
    FacetorDefaultSize = h;
    int largest = 0;
    // 64 bits wide, because a single estimate can already be INT_MAX and the sum of two would
    // overflow an int.
    int64_t total = 0;
    for (int j = 0; j < faceCount; ++j) {
        const int e = TriangleEstimate(object->m_FaceAreaList[j], h);
        total += e;
        largest = std::max(largest, e);
    }
    const double unlimited = std::numeric_limits<double>::infinity();
    // Infinity means that no record has applied, so the later std::min with size_min then changes
    // nothing.
    double smallestApplied = unlimited;  // L
    // Reads the entries by reference, so each call sees the sizes as they are at that moment.
    // Without faces it returns h, since the minimum of an empty range cannot be dereferenced.
    const auto smallestFace = [&faceEntries, h] {
        return faceEntries.empty() ? h : *std::min_element(faceEntries.begin(), faceEntries.end());
    };
    // Taken before the records are applied: for ObjectsOfKind the ratio works on the group's size
    // and not on a finer record.
    const double hfAfterAreas = smallestFace();
    double m = unlimited;  // the second table's "size_min" in local mode
    if (!IsTableOneMember(member)) {
        Bnd_Box box;
        BRepBndLib::Add(shape, box);
        // SquareExtent is the squared diagonal of the box, so this is a thousandth of the
        // diagonal: about 0.05 for a box of 30 by 40 by 0. A void box gives 0. Records can only
        // lower the value.
        m = box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent()) / 1000.0;
    }
    // Edge ids count from 1 and the caller's set from 0.
    const auto markEdge = [&request](int edgeId) {
        if (request.LocalEdges != nullptr) request.LocalEdges->insert(edgeId - 1);
    };
    // 10. Face records.
    if (physMode == 2 && geomMode == 0) {
        for (int k = 0; k < AssignTriangleSizeTable.GetSize(); ++k) {
            const AssignTriangleSize& a = AssignTriangleSizeTable[k];
            if (a.ObjectIndex == number && a.FaceIndex != -1 && a.EdgeIndex == -1 &&
                a.FaceIndex >= 1 && a.FaceIndex <= faceCount) {
                const size_t j = static_cast<size_t>(a.FaceIndex) - 1;
                // Plain assignment, so with several records for one face the last one wins. The
                // same holds for its edges: if one face sets a shared edge to 2 and a later record
                // for the neighbour sets it to 3, the edge ends at 3.
                faceEntries[j] = a.Size;
                largest = std::max(largest, TriangleEstimate(object->m_FaceAreaList[j], a.Size));
                for (TopExp_Explorer e(faceMap(a.FaceIndex), TopAbs_EDGE); e.More(); e.Next()) {
                    const int id = FacetorEdgeMap.FindIndex(e.Current());
                    // FindIndex gives 0 for an edge that the run's map does not hold, and 0 - 1
                    // would index outside the table.
                    if (id < 1) continue;
                    FacetorEdgeSizeTable[static_cast<size_t>(id) - 1] = a.Size;
                    markEdge(id);
                }
                smallestApplied = std::min(smallestApplied, a.Size);
                if (request.LocalFaces != nullptr) request.LocalFaces->insert(a.FaceIndex - 1);
            }
            m = std::min(m, smallestFace());
        }
    }
    // 11. Edge records, in every mode.
    for (int k = 0; k < AssignTriangleSizeTable.GetSize(); ++k) {
        const AssignTriangleSize& a = AssignTriangleSizeTable[k];
        if (a.ObjectIndex != number || a.FaceIndex != -1 || a.EdgeIndex == -1) continue;
        if (a.EdgeIndex < 1 || a.EdgeIndex > edgeMap.Extent()) continue;
        // The record counts edges in the object's edge map, but the size table is ordered by
        // FacetorEdgeMap, so the number is translated through the edge shape itself.
        const int id = FacetorEdgeMap.FindIndex(edgeMap(a.EdgeIndex));
        if (id < 1) continue;
        double& entry = FacetorEdgeSizeTable[static_cast<size_t>(id) - 1];
        // Unlike a face record, an edge record can only refine. With an entry of 3, a record of
        // 2.5 gives 2.5 and a record of 5 leaves 3.
        entry = std::min(entry, a.Size);
        smallestApplied = std::min(smallestApplied, a.Size);
        m = std::min(m, entry);
        markEdge(id);
    }
    // 12-13.
    const bool globalAsLocal = physMode == 1 && geomMode == 0;
    // In global mode without a geometric mode, the uniform size replaces what the edge records
    // wrote into the table. The fill therefore has to come after step 11.
    if (globalAsLocal) {
        std::fill(faceEntries.begin(), faceEntries.end(), h);
        std::fill(FacetorEdgeSizeTable.begin(), FacetorEdgeSizeTable.end(), h);
    }
    COCCGeometry().LimitSplitCircleEdgeSizes(shapeIndex, h);
    // Switched only now, since an earlier change would let the face records of step 10 in. From
    // here on the run counts as "local" and attaches the size maps, so the "global" branches below
    // are reached only with a geometric mode.
    if (globalAsLocal) physMode = 2;
    const double hf = IsTableOneMember(member) ? hfAfterAreas : smallestFace();
    // The callbacks read the face table by face id: one entry per face visit.
    FacetorFaceSizeTable.clear();
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        // The lookup ignores orientation, so a face shared by two solids is visited twice and gets
        // two entries with the same size. Excluded faces are not filtered out here, so they do not
        // shift the positions of those after them.
        const int j = faceMap.FindIndex(f.Current());
        FacetorFaceSizeTable.push_back(j >= 1 ? faceEntries[static_cast<size_t>(j) - 1] : h);
    }

    // 15-16. Session and memory check.
    if (!OpenLegacyFacetorSession()) {
        FailedFaceIdList.RemoveAll();
        return NewerRunOutcome::NoMesh;
    }
    // Geometric mode 1 doubles the largest estimate for the check. Anything above INT_MAX / 2 is
    // set to INT_MAX instead, because doubling it would overflow.
    const int checked = geomMode == 1 ? (largest > INT_MAX / 2 ? INT_MAX : 2 * largest) : largest;
    const bool memoryShort = CheckFacetorMemoryForSession(FacetorSession, checked, total);

    // 17. Parameters.
    static const char* const kPhysicalModes[] = {"none", "global", "local"};
    // Guards the array index below. A mode outside 0 to 2 sets neither the mode, nor size_min, nor
    // the global size.
    const bool knownPhysMode = physMode >= 0 && physMode <= 2;
    if (knownPhysMode) SetLegacyFacetorParam("physical_size_mode", kPhysicalModes[physMode]);
    if (IsTableOneMember(member)) {
        if (physMode == 2 && !AttachLegacySizeMaps()) return NewerRunOutcome::NoMesh;
        // The smallest applied record caps the lower bound, as otherwise the record's size could
        // not be reached. With h = 2 and a ratio of 0.3 the bound is 0.6; a record of 0.5 lowers
        // it to 0.5, one of 0.9 leaves it.
        SetLegacyFacetorParam("size_min", std::min(r * hf, smallestApplied));
    } else if (physMode == 1) {
        SetLegacyFacetorParam("size_min", r * hf);
    } else if (physMode == 2) {
        if (!AttachLegacySizeMaps()) return NewerRunOutcome::NoMesh;
        // Here the bound comes from the box diagonal and the finest sizes; the ratio plays no
        // part.
        SetLegacyFacetorParam("size_min", m);
    }
    if (physMode == 1 || physMode == 2) SetLegacyFacetorParam("global_physical_size", h);
    if (IsTableOneMember(member) && request.GeometricLocal) {
        SetLegacyFacetorParam("geometric_size_mode", "local");
        // One factor per face id of the run: every face gets the same one.
        faceFactors.assign(FacetorFaceSizeTable.size(), r * hf);
        factorView = MakeFcxSizeTable(faceFactors);
        AttachLegacyFaceFactorMap(FacetorSession, &factorView);
    } else {
        SetLegacyFacetorParam("geometric_size_mode", geomMode == 0 ? "none" : "global");
    }
    SetLegacyFacetorParam("gradation", g);
    // The value is passed in because the members spell it differently, "yes" or "1". SingleGroup
    // sets none of the four.
    const auto fourSwitches = [](const char* value) {
        for (const char* name :
             {"merge_edges", "remove_tiny_edges", "manifold_geometry", "closed_geometry"})
            SetLegacyFacetorParam(name, value);
    };
    if (IsTableOneMember(member)) {
        fourSwitches("yes");
        SetLegacyFacetorParam("process_3d_topology", "yes");
    } else if (member == NewerMember::LocateLocal) {
        fourSwitches("1");
    }
    SetLegacyFacetorParam("debug", "0");
    SetLegacyFacetorParam("verbose", "1");
    SetLegacyFacetorParam("remove_nano_edges", "1");
    SetLegacyFacetorParam("force_bad_surface_element_removal", "1");
    SetLegacyFacetorParam("bad_surface_element_aspect_ratio", "8");
    SetLegacyFacetorParam("tags", "ignore");
    SetLegacyFacetorParam("respect_geometry", "1");
    SetLegacyFacetorParam("respect_topology", IsTableOneMember(member) ? "1" : "0");
    SetLegacyFacetorParam("create_tag_on_collision", "1");
    SetLegacyFacetorParam("CheckWellDefined", "8");
    if (member == NewerMember::Discrete || member == NewerMember::Locate) fourSwitches("1");
    if (request.ElementQ) SetLegacyFacetorParam("element", "q1.0");

    // 18-19.
    if (memoryShort) {
        // The check's result is acted on only here, before the computation starts. The flag stays
        // on the object, and the outcome tells the caller to stop retrying.
        AfxMessageBox(L"Not Enough Memory");
        object->m_bOutOfMemory = 1;
        FailedFaceIdList.RemoveAll();
        return NewerRunOutcome::MemoryShort;
    }
    const int status = ComputeLegacyFacetorMesh();
    // Both 0 and 1 count as success, so a mesh is fetched for either.
    if (status != 0 && status != 1) {
        // A rerun makes sense only if it would leave out more faces than this one did. With face 4
        // excluded, a list of 4 and 9 leads to a rerun without both, while a list of 4 alone would
        // fail the same way and ends as NoMesh. Locating members get no rerun in either case.
        bool reportedNew = false;
        for (int k = 0; k < FailedFaceIdList.GetSize(); ++k)
            reportedNew = reportedNew || excluded.count(FailedFaceIdList[k]) == 0;
        if (reportedNew && !locating) return NewerRunOutcome::FacesReported;
        FailedFaceIdList.RemoveAll();
        return NewerRunOutcome::NoMesh;
    }
    FailedFaceIdList.RemoveAll();
    // 20.
    lattix_mesh_t* mesh = nullptr;
    if (lattix_facetor_data_get_mesh(FacetorSession, &mesh) != 0 || mesh == nullptr)
        return NewerRunOutcome::NoMesh;
    object->m_State = CSurfaceData::kCadMeshed;
    // The mesh goes back to the session right after this call, so Store has to copy what it needs
    // and must not keep the pointer.
    if (request.Store) request.Store(mesh);
    lattix_facetor_data_regain_mesh(FacetorSession, mesh);
    return NewerRunOutcome::Meshed;
}

// Returns false only when memory is short; an object that was refused, failed or given up still
// returns true, so that the caller's loop goes on. The request is a private copy, and its Store is
// replaced here.
bool MeshNewerObjectWithRetries(CArray<CSurfaceData*>& objects, int index,
                                const std::function<bool()>& take, NewerRunRequest request) {
    const int faceCount = ObjectFaceMapTable[objects[index]->m_ShapeIndex].Extent();
    request.Store = [&objects, index](lattix_mesh_t* mesh) {
        COCCGeometry().FillObjectMeshFromFacetorMesh(objects, index, mesh);
    };
    for (int rerun = 0;; ++rerun) {
        // Called before every run, reruns included. The object is read from the array only
        // afterwards, so the run works on what the slot holds after the taking.
        if (!take()) return true;
        request.Object = objects[index];
        const NewerRunOutcome outcome = RunNewerLegacyObject(request);
        if (outcome == NewerRunOutcome::MemoryShort) return false;
        if (outcome != NewerRunOutcome::FacesReported) return true;
        // Each rerun follows at least one newly reported id, so the number of faces bounds the
        // loop. With 3 faces there are at most 4 runs: the first and 3 reruns.
        if (rerun >= faceCount) {
            FailedFaceIdList.RemoveAll();
            LogObjectLine("Legacy surface mesher: object " + std::to_string(index) +
                          " not meshed: the mesher still fails after " + std::to_string(rerun) +
                          " runs without the faces it reported");
            return true;
        }
    }
}

}  // namespace legacy_internal

using namespace legacy_internal;

namespace {

// Answers whether objects[index] is of the member's kind, with its group; with `take` it also
// takes the object for a run.
using KindTaker = std::function<bool(int index, bool take, LegacySizingGroup& group)>;

// The loop of the multi-object members over the array.
void MeshObjectsOfKind(CArray<CSurfaceData*>& objects, NewerMember member, const KindTaker& taker,
                       NewerRunRequest request, bool stopWhenShort) {
    request.Member = member;
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* object = objects[i];
        LegacySizingGroup group;
        // The taker is only asked here and changes nothing yet. The object is taken later, after
        // CheckNewerRunObject, so a refused one is left untouched. The test on the object comes
        // first because the takers read through the pointer.
        if (!IsConsideredLegacyObject(object) || !taker(i, false, group)) continue;
        if (!CheckNewerRunObject(object, i)) continue;
        request.ObjectNumber = i;
        request.Group = group;
        const bool goOn = MeshNewerObjectWithRetries(
            objects, i, [&taker, i, &group] { return taker(i, true, group); }, request);
        // Stops the whole loop only for members that ask for it; otherwise the next object gets
        // its own attempt.
        if (!goOn && stopWhenShort) return;
    }
}

}  // namespace

// Meshes the objects of one kind, each with the group belonging to that kind. A kind outside 0 to
// 2 does nothing here, whereas the two members below read an unknown kind as every kind.
void COCCGeometry::FacetorMeshObjectsOfKind(CArray<CSurfaceData*>& objects,
                                            const LegacySizingGroup& kind0,
                                            const LegacySizingGroup& kind1,
                                            const LegacySizingGroup& kind2, int kind, bool elementQ,
                                            double sizeMinRatio, bool geometricLocal) {
    if (kind < 0 || kind > 2) return;
    // The flag is cleared only when at least two objects count; with one or none it keeps the
    // value it had.
    if (CountObjectsOfKind(objects, kind) >= 2) MendpassFlag = false;
    NewerRunRequest request;
    request.ElementQ = elementQ, request.SizeMinRatio = sizeMinRatio;
    request.GeometricLocal = geometricLocal;
    const auto take = [&](int index, bool commit, LegacySizingGroup& group) {
        // The lambda has two modes: with commit it prepares the object for a run, without it only
        // answers whether the kind fits and which group applies.
        if (commit) return PrepareObjectOfKind(objects, index, kind, kind0, kind1, kind2, group);
        group = kind == 0 ? kind0 : kind == 1 ? kind1 : kind2;
        return IsLegacyObjectOfKind(objects[index]->m_DomainCode, kind);
    };
    MeshObjectsOfKind(objects, NewerMember::ObjectsOfKind, take, request, true);
}

// Works like FacetorMeshObjectsOfKind but over four kinds, using the HeatersApart table for every
// kind test so that counting, selection and taking agree. The run is discrete only if the group
// has no geometric mode and a global physical mode.
void COCCGeometry::FacetorMeshObjectsOfKindDiscrete(CArray<CSurfaceData*>& objects,
                                                    const LegacySizingGroup& kind0,
                                                    const LegacySizingGroup& kind1,
                                                    const LegacySizingGroup& kind2,
                                                    const LegacySizingGroup& kind3, int kind,
                                                    bool elementQ, double sizeMinRatio) {
    const LegacyKindTable table = LegacyKindTable::HeatersApart;
    const bool anyKind = kind < 0 || kind > 3;
    if (!anyKind && CountObjectsOfKind(objects, kind, table) >= 2) MendpassFlag = false;
    const LegacySizingGroup groups[] = {kind0, kind1, kind2, kind3};
    NewerRunRequest request;
    request.ElementQ = elementQ, request.SizeMinRatio = sizeMinRatio;
    const auto take = [&](int index, bool commit, LegacySizingGroup& group) {
        const int code = objects[index]->m_DomainCode;
        if (!anyKind && !IsLegacyObjectOfKind(code, kind, table)) return false;
        // With an unknown kind there is no valid index into the groups, so a default-constructed
        // group is used.
        group = anyKind ? LegacySizingGroup() : groups[kind];
        if (commit)
            TakeLegacyObject(objects, index,
                             anyKind ? code >= -199 : IsOwnCodeOfKind(code, kind, table));
        return true;
    };
    MeshObjectsOfKind(objects, NewerMember::Discrete, take, request, true);
}

// Applies one group to all objects of the kind, or to every considered object if the kind is
// outside 0 to 2. The index argument is ignored. It passes false for the stop, so an object that
// runs short of memory does not end the loop.
void COCCGeometry::FacetorMeshObjectsOfKindSingleGroup(CArray<CSurfaceData*>& objects,
                                                       int /*index*/,
                                                       const LegacySizingGroup& group, int kind,
                                                       bool elementQ, double sizeMinRatio) {
    const bool anyKind = kind < 0 || kind > 2;
    // Every considered object of the kind counts, as in the other multi-object members.
    if (!anyKind && CountObjectsOfKind(objects, kind) >= 2) MendpassFlag = false;
    NewerRunRequest request;
    request.ElementQ = elementQ, request.SizeMinRatio = sizeMinRatio;
    const auto take = [&](int index, bool commit, LegacySizingGroup& out) {
        const int code = objects[index]->m_DomainCode;
        if (!anyKind && !IsLegacyObjectOfKind(code, kind)) return false;
        out = group;
        if (commit)
            TakeLegacyObject(objects, index, anyKind ? code >= -199 : IsOwnCodeOfKind(code, kind));
        return true;
    };
    MeshObjectsOfKind(objects, NewerMember::SingleGroup, take, request, false);
}
