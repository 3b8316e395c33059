/*
 * Checks the automatic overlap repair on pairs of touching unit boxes whose shared square is split
 * along the same or along different diagonals. AutoFixTheOverlapRegion runs end to end, while
 * RunAutoRepair takes a table of callbacks, so that pass order and loop limits can be watched
 * apart from the geometry. The repair edits the boxes in place, so their state is copied into
 * comparable values before a run and checked against them afterwards. An undo record goes along
 * where steps must be inspected or taken back. SaveStepMesh is checked on its own in a temporary
 * folder.
 */
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../repair/RepairFixtures.h"
#include "OverlapFixtures.h"
#include "common/HostViewScope.h"
#include "overlap/internal/AutoRepairDriver.h"
#include "overlap/internal/OverlapHelpers.h"
#include "trellis/AutoOverlapRepair.h"
#include "trellis/DataFileImplement.h"

using namespace overlap_fixtures;
using namespace overlap_internal;
using repairfix::EnvScope;
using repairfix::TempFolder;
using BorrowedFaces = overlap_internal::BorrowedSurface;

namespace {

constexpr double kFeatureAngle = 60.0;
constexpr double kTolerance = 0.01;

using Corners = std::multiset<std::array<double, 3>>;

// The corner positions of every face of the surface whose nodes all have x == 1.
std::vector<Corners> TouchingFaces(CSurfaceData* s) {
    std::vector<Corners> faces;
    for (CTriangleData* f : FacesAtX(s, 1.0)) {
        // A multiset forgets which corner comes first and which way the face runs, so two faces
        // lying back to back compare equal. Coordinates are compared exactly, without a tolerance.
        Corners c;
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            const Vec3f& p = f->m_Vertex[i]->m_Position;
            c.insert({p.x, p.y, p.z});
        }
        faces.push_back(c);
    }
    // The two surfaces may hold their faces in different orders; after sorting, only the faces
    // themselves decide the comparison.
    std::sort(faces.begin(), faces.end());
    return faces;
}

// The faces in creation order with their node positions: the same after an undo that
// brings the original faces back, wherever they then stand in the face vector.
Geometry InCreationOrder(CSurfaceData* s) {
    // Sorts a copy, so the surface keeps its own face order.
    std::vector<CTriangleData*> faces = s->m_FaceArray;
    std::sort(faces.begin(), faces.end(), [](const CTriangleData* a, const CTriangleData* b) {
        return a->m_Serial < b->m_Serial;
    });
    BorrowedFaces borrowed(faces);
    return GeometryOf(borrowed.get());
}

// Closed: relations valid and every edge between exactly two faces.
bool IsClosed(CSurfaceData* s) {
    m_DataSurfaceTool.BuildRelationship(true, s, false);
    if (!fixtures::CheckRelations(s).empty()) return false;
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s, edges);
    // One face means an open border, three or more a branching surface. With no edges there is
    // nothing to reject, so callers must check separately that faces exist.
    for (CEdgeData* e : edges)
        if (e->m_FaceArray.size() != 2) return false;
    return true;
}

// The unit box at the origin and the one beside it at x = 1, whose shared square is split
// along the other diagonal with `otherDiagonal`.
struct TwoBoxes {
    // Declaration order matters: `surfaces` is built from both pointers, so it has to come after
    // `left` and `right`. It holds raw pointers and must not be used once the boxes are gone.
    SurfacePtr left = UnitBox(Vec3f(0, 0, 0));
    SurfacePtr right;
    CArray<CSurfaceData*> surfaces;
    explicit TwoBoxes(bool otherDiagonal)
        : right(UnitBox(Vec3f(1, 0, 0), otherDiagonal)),
          surfaces(Related({left.get(), right.get()})) {}
};

