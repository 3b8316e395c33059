#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VolumeFixtures.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace volume_fixtures;

// A context that is deleted with the test.
struct Context {
    lattix_context_t* context = lattix_context_new();
    ~Context() { lattix_context_delete(context); }
};

TEST(SurfaceCallbacks, AnswerFromTheSurfaceAndRefuseWhatIsNotThere) {
    SurfacePtr cube = fixtures::Cube();
    std::vector<int64_t> saved;
    CLattixTools::BackUpAndSetVertexAttachData(cube.get(), saved);
    int count = 0;
    EXPECT_EQ(SurfaceVertexCountCallback(&count, cube.get()), 0);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(PtrVectorCountCallback(&count, cube.get()), 0);
    EXPECT_EQ(count, 12);
    std::vector<CEdgeData*> edges(5);
    EXPECT_EQ(PtrVectorCountCallback(&count, &edges), 0);
    EXPECT_EQ(count, 5);

    double xyz[3];
    EXPECT_EQ(SurfaceVertexCoordinatesCallback(8, xyz, cube.get()), 0);
    EXPECT_EQ(xyz[0], 1.0);
    EXPECT_EQ(xyz[1], 1.0);
    EXPECT_EQ(xyz[2], 1.0);
    EXPECT_EQ(SurfaceVertexCoordinatesCallback(0, xyz, cube.get()), -1);
    EXPECT_EQ(SurfaceVertexCoordinatesCallback(9, xyz, cube.get()), -1);

    // Face 1 is (0, 2, 3): its nodes' numbers are 1, 3, 4.
    int v[3];
    EXPECT_EQ(SurfaceTriangleVerticesCallback(1, v, cube.get()), 0);
    EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(SurfaceTriangleVerticesCallback(13, v, cube.get()), -1);
    EXPECT_EQ(SurfaceTriangleVerticesCallback(0, v, cube.get()), -1);
    CLattixTools::RestoreVertexAttachData(cube.get(), saved);
}

TEST(SurfaceCallbacks, NeverReadAFaceWithAnotherNodesNumber) {
    SurfacePtr cube = fixtures::Cube();
    std::vector<int64_t> saved;
    CLattixTools::BackUpAndSetVertexAttachData(cube.get(), saved);
    int v[3];
    // A node missing from the node vector keeps a stale word naming node 2.
    CVertexData stray(5, 5, 5);
    stray.m_AttachData = 2;
    CVertexData* kept = cube->m_FaceArray[0]->m_Vertex[1];
    cube->m_FaceArray[0]->m_Vertex[1] = &stray;
    EXPECT_EQ(SurfaceTriangleVerticesCallback(1, v, cube.get()), -1);
    cube->m_FaceArray[0]->m_Vertex[1] = kept;
    // A quadrangle is refused rather than read as its first three nodes.
    cube->m_FaceArray[0]->m_bTriangle = false;
    EXPECT_EQ(SurfaceTriangleVerticesCallback(1, v, cube.get()), -1);
    cube->m_FaceArray[0]->m_bTriangle = true;
    EXPECT_EQ(SurfaceTriangleVerticesCallback(1, v, cube.get()), 0);
    CLattixTools::RestoreVertexAttachData(cube.get(), saved);
}

TEST(AttachWords, AreNumberedFromOneAndPutBackEvenForANodeListedTwice) {
    SurfacePtr cube = fixtures::Cube();
    for (CVertexData* v : cube->m_VertexArray) v->m_AttachData = reinterpret_cast<int64_t>(v);
    cube->m_VertexArray.push_back(cube->m_VertexArray[3]);  // node 3 listed again
    std::vector<int64_t> saved;
    CLattixTools::BackUpAndSetVertexAttachData(cube.get(), saved);
    ASSERT_EQ(saved.size(), 9u);
    for (int i = 0; i < 8; ++i)
        if (i != 3) {
            EXPECT_EQ(cube->m_VertexArray[i]->m_AttachData, i + 1);
        }
    EXPECT_EQ(cube->m_VertexArray[3]->m_AttachData, 9);
    CLattixTools::RestoreVertexAttachData(cube.get(), saved);
    cube->m_VertexArray.pop_back();
    for (CVertexData* v : cube->m_VertexArray)
        EXPECT_EQ(v->m_AttachData, reinterpret_cast<int64_t>(v));

    // A vector of another length restores nothing; a null surface empties the vector.
    std::vector<int64_t> shorter(3, 0);
    CLattixTools::RestoreVertexAttachData(cube.get(), shorter);
    EXPECT_EQ(cube->m_VertexArray[0]->m_AttachData,
              reinterpret_cast<int64_t>(cube->m_VertexArray[0]));
    CLattixTools::BackUpAndSetVertexAttachData(nullptr, shorter);
    EXPECT_TRUE(shorter.empty());
}

