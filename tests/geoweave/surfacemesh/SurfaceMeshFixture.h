// Host bodies for the surface-meshing tests: Open CASCADE shapes in millimetres held by the
// Open CASCADE host (which answers in metres), the entity key bound for the test, and a
// private data folder for the mesher log.
#pragma once

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "platform/forge/OccFixtures.h"
#include "surfacemesh/internal/BodyEntityTables.h"
#include "trellis/io/IoTestSupport.h"

namespace surfacemesh_test {

using namespace forge_test;

/// Binds the entity key for a test and restores the previous one; points $MOLVEX_DATA at a
/// private folder with the product folder in it, so that the mesher log can be written.
class HostScope {
public:
    HostScope() : previousKey_(ForgeEntityKey) {
        ForgeEntityKey = 7;
        const char* data = std::getenv("MOLVEX_DATA");
        if (data != nullptr) previousData_ = data, hadData_ = true;
        std::filesystem::create_directories(folder_.Path("Molvex"));
        setenv("MOLVEX_DATA", folder_.Folder().c_str(), 1);
    }
    ~HostScope() {
        ForgeEntityKey = previousKey_;
        if (hadData_) {
            setenv("MOLVEX_DATA", previousData_.c_str(), 1);
        } else {
            unsetenv("MOLVEX_DATA");
        }
    }
    std::string LogPath() { return folder_.Path("Molvex/SurfaceMeshInfo.txt"); }

private:
    long previousKey_;
    std::string previousData_;
    bool hadData_ = false;
    iotest::TempDir folder_;
};

/// A box of the given size with its corner at the origin offset by `x` along x.
inline TopoDS_Shape Box(double dx, double dy, double dz, double x = 0.0) {
    return BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), dx, dy, dz).Shape();
}

/// Three boxes side by side, apart from each other: three bodies.
inline TopoDS_Shape ThreeBoxes() {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, Box(10, 20, 30, 0));
    builder.Add(compound, Box(8, 8, 8, 30));
    builder.Add(compound, Box(5, 12, 6, 60));
    return compound;
}

/// The host id of an entity under the test key.
template <class T>
LONG IdOf(T* entity) {
    LONG id = 0;
    entity->GetEntityId(static_cast<LONG>(ForgeEntityKey), FORGE_ID_STORED, &id, nullptr);
    return id;
}

// Two bodies in one document: unit boxes of 10 mm meeting on the plane x = 10.
inline TopoDS_Shape TouchingBoxes() {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, Box(10, 10, 10, 0));
    builder.Add(compound, Box(10, 10, 10, 10));
    return compound;
}

// The face of `body` whose box lies on the plane x = `x` (or z = `x` with `onZ`).
inline CComPtr<IForgeFace> FaceOnPlane(IForgeBody* body, double x, bool onZ = false) {
    for (const auto& face : Faces(body)) {
        double box[6];
        face->GetBox(box);
        const int k = onZ ? 2 : 0;
        if (std::abs(box[k] - x * kScale) < 1e-9 && std::abs(box[k + 3] - x * kScale) < 1e-9)
            return face;
    }
    return nullptr;
}

// The model side of a request: one object per body, in group 0, listing the given faces.
struct GroupRequest {
    std::vector<std::unique_ptr<CSurfaceData>> owned;
    CArray<CSurfaceData*> objects;
    CArray<GHashTable*> groups;
    GHashTable* listed =
        g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr,
                              reinterpret_cast<GDestroyNotify>(g_hash_table_destroy));
    std::vector<GHashTable*> groupTables;

    // Body b of `bodies` (host body index b, number b + 1) with its listed faces.
    void AddBody(int group, IForgeBody* body, int index, std::vector<IForgeFace*> faces) {
        body->SetEntityId(static_cast<LONG>(ForgeEntityKey), index + 1);
        auto object = std::make_unique<CSurfaceData>();
        object->m_GroupNumber = group;
        object->m_HostBodyIndex = index;
        objects.Add(object.get());
        owned.push_back(std::move(object));
        while (groups.GetSize() <= group) {
            groupTables.push_back(g_hash_table_new(g_direct_hash, g_direct_equal));
            groups.Add(groupTables.back());
        }
        g_hash_table_insert(groups[group], GINT_TO_POINTER(index + 1), body);
        GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (size_t k = 0; k < faces.size(); ++k)
            g_hash_table_insert(table, GINT_TO_POINTER(static_cast<int>(k) + 1), faces[k]);
        g_hash_table_insert(listed, GINT_TO_POINTER(index + 1), table);
    }
    ~GroupRequest() {
        COCCGeometry worker;
        worker.FreeBodyEntityTables(&BodyEntityTables, GroupEntityRanges);
        for (GHashTable* t : groupTables) g_hash_table_destroy(t);
        g_hash_table_destroy(listed);
    }
    void Build() {
        COCCGeometry worker;
        worker.BuildBodyEntityTables(objects, &groups, listed);
    }
};

/// The smallest angle (degrees) of a surface's triangles.
inline double SmallestAngle(const CSurfaceData& s) {
    double smallest = 180.0;
    for (const CTriangleData* f : s.m_FaceArray)
        for (int k = 0; k < 3; ++k) {
            const Vec3f u = f->m_Vertex[(k + 1) % 3]->m_Position - f->m_Vertex[k]->m_Position;
            const Vec3f v = f->m_Vertex[(k + 2) % 3]->m_Position - f->m_Vertex[k]->m_Position;
            smallest = std::min(smallest, std::atan2(u.cross(v).length(), u.dot(v)) * 180 / M_PI);
        }
    return smallest;
}

}  // namespace surfacemesh_test
