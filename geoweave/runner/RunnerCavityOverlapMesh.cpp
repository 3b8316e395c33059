// The runner-cavity overlap mesh driver: orders the cavities and the channel nodes, runs each
// runner end through the gate steps against the cavities in turn, then merges the completed
// gates into the solid under construction and snaps its nodes onto the interfaces.
#include <gts.h>

#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <gp_Vec.hxx>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "channelmesh/internal/GeometryHelpers.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/DataModel.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "hostview/HostMessages.h"
#include "mfc/Exceptions.h"
#include "runner/internal/GateAssembly.h"
#include "runner/internal/GateOverlapSteps.h"
#include "runner/internal/GateServices.h"
#include "runner/internal/RunnerCavityOverlap.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/GtsDataTool.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/Progress.h"
#include "trellis/ProgressBar_Vexel.h"
#include "trellis/OwnedMeshes.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceChecks.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"
#include "win/WinApi.h"

using namespace runner_internal;

namespace {

// 67.5 degrees from pi taken as 3.1415926.
constexpr double kFacingLimit = 1.178097225;
constexpr int kNodeTreeSlots = 30;
constexpr double kFirstSnapTolerance = 0.001;
// The patch reach around the gate, in runner radii: wide for the first placement, which only
// has to find the section, narrow once the gate point is fitted.
constexpr double kFirstPatchReach = 4.0;
constexpr double kSecondPatchReach = 2.0;
constexpr double kGateSewingTolerance = 0.1;
// The runner cut is tried deepest first; the shallowest try is the one that reports.
constexpr double kCutDepthFactors[] = {2.0, 1.5, 1.0, 0.5};
constexpr int kCollarRings = 4;
// The patch's closed surface carries the runner section's fine centre fan and pyramids beside
// sides at the ring's and the part's size; filled at 1.05 it kept the fan's size throughout and
// the gate took most of the runner's cells.
constexpr double kPatchGradation = 1.2;
constexpr UINT kProgressTitleText = 931;
const char* const kFixedProgressTitle = "Calculate Overlap Mesh Between Runner and Cavity    ";

// Owners that free what a gate or the call made, on every way out.
using SurfacePtr = SurfaceDataPtr;
using SolidPtr = SolidDataPtr;
struct TableDeleter {
    void operator()(GHashTable* t) const { g_hash_table_destroy(t); }
};
using TablePtr = std::unique_ptr<GHashTable, TableDeleter>;
struct TreeDeleter {
    void operator()(GNode* t) const { CGtsDataTool::DestroyBBtree(t); }
};
using TreePtr = std::unique_ptr<GNode, TreeDeleter>;

TablePtr NewPointerSet() { return TablePtr(g_hash_table_new(g_direct_hash, g_direct_equal)); }

// Sets every face and node attach word of the cavity in `slot` to 0 when it goes: the words are
// the gate steps' scratch, and nothing they wrote may outlive a gate or the call.
class AttachWordClaim {
public:
    explicit AttachWordClaim(CSurfaceData* const& slot) : m_Slot(slot) {}
    ~AttachWordClaim() {
        if (m_Slot == nullptr) return;
        for (CTriangleData* f : m_Slot->m_FaceArray) f->m_AttachData = 0;
        for (CVertexData* v : m_Slot->m_VertexArray) v->m_AttachData = 0;
    }
    AttachWordClaim(const AttachWordClaim&) = delete;
    AttachWordClaim& operator=(const AttachWordClaim&) = delete;

private:
    CSurfaceData* const& m_Slot;
};

// Ends the progress bar on every way out.
class ProgressScope {
public:
    explicit ProgressScope(ProgressBar_Vexel& bar) : m_Bar(bar) {}
    ~ProgressScope() { m_Bar.EndPrograss(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    ProgressBar_Vexel& m_Bar;
};

// The progress title: the view's text 931, else the fixed title.
CString ProgressTitle() {
    if (FacetorProgressView != nullptr) {
        CString text;
        if (SendMessageW(FacetorProgressView->GetSafeHwnd(), hostview::MSG_LOAD_TEXT,
                         kProgressTitleText, reinterpret_cast<LPARAM>(&text)) != 0)
            return text;
    }
    return CString::FromUtf8(kFixedProgressTitle);
}

const char* StepName(OverlapGateStep step) {
    switch (step) {
        case OverlapGateStep::RunnerAxis:
            return "runner axis";
        case OverlapGateStep::GatePatch:
            return "gate patch";
        case OverlapGateStep::RunnerCut:
            return "runner cut";
        case OverlapGateStep::RingPyramids:
            return "ring pyramids";
        case OverlapGateStep::RingFitting:
            return "ring fitting";
        case OverlapGateStep::SecondPatch:
            return "second gate patch";
        case OverlapGateStep::PatchSplit:
            return "patch split";
        case OverlapGateStep::PatchMeshing:
            return "patch meshing";
        case OverlapGateStep::BridgeStrips:
            return "bridge strips";
        case OverlapGateStep::Remesh:
            return "interface remesh";
        case OverlapGateStep::PatchTetrahedra:
            return "patch tetrahedra";
    }
    return "gate";
}

// One log line about channel node `node`, ending with its position.
void LogAtNode(int node, const std::string& what) {
    char head[64];
    std::snprintf(head, sizeof head, "runner-cavity overlap: channel node %d: ", node);
    LogWithGatePoint(head + what, ChannelNodeTable[node].Position);
}

// Positions 0 .. n - 1 of `points` in the space-point order of CSurfaceImplement::SortData.
std::vector<int> SpacePointOrder(const std::vector<Vec3f>& points) {
    CSurfaceData scratch;
    std::vector<std::unique_ptr<CVertexData>> owned;
    std::unordered_map<const CVertexData*, int> indexOf;
    for (size_t i = 0; i < points.size(); ++i) {
        owned.push_back(std::make_unique<CVertexData>(points[i]));
        indexOf[owned.back().get()] = static_cast<int>(i);
        scratch.m_VertexArray.push_back(owned.back().get());
    }
    m_DataSurfaceTool.SortData(&scratch);
    std::vector<int> order(points.size());
    const int count = static_cast<int>(points.size());
#pragma omp parallel for schedule(static)
    for (int j = 0; j < count; ++j)
        order[static_cast<size_t>(j)] = indexOf.at(scratch.m_VertexArray[static_cast<size_t>(j)]);
    scratch.m_VertexArray.clear();  // the scratch vertices are owned above
    return order;
}

bool IsCavity(const CSurfaceData* object) {
    return object != nullptr && object->m_bVisible != 0 && object->m_DomainCode >= -99 &&
           object->m_DomainCode <= -1 && object->m_State != CSurfaceData::kCadNotMeshed;
}

// The cavities' object indices, in space-point order of the means of their nodes.
std::vector<int> CavityOrder(CArray<CSurfaceData*>& objects) {
    std::vector<int> cavities;
    std::vector<Vec3f> means;
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CSurfaceData* object = objects[i];
        if (!IsCavity(object)) continue;
        Vec3f mean;
        for (const CVertexData* v : object->m_VertexArray) mean += v->m_Position;
        if (!object->m_VertexArray.empty())
            mean /= static_cast<double>(object->m_VertexArray.size());
        cavities.push_back(i);
        means.push_back(mean);
    }
    std::vector<int> order;
    for (int k : SpacePointOrder(means)) order.push_back(cavities[static_cast<size_t>(k)]);
    return order;
}

// The channel nodes in space-point order of their positions.
std::vector<int> NodeOrder() {
    std::vector<Vec3f> positions;
    for (int i = 0; i < ChannelNodeTable.GetSize(); ++i)
        positions.push_back(ChannelNodeTable[i].Position);
    return SpacePointOrder(positions);
}

// Every object's relations rebuilt and face set refreshed; one object per iteration, so the
// iterations share only the stateless tool, and no progress is reported from inside.
void RebuildAllRelations(CArray<CSurfaceData*>& objects) {
    const int count = objects.GetSize();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < count; ++i) {
        CSurfaceData* object = objects[i];
        if (object == nullptr) continue;
        object = m_DataSurfaceTool.BuildRelationship(true, object, false);
        object->UpdateHashTable(object);
        objects[i] = object;
    }
}

// The work of one call that outlives a gate: the runner's node index and tree, the end marks
// and everything the completed gates hand to the merge.
struct OverlapRun {
    explicit OverlapRun(const OverlapGateCheck& c) : check(c) {}
    ~OverlapRun() {
        ReleaseNodeCellIndex(index);
        for (CSolidDataNew* s : gateSolids) DeleteSolidDataNew(s, true);
        for (CSurfaceData* s : ringSurfaces) DeleteCsurfaceData(s, false, true);
    }
    OverlapRun(const OverlapRun&) = delete;
    OverlapRun& operator=(const OverlapRun&) = delete;