// Passes that only note their calls; the swap and near-vertex passes answer as told.
struct RecordingPasses {
    std::vector<std::string> calls;
    bool swapAnswer = false;
    bool nearAnswer = false;
    // The lambdas capture `this`, so the recorder must stay in place for as long as the table is
    // used. The answers are read at call time, not when the table is made.
    AutoRepairPasses Passes() {
        AutoRepairPasses p;
        p.replaceErrorRegions = [this](auto&, auto*) { calls.push_back("regions"); };
        p.snapFeatureEdgeNodes = [this](auto&, double, double, auto*) {
            calls.push_back("feature");
        };
        p.pullInsideNodes = [this](auto&, double, auto*) { calls.push_back("pull"); };
        p.snapFacingNodes = [this](auto&, double, double, auto*) { calls.push_back("facing"); };
        p.projectInsideFaces = [this](auto&, auto*) { calls.push_back("inside"); };
        p.projectFeatureEdges = [this](auto&, double, double, auto*) { calls.push_back("cavity"); };
        p.imprintNearEdgeCrossings = [this](auto&, double, auto*) { calls.push_back("crossings"); };
        p.imprintNearNodes = [this](auto&, double, auto*) { calls.push_back("nodes"); };
        p.updateStatus = [this](auto&) { calls.push_back("status"); };
        p.swapNonOverlapEdges = [this](auto&, double, double, auto*) {
            calls.push_back("swap");
            return swapAnswer;
        };
        p.replaceNearVertices = [this](auto&, double, auto*) {
            calls.push_back("near");
            return nearAnswer;
        };
        p.improveTriangles = [this](auto&, GHashTable*, auto*) { calls.push_back("quality"); };
        return p;
    }
    size_t Count(const std::string& name) const {
        return size_t(std::count(calls.begin(), calls.end(), name));
    }
};

// The order of the 18 steps when every loop ends at once.
const std::vector<std::string> kOneRoundEach = {
    "regions", "feature", "pull",   "facing", "inside",  "cavity", "crossings", "nodes",
    "status",  "regions", "status", "swap",   "status",  "swap",   "status",    "near",
    "quality", "status",  "swap",   "status", "regions", "status"};

}  // namespace

TEST(AutoOverlapRepair, DifferentlyMeshedBoxesEndFaceIdenticalAndOneStageUndoesIt) {
    TwoBoxes boxes(true);
    const Geometry before[2] = {InCreationOrder(boxes.left.get()),
                                InCreationOrder(boxes.right.get())};
    // Guards the starting point: if the squares already matched, the equality after the repair
    // would prove nothing.
    ASSERT_NE(TouchingFaces(boxes.left.get()), TouchingFaces(boxes.right.get()));
    CUndo_CSurfaceData undo;
    AutoFixTheOverlapRegion(boxes.surfaces, kFeatureAngle, kTolerance, nullptr, &undo);

    // Two empty lists would also compare equal, so the shared square must still have faces.
    EXPECT_FALSE(TouchingFaces(boxes.left.get()).empty());
    EXPECT_EQ(TouchingFaces(boxes.left.get()), TouchingFaces(boxes.right.get()));
    EXPECT_TRUE(IsClosed(boxes.left.get()));
    EXPECT_TRUE(IsClosed(boxes.right.get()));

    CArray<CSurfaceData*, CSurfaceData*> list = ForUndo(boxes.surfaces);
    // Gathers the recorded steps into one stage, which UndoOneStage then takes back; the order of
    // the two calls matters.
    undo.AddStage();
    undo.UndoOneStage(list);
    // InCreationOrder reads the face vector, so the vectors are brought up to date after the undo
    // first.
    boxes.left->HastableUpdataVector();
    boxes.right->HastableUpdataVector();
    EXPECT_EQ(InCreationOrder(boxes.left.get()), before[0]);
    EXPECT_EQ(InCreationOrder(boxes.right.get()), before[1]);
}

