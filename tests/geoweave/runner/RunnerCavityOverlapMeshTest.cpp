// The runner-cavity overlap mesh on a box cavity (the closed plate of RingMeshFixture) and
// straight runners made of ring sections, with their channel nodes from the channel graph:
// a joined gate and its shared interface, the status bits, failed gates that change nothing,
// the order of cavities, the progress title, and the two small face operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../channels/ChannelFixture.h"
#include "RingMeshFixture.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "runner/internal/RunnerCavityOverlap.h"
#include "trellis/GtsDataTool.h"
#include "trellis/SolidMesh.h"

namespace geoweave_test {
namespace {

constexpr double kRunnerRadius = 5.0;

// A sorted list of a face's node positions, comparable across surfaces and orientations.
using FaceKey = std::array<std::array<double, 3>, 3>;

FaceKey KeyOf(const Vec3f a, const Vec3f b, const Vec3f c) {
    FaceKey key{{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}};
    std::sort(key.begin(), key.end());
    return key;
}

std::multiset<FaceKey> FaceKeys(const CSurfaceData* s) {
    std::multiset<FaceKey> keys;
    for (const CTriangleData* f : s->m_FaceArray)
        keys.insert(KeyOf(f->m_Vertex[0]->m_Position, f->m_Vertex[1]->m_Position,
                          f->m_Vertex[2]->m_Position));
    return keys;
}

// Every cell of the solid as its type and node numbers, and every node position.
struct SolidSnapshot {
    std::vector<std::vector<int>> cells;
    std::vector<Vec3f> nodes;
    bool operator==(const SolidSnapshot& o) const { return cells == o.cells && nodes == o.nodes; }
};

template <class Cell>
void AddCells(const std::vector<Cell>* cells, std::vector<std::vector<int>>& out) {
    for (const Cell& c : *cells) {
        std::vector<int> row{c.m_Type};
        row.insert(row.end(), c.GetNodeIndices(), c.GetNodeIndices() + c.GetNodeCount());
        out.push_back(row);
    }
}

SolidSnapshot Snapshot(const CSolidDataNew& s) {
    SolidSnapshot snap;
    AddCells(s.m_TetrahedralDataVector, snap.cells);
    AddCells(s.m_PyramidDataVector, snap.cells);
    AddCells(s.m_PrismDataVector, snap.cells);
    AddCells(s.m_HexahedralDataVector, snap.cells);
    snap.nodes = *s.m_VertexDataVector;
    return snap;
}

class RunnerCavityOverlapTest : public RingMeshTest {
protected:
    void SetUp() override {
        RingMeshTest::SetUp();
        ResetVolumeLines();
        previousView = FacetorProgressView;
    }
    void TearDown() override {
        FacetorProgressView = previousView;
        for (CSurfaceData* object : objects) DeleteCsurfaceData(object, true, true);
        objects.RemoveAll();
        ResetVolumeLines();
        RingMeshTest::TearDown();
    }