    const OverlapGateCheck& check;
    NodeCellIndex index;
    ANNKdTree_Vexel_Base nodeTree;
    std::vector<char> endDone;  ///< per channel node: its runner end was matched
    std::vector<Vec3f> apexes;
    std::vector<CPyramidDataNew> pyramids;
    std::vector<CSolidDataNew*> gateSolids;   ///< owned until the merge
    std::vector<CSurfaceData*> ringSurfaces;  ///< owned until the merge, one per gate solid
    std::vector<Vec3f> interfacePoints;
    double snapTolerance = kFirstSnapTolerance;
    int status = 0;
};

// One cavity while its gates are built: the surface's slot in the object array, the faces no
// gate may take and the face tree, rebuilt whenever the surface changes.
struct CavityWork {
    CSurfaceData*& surface;
    TablePtr forbidden;
    TreePtr tree;
};

enum class GateOutcome { NoGate, Failed, Built };

// One runner end against one cavity: the gate steps up to the closed patch's tetrahedra
// (Build), and, for a completed gate, the changes to the cavity and the call's accumulators
// (Commit). Whatever the gate still owns when it goes is freed.
class GateBuild {
public:
    GateBuild(OverlapRun& run, CavityWork& cavity, int node)
        : m_Run(run), m_Cavity(cavity), m_Node(node) {}

