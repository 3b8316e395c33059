#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LattixSpy.h"
#include "VolumeFixtures.h"
#include "trellis/LattixTools.h"
#include "trellis/SurfaceImplement.h"

namespace {

using namespace volume_fixtures;
using Texts = std::vector<std::pair<std::string, std::string>>;

constexpr double kPi = 3.14159265358979323846;

// A closed cylinder of radius 1 along z from 0 to 2: `sectors` nodes per ring, rings at z = 0,
// 1 and 2, each cap a fan around its centre; outward faces, relations built.
SurfacePtr Cylinder(int sectors) {
    std::vector<Vec3f> p;
    for (int ring = 0; ring < 3; ++ring)
        for (int k = 0; k < sectors; ++k) {
            const double a = 2 * kPi * k / sectors;
            p.emplace_back(std::cos(a), std::sin(a), ring);
        }
    const int bottom = static_cast<int>(p.size()), top = bottom + 1;
    p.emplace_back(0, 0, 0);
    p.emplace_back(0, 0, 2);
    std::vector<fixtures::FaceNodes> f;
    for (int k = 0; k < sectors; ++k) {
        const int k1 = (k + 1) % sectors;
        for (int ring = 0; ring < 2; ++ring) {
            const int a = ring * sectors + k, b = ring * sectors + k1;
            f.push_back({a, b, b + sectors});
            f.push_back({a, b + sectors, a + sectors});
        }
        f.push_back({bottom, k1, k});
        f.push_back({top, 2 * sectors + k, 2 * sectors + k1});
    }
    SurfacePtr s = fixtures::MakeSurface(p, f);
    CSurfaceImplement().BuildRelationship(false, s.get(), false);
    return s;
}

// The edges of the two rims (rings 0 and 2) of Cylinder(sectors), as node pairs.
std::vector<std::pair<CVertexData*, CVertexData*>> Rims(CSurfaceData* s, int sectors) {
    std::vector<std::pair<CVertexData*, CVertexData*>> rims;
    for (int ring : {0, 2})
        for (int k = 0; k < sectors; ++k)
            rims.emplace_back(s->m_VertexArray[ring * sectors + k],
                              s->m_VertexArray[ring * sectors + (k + 1) % sectors]);
    return rims;
}

// The node of `s` at exactly this position; null when none.
CVertexData* NodeAt(CSurfaceData* s, const Vec3f& p) {
    for (CVertexData* v : s->m_VertexArray)
        if (v->m_Position.x == p.x && v->m_Position.y == p.y && v->m_Position.z == p.z) return v;
    return nullptr;
}

// Remeshing with enrichment and a maximum size a quarter of the rim edges.
CLXPolishParameter Refining() { return {true, 0, false, false, 1.3, 0, 0, 0.25, false}; }

TEST(RemeshCSurfaceData, KeepsMarkedEdgesAndReturnsTheOptimisersMesh) {
    constexpr int kSectors = 12;
    // Without marks the rims are free and split like every other edge: the marks make the
    // difference.
    for (bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "rims marked" : "nothing marked");
        SurfacePtr s = Cylinder(kSectors);
        const auto rims = Rims(s.get(), kSectors);
        for (const auto& [a, b] : rims)
            CSurfaceImplement().TwoVertexIsEdge(a, b)->m_Flag = marked ? 1 : 0;
        for (CVertexData* v : s->m_VertexArray) v->m_AttachData = 77;

        lattix_spy::Recording rec;
        std::unique_ptr<CSurfaceData> out(CLattixTools::RemeshCSurfaceData(s.get(), Refining()));
        ASSERT_NE(out, nullptr);

        // The result is the optimiser's mesh, exactly: counts and a surface with relations.
        EXPECT_EQ(static_cast<int>(out->m_VertexArray.size()), rec.optimiserVertexCount);
        EXPECT_EQ(static_cast<int>(out->m_FaceArray.size()), rec.optimiserTriangleCount);
        EXPECT_GT(out->m_FaceArray.size(), 4 * s->m_FaceArray.size());
        for (CTriangleData* f : out->m_FaceArray) {
            EXPECT_TRUE(f->m_bTriangle);
            for (int k = 0; k < 3; ++k) EXPECT_NE(f->m_Edge[k], nullptr);
        }

        int kept = 0;
        for (const auto& [a, b] : rims) {
            CVertexData* na = NodeAt(out.get(), a->m_Position);
            CVertexData* nb = NodeAt(out.get(), b->m_Position);
            kept += na && nb && CSurfaceImplement().TwoVertexIsEdge(na, nb) != nullptr;
        }
        EXPECT_EQ(kept, marked ? static_cast<int>(rims.size()) : 0);

        // The input is as it was, attach words included.
        for (CVertexData* v : s->m_VertexArray) EXPECT_EQ(v->m_AttachData, 77);
        EXPECT_EQ(s->m_FaceArray.size(), 6u * kSectors);

        // Every family object made is released, in the family's order: the result is given
        // back first (the optimiser deletes it), then the session, the input mesh, the context.
        const std::vector<std::string> after = rec.CallsAfter("lattix_polish_get_mesh");
        ASSERT_GE(after.size(), 4u);
        EXPECT_EQ(std::count(after.begin(), after.end() - 3, "lattix_polish_regain_mesh"), 1);
        EXPECT_EQ(std::vector<std::string>(after.end() - 3, after.end()),
                  (std::vector<std::string>{"lattix_polish_session_delete", "lattix_mesh_delete",
                                            "lattix_context_delete"}));
    }
}