TEST(AutoOverlapRepair, HiddenSurfacesAreLeftAloneWhileTheBarRunsItsSteps) {
    HostViewScope host;
    // The diagonals differ, so there would be work to do; only the visibility flags keep the boxes
    // unchanged.
    TwoBoxes boxes(true);
    boxes.left->m_bVisible = 0;
    boxes.right->m_bVisible = 0;
    const Geometry before[2] = {GeometryOf(boxes.left.get()), GeometryOf(boxes.right.get())};
    CUndo_CSurfaceData undo;
    AutoFixTheOverlapRegion(boxes.surfaces, kFeatureAngle, kTolerance, &host.view, &undo);
    EXPECT_EQ(GeometryOf(boxes.left.get()), before[0]);
    EXPECT_EQ(GeometryOf(boxes.right.get()), before[1]);
    EXPECT_TRUE(undo.m_StepArray.empty());
    // One bar (the view counts percent), run to its end; the passes show none of their own.
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 1);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 100);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
}

TEST(AutoOverlapRepair, StepsComeInOrderAndTheLoopsAreBounded) {
    // No view is passed to RunAutoRepair below, yet its log lines are counted here, so the scope
    // must span both runs.
    HostViewScope host;
    TwoBoxes boxes(false);
    // Every loop ends at its first call.
    RecordingPasses once;
    RunAutoRepair(boxes.surfaces, kFeatureAngle, kTolerance, nullptr, nullptr, once.Passes());
    EXPECT_EQ(once.calls, kOneRoundEach);
    // Passes that always report a change: each swap loop stops at 100 calls with a log line,
    // the near-vertex loop after its tenth call (11 refreshes).
    RecordingPasses always;
    always.swapAnswer = always.nearAnswer = true;
    RunAutoRepair(boxes.surfaces, kFeatureAngle, kTolerance, nullptr, nullptr, always.Passes());
    // Three swap loops of 100 calls each.
    EXPECT_EQ(always.Count("swap"), 300u);
    EXPECT_EQ(always.Count("near"), 10u);
    // The sum is 314. A refresh comes before each swap or near-vertex call, and the near-vertex
    // loop makes one more after its tenth call: 10 + 1 = 11.
    EXPECT_EQ(always.Count("status"), 1u + 100u + 100u + 11u + 100u + 2u);
    EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 3);
}

TEST(AutoOverlapRepair, BoxesThatAlreadyShareTheirSquareRunEveryLoopOnce) {
    TwoBoxes boxes(false);
    const Geometry before[2] = {GeometryOf(boxes.left.get()), GeometryOf(boxes.right.get())};
    // The real passes, each call noted.
    RecordingPasses noted;
    const AutoRepairPasses real = DefaultAutoRepairPasses();
    AutoRepairPasses p = noted.Passes();
    // Five passes are forwarded to the real ones: regions, status, swap, near and quality. The
    // other seven keep the lambdas that only note the call.
    p.replaceErrorRegions = [&](auto& s, auto* u) {
        noted.calls.push_back("regions");
        real.replaceErrorRegions(s, u);
    };
    p.updateStatus = [&](auto& s) {
        noted.calls.push_back("status");
        real.updateStatus(s);
    };
    p.swapNonOverlapEdges = [&](auto& s, double c, double f, auto* u) {
        noted.calls.push_back("swap");
        // The real answer is handed back because it drives the loop: a single "swap" entry per
        // loop means the pass reported no change.
        return real.swapNonOverlapEdges(s, c, f, u);
    };
    p.replaceNearVertices = [&](auto& s, double t, auto* u) {
        noted.calls.push_back("near");
        return real.replaceNearVertices(s, t, u);
    };
    p.improveTriangles = [&](auto& s, GHashTable* kept, auto* u) {
        noted.calls.push_back("quality");
        real.improveTriangles(s, kept, u);
    };
    CUndo_CSurfaceData undo;
    RunAutoRepair(boxes.surfaces, kFeatureAngle, kTolerance, nullptr, &undo, p);
    EXPECT_EQ(noted.calls, kOneRoundEach);
    EXPECT_EQ(GeometryOf(boxes.left.get()), before[0]);
    EXPECT_EQ(GeometryOf(boxes.right.get()), before[1]);
}