    GateOutcome Build();
    void Commit();
    /// The runner cut's node marks as they were before the cut.
    void RestoreMarks() {
        if (m_SavedMarks.size() != m_Run.index.size()) return;
        for (size_t i = 0; i < m_SavedMarks.size(); ++i) m_Run.index[i].Word = m_SavedMarks[i];
    }
    OverlapGateStep Step() const { return m_Step; }
    int FailureBit() const {
        return m_Step == OverlapGateStep::RingFitting ? kOverlapRingFittingFailed
                                                      : kOverlapGateFailed;
    }

private:
    // True when the current step succeeded and the check lets it pass.
    bool Passed(bool result) const {
        return result && (!m_Run.check || m_Run.check(m_Step, m_Gate));
    }
    void FillGate();
    GateOutcome MatchFacingFace(CTriangleData*& face);
    bool CutRunner();
    bool PlaceSecondPatch();
    bool MeshPatchAndStub();
    bool ZipStrips();

    OverlapRun& m_Run;
    CavityWork& m_Cavity;
    const int m_Node;
    OverlapGateStep m_Step = OverlapGateStep::RunnerAxis;

    GateNode m_Gate;
    TopoDS_Shape m_GateShape, m_Outer, m_Inner;
    TablePtr m_GateFaces;  ///< G, then G2
    TablePtr m_CutCells;   ///< H
    SectionNodeList m_Section;
    int m_RingCut = 0, m_RingCount = 0;
    std::vector<Vec3f> m_RingA, m_RingB, m_RingM;
    std::vector<Vec3f> m_Apexes;
    std::vector<CPyramidDataNew> m_Pyramids;
    std::vector<int64_t> m_SavedMarks;
    SurfacePtr m_RingSurface;  ///< X
    SurfacePtr m_Stub;         ///< U
    SurfacePtr m_OuterMesh, m_InnerMesh, m_Collar, m_Interface;
    SolidPtr m_Solid;
};

void GateBuild::FillGate() {
    const ChannelNode& node = ChannelNodeTable[m_Node];
    const int end = node.JoinedEnds[0];
    const int line = end / 2;
    const VolumeLines_Vexel& record = WorkingVolumeLineTable[line];
    gp_Vec axis;
    if (record.LineType != 0) {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve =
            BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(line + 1)), first, last);
        if (curve.IsNull()) throw Standard_Failure("the runner line's edge has no curve");
        gp_Pnt at;
        if (end % 2 == 0) {
            curve->D1(first, at, axis);
        } else {
            curve->D1(last, at, axis);
            axis.Reverse();
        }
    } else {
        const Vec3f& here = end % 2 == 0 ? record.StartPoint : record.EndPoint;
        const Vec3f& there = end % 2 == 0 ? record.EndPoint : record.StartPoint;
        axis = gp_Vec(there.x - here.x, there.y - here.y, there.z - here.z);
    }
    axis.Normalize();  // a zero direction throws: the gate fails at its first step
    m_Gate.GatePoint = node.Position;
    m_Gate.Axis = Vec3f(axis.X(), axis.Y(), axis.Z());
    m_Gate.FaceNormal = Vec3f();
    m_Gate.Radius = node.MaxSectionSize;
    m_Gate.RingRadius = node.MaxSectionSize;
    m_Gate.Cavity = m_Cavity.surface;
    m_Gate.Moved = 0;
}

