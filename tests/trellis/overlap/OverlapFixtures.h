// Fixtures of the overlap repair tests: touching boxes whose shared square is triangulated
// the same way or differently, flat plates over a common outline, and what a test compares
// between two runs (geometry per face, undo steps).
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../volume/VolumeFixtures.h"
#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/GtsDataTool.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

namespace overlap_fixtures {

using fixtures::SurfacePtr;

/// The box [lo, lo + 1] with outward faces. Its x = lo face (nodes 0, 2, 4, 6) is split along
/// 2-4 instead of 0-6 with `otherDiagonal`; faces 8 and 9 are that face.
inline SurfacePtr UnitBox(const Vec3f& lo, bool otherDiagonal = false) {
    SurfacePtr s = volume_fixtures::Box(lo, lo + Vec3f(1, 1, 1));
    if (otherDiagonal) {
        // The x = lo face is faces 8 and 9: (0, 4, 6) and (0, 6, 2).
        std::vector<CVertexData*>& v = s->m_VertexArray;
        CTriangleData* f8 = s->m_FaceArray[8];
        CTriangleData* f9 = s->m_FaceArray[9];
        f8->m_Vertex[0] = v[0], f8->m_Vertex[1] = v[4], f8->m_Vertex[2] = v[2];
        f9->m_Vertex[0] = v[4], f9->m_Vertex[1] = v[6], f9->m_Vertex[2] = v[2];
    }
    return s;
}

/// The faces of the surface whose nodes all have x == `x`.
inline std::vector<CTriangleData*> FacesAtX(CSurfaceData* s, double x) {
    std::vector<CTriangleData*> faces;
    for (CTriangleData* f : s->m_FaceArray) {
        bool all = true;
        for (int i = 0; i < f->GetNodeCount(); ++i) all = all && f->m_Vertex[i]->m_Position.x == x;
        if (all) faces.push_back(f);
    }
    return faces;
}

/// Builds each surface's relations and lists them in an array.
inline CArray<CSurfaceData*> Related(const std::vector<CSurfaceData*>& list) {
    CArray<CSurfaceData*> surfaces;
    for (CSurfaceData* s : list) {
        m_DataSurfaceTool.BuildRelationship(true, s, false);
        surfaces.Add(s);
    }
    return surfaces;
}

/// The same array in the form the undo record takes.
inline CArray<CSurfaceData*, CSurfaceData*> ForUndo(CArray<CSurfaceData*>& surfaces) {
    CArray<CSurfaceData*, CSurfaceData*> list;
    for (int s = 0; s < surfaces.GetSize(); ++s) list.Add(surfaces[s]);
    return list;
}

/// Marks every face as lying in an overlap region.
inline void MarkOverlap(const std::vector<CTriangleData*>& faces) {
    for (CTriangleData* f : faces) f->m_RegionFlag |= CTriangleData::kOverlapRegion;
}

/// A face-table (face -> face) of the faces; the caller destroys it.
inline GHashTable* FaceTable(const std::vector<CTriangleData*>& faces) {
    GHashTable* t = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CTriangleData* f : faces) g_hash_table_insert(t, f, f);
    return t;
}

/// The geometry of a surface in face-vector order: each face's node positions in slot order.
using Geometry = std::vector<std::vector<std::array<double, 3>>>;
inline Geometry GeometryOf(CSurfaceData* s) {
    Geometry g;
    for (CTriangleData* f : s->m_FaceArray) {
        std::vector<std::array<double, 3>> face;
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            const Vec3f& p = f->m_Vertex[i]->m_Position;
            face.push_back({p.x, p.y, p.z});
        }
        g.push_back(face);
    }
    return g;
}

/// GeometryOf with each face turned to start at its least corner (orientation kept) and the
/// faces sorted: equal for the same triangulation whatever the face order.
inline Geometry CanonicalGeometry(CSurfaceData* s) {
    Geometry g = GeometryOf(s);
    for (auto& face : g)
        std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
    std::sort(g.begin(), g.end());
    return g;
}

/// The undo steps as (surface index, kind, position of a node or of the face's first node).
using Steps = std::vector<std::tuple<int, int, std::array<double, 3>>>;
inline Steps StepsOf(const CUndo_CSurfaceData& undo, CArray<CSurfaceData*>& surfaces) {
    Steps steps;
    for (const CUndo_CSurfaceDataStep& step : undo.m_StepArray) {
        int index = -1;
        for (int s = 0; s < surfaces.GetSize(); ++s)
            if (surfaces[s] == step.m_pSurface) index = s;
        std::array<double, 3> where{step.m_SavedX, step.m_SavedY, step.m_SavedZ};
        if (step.m_pFace != nullptr) {
            const Vec3f& p = step.m_pFace->m_Vertex[0]->m_Position;
            where = {p.x, p.y, p.z};
        }
        steps.emplace_back(index, step.m_ChangeKind, where);
    }
    return steps;
}

/// True when every face of `a` at x has a face of `b` on the same three nodes (the relation
/// pairs them).
inline size_t PairedFaceRecords(CArray<CSurfaceData*>& surfaces) {
    COverlapErrorFunction::VertexRecords v;
    COverlapErrorFunction::EdgeRecords e;
    COverlapErrorFunction::FaceRecords f;
    COverlapErrorFunction::CreateAllOverlapRelation(surfaces, v, e, f);
    return f.size();
}

}  // namespace overlap_fixtures