TEST(AutoOverlapRepair, OneOrEightThreadsGiveTheSameSurfacesAndUndoSteps) {
    auto run = [](int threads) {
        // The thread count is global to the process, so it is saved here and restored before
        // returning, or later tests would inherit it.
        const int saved = omp_get_max_threads();
        omp_set_num_threads(threads);
        std::vector<std::unique_ptr<TwoBoxes>> pairs;
        CArray<CSurfaceData*> surfaces;
        for (int k = 0; k < 2; ++k) {
            // The first pair has differing diagonals and needs repair, the second already matches.
            pairs.push_back(std::make_unique<TwoBoxes>(k == 0));
            for (CSurfaceData* s : {pairs.back()->left.get(), pairs.back()->right.get()}) {
                // Moves the second pair to y = 3..4, clear of the first at y = 0..1.
                for (CVertexData* v : s->m_VertexArray) v->m_Position += Vec3f(0, 3.0 * k, 0);
                surfaces.Add(s);
            }
        }
        CUndo_CSurfaceData undo;
        AutoFixTheOverlapRegion(surfaces, kFeatureAngle, kTolerance, nullptr, &undo);
        // Each run builds its own boxes, so results are reduced to values that outlive them.
        std::vector<Geometry> result;
        for (int s = 0; s < surfaces.GetSize(); ++s) result.push_back(GeometryOf(surfaces[s]));
        const Steps steps = StepsOf(undo, surfaces);
        omp_set_num_threads(saved);
        return std::make_pair(result, steps);
    };
    const auto one = run(1);
    const auto eight = run(8);
    // Two runs that recorded nothing would also agree, so some steps are required.
    EXPECT_FALSE(one.second.empty());
    EXPECT_TRUE(one == eight);
}

TEST(AutoOverlapRepair, StepMeshesGoIntoThePrivateDebugFolderOnly) {
    HostViewScope host;
    TempFolder temp;
    const std::string data = temp.Folder("data");
    EnvScope scope{"MOLVEX_DATA", data};
    const std::string debug = data + "/Molvex/MeshDebug";
    const std::filesystem::path cwd = std::filesystem::current_path();
    TwoBoxes boxes(false);

    SaveStepMesh(boxes.surfaces, 7);
    std::vector<std::string> written;
    // Searches the whole data folder, so a file written anywhere else in it would lengthen the
    // list and fail the comparison.
    for (const auto& e : std::filesystem::recursive_directory_iterator(data))
        if (e.is_regular_file()) written.push_back(e.path().string());
    EXPECT_EQ(written, std::vector<std::string>{debug + "/step_result_07.mult"});
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    CArray<CSurfaceData*, CSurfaceData*> read;
    // Starts at a value other than the expected one, so the tag must come from the file.
    int tag = 0;
    ASSERT_TRUE(m_DataFileTool.ReadMultFile(read, CString::FromUtf8(written[0]), tag));
    EXPECT_EQ(tag, -10);
    // Stops the test here if the count is wrong, since `read[1]` is used next.
    ASSERT_EQ(read.GetSize(), 2);
    // Six sides of two triangles each.
    EXPECT_EQ(read[1]->m_FaceArray.size(), 12u);
    // The surfaces made by the reader belong to the caller.
    for (int s = 0; s < read.GetSize(); ++s) delete read[s];

    // A debug folder others may write to gets nothing.
    std::filesystem::remove(written[0]);
    // chmod sets the bits exactly, whereas a mode given at creation is cut down by the umask.
    chmod(debug.c_str(), 0777);
    SaveStepMesh(boxes.surfaces, 8);
    EXPECT_TRUE(std::filesystem::is_empty(debug));
}
