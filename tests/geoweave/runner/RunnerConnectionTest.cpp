// The runner connection to the part mesh: a runner line ending just above a plate presses its
// end skin into the plate, which stays closed and valid; debug files go into the debug
// folder only, and only when asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../channelmesh/MouldFixture.h"
#include "../channels/ChannelFixture.h"
#include "../facade/ModelFixture.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "common/RelationChecker.h"
#include "trellis/KilnboxPrograms.h"
#include "trellis/repair/RepairFixtures.h"
#include "win/WinApi.h"

namespace geoweave_test {
namespace {

using fixtures::SurfacePtr;
using repairfix::EnvScope;
using repairfix::TempFolder;

constexpr double kSide = 40.0, kThickness = 4.0, kRunnerRadius = 2.0;
const Vec3f kFootprintCentre(20.0, 20.0, kThickness);

// A closed plate of kSide x kSide x kThickness from the origin, 8 x 8 squares a side, outward
// triangles, relations built, as a plain part-cavity object.
SurfacePtr Plate() {
    SurfacePtr s = repairfix::DividedCubeWithout(8, {});
    for (CVertexData* v : s->m_VertexArray)
        v->m_Position =
            Vec3f(v->m_Position.x * kSide, v->m_Position.y * kSide, v->m_Position.z * kThickness);
    for (CTriangleData* f : s->m_FaceArray) {
        f->m_Normal = (f->m_Vertex[1]->m_Position - f->m_Vertex[0]->m_Position)
                          .cross(f->m_Vertex[2]->m_Position - f->m_Vertex[0]->m_Position);
        f->m_Normal.normalize();
    }
    s->m_DomainCode = -1;
    s->m_State = CSurfaceData::kPlainMesh;
    return s;
}

// Every edge held by exactly two faces.
bool IsClosed(CSurfaceData* s) {
    for (CTriangleData* f : s->m_FaceArray)
        for (int k = 0; k < f->GetNodeCount(); ++k)
            if (f->m_Edge[k] == nullptr || f->m_Edge[k]->m_FaceArray.size() != 2) return false;
    return true;
}

bool OnPlateSides(const Vec3f& p) {
    auto at = [](double c, double value) { return std::fabs(c - value) < 1e-6; };
    return at(p.x, 0) || at(p.x, kSide) || at(p.y, 0) || at(p.y, kSide) || at(p.z, 0) ||
           at(p.z, kThickness);
}

// The top-side nodes at the runner radius from the footprint centre.
int RimNodes(CSurfaceData* s) {
    int n = 0;
    for (CVertexData* v : s->m_VertexArray)
        if (std::fabs(v->m_Position.z - kThickness) < 1e-6 &&
            std::fabs(v->m_Position.distance(kFootprintCentre) - kRunnerRadius) < 1e-6)
            ++n;
    return n;
}

// The regular files below `folder`, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.insert(std::filesystem::relative(e.path(), folder).string());
    return files;
}

// The vertices the remesher was told to keep, read from its input exchange mesh.
std::vector<Vec3f> RequiredVertices(const std::string& meshText) {
    std::istringstream in(meshText);
    std::vector<Vec3f> vertices, required;
    std::string word;
    while (in >> word) {
        if (word == "Vertices") {
            int n = 0, ref = 0;
            in >> n;
            vertices.resize(n);
            for (Vec3f& v : vertices) in >> v.x >> v.y >> v.z >> ref;
        } else if (word == "RequiredVertices") {
            int n = 0, k = 0;
            in >> n;
            for (int i = 0; i < n && in >> k; ++i) required.push_back(vertices.at(k - 1));
        }
    }
    return required;
}

// Works in `folder` for the scope, so a file written by a relative name shows there.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& folder) : m_Old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingDirectory() { std::filesystem::current_path(m_Old); }

private:
    std::filesystem::path m_Old;
};

class RunnerConnectionTest : public ::testing::Test {
protected:
    void TearDown() override {
        ResetModel();
        ResetVolumeLines();
    }

    /// A vertical runner of radius 2 from 26 mm above the plate down to 1 mm above it, over
    /// the plate's middle.
    void RunnerAbovePlate() {
        gui.BuildStraightLine(20, 20, 30, 20, 20, kThickness + 1.0, kRunnerRadius, kRunnerRadius,
                              kRunnerRadius, kRunnerRadius, kRunnerRadius, kRunnerRadius, 1.0,
                              false, 0, 0.0, false, 0, 0.0, 0.0, Vec3f(), 0, CString(),
                              ChannelDraftPara());
    }

    HostViewScope host;
    TempFolder temp;
    std::string data = temp.Folder("data");
    std::string work = temp.Folder("cwd");
    EnvScope dataScope{"MOLVEX_DATA", data};
    // The remesher is run through a script that keeps a copy of the mesh it is given.
    std::string real = win::NativePath(GetKilnboxProgramPath(kAdaptiveRemesherProgram).GetString());
    std::string programs = temp.Folder("programs");
    std::string seenMesh = temp.Path("seen.mesh");
    EnvScope kilnbox{"MOLVEX_KILNBOX", programs};
    IGES_GUI gui;