// The facing face within the runner radius (Built to go on), or NoGate; a facing miss within
// the radius sets bit 16.
GateOutcome GateBuild::MatchFacingFace(CTriangleData*& face) {
    face = FindClosestFacingFace(m_Cavity.tree.get(), m_Gate.GatePoint, m_Gate.Axis);
    if (face == nullptr) {
        double distance = 0.0;
        const CTriangleData* nearest = m_DataTriangleTool.BboxTree_FineClosetTriangle(
            m_Cavity.tree.get(), m_Gate.GatePoint, distance);
        if (nearest != nullptr && m_Gate.Radius > distance) {
            m_Run.status |= kOverlapGateFailed;
            LogAtNode(m_Node,
                      "the runner end lies within its radius of cavity faces that do not face "
                      "it, status bit 16");
        }
        return GateOutcome::NoGate;
    }
    const Vec3f& p = m_Gate.GatePoint;
    const double distance = channelmesh_internal::PointTriangleDistance(
        p, face->m_Vertex[0]->m_Position, face->m_Vertex[1]->m_Position,
        face->m_Vertex[2]->m_Position);
    return distance > m_Gate.Radius ? GateOutcome::NoGate : GateOutcome::Built;
}

bool GateBuild::CutRunner() {
    // The marks are kept before the first try: a gate that fails later puts them back.
    m_SavedMarks.clear();
    for (const NodeCellEntry& entry : m_Run.index) m_SavedMarks.push_back(entry.Word);
    m_CutCells = NewPointerSet();
    for (double factor : kCutDepthFactors) {
        if (FindRunnerCutSection(m_CutCells.get(), m_Run.index, &m_Gate, &m_Run.nodeTree, m_Section,
                                 m_RingCut, m_RingCount, factor))
            return true;
        g_hash_table_remove_all(m_CutCells.get());
    }
    return false;
}

bool GateBuild::PlaceSecondPatch() {
    m_GateShape.Nullify();
    m_GateFaces.reset();
    CTriangleData* seed =
        CGtsDataTool().BboxTree_FineClosetTriangle(m_Cavity.tree.get(), m_Gate.GatePoint);
    if (seed == nullptr) return false;
    m_GateFaces.reset(
        PlaceGatePatch(m_GateShape, &m_Gate, seed, m_Cavity.forbidden.get(), kSecondPatchReach));
    if (!m_GateFaces || g_hash_table_size(m_GateFaces.get()) == 0) return false;
    PipeMeshBuilder::SewConnectorFaces(m_GateShape, kGateSewingTolerance);
    m_GateShape = SortAndSewFaces(m_GateShape);
    return true;
}

