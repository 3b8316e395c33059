#include <gts.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "lumivex/GtsBasicTools.h"
#include "lumivex/Mesh.h"
#include "lumivex/NewGtsToMesh.h"
#include "quad/internal/QuadSets.h"
#include "trellis/QUSurface.h"

using trellis_internal::PointerSet;

namespace {

// Multiplies the position of every distinct face vertex once by `factor`.
void ScaleFaceVertices(CQUSurface* s, double factor) {
    PointerSet seen;
    for (CQFACE* f : s->m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (seen.Insert(f->m_Vertex[i])) f->m_Vertex[i]->m_Position *= factor;
}

}  // namespace

Mesh* CQUSurface::ConverteMesh_WithoutRelationShip(CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    // 1.-3. One record per triangle, two per quadrangle; vertex k is vertex k of the rebuilt
    // vertex vector.
    int triangles = 0;
    for (CQFACE* f : s->m_FaceArray) triangles += f->m_bTriangle ? 1 : 2;
    auto* mesh = new Mesh;
    mesh->m_VertexCount = s->Number_Vertex();
    mesh->m_TriangleCount = triangles;
    mesh->m_pVertices = new Vertex[mesh->m_VertexCount];
    mesh->m_pTriangles = new Triangle[triangles];
    std::unordered_map<const CQVertex*, int> number;
    for (int k = 0; k < mesh->m_VertexCount; ++k) {
        number[s->m_VertexArray[k]] = k;
        mesh->m_pVertices[k].m_Point = s->m_VertexArray[k]->m_Position;
    }
    // 4. Quadrangles split along P0P2.
    int t = 0;
    auto emit = [&](const CQFACE* f, int a, int b, int c) {
        int* v = mesh->m_pTriangles[t++].m_Vertex;
        v[0] = number[f->m_Vertex[a]], v[1] = number[f->m_Vertex[b]], v[2] = number[f->m_Vertex[c]];
    };
    for (const CQFACE* f : s->m_FaceArray) {
        emit(f, 0, 1, 2);
        if (!f->m_bTriangle) emit(f, 2, 3, 0);
    }
    return mesh;
}

Mesh* CQUSurface::ConverteMesh(CQUSurface* surface) {
    Mesh* mesh = ConverteMesh_WithoutRelationShip(surface);
    GtsBasicTools tools;
    CNewGtsToMesh completion;
    return completion.AddNerTriangleData(tools.MeshDataComplete(mesh, 1));
}

GtsSurface* CQUSurface::ConverteQmeshToGts(CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    GtsSurface* gts = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                      gts_vertex_class());
    std::unordered_map<const CQVertex*, GtsVertex*> vertices;
    std::map<std::pair<const CQVertex*, const CQVertex*>, GtsEdge*> edges;
    auto vertexOf = [&](const CQVertex* v) {
        GtsVertex*& g = vertices[v];
        if (!g)
            g = gts_vertex_new(gts_vertex_class(), v->m_Position.x, v->m_Position.y,
                               v->m_Position.z);
        return g;
    };
    // The GTS edge of slot i: one per quad edge (or vertex pair when relations are not
    // built), running from the quad edge's first end to its second.
    auto edgeOf = [&](const CQFACE* f, int i) {
        const int n = f->GetFaceNodeNum();
        const CQVertex* a = f->m_Vertex[i];
        const CQVertex* b = f->m_Vertex[(i + 1) % n];
        if (const CQEDGE* e = f->m_Edge[i]) a = e->m_Vertex[0], b = e->m_Vertex[1];
        GtsEdge*& g = edges[std::minmax(a, b)];
        if (!g) g = gts_edge_new(gts_edge_class(), vertexOf(a), vertexOf(b));
        return g;
    };
    auto addFace = [&](CQFACE* quad, GtsEdge* e1, GtsEdge* e2, GtsEdge* e3) {
        GtsFace* face = gts_face_new(gts_face_class(), e1, e2, e3);
        GTS_OBJECT(face)->reserved = quad;
        gts_surface_add_face(gts, face);
    };
    for (CQFACE* f : s->m_FaceArray) {
        f->SortEdgeWithVertexData();
        GtsEdge* slot[4];
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) slot[i] = edgeOf(f, i);
        if (f->m_bTriangle) {
            addFace(f, slot[0], slot[1], slot[2]);
            continue;
        }
        // The diagonal through the corners with the larger angles (as the angles are
        // measured); ties go to P1P3. Each diagonal is an edge of its own.
        double* c = f->CalculateEveryCornerAngle();
        const bool alongP0P2 = std::max(c[1], c[3]) > std::max(c[0], c[2]);
        delete[] c;
        if (alongP0P2) {
            GtsEdge* d =
                gts_edge_new(gts_edge_class(), vertexOf(f->m_Vertex[0]), vertexOf(f->m_Vertex[2]));
            addFace(f, slot[0], slot[1], d);
            addFace(f, slot[2], slot[3], d);
        } else {
            GtsEdge* d =
                gts_edge_new(gts_edge_class(), vertexOf(f->m_Vertex[1]), vertexOf(f->m_Vertex[3]));
            addFace(f, slot[0], d, slot[3]);
            addFace(f, slot[1], slot[2], d);
        }
    }
    return gts;
}

CQUSurface* CQUSurface::Copy_Without_Relationship(CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    auto* copy = new CQUSurface;
    copy->m_FaceArray.reserve(s->m_FaceArray.size());
    std::unordered_map<const CQVertex*, CQVertex*> copyOf;
    for (const CQFACE* f : s->m_FaceArray) {
        auto* g = new CQFACE;
        g->m_bTriangle = f->m_bTriangle;
        g->m_Normal = f->m_Normal;
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            CQVertex*& v = copyOf[f->m_Vertex[i]];
            if (!v) {
                v = new CQVertex(f->m_Vertex[i]->m_Position);
                copy->m_VertexArray.push_back(v);
            }
            g->m_Vertex[i] = v;
        }
        g->m_Flag = f->m_Flag;
        copy->m_FaceArray.push_back(g);
    }
    return copy;
}

void CQUSurface::ConverTo_MatricUnit() { ScaleFaceVertices(this, 25.4); }

// The single-precision value of 0.03937099 that stored files were written with, kept so that
// round trips match them (not 1/25.4).
void CQUSurface::ConverToNon_MatricUnit() { ScaleFaceVertices(this, 0.03937099128961563); }