// A family mesh read from a GMF file: ten vertices and one cell of each kind, the
// tetrahedron's last vertex `last`; null when the family refuses the file.
lattix_mesh_t* MixedMesh(lattix_context_t* context, const DataFolder& folder, int last) {
    const std::string path = folder.Path("mixed.mesh");
    std::ofstream out(path);
    out << "MeshVersionFormatted 2\nDimension 3\nVertices\n10\n";
    for (int i = 1; i <= 10; ++i) out << 1.0 * i << ' ' << 2.0 * i << ' ' << 0.5 * i << " 0\n";
    out << "Tetrahedra\n1\n1 2 3 " << last << " 4\n";
    out << "Pyramids\n1\n1 2 3 4 5 5\nPrisms\n1\n1 2 3 4 5 6 6\n";
    out << "Hexahedra\n1\n1 2 3 4 5 6 7 10 8\nEnd\n";
    out.close();
    return lattix_mesh_new_read_mesh(context, path.c_str());
}

// The family's cells are right-handed; ours take the documented node orders (tetrahedron
// 0 2 1 3, pyramid 0 3 2 1 4, prism 0 2 1 3 5 4, hexahedron 0 3 2 1 4 7 6 5).
TEST(TransformLattixMeshToSolidData, CopiesEveryCellKindWithZeroBasedNodesTurnedAndTags) {
    DataFolder data;
    Context c;
    lattix_mesh_t* mesh = MixedMesh(c.context, data, 9);
    ASSERT_NE(mesh, nullptr);
    SolidPtr solid(CLattixTools::TransformLattixMeshToSolidData(mesh));
    ASSERT_TRUE(solid);
    ASSERT_EQ(solid->m_VertexDataVector->size(), 10u);
    EXPECT_EQ((*solid->m_VertexDataVector)[9], Vec3f(10, 20, 5));
    ASSERT_EQ(solid->m_TetrahedralDataVector->size(), 1u);
    ASSERT_EQ(solid->m_PyramidDataVector->size(), 1u);
    ASSERT_EQ(solid->m_PrismDataVector->size(), 1u);
    ASSERT_EQ(solid->m_HexahedralDataVector->size(), 1u);
    const CTetrahedralDataNew& tet = (*solid->m_TetrahedralDataVector)[0];
    EXPECT_EQ(std::vector<int>(tet.m_NodeIndex, tet.m_NodeIndex + 4),
              (std::vector<int>{0, 2, 1, 8}));
    EXPECT_EQ(tet.m_Attribute, 4u);
    EXPECT_EQ(tet.m_Type, CSolidBasicCell::kTetrahedron);
    const CPyramidDataNew& pyramid = (*solid->m_PyramidDataVector)[0];
    EXPECT_EQ(std::vector<int>(pyramid.m_PyramidNodeIndex, pyramid.m_PyramidNodeIndex + 5),
              (std::vector<int>{0, 3, 2, 1, 4}));
    EXPECT_EQ(pyramid.m_Attribute, 5u);
    const CPrismDataNew& prism = (*solid->m_PrismDataVector)[0];
    EXPECT_EQ(std::vector<int>(prism.m_NodeIndex, prism.m_NodeIndex + 6),
              (std::vector<int>{0, 2, 1, 3, 5, 4}));
    EXPECT_EQ(prism.m_Attribute, 6u);
    const CHexahedralDataNew& hexahedron = (*solid->m_HexahedralDataVector)[0];
    EXPECT_EQ(std::vector<int>(hexahedron.m_NodeIndex, hexahedron.m_NodeIndex + 8),
              (std::vector<int>{0, 3, 2, 1, 4, 9, 6, 5}));
    EXPECT_EQ(hexahedron.m_Attribute, 8u);
    EXPECT_EQ(solid->m_DomainCode, 1);
}