bool GateBuild::MeshPatchAndStub() {
    m_OuterMesh.reset(MeshShapeAtLongestEdge(m_Outer));
    m_InnerMesh.reset(MeshShapeAtLongestEdge(m_Inner));
    m_Stub.reset(MeshRunnerJunctionStub(m_GateShape, &m_Gate, m_Section, m_RingM, &m_RingCut));
    return m_OuterMesh && m_InnerMesh && m_Stub;
}

// The interface (the disc inside the runner zipped to the stub) and the collar (the patch
// around its opening with two rings of cavity faces, zipped to the stub).
bool GateBuild::ZipStrips() {
    SurfacePtr widened(CopyWithFaceRings(m_OuterMesh.get(), m_Cavity.surface, m_GateFaces.get(),
                                         m_Cavity.forbidden.get()));
    m_OuterMesh.reset();
    m_Interface.reset(ZipBoundaryLoops(&m_Gate, m_InnerMesh.get(), m_Stub.get(), m_RingB, m_RingM));
    m_Collar.reset(ZipNearestBoundaryLoops(&m_Gate, widened.get(), m_Stub.get(), m_RingA, m_RingM));
    m_InnerMesh.reset();
    return m_Interface && m_Collar;
}

GateOutcome GateBuild::Build() {
    CSurfaceData* cavity = m_Cavity.surface;
    GHashTable* forbidden = m_Cavity.forbidden.get();
    // 1. The gate record and the facing face within the runner radius.
    m_Step = OverlapGateStep::RunnerAxis;
    FillGate();
    if (!Passed(true)) return GateOutcome::Failed;
    CTriangleData* face = nullptr;
    if (MatchFacingFace(face) == GateOutcome::NoGate) return GateOutcome::NoGate;
    m_Run.endDone[static_cast<size_t>(m_Node)] = 1;

    // 2. First patch, to find the section; the runner cut back to it, closed by pyramids.
    m_Step = OverlapGateStep::GatePatch;
    m_GateFaces.reset(PlaceGatePatch(m_GateShape, &m_Gate, face, forbidden, kFirstPatchReach));
    if (!Passed(m_GateFaces && g_hash_table_size(m_GateFaces.get()) > 0))
        return GateOutcome::Failed;
    PipeMeshBuilder::SewConnectorFaces(m_GateShape, kGateSewingTolerance);
    m_Step = OverlapGateStep::RunnerCut;
    if (!Passed(CutRunner())) return GateOutcome::Failed;
    m_Step = OverlapGateStep::RingPyramids;
    m_RingSurface.reset(BuildRingPyramids(m_Section, m_RingCount, m_Apexes, m_Pyramids,
                                          static_cast<int>(m_Run.apexes.size()), &m_Gate));
    if (!Passed(m_RingSurface != nullptr)) return GateOutcome::Failed;

    // 3. Guide rings, the patch again at the fitted gate point, and its split.
    m_Step = OverlapGateStep::RingFitting;
    if (!Passed(FitGateRings(m_GateShape, m_RingA, m_RingB, m_RingM, m_Section, &m_Gate, m_RingCut,
                             m_GateFaces.get())))
        return GateOutcome::Failed;
    m_Step = OverlapGateStep::SecondPatch;
    if (!Passed(PlaceSecondPatch())) return GateOutcome::Failed;
    m_Step = OverlapGateStep::PatchSplit;
    if (!Passed(SplitGatePatchByRunnerLofts(&m_RingCut, &m_Gate, m_GateShape, m_Outer, m_Inner,
                                            m_RingB, m_RingA, m_GateFaces.get(), forbidden)))
        return GateOutcome::Failed;
    m_GateShape = SortAndSewFaces(m_GateShape);
    m_Outer = SortAndSewFaces(m_Outer);
    m_Inner = SortAndSewFaces(m_Inner);
    ProjectPointsAlongGateAxis(m_GateShape, m_RingA, &m_Gate);
    ProjectPointsAlongGateAxis(m_GateShape, m_RingB, &m_Gate);

    // 4. Opening, disc and stub meshed and zipped into interface and collar.
    m_Step = OverlapGateStep::PatchMeshing;
    if (!Passed(MeshPatchAndStub())) return GateOutcome::Failed;
    m_Step = OverlapGateStep::BridgeStrips;
    if (!Passed(ZipStrips())) return GateOutcome::Failed;
    GrowFaceRegionByRings(m_Collar.get(), m_GateFaces.get(), kCollarRings, cavity, forbidden);
    m_DataSurfaceTool.SortData(m_Collar.get());
    m_Section.clear();
    m_RingA.clear();
    m_RingB.clear();
    m_Step = OverlapGateStep::Remesh;
    m_Interface.reset(RemeshKeepingBoundary(m_Interface.release()));
    m_Collar.reset(RemeshKeepingBoundary(m_Collar.release()));
    if (!Passed(m_Interface && m_Collar)) return GateOutcome::Failed;

    // 5. The closed patch: stub, interface and section cap, filled with tetrahedra.
    m_Step = OverlapGateStep::PatchTetrahedra;
    std::vector<CSurfaceData*> caps{
        m_DataSurfaceTool.Copy_Without_Relationship(m_Interface.get()),
        m_DataSurfaceTool.Copy_Without_Relationship(m_RingSurface.get())};
    MergeSurfacesWelded(m_Stub.get(), caps, true);
    m_DataSurfaceTool.SortData(m_Stub.get());
    m_Solid.reset(ExecuteTetMesh_2(m_Stub.get(), kPatchGradation, false));
    m_Stub.reset();
    if (!Passed(m_Solid != nullptr)) return GateOutcome::Failed;
    return GateOutcome::Built;
}