    /// A runner of radius kRunnerRadius ending at `end` along +z: its ring mesh (8 sections,
    /// 14 long, unless `rings` says otherwise) in SolidMeshUnderConstruction and its straight
    /// line in the volume-line table.
    void AddRunner(const Vec3f& end, RingMeshLayout rings = RingMeshLayout()) {
        rings.radius = kRunnerRadius;
        std::vector<Vec3f>& nodes = *Solid().m_VertexDataVector;
        const size_t base = nodes.size();
        BuildRingMesh(rings, Solid());
        for (size_t i = base; i < nodes.size(); ++i) nodes[i] += end;
        const Vec3f start = end - Vec3f(0, 0, (rings.sections - 1) * rings.spacing);
        const double r = kRunnerRadius;
        occ.BuildStraightLine(start.x, start.y, start.z, end.x, end.y, end.z, r, r, r, r, r, r, 1.0,
                              false, 0, 0.0, false, 0, 0.0, 0.0, Vec3f(), 0, CString(),
                              ChannelDraftPara());
    }
    /// The working lines and the channel graph, as the runner request leaves them.
    void BuildGraph() {
        WorkingVolumeLineTable.RemoveAll();
        for (const VolumeLines& line : VolumeLineTable) {
            VolumeLines_Vexel working;
            working.AssignFromVolumeLines(line);
            WorkingVolumeLineTable.Add(working);
        }
        ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    }
    /// The plate of `shape` moved by `offset`, added to the objects as a cavity.
    CSurfaceData* AddPlate(const PlateLayout& shape = PlateLayout(), const Vec3f& offset = Vec3f()) {
        fixtures::SurfacePtr plate = BuildCavityPlate(shape);
        for (CVertexData* v : plate->m_VertexArray) v->m_Position += offset;
        objects.Add(plate.release());
        return objects[objects.GetUpperBound()];
    }
    /// The channel node at `p`.
    static int NodeAt(const Vec3f& p) {
        for (int i = 0; i < ChannelNodeTable.GetSize(); ++i)
            if (ChannelNodeTable[i].Position.distance(p) < 1e-9) return i;
        ADD_FAILURE() << "no channel node at " << p.x << ", " << p.y << ", " << p.z;
        return -1;
    }
    /// Every log line, for failure messages.
    std::string Log() const {
        std::string all;
        for (const CRecordingView::Message& m : host.view.Messages())
            if (m.message == hostview::MSG_LOG_LINE) all += m.text.ToUtf8() + "\n";
        return all;
    }
    int LogLinesOfNode(int node) const {
        return LogLines("channel node " + std::to_string(node) + ":");
    }

    /// Closed and consistently oriented: every edge is run once in each direction.
    static bool ClosedAndOriented(const CSurfaceData* s) {
        std::map<std::pair<const CVertexData*, const CVertexData*>, int> directed;
        for (const CTriangleData* f : s->m_FaceArray)
            for (int k = 0; k < 3; ++k) ++directed[{f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]}];
        for (const auto& [edge, count] : directed) {
            const auto back = directed.find({edge.second, edge.first});
            if (count != 1 || back == directed.end() || back->second != 1) return false;
        }
        return !directed.empty();
    }
    static double EnclosedVolume(const CSurfaceData* s) {
        double v = 0.0;
        for (const CTriangleData* f : s->m_FaceArray)
            v += f->m_Vertex[0]->m_Position.dot(
                     f->m_Vertex[1]->m_Position.cross(f->m_Vertex[2]->m_Position)) /
                 6.0;
        return v;
    }
    static bool AttachWordsZero(const CSurfaceData* s) {
        for (const CTriangleData* f : s->m_FaceArray)
            if (f->m_AttachData != 0) return false;
        for (const CVertexData* v : s->m_VertexArray)
            if (v->m_AttachData != 0) return false;
        return true;
    }