TEST(RemeshCSurfaceData, MarkedFacesAreKept) {
    SurfacePtr s = Cylinder(12);
    CTriangleData* side = s->m_FaceArray[0];
    side->m_Flag = 1;
    std::unique_ptr<CSurfaceData> out(CLattixTools::RemeshCSurfaceData(s.get(), Refining()));
    ASSERT_NE(out, nullptr);
    CVertexData* nodes[3];
    for (int k = 0; k < 3; ++k) {
        nodes[k] = NodeAt(out.get(), side->m_Vertex[k]->m_Position);
        ASSERT_NE(nodes[k], nullptr);
    }
    int found = 0;
    for (CTriangleData* f : out->m_FaceArray) {
        int shared = 0;
        for (int k = 0; k < 3; ++k)
            for (CVertexData* n : nodes) shared += f->m_Vertex[k] == n;
        found += shared == 3;
    }
    EXPECT_EQ(found, 1);
}

TEST(RemeshCSurfaceData, FailuresReleaseEverythingAndLeaveTheSurfaceAlone) {
    const char* const failing[] = {
        "lattix_context_new",
        "lattix_context_set_message_callback",
        "lattix_mesh_new",
        "lattix_mesh_set_get_edge_vertices",
        "lattix_mesh_set_get_triangle_required_property",
        "lattix_polish_session_new",
        "lattix_polish_set_surface_mesh",
        "lattix_polish_set_param",
        "lattix_polish_compute",
        "lattix_polish_get_mesh",
        // Reading the result fails: the mesh is still given back.
        "lattix_mesh_get_vertex_coordinates",
    };
    for (const char* call : failing) {
        SCOPED_TRACE(call);
        SurfacePtr s = Cylinder(6);
        for (CVertexData* v : s->m_VertexArray) v->m_AttachData = -5;
        lattix_spy::Recording rec;
        rec.failingCall = call;
        EXPECT_EQ(CLattixTools::RemeshCSurfaceData(s.get(), Refining()), nullptr);
        for (CVertexData* v : s->m_VertexArray) EXPECT_EQ(v->m_AttachData, -5);
        auto made = [&rec](const std::string& name) {
            int n = 0;
            for (const std::string& c : rec.calls) n += c == name;
            return n;
        };
        EXPECT_EQ(
            made("lattix_polish_get_mesh") > 0 && std::string(call) != "lattix_polish_get_mesh",
            made("lattix_polish_regain_mesh") == 1);
        // A made context is deleted once; a session likewise.
        EXPECT_LE(made("lattix_context_delete"), 1);
        EXPECT_LE(made("lattix_polish_session_delete"), 1);
        if (std::string(call) != "lattix_context_new") {
            EXPECT_EQ(made("lattix_context_delete"), 1);
        }
    }
}

TEST(RemeshCSurfaceData, RefusesWhatItCannotRemesh) {
    EXPECT_EQ(CLattixTools::RemeshCSurfaceData(nullptr, Refining()), nullptr);
    SurfacePtr quads = fixtures::QuadStrip(3);
    CSurfaceImplement().BuildRelationship(false, quads.get(), false);
    EXPECT_EQ(CLattixTools::RemeshCSurfaceData(quads.get(), Refining()), nullptr);
}

TEST(SetPolishParameter, SendsTheRecordAsNamedTexts) {
    lattix_context_t* context = lattix_context_new();
    ASSERT_TRUE(CLattixTools::SetLattixMessageCallback(context, false));
    lattix_polish_session_t* session = lattix_polish_session_new(context);
    ASSERT_NE(session, nullptr);

    struct Case {
        CLXPolishParameter parameter;
        Texts sent;
    };
    const Case cases[] = {
        {{true, 0, false, false, 1.3, 0, 0, -1.0, false},
         {{"verbose", "3"},
          {"enrich", "yes"},
          {"optimisation", "yes"},
          {"Hausdorff_like", "no"},
          {"element_order", "linear"},
          {"gradation", "1.300000"},
          {"remove_bad_input_surface_elements", "no"}}},
        {{false, 1, true, true, 1.05, 0, 500, 2.5, true},
         {{"verbose", "3"},
          {"enrich", "no"},
          {"optimisation", "no"},
          {"Hausdorff_like", "yes"},
          {"element_order", "quadratic"},
          {"gradation", "1.050000"},
          {"target_vertex_count", "500"},
          {"max_size", "2.500000"},
          {"remove_bad_input_surface_elements", "yes"}}},
    };
    for (const Case& c : cases) {
        lattix_spy::Recording rec;
        CLXPolishParameter p = c.parameter;
        EXPECT_EQ(CLattixTools::SetPolishParameter(session, p), 0);
        EXPECT_EQ(rec.parameters, c.sent);
    }

    // The optimisation word by value.
    const std::map<int, std::string> words{{0, "yes"}, {1, "no"}, {2, "only"}, {3, "yes"}};
    for (const auto& [optimisation, word] : words) {
        lattix_spy::Recording rec;
        CLXPolishParameter p{true, optimisation, false, false, 1.3, 0, 0, 0.0, false};
        EXPECT_EQ(CLattixTools::SetPolishParameter(session, p), 0);
        ASSERT_GE(rec.parameters.size(), 3u);
        EXPECT_EQ(rec.parameters[2], std::make_pair(std::string("optimisation"), word))
            << optimisation;
    }

    // The first refusal stops the sending.
    {
        lattix_spy::Recording rec;
        rec.failingCall = "lattix_polish_set_param";
        CLXPolishParameter p = Refining();
        EXPECT_NE(CLattixTools::SetPolishParameter(session, p), 0);
        EXPECT_EQ(rec.parameters.size(), 1u);
    }
    lattix_polish_session_delete(session);
    lattix_context_delete(context);
}