void GateBuild::Commit() {
    // 1. The cut cells go at the merge; the gate's meshes join the accumulators.
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, m_CutCells.get());
    while (g_hash_table_iter_next(&it, &key, nullptr))
        static_cast<CSolidBasicCell*>(key)->m_Type = CSolidBasicCell::kMarkedForRemoval;
    m_CutCells.reset();
    m_Run.gateSolids.push_back(m_Solid.release());
    m_Run.ringSurfaces.push_back(m_RingSurface.release());
    m_Run.apexes.insert(m_Run.apexes.end(), m_Apexes.begin(), m_Apexes.end());
    m_Run.pyramids.insert(m_Run.pyramids.end(), m_Pyramids.begin(), m_Pyramids.end());
    CSurfaceData* shared = m_Interface.get();
    for (const CVertexData* v : shared->m_VertexArray)
        m_Run.interfacePoints.push_back(v->m_Position);
    const std::vector<CTriangleData*> interfaceFaces = shared->m_FaceArray;

    // 2. The snap tolerance follows the finest interface.
    m_DataSurfaceTool.BuildRelationship(true, shared, false);
    m_Run.snapTolerance =
        std::min(m_DataSurfaceTool.FindMinEdge(shared) / 5.0, m_Run.snapTolerance);
    m_DataSurfaceTool.RemoveAllRelation(shared);

    // 3. The cavity's faces under the gate give way to collar and interface.
    CSurfaceData*& cavity = m_Cavity.surface;
    RemoveFacesInSet(m_GateFaces.get(), cavity);
    m_GateFaces.reset();
    std::vector<CSurfaceData*> added{m_Collar.release(), m_Interface.release()};
    MergeSurfacesWelded(cavity, added, true);
    CheckMeshOri_Auto(cavity, true);
    cavity->UpdateHashTable(nullptr);
    cavity = m_DataSurfaceTool.BuildRelationship(false, cavity, false);
    // Only interface faces the weld kept are forbidden to later gates: a dropped face's
    // address may come back as a new face.
    for (CTriangleData* f : interfaceFaces)
        if (g_hash_table_contains(cavity->m_FaceTable, f))
            g_hash_table_add(m_Cavity.forbidden.get(), f);
    m_Cavity.tree.reset(CGtsDataTool().GetDataSurfaceBBTree(cavity));
}