    COCCGeometry occ;
    PipeMeshBuilder builder;
    CArray<CSurfaceData*> objects;
    CView* previousView = nullptr;
};

TEST_F(RunnerCavityOverlapTest, RunnerSquareOnAFaceSharesItsInterfaceWithTheCavity) {
    AddRunner(Vec3f(0, 0, 0));
    BuildGraph();
    CSurfaceData* cavity = AddPlate();
    const double boxVolume = EnclosedVolume(cavity);
    const size_t cellsBefore = Snapshot(Solid()).cells.size();

    ASSERT_EQ(BuildRunnerCavityOverlapMesh(objects), 0) << Log();
    cavity = objects[0];

    // The solid: valid, closed, nothing marked or unused, and more cells than the runner had.
    const volumecheck::Result check = volumecheck::Check(SolidMeshUnderConstruction);
    ASSERT_TRUE(check.ok()) << check.fault;
    const SolidSnapshot solid = Snapshot(Solid());
    EXPECT_GT(solid.cells.size(), cellsBefore);
    std::vector<bool> used(solid.nodes.size(), false);
    for (const std::vector<int>& cell : solid.cells) {
        EXPECT_NE(cell[0], CSolidBasicCell::kMarkedForRemoval);
        for (size_t k = 1; k < cell.size(); ++k) used[static_cast<size_t>(cell[k])] = true;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "unused solid nodes";

    // The interface: the solid's boundary faces in the gate plane are cavity faces, node for
    // node within 1e-9, and they cover the runner's footprint.
    std::vector<std::array<Vec3f, 3>> interface;
    for (const std::vector<int>& face : check.freeFaces) {
        std::array<Vec3f, 3> p;
        bool inPlane = face.size() == 3;
        for (size_t k = 0; inPlane && k < 3; ++k) {
            p[k] = solid.nodes[static_cast<size_t>(face[k])];
            inPlane = std::abs(p[k].z) < 1e-9;
        }
        if (inPlane) interface.push_back(p);
    }
    ASSERT_FALSE(interface.empty());
    double area = 0.0;
    for (const std::array<Vec3f, 3>& p : interface) {
        area += (p[1] - p[0]).cross(p[2] - p[0]).length() / 2.0;
        bool found = false;
        for (const CTriangleData* f : cavity->m_FaceArray) {
            int matched = 0;
            for (const Vec3f& q : p)
                for (int k = 0; k < 3; ++k)
                    if (f->m_Vertex[k]->m_Position.distance(q) <= 1e-9) {
                        ++matched;
                        break;
                    }
            if (matched == 3) {
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << "interface face at " << p[0].x << ", " << p[0].y;
    }
    EXPECT_GT(area, 0.5 * M_PI * kRunnerRadius * kRunnerRadius);

    // The cavity: closed, oriented, the box's volume, its scratch words given back.
    EXPECT_TRUE(ClosedAndOriented(cavity));
    EXPECT_NEAR(EnclosedVolume(cavity), boxVolume, 1e-6 * boxVolume);
    EXPECT_TRUE(AttachWordsZero(cavity));
    EXPECT_EQ(LogLines("runner-cavity overlap"), 0);
}

TEST_F(RunnerCavityOverlapTest, ASectionOfOneRingJoinsWithoutPyramids) {
    // A runner of one ring around its centre (one layer): its cut section gets no pyramids and
    // no apex, yet the gate's tetrahedra must join the solid.
    RingMeshLayout oneRing;
    oneRing.ringNodes = {8};
    AddRunner(Vec3f(0, 0, 0), oneRing);
    BuildGraph();
    AddPlate();
    const size_t cellsBefore = Snapshot(Solid()).cells.size();

    ASSERT_EQ(BuildRunnerCavityOverlapMesh(objects), 0) << Log();
    const volumecheck::Result check = volumecheck::Check(SolidMeshUnderConstruction);
    ASSERT_TRUE(check.ok()) << check.fault;
    EXPECT_TRUE(Solid().m_PyramidDataVector->empty());
    EXPECT_FALSE(Solid().m_TetrahedralDataVector->empty());
    EXPECT_GT(Snapshot(Solid()).cells.size(), cellsBefore);
    // The solid reaches the gate plane.
    double highest = -1.0;
    for (const Vec3f& p : *Solid().m_VertexDataVector) highest = std::max(highest, p.z);
    EXPECT_NEAR(highest, 0.0, 1e-9);
    EXPECT_TRUE(ClosedAndOriented(objects[0]));
}

TEST_F(RunnerCavityOverlapTest, StatusBitsOfEndsThatMeetNoGate) {
    // Each case: runner end and axis, cavity or not; no gate is built in any of them.
    struct Case {
        const char* what;
        Vec3f start, end;
        bool cavity;
        bool lines;
        int status;
    };
    const Case cases[] = {
        {"no cavity", Vec3f(0, 0, -14), Vec3f(0, 0, 0), false, true, kOverlapNoEndMatched},
        {"no channel node", Vec3f(), Vec3f(), true, false, kOverlapNoEndMatched},
        {"farther than R from every facing face", Vec3f(0, 0, -20), Vec3f(0, 0, -5.5), true, true,
         kOverlapNoEndMatched},
        // Along the gate face 2 below it: the faces within R make 90 degrees with the axis.
        {"within R of faces it does not face", Vec3f(0, -40, -2), Vec3f(0, 0, -2), true, true,
         kOverlapGateFailed | kOverlapNoEndMatched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetVolumeLines();
        for (CSurfaceData* object : objects) DeleteCsurfaceData(object, true, true);
        objects.RemoveAll();
        host.view.Clear();
        if (c.lines) {
            const double r = kRunnerRadius;
            occ.BuildStraightLine(c.start.x, c.start.y, c.start.z, c.end.x, c.end.y, c.end.z, r, r,
                                  r, r, r, r, 1.0, false, 0, 0.0, false, 0, 0.0, 0.0, Vec3f(), 0,
                                  CString(), ChannelDraftPara());
        }
        BuildGraph();
        if (c.cavity) AddPlate();
        const std::multiset<FaceKey> before =
            c.cavity ? FaceKeys(objects[0]) : std::multiset<FaceKey>();
        EXPECT_EQ(BuildRunnerCavityOverlapMesh(objects), c.status);
        if (c.cavity) {
            EXPECT_EQ(FaceKeys(objects[0]), before);
            EXPECT_TRUE(AttachWordsZero(objects[0]));
        }
        EXPECT_EQ(LogLines("do not face it"), (c.status & kOverlapGateFailed) ? 1 : 0);
    }
}

TEST_F(RunnerCavityOverlapTest, FailedGatesChangeNothingAndSayWhere) {
    // Two runners into one plate: the left one is failed at its ring fitting, after the runner
    // cut; the right one's patch reaches faces the plate shares with another object.
    const Vec3f left(-12, 0, 0), right(12, 0, 0);
    AddRunner(left);
    AddRunner(right);
    BuildGraph();
    CSurfaceData* cavity = AddPlate();
    std::vector<Vec3f> shared;
    std::vector<fixtures::FaceNodes> sharedFaces;
    for (const CTriangleData* f : cavity->m_FaceArray) {
        const Vec3f c =
            (f->m_Vertex[0]->m_Position + f->m_Vertex[1]->m_Position + f->m_Vertex[2]->m_Position) /
            3.0;
        if (std::abs(c.z) > 1e-9 || std::abs(c.x - 16.0) > 2.0 || std::abs(c.y) > 2.0) continue;
        fixtures::FaceNodes nodes;
        for (int k = 0; k < 3; ++k) {
            shared.push_back(f->m_Vertex[k]->m_Position);
            nodes.push_back(static_cast<int>(shared.size()) - 1);
        }
        sharedFaces.push_back(nodes);
    }
    ASSERT_FALSE(sharedFaces.empty());
    fixtures::SurfacePtr insert = fixtures::MakeSurface(shared, sharedFaces);
    insert->m_DomainCode = -150;  // not a cavity
    objects.Add(insert.release());

    const std::multiset<FaceKey> facesBefore = FaceKeys(cavity);
    const SolidSnapshot solidBefore = Snapshot(Solid());
    std::vector<OverlapGateStep> leftSteps;
    const OverlapGateCheck failLeftFitting = [&](OverlapGateStep step, const GateNode& gate) {
        if (gate.GatePoint.x > 0 || gate.GatePoint.z < -1.0) return true;  // not the left gate
        leftSteps.push_back(step);
        return step != OverlapGateStep::RingFitting;
    };
    EXPECT_EQ(BuildRunnerCavityOverlapMesh(objects, failLeftFitting),
              kOverlapRingFittingFailed | kOverlapGateFailed);
    // The left gate got past its cut before it failed.
    EXPECT_NE(std::find(leftSteps.begin(), leftSteps.end(), OverlapGateStep::RunnerCut),
              leftSteps.end());
    EXPECT_EQ(leftSteps.back(), OverlapGateStep::RingFitting);

    EXPECT_EQ(FaceKeys(objects[0]), facesBefore);
    EXPECT_TRUE(Snapshot(Solid()) == solidBefore);
    EXPECT_TRUE(AttachWordsZero(objects[0]));
    EXPECT_EQ(LogLinesOfNode(NodeAt(left)), 1);
    EXPECT_EQ(LogLines("at the ring fitting, status bit 8"), 1);
    EXPECT_EQ(LogLinesOfNode(NodeAt(right)), 1);
    EXPECT_EQ(LogLines("at the gate patch, status bit 16"), 1);
}

TEST_F(RunnerCavityOverlapTest, ExceptionInAGateFailsItWithBit16) {
    AddRunner(Vec3f(0, 0, 0));
    BuildGraph();
    AddPlate();
    const std::multiset<FaceKey> facesBefore = FaceKeys(objects[0]);
    const SolidSnapshot solidBefore = Snapshot(Solid());
    const OverlapGateCheck throwAtSplit = [](OverlapGateStep step, const GateNode&) {
        if (step == OverlapGateStep::SecondPatch) throw Standard_Failure("made to fail");
        return true;
    };
    EXPECT_EQ(BuildRunnerCavityOverlapMesh(objects, throwAtSplit), kOverlapGateFailed);
    EXPECT_EQ(FaceKeys(objects[0]), facesBefore);
    EXPECT_TRUE(Snapshot(Solid()) == solidBefore);
    EXPECT_TRUE(AttachWordsZero(objects[0]));
    EXPECT_EQ(LogLines("at the second gate patch (made to fail), status bit 16"), 1);
}

TEST_F(RunnerCavityOverlapTest, FirstCavityInOrderTakesAnEndBothReach) {
    // The end touches the first plate and lies 4.5 from a second one behind it, moved a little
    // towards -x so that it comes first in space-point order.
    AddRunner(Vec3f(0, 0, 0));
    BuildGraph();
    PlateLayout behind;
    behind.halfSide = 20.0;
    behind.divisions = 16;
    AddPlate();
    CSurfaceData* second = AddPlate(behind, Vec3f(-0.5, 0, 4.5));
    // The second plate is closed: it faces the runner through its gate face at z = 4.5 only
    // if that face's normal points at the runner, which it does (-z).
    std::vector<const CSurfaceData*> examined;
    const OverlapGateCheck record = [&](OverlapGateStep step, const GateNode& gate) {
        if (gate.GatePoint.z < -1.0) return true;  // the runner's far end
        if (step == OverlapGateStep::RunnerAxis) examined.push_back(gate.Cavity);
        return step != OverlapGateStep::GatePatch;
    };
    EXPECT_EQ(BuildRunnerCavityOverlapMesh(objects, record), kOverlapGateFailed);
    ASSERT_EQ(examined.size(), 1u);
    EXPECT_EQ(examined[0], second);
}

TEST_F(RunnerCavityOverlapTest, ProgressTitleComesFromTheViewOrIsFixed) {
    FacetorProgressView = &host.view;
    // Without the text first: the view keeps a text once it has it.
    for (const bool hasText : {false, true}) {
        host.view.Clear();
        if (hasText) host.view.SetString(931, CString::FromUtf8("Overlap of runner and cavity"));
        EXPECT_EQ(BuildRunnerCavityOverlapMesh(objects), kOverlapNoEndMatched);
        std::string title;
        for (const CRecordingView::Message& m : host.view.Messages())
            if (m.message == hostview::MSG_PROGRESS_START) title = m.text.ToUtf8();
        EXPECT_EQ(title, hasText ? "Overlap of runner and cavity"
                                 : "Calculate Overlap Mesh Between Runner and Cavity    ");
    }
}

TEST(RunnerCavityOverlapFaces, ClosestFacingFaceTurnsAwayFromTheAxis) {
    // A plate whose gate face lies in z = 0 with outward normal -z; the point is 1 below it.
    fixtures::SurfacePtr plate = BuildCavityPlate(PlateLayout());
    CGtsDataTool gts;
    GNode* tree = gts.GetDataSurfaceBBTree(plate.get());
    struct Case {
        double degrees;  // axis turned from -z towards +x
        bool found;
    };
    for (const Case& c : {Case{0.0, true}, Case{60.0, true}, Case{67.0, true}, Case{68.0, false},
                          Case{90.0, false}, Case{180.0, false}}) {
        const double a = c.degrees * M_PI / 180.0;
        const Vec3f axis(std::sin(a), 0.0, -std::cos(a));
        CTriangleData* face = FindClosestFacingFace(tree, Vec3f(0.1, 0.2, -1.0), axis);
        EXPECT_EQ(face != nullptr, c.found) << c.degrees;
        if (face) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(face->m_Vertex[k]->m_Position.z, 0.0);
            EXPECT_NEAR(face->m_Normal.z, -1.0, 1e-12);  // recomputed and stored
        }
    }
    EXPECT_EQ(FindClosestFacingFace(nullptr, Vec3f(), Vec3f(0, 0, 1)), nullptr);
    CGtsDataTool::DestroyBBtree(tree);
}

TEST(RunnerCavityOverlapFaces, RemoveFacesInSetTakesOnlyTheSurfacesOwnFaces) {
    fixtures::SurfacePtr cube = fixtures::Cube();
    fixtures::SurfacePtr other = fixtures::Cube();
    CSurfaceImplement().BuildRelationship(true, cube.get(), false);
    CSurfaceImplement().BuildRelationship(true, other.get(), false);
    GHashTable* set = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_add(set, cube->m_FaceArray[0]);
    g_hash_table_add(set, cube->m_FaceArray[5]);
    g_hash_table_add(set, other->m_FaceArray[1]);
    RemoveFacesInSet(set, cube.get());
    EXPECT_EQ(cube->m_FaceArray.size(), 10u);
    EXPECT_EQ(g_hash_table_size(cube->m_FaceTable), 10u);
    EXPECT_EQ(other->m_FaceArray.size(), 12u);
    RemoveFacesInSet(nullptr, cube.get());
    RemoveFacesInSet(set, nullptr);
    EXPECT_EQ(cube->m_FaceArray.size(), 10u);
    g_hash_table_destroy(set);
}

TEST_F(RunnerCavityOverlapTest, AGateFailedAfterItsCutPutsTheMarksBackForTheNextGate) {
    // A runner 10 long between two plates: every cut of either end passes layers the other
    // end's deepest cut marked. The first gate to reach its patch is failed right after its
    // cut; the other must still find an unmarked ring stack and cut (it is then failed too, at
    // the same step, to keep the test short).
    RingMeshLayout shortRunner;
    shortRunner.sections = 6;
    AddRunner(Vec3f(0, 0, 0), shortRunner);
    BuildGraph();
    AddPlate();
    PlateLayout below;
    below.theta = M_PI;  // the gate face faces +z, the plate lies below it
    AddPlate(below, Vec3f(0, 0, -10));
    std::vector<double> cutGates;
    const OverlapGateCheck stopAfterTheCut = [&](OverlapGateStep step, const GateNode& gate) {
        if (step != OverlapGateStep::RingPyramids) return true;
        cutGates.push_back(gate.GatePoint.z);
        return false;
    };
    EXPECT_EQ(BuildRunnerCavityOverlapMesh(objects, stopAfterTheCut), kOverlapGateFailed) << Log();
    ASSERT_EQ(cutGates.size(), 2u) << Log();
    EXPECT_NE(cutGates[0], cutGates[1]);
    EXPECT_EQ(LogLines("at the ring pyramids, status bit 16"), 2);
    EXPECT_EQ(LogLines("at the runner cut"), 0);
}

}  // namespace
}  // namespace geoweave_test
