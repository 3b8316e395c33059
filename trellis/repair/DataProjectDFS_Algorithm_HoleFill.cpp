#include <cmath>
#include <vector>

#include "mfc/AfxHost.h"
#include "repair/internal/HoleWalks.h"
#include "trellis/DataProjectDFS_Algorithm.h"
#include "trellis/ToolObjects.h"

namespace {

bool IsZero(const Vec3f& v) {
    return std::fabs(v.x) < 1e-16 && std::fabs(v.y) < 1e-16 && std::fabs(v.z) < 1e-16;
}

// The unit vector, or the zero vector for one that is (all components below 1e-16).
Vec3f Unit(Vec3f v) {
    if (IsZero(v)) return Vec3f(0, 0, 0);
    v.normalize();
    return v;
}

// The normal at a node: the normalised sum of the unit normals of the faces around it.
Vec3f NodeNormal(CVertexData* v) {
    Vec3f sum(0, 0, 0);
    GSList* around = m_DataVertexTool.FindVertexNeighborFace(v);
    for (GSList* l = around; l; l = l->next) {
        auto* f = static_cast<CTriangleData*>(l->data);
        m_DataTriangleTool.CalCulate_Face_Normal(f);
        sum += f->m_Normal;
    }
    g_slist_free(around);
    return Unit(sum);
}

// The polygon being cut: per position the loop edge, its corner node, the direction to the
// next corner, the node normal, the corner measure and whether it may still be tried.
struct Polygon {
    std::vector<CEdgeData*> E;
    std::vector<CVertexData*> V;
    std::vector<Vec3f> D, N;
    std::vector<double> A;
    std::vector<char> F;
    bool loopMode = false;
    Vec3f G;

    int size() const { return static_cast<int>(E.size()); }
    int prev(int i) const { return (i + size() - 1) % size(); }
    int next(int i) const { return (i + 1) % size(); }
    const Vec3f& normalAt(int i) const { return loopMode ? G : N[i]; }

    // Sharp convex corners score about 1, a straight run -1, reflex corners less than -1.
    double measure(const Vec3f& in, const Vec3f& out, const Vec3f& n) const {
        const double k = -in.dot(out);
        if (IsZero(n)) return k < -0.999 ? -1.0 : k;
        return in.cross(out).dot(n) > 0 ? k : -2.0 - k;
    }
    void remeasure(int i) { A[i] = measure(D[prev(i)], D[i], normalAt(i)); }
    void loopNormal() {
        Vec3f sum(0, 0, 0);
        for (int i = 0; i < size(); ++i) sum += Unit(D[prev(i)].cross(D[i]));
        G = Unit(sum);
    }
    void erase(int b) {
        E.erase(E.begin() + b), V.erase(V.begin() + b), D.erase(D.begin() + b);
        N.erase(N.begin() + b), A.erase(A.begin() + b), F.erase(F.begin() + b);
    }
    // The angle at a neighbour between `side` (its polygon side towards b) and the new edge u,
    // in the same measure; `sign` orders the cross product.
    bool rejects(int at, const Vec3f& side, const Vec3f& u, bool sideFirst) const {
        const Vec3f& n = normalAt(at);
        if (!loopMode && IsZero(n)) return false;
        double a = side.dot(u);
        const Vec3f c = sideFirst ? side.cross(u) : u.cross(side);
        if (c.dot(n) <= 0) a = -2.0 - a;
        return A[at] > a;
    }
};

void AddTriangle(CEdgeData* a, CEdgeData* b, CEdgeData* c, CSurfaceData* s, GSList*& made) {
    if (CTriangleData* f = m_DataSurfaceTool.AddFace_T(a, b, c, s))
        made = g_slist_prepend(made, f);
    else
        a->m_Flag = b->m_Flag = c->m_Flag = 1;
}

// The edge joining the two nodes, made when missing.
CEdgeData* JoiningEdge(CVertexData* p, CVertexData* q) {
    if (CEdgeData* e = m_DataVertexTool.FindConnectEdge(p, q)) return e;
    auto* e = new CEdgeData(p, q);
    p->m_EdgeArray.push_back(e);
    q->m_EdgeArray.push_back(e);
    return e;
}

}  // namespace