// One channel node against the cavity; a failed gate leaves its bit and one log line.
void RunGate(OverlapRun& run, CavityWork& cavity, int node) {
    const AttachWordClaim claim(cavity.surface);
    GateBuild gate(run, cavity, node);
    GateOutcome outcome = GateOutcome::Failed;
    std::string reason;
    try {
        outcome = gate.Build();
    } catch (const Standard_Failure& e) {
        reason = std::string(" (") + (e.GetMessageString() ? e.GetMessageString() : "") + ")";
    } catch (const CException& e) {
        reason = std::string(" (") + e.what() + ")";
    }
    if (outcome == GateOutcome::Built) {
        gate.Commit();
        return;
    }
    if (outcome == GateOutcome::NoGate) return;
    // A caught exception fails the gate with bit 16 whatever the step.
    const int bit = reason.empty() ? gate.FailureBit() : kOverlapGateFailed;
    gate.RestoreMarks();
    run.status |= bit;
    LogAtNode(node, std::string("the gate failed at the ") + StepName(gate.Step()) + reason +
                        ", status bit " + std::to_string(bit));
}

void RunCavity(OverlapRun& run, CSurfaceData*& surface, GHashTable* overlapFaces,
               const std::vector<int>& nodeOrder, ProgressBar_Vexel& bar) {
    const AttachWordClaim claim(surface);
    m_DataSurfaceTool.SortData(surface);
    CavityWork cavity{surface, NewPointerSet(), nullptr};
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, overlapFaces);
    while (g_hash_table_iter_next(&it, &key, nullptr))
        g_hash_table_add(cavity.forbidden.get(), key);
    cavity.tree.reset(CGtsDataTool().GetDataSurfaceBBTree(surface));
    for (int node : nodeOrder) {
        bar.RunStep();
        if (ChannelNodeTable[node].JoinedEnds.size() != 1 || run.endDone[static_cast<size_t>(node)])
            continue;
        RunGate(run, cavity, node);
    }
    cavity.tree.reset();
    cavity.forbidden.reset();
    m_DataSurfaceTool.UpDataDrawArrayFunction(surface);
}

// The completed gates into SolidMeshUnderConstruction. The merge renumbers the solid's nodes,
// so the node index and tree of the cut go first.
void MergeGates(OverlapRun& run) {
    run.nodeTree.DeleteANNKdTree();
    ReleaseNodeCellIndex(run.index);
    if (run.gateSolids.empty()) return;
    StopStepit(nullptr);
    const bool merged =
        MergeOverlapPiecesIntoSolid(run.apexes, run.pyramids, run.gateSolids, run.ringSurfaces);
    ResumeStepit(nullptr);
    if (!merged) {
        run.status |= kOverlapGateFailed;
        WriteLogToFCPFromView(CString::FromUtf8(
            "runner-cavity overlap: the gates could not be merged into the runner mesh"));
    }
}

// Moves the solid's node nearest each interface point onto it when close enough (the
// squared distance against the tolerance); a new tree, as the merge renumbered the nodes.
void SnapNodesToInterfaces(const OverlapRun& run) {
    if (run.interfacePoints.empty()) return;
    std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    if (nodes.empty()) return;
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(nodes, kNodeTreeSlots);
    for (const Vec3f& p : run.interfacePoints) {
        int nearest = -1;
        double squared = 0.0;
        if (tree.SearchANNNearPoint_FindKNearstPoint(p, nearest, squared) &&
            squared <= run.snapTolerance)
            nodes[static_cast<size_t>(nearest)] = p;
    }
}

}  // namespace