// A family mesh held in memory, deleted with the test.
struct MemoryMesh {
    lattix_context_t* context = lattix_context_new();
    lattix_mesh_t* mesh = lattix_mesh_new_in_memory(context);
    ~MemoryMesh() {
        lattix_mesh_delete(mesh);
        lattix_context_delete(context);
    }
};

TEST(TransformLattixMeshToSurfaceData, NodesAndFacesFollowTheMeshNumbers) {
    MemoryMesh m;
    const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    lattix_mesh_set_vertex_count(m.mesh, 4);
    for (int i = 0; i < 4; ++i) lattix_mesh_set_vertex_coordinates(m.mesh, i + 1, xyz[i]);
    const int tri[2][3] = {{1, 2, 3}, {3, 2, 4}};
    lattix_mesh_set_triangle_count(m.mesh, 2);
    for (int t = 0; t < 2; ++t) lattix_mesh_set_triangle_vertices(m.mesh, t + 1, tri[t]);

    std::unique_ptr<CSurfaceData> s(CLattixTools::TransformLattixMeshToSurfaceData(m.mesh));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->m_VertexArray.size(), 4u);
    ASSERT_EQ(s->m_FaceArray.size(), 2u);
    EXPECT_EQ(s->m_VertexArray[3]->m_Position, Vec3f(1, 1, 0));
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s->m_FaceArray[t]->m_Vertex[k], s->m_VertexArray[tri[t][k] - 1]);
    // Relations are built: the shared edge knows both faces.
    CEdgeData* shared =
        CSurfaceImplement().TwoVertexIsEdge(s->m_VertexArray[1], s->m_VertexArray[2]);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->m_FaceArray.size(), 2u);

    // A triangle naming a vertex that does not exist, and an unreadable mesh, give null.
    const int bad[3] = {1, 2, 5};
    lattix_mesh_set_triangle_vertices(m.mesh, 2, bad);
    EXPECT_EQ(CLattixTools::TransformLattixMeshToSurfaceData(m.mesh), nullptr);
    EXPECT_EQ(CLattixTools::TransformLattixMeshToSurfaceData(nullptr), nullptr);
}

TEST(EdgeCallbacks, AnswerFromTheEdgeListAndTheFaceMarks) {
    SurfacePtr s = Cylinder(6);
    std::vector<int64_t> saved;
    CLattixTools::BackUpAndSetVertexAttachData(s.get(), saved);
    std::vector<CEdgeData*> array;
    CSurfaceImplement().Surface_Edge_Array(s.get(), array);
    std::vector<void*> edges(array.begin(), array.end());
    array[1]->m_Flag = 4;
    s->m_FaceArray[2]->m_Flag = 1;

    int v[2], required = -1;
    EXPECT_EQ(EdgeVerticesCallback(2, v, &edges), 0);
    EXPECT_EQ(s->m_VertexArray[v[0] - 1], array[1]->m_Vertex[0]);
    EXPECT_EQ(s->m_VertexArray[v[1] - 1], array[1]->m_Vertex[1]);
    EXPECT_EQ(EdgeRequiredCallback(2, &required, &edges), 0);
    EXPECT_EQ(required, 1);
    EXPECT_EQ(EdgeRequiredCallback(1, &required, &edges), 0);
    EXPECT_EQ(required, 0);
    EXPECT_EQ(TriangleRequiredCallback(3, &required, &s->m_FaceArray), 0);
    EXPECT_EQ(required, 1);
    EXPECT_EQ(TriangleRequiredCallback(1, &required, &s->m_FaceArray), 0);
    EXPECT_EQ(required, 0);

    const int outside = static_cast<int>(edges.size()) + 1;
    EXPECT_EQ(EdgeVerticesCallback(outside, v, &edges), -1);
    EXPECT_EQ(EdgeRequiredCallback(0, &required, &edges), -1);
    EXPECT_EQ(TriangleRequiredCallback(static_cast<int>(s->m_FaceArray.size()) + 1, &required,
                                       &s->m_FaceArray),
              -1);
    CLattixTools::RestoreVertexAttachData(s.get(), saved);
}

}  // namespace