void CDataProjectDFS_Algorithm::Fill_Triangle_With_Input_Main(GSList* loop, CSurfaceData* surface,
                                                              GSList*& newFaces,
                                                              bool askWhenStuck) {
    if (!surface || g_slist_length(loop) < 3) {
        g_slist_free(loop);
        return;
    }
    repair_internal::CutEars(loop, surface, newFaces, askWhenStuck);
    surface->HastableUpdataVector(nullptr);
}

void repair_internal::CutEars(GSList* loop, CSurfaceData* surface, GSList*& newFaces,
                              bool askWhenStuck) {
    if (!surface || g_slist_length(loop) < 3) {
        g_slist_free(loop);
        return;
    }
    // 1. The working arrays.
    Polygon poly;
    for (GSList* l = loop; l; l = l->next) {
        auto* e = static_cast<CEdgeData*>(l->data);
        e->m_AttachData = 0;
        e->m_Flag = 0;
        poly.E.push_back(e);
        poly.V.push_back(e->m_Vertex[1]);
        poly.D.push_back(Unit(e->m_Vertex[0]->m_Position - e->m_Vertex[1]->m_Position));
        poly.N.push_back(NodeNormal(e->m_Vertex[1]));
    }
    poly.A.assign(poly.E.size(), 0.0);
    poly.F.assign(poly.E.size(), 1);

    // 2. Passes of ear cutting.
    bool earTest = true;
    for (int pass = 1; poly.size() > 3; ++pass) {
        if (poly.loopMode) {
            poly.loopNormal();
            if (IsZero(poly.G)) poly.loopMode = false;
        }
        for (int i = 0; i < poly.size(); ++i) poly.remeasure(i);
        const double threshold = pass <= 4 ? -1.0 : -3.0;
        std::fill(poly.F.begin(), poly.F.end(), 1);
        bool nextPass = false;
        while (poly.size() > 3 && !nextPass) {
            int b = -1;
            for (int i = 0; i < poly.size(); ++i)
                if (poly.F[i] && poly.A[i] > threshold && (b < 0 || poly.A[i] > poly.A[b])) b = i;
            if (b < 0 && !earTest) b = 0;  // nothing above the threshold: cut on in order
            if (b < 0) {
                std::fill(poly.F.begin(), poly.F.end(), 1);
                if (pass <= 4) {
                    poly.loopMode = true;
                    nextPass = true;
                    continue;
                }
                if (askWhenStuck && AfxMessageBox(CDataProjectDFS_Algorithm::kNoEarQuestionText,
                                                  MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
                    g_slist_free(loop);
                    return;
                }
                earTest = false;
                continue;
            }
            const int p = poly.prev(b), q = poly.next(b);
            const Vec3f u = Unit(poly.V[q]->m_Position - poly.V[p]->m_Position);
            if (earTest) {
                poly.F[b] = 0;
                if (poly.rejects(p, poly.D[p], u, true) || poly.rejects(q, poly.D[b], u, false))
                    continue;
            }
            // Cut the ear at b.
            CEdgeData* cut = JoiningEdge(poly.V[p], poly.V[q]);
            AddTriangle(poly.E[p], poly.E[b], cut, surface, newFaces);
            poly.E[p] = cut;
            poly.D[p] = u;
            poly.remeasure(p);
            poly.A[q] = poly.measure(poly.D[p], poly.D[q], poly.normalAt(q));
            poly.erase(b);
            std::fill(poly.F.begin(), poly.F.end(), 1);
        }
    }
    // 3. The last triangle.
    AddTriangle(poly.E[0], poly.E[1], poly.E[2], surface, newFaces);
    g_slist_free(loop);
}