CTriangleData* FindClosestFacingFace(GNode* tree, const Vec3f& point, const Vec3f& axis) {
    if (tree == nullptr) return nullptr;
    GtsPoint* at = gts_point_new(gts_point_class(), point.x, point.y, point.z);
    GSList* candidates = gts_bb_tree_point_closest_bboxes(tree, at);
    gts_object_destroy(GTS_OBJECT(at));
    double best = DBL_MAX;
    CTriangleData* result = nullptr;
    for (GSList* i = candidates; i != nullptr; i = i->next) {
        auto* face = static_cast<CTriangleData*>(GTS_BBOX(i->data)->bounded);
        const double d = channelmesh_internal::PointTriangleDistance(
            point, face->m_Vertex[0]->m_Position, face->m_Vertex[1]->m_Position,
            face->m_Vertex[2]->m_Position);
        if (!(d < best)) continue;
        m_DataTriangleTool.CalCulate_Face_Normal(face);
        if (AngleOf2Vector(face->m_Normal, axis, false) < kFacingLimit) {
            best = d;
            result = face;
        }
    }
    g_slist_free(candidates);
    return result;
}

void RemoveFacesInSet(GHashTable* faces, CSurfaceData* surface) {
    if (faces == nullptr || surface == nullptr) return;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, faces);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* face = static_cast<CTriangleData*>(key);
        if (surface->m_FaceTable != nullptr && g_hash_table_contains(surface->m_FaceTable, face))
            surface = m_DataSurfaceTool.RemoveFace(face, surface);
    }
    surface->HastableUpdataVector(surface);
}

int BuildRunnerCavityOverlapMesh(CArray<CSurfaceData*>& objects) {
    return BuildRunnerCavityOverlapMesh(objects, OverlapGateCheck());
}

int BuildRunnerCavityOverlapMesh(CArray<CSurfaceData*>& objects, const OverlapGateCheck& check) {
    if (SolidMeshUnderConstruction == nullptr) {
        WriteLogToFCPFromView(
            CString::FromUtf8("runner-cavity overlap: there is no runner volume mesh to join"));
        return kOverlapNoEndMatched;
    }
    OverlapRun run(check);
    // 1. Node-cell index of the runner mesh; cavities and channel nodes in space-point order.
    BuildNodeCellIndex(run.index, SolidMeshUnderConstruction);
    const std::vector<int> cavities = CavityOrder(objects);
    const std::vector<int> nodes = NodeOrder();
    run.endDone.assign(nodes.size(), 0);
    run.nodeTree.CreateANNKdTree(*SolidMeshUnderConstruction->m_VertexDataVector, kNodeTreeSlots);
    // The cavities' attach words are this call's from here on.
    std::vector<std::unique_ptr<AttachWordClaim>> claims;
    for (int c : cavities) claims.push_back(std::make_unique<AttachWordClaim>(objects[c]));

    // 2. Progress over every (cavity, node) pair.
    ProgressBar_Vexel bar(FacetorProgressView);
    bar.SetRangeString(static_cast<int>(cavities.size() * nodes.size()) + 1, ProgressTitle());
    const ProgressScope progress(bar);

    // 3. Relations of every object and the faces each shares with another.
    RebuildAllRelations(objects);
    std::vector<GHashTable*> overlapTables;
    COverlapErrorFunction::FindOverlapTriangle(objects, overlapTables);
    std::vector<TablePtr> overlapOwners;
    for (GHashTable* t : overlapTables) overlapOwners.emplace_back(t);

    // 4. The gates, cavity by cavity.
    for (int c : cavities)
        RunCavity(run, objects[c], overlapTables[static_cast<size_t>(c)], nodes, bar);

    // 5. Merge, snap, and the status.
    MergeGates(run);
    SnapNodesToInterfaces(run);
    if (std::find(run.endDone.begin(), run.endDone.end(), 1) == run.endDone.end())
        run.status |= kOverlapNoEndMatched;
    return run.status;
}