TEST(TransformLattixMeshToSolidData, RefusesCellsNamingMissingVertices) {
    DataFolder data;
    Context c;
    for (int bad : {0, 11}) {
        // The family may refuse such a file already; a mesh it lends must not pass either.
        lattix_mesh_t* mesh = MixedMesh(c.context, data, bad);
        if (mesh == nullptr) continue;
        EXPECT_EQ(CLattixTools::TransformLattixMeshToSolidData(mesh), nullptr) << bad;
        lattix_mesh_delete(mesh);
    }
    EXPECT_EQ(CLattixTools::TransformLattixMeshToSolidData(nullptr), nullptr);
}

TEST(TransformLattixMeshToSolidData, AnEmptyMeshGivesAnEmptySolid) {
    Context c;
    lattix_mesh_t* mesh = lattix_mesh_new_in_memory(c.context);
    SolidPtr solid(CLattixTools::TransformLattixMeshToSolidData(mesh));
    ASSERT_TRUE(solid);
    EXPECT_TRUE(solid->m_VertexDataVector->empty());
    EXPECT_TRUE(solid->m_TetrahedralDataVector->empty());
}

TEST(SetLattixMessageCallback, InstallsTheSilentCallbackAndEmptiesTheLog) {
    DataFolder data;
    std::filesystem::create_directory(data.Path("Molvex"));
    const std::string log = data.Path("Molvex/SurfaceMeshInfo.txt");
    std::ofstream(log) << "an earlier run\n";
    Context c;
    EXPECT_FALSE(CLattixTools::SetLattixMessageCallback(nullptr, true));

    ASSERT_TRUE(CLattixTools::SetLattixMessageCallback(c.context, false));
    EXPECT_EQ(std::filesystem::file_size(log), 15u);
    ASSERT_TRUE(CLattixTools::SetLattixMessageCallback(c.context, true));
    EXPECT_EQ(std::filesystem::file_size(log), 0u);

    lattix_message_callback_t callback = nullptr;
    void* userData = nullptr;
    ASSERT_EQ(lattix_context_get_message_callback(c.context, &callback, &userData), 0);
    EXPECT_EQ(callback, &IgnoreLattixMessageCallback);
    const CString& path = *static_cast<const CString*>(userData);
    EXPECT_EQ(path, CString::FromUtf8(data.Path()) + L"\\Molvex\\SurfaceMeshInfo.txt");
    EXPECT_EQ(IgnoreLattixMessageCallback(nullptr, userData), 0);
}

TEST(SetLattixMessageCallback, CreatesNoFolderForTheLog) {
    DataFolder data;
    Context c;
    ASSERT_TRUE(CLattixTools::SetLattixMessageCallback(c.context, true));
    EXPECT_FALSE(std::filesystem::exists(data.Path("Molvex")));
}

TEST(MesherLimits, ThreadsAreTheProcessorsAndMemoryNeverDropsBelowOne) {
    const unsigned n = std::thread::hardware_concurrency();
    EXPECT_EQ(CLattixTools::GetLattixMaxThreadNum(), n ? static_cast<int>(n) : 1);
    EXPECT_EQ(CLattixTools::GetLattixMaxMemory(1e12), 1);
    EXPECT_EQ(CLattixTools::GetLattixMaxMemory(std::nan("")), 1);
    const int all = CLattixTools::GetLattixMaxMemory(0.0);
    EXPECT_GE(all, 1);
    const int less = CLattixTools::GetLattixMaxMemory(all > 200 ? 100.5 : 0.0);
    // Truncated toward zero after the reserve; memory may move a little between the calls.
    if (all > 200) {
        EXPECT_NEAR(less, all - 101, 64);
    }
}

TEST(ClearExtraEnvVars, BlanksTheOlderMesherVariables) {
    setenv("Volumex_MESSAGES", "1", 1);
    setenv("Volumex_SRAC", "/somewhere", 1);
    CLattixTools::ClearExtraEnvVars();
    ASSERT_NE(std::getenv("Volumex_MESSAGES"), nullptr);
    EXPECT_STREQ(std::getenv("Volumex_MESSAGES"), "");
    ASSERT_NE(std::getenv("Volumex_SRAC"), nullptr);
    EXPECT_STREQ(std::getenv("Volumex_SRAC"), "");
    unsetenv("Volumex_MESSAGES");
    unsetenv("Volumex_SRAC");
}

}  // namespace