    void SetUp() override {
        temp.Script(programs + "/" + kAdaptiveRemesherProgram,
                    "cp \"$6.back.mesh\" '" + seenMesh + "'\nexec '" + real + "' \"$@\"");
        ResetModel();
        ResetVolumeLines();
    }
};

TEST_F(RunnerConnectionTest, EndSkinIsPressedIntoThePlateWhichStaysClosed) {
    for (bool debugFiles : {false, true}) {
        SCOPED_TRACE(debugFiles ? "debug files asked for" : "no debug files");
        ResetVolumeLines();
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        std::filesystem::remove(seenMesh);
        RunnerAbovePlate();
        SurfacePtr plate = Plate();
        const size_t nodesBefore = plate->m_VertexArray.size();
        ASSERT_EQ(RimNodes(plate.get()), 0);
        CArray<CSurfaceData*> objects;
        objects.Add(plate.get());
        gui.m_RunnerDebugFiles = debugFiles;
        {
            const WorkingDirectory inWork(work);
            gui.ConnectRunner_Zask(objects, L"ignored");
        }

        ASSERT_EQ(objects.GetSize(), 1);
        EXPECT_EQ(objects[0], plate.get());
        // The pressed rim of the runner's end, at least one node per ring position.
        EXPECT_GE(RimNodes(plate.get()), 6);
        EXPECT_GT(plate->m_VertexArray.size(), nodesBefore);
        for (CVertexData* v : plate->m_VertexArray)
            EXPECT_TRUE(OnPlateSides(v->m_Position)) << "a node off the plate";
        EXPECT_EQ(fixtures::CheckRelations(plate.get()), "");
        EXPECT_TRUE(IsClosed(plate.get()));
        EXPECT_NEAR(mouldfix::EnclosedVolume(plate.get()), kSide * kSide * kThickness, 1e-6);
        // The remesh was asked to keep the neighbours of the pressed rim: nodes on the top
        // side, within a grid square of the rim.
        const std::vector<Vec3f> kept = RequiredVertices(repairfix::ReadText(seenMesh));
        EXPECT_GE(kept.size(), 6u);
        for (const Vec3f& v : kept) {
            EXPECT_NEAR(v.z, kThickness, 1e-9);
            EXPECT_LE(v.distance(kFootprintCentre), kRunnerRadius + 5.0 * std::sqrt(2.0));
        }
        EXPECT_EQ(SolidMeshUnderConstruction, nullptr);

        EXPECT_TRUE(FilesBelow(work).empty()) << "a file written in the working folder";
        const std::set<std::string> expected =
            debugFiles
                ? std::set<std::string>{"Molvex/MeshDebug/fff.pg3", "Molvex/MeshDebug/ori.stl",
                                        "Molvex/MeshDebug/ori_1.stl"}
                : std::set<std::string>{};
        EXPECT_EQ(FilesBelow(data), expected);
    }
}

TEST_F(RunnerConnectionTest, WithoutAPartNearAFreeEndNothingChanges) {
    struct Case {
        const char* name;
        void (*change)(CSurfaceData* plate, IGES_GUI& gui);
    } cases[] = {
        {"the object is a mould block", [](CSurfaceData* p, IGES_GUI&) { p->m_DomainCode = 0; }},
        {"the object waits for meshing",
         [](CSurfaceData* p, IGES_GUI&) { p->m_State = CSurfaceData::kCadNotMeshed; }},
        {"no volume lines", [](CSurfaceData*, IGES_GUI&) { ResetVolumeLines(); }},
        {"both ends joined: a closed triangle of lines",
         [](CSurfaceData*, IGES_GUI& gui) {
             ResetVolumeLines();
             const Vec3f a(10, 10, 10), b(30, 10, 10), c(20, 30, 10);
             const Vec3f ends[3][2] = {{a, b}, {b, c}, {c, a}};
             for (const auto& e : ends)
                 gui.BuildStraightLine(e[0].x, e[0].y, e[0].z, e[1].x, e[1].y, e[1].z, 1, 1, 1, 1,
                                       1, 1, 1.0, false, 0, 0.0, false, 0, 0.0, 0.0, Vec3f(), 0,
                                       CString(), ChannelDraftPara());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetVolumeLines();
        RunnerAbovePlate();
        SurfacePtr plate = Plate();
        c.change(plate.get(), gui);
        std::vector<Vec3f> before;
        for (CVertexData* v : plate->m_VertexArray) before.push_back(v->m_Position);
        const size_t faces = plate->m_FaceArray.size();
        CArray<CSurfaceData*> objects;
        objects.Add(plate.get());

        gui.ConnectRunner_Zask(objects, CString());

        ASSERT_EQ(plate->m_VertexArray.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(plate->m_VertexArray[i]->m_Position.distance(before[i]), 0.0);
        EXPECT_EQ(plate->m_FaceArray.size(), faces);
        EXPECT_EQ(SolidMeshUnderConstruction, nullptr);
        EXPECT_TRUE(FilesBelow(data).empty());
        EXPECT_FALSE(std::filesystem::exists(seenMesh)) << "the remesher ran";
    }
}

}  // namespace
}  // namespace geoweave_test
