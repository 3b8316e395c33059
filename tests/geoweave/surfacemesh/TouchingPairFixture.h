// Two touching bodies taken along the surface-meshing road up to the contact repairs: host,
// coincidence tables, the combined mesh and each body meshed alone, with the checks the
// repairs' tests share.
#pragma once

#include <BRepPrimAPI_MakeBox.hxx>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "../../common/RelationChecker.h"
#include "SurfaceMeshFixture.h"
#include "forge/ForgeHostApp.h"
#include "geoweave/IGES_GUI.h"
#include "surfacemesh/internal/FcxBodyMeshing.h"

namespace surfacemesh_test {

using Point = std::tuple<long, long, long>;

// A position rounded to 1e-6 mm, for comparing nodes of different surfaces.
inline Point Rounded(const Vec3f& p) {
    return {std::lround(p.x * 1e6), std::lround(p.y * 1e6), std::lround(p.z * 1e6)};
}

// Closed, conformal and consistently oriented: every directed node pair of the triangles is
// used once, and its reverse once.
inline std::string CheckClosedOriented(const CSurfaceData& s) {
    std::map<std::pair<const CVertexData*, const CVertexData*>, int> uses;
    for (const CTriangleData* f : s.m_FaceArray)
        for (int k = 0; k < 3; ++k) ++uses[{f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]}];
    for (const auto& [pair, count] : uses) {
        if (count != 1) return "a directed edge is used twice";
        if (uses.count({pair.second, pair.first}) == 0) return "an edge is open";
    }
    return "";
}

// The positions of the nodes on the plane x = 10.
inline std::set<Point> ContactNodes(const CSurfaceData& s) {
    std::set<Point> out;
    for (const CTriangleData* f : s.m_FaceArray)
        for (const CVertexData* v : {f->m_Vertex[0], f->m_Vertex[1], f->m_Vertex[2]})
            if (std::abs(v->m_Position.x - 10.0) < 1e-9) out.insert(Rounded(v->m_Position));
    return out;
}

// A repaired surface of one of the 10 mm boxes: relations sound, closed and consistently
// oriented, with the box's area (nothing covered twice, nothing lost).
inline void ExpectSoundBox(CSurfaceData* s) {
    EXPECT_EQ(fixtures::CheckRelations(s), "");
    EXPECT_EQ(CheckClosedOriented(*s), "");
    EXPECT_NEAR(CSurfaceImplement::CalSurfMeshArea(s), 600.0, 1e-6);
}

// A block 6 mm high standing on part of the top (z = 3) of a plate of 30 x 24 x 3 mm; its
// footprint is x..x + dx, y..y + dy.
struct Footprint {
    double x, y, dx, dy;
};
inline TopoDS_Shape BlockOnPlate(const Footprint& b) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, Box(30, 24, 3));
    builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(b.x, b.y, 3), b.dx, b.dy, 6).Shape());
    return compound;
}

// The whole road of one touching pair up to the repair: host, tables, combined mesh at
// `combinedSize` and each body alone at `bodySize` (millimetres). The two boxes meet on
// x = 10, or with a footprint the block stands on the plate.
struct TouchingPair {
    HostScope host;
    CComPtr<CForgeHostApp> app;
    bool onPlate;
    CComPtr<CForgeDocument> doc;
    std::vector<CComPtr<IForgeBody>> bodies;
    GroupRequest request;
    std::unique_ptr<CSurfaceData> combined;

    TouchingPair(double combinedSize, double bodySize, const Footprint* block = nullptr)
        : onPlate(block != nullptr),
          doc(OpenDocument(block != nullptr ? BlockOnPlate(*block) : TouchingBoxes())),
          bodies(Bodies(doc)) {
        app.Attach(CForgeHostApp::Create());
        COCCGeometry().SetHalyard(app.p(), ForgeEntityKey);
        for (int b = 0; b < 2; ++b) request.AddBody(0, bodies[b], b, {ContactFace(b).p()});
        request.Build();

        std::vector<double> faces(16, combinedSize), edges(40, combinedSize);
        FcxParallelRunValues values;
        values.GlobalSize = values.BodySize = combinedSize;
        CSurfaceData* all = nullptr;
        MeshFcxBodiesInParallel(&all, request.groups[0], nullptr, nullptr, faces, edges, values);
        combined.reset(all);
        m_DataSurfaceTool.BuildRelationship(true, all, false);

        for (int b = 0; b < 2; ++b) {
            CSurfaceData* object = request.objects[b];
            object->m_MeshSize = bodySize;
            object->m_Gradation = 1.2;
            object->m_MinSizeRatio = -1.0;
            object->m_SizeMode = 1;
            std::vector<AssignTriangleSizeEx> sizes;
            IGES_GUI gui;
            EXPECT_EQ(gui.DoFacetor_ForHalyardAPI_SingleBody(object, bodies[b].p(), sizes, false),
                      0);
        }
        // The single-body call unbinds the host's bodies when it ends; the repair needs them.
        CArray<CComPtr<IForgeBody>> list;
        for (const auto& body : bodies) list.Add(body);
        COCCGeometry().SetForgecadBodyData(list, list, nullptr, false);
    }
    ~TouchingPair() {
        COCCGeometry().RemoveForgecadBodyData();
        COCCGeometry().SetHalyard(nullptr, 0);
    }
    void Repair() {
        COCCGeometry worker;
        worker.CleanFacetorResult(request.objects, combined.get());
        worker.RepairOverlapBetweenSurfaces(0, request.groups[0], request.objects, combined.get());
    }
    CComPtr<IForgeFace> ContactFace(int b) {
        return onPlate ? FaceOnPlane(bodies[b], 3, true) : FaceOnPlane(bodies[b], 10);
    }
    LONG ContactFaceId(int b) { return IdOf(ContactFace(b).p()); }
};

}  // namespace surfacemesh_test
