#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "trellis/BodyCheck.h"
#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

namespace {

// A face's area counts as none below this share of its longest side squared: its height is
// then far below what single-precision positions resolve.
constexpr double kZeroAreaRatio = 1e-10;

// The scratch words the crossing search clears and writes, put back on every exit path.
class ScratchWords {
public:
    explicit ScratchWords(CSurfaceData* surface) : surface_(surface) {
        for (CTriangleData* f : surface->m_FaceArray)
            faces_.push_back({f->m_Flag, f->m_AttachData});
        for (CVertexData* v : surface->m_VertexArray)
            nodes_.push_back({v->m_Flag, v->m_AttachData});
    }
    ~ScratchWords() {
        for (size_t i = 0; i < faces_.size(); ++i) {
            surface_->m_FaceArray[i]->m_Flag = faces_[i].flag;
            surface_->m_FaceArray[i]->m_AttachData = faces_[i].attach;
        }
        for (size_t i = 0; i < nodes_.size(); ++i) {
            surface_->m_VertexArray[i]->m_Flag = nodes_[i].flag;
            surface_->m_VertexArray[i]->m_AttachData = nodes_[i].attach;
        }
    }
    ScratchWords(const ScratchWords&) = delete;
    ScratchWords& operator=(const ScratchWords&) = delete;

private:
    struct Words {
        uint8_t flag;
        int64_t attach;
    };
    CSurfaceData* surface_;
    std::vector<Words> faces_, nodes_;
};

// True when the face runs the edge from its node 0 to its node 1.
bool RunsForward(const CTriangleData* face, const CEdgeData* edge) {
    const int n = face->GetNodeCount();
    for (int i = 0; i < n; ++i)
        if (face->m_Edge[i] == edge) return face->m_Vertex[i] == edge->m_Vertex[0];
    return false;
}

Vec3f Midpoint(const CEdgeData* edge) {
    return (edge->m_Vertex[0]->m_Position + edge->m_Vertex[1]->m_Position) * 0.5;
}

BodyDefect::Kind EdgeKind(const CEdgeData* edge) {
    const size_t faces = edge->m_FaceArray.size();
    if (faces < 2) return BodyDefect::kOpenEdge;
    if (faces > 2) return BodyDefect::kNonManifold;
    if (RunsForward(edge->m_FaceArray[0], edge) == RunsForward(edge->m_FaceArray[1], edge))
        return BodyDefect::kSameDirection;
    return BodyDefect::kNone;
}

// Adds one instance of `kind` at `where` when it is the first kind found or that kind.
void Record(BodyDefect& defect, BodyDefect::Kind kind, const Vec3f& where) {
    if (kind == BodyDefect::kNone) return;
    if (defect.kind == BodyDefect::kNone || kind < defect.kind) {
        defect.kind = kind;
        defect.position = where;
        defect.count = 0;
    }
    if (kind == defect.kind) ++defect.count;
}

// The first kind of edge defect over the relations built.
BodyDefect CheckEdges(CSurfaceData* surface) {
    BodyDefect defect;
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(surface, edges);
    for (const CEdgeData* e : edges) Record(defect, EdgeKind(e), Midpoint(e));
    return defect;
}

bool HasNoArea(CTriangleData* face) {
    double longest = 0.0;
    for (int k = 0; k < 3; ++k) {
        longest = std::max(longest, face->m_Vertex[(k + 1) % 3]->m_Position.distanceSquared(
                                        face->m_Vertex[k]->m_Position));
    }
    return m_DataTriangleTool.Face_Area(face) <= kZeroAreaRatio * longest;
}

BodyDefect CheckAreas(CSurfaceData* surface) {
    BodyDefect defect;
    for (CTriangleData* f : surface->m_FaceArray)
        if (HasNoArea(f)) Record(defect, BodyDefect::kZeroArea, m_DataTriangleTool.MissCenter(f));
    return defect;
}

// The repair tools' self-crossing search marks each face it finds cutting another with 1.
BodyDefect CheckCrossings(CSurfaceData* surface) {
    BodyDefect defect;
    ScratchWords kept(surface);
    if (!CDataProjectCheckSurfaceSituation().CheckSurfaceSituation_IntersectionMain(surface))
        return defect;
    for (CTriangleData* f : surface->m_FaceArray)
        if (f->m_AttachData == 1)
            Record(defect, BodyDefect::kCrossing, m_DataTriangleTool.MissCenter(f));
    return defect;
}

// One body's check between its steps: the relations it built and what it found so far.
struct BodyRun {
    CSurfaceData* surface = nullptr;
    bool hadRelations = false;
    BodyDefect defect;
};

// 1. Relations built, then the edge and area checks; false when the body is done with (no
// faces, or a defect found).
bool StartCheck(BodyRun& run) {
    CSurfaceData* surface = run.surface;
    if (surface == nullptr || surface->m_FaceArray.empty()) {
        run.defect.kind = BodyDefect::kNoFaces;
        return false;
    }
    run.hadRelations = std::any_of(surface->m_FaceArray.begin(), surface->m_FaceArray.end(),
                                   [](const CTriangleData* f) { return f->m_Edge[0]; });
    m_DataSurfaceTool.BuildRelationship(true, surface, false);
    run.defect = CheckEdges(surface);
    if (run.defect.Sound()) run.defect = CheckAreas(surface);
    return run.defect.Sound();
}

// 3. The relations the check built removed again.
void EndCheck(BodyRun& run) {
    if (run.surface != nullptr && !run.surface->m_FaceArray.empty() && !run.hadRelations)
        m_DataSurfaceTool.RemoveAllRelation(run.surface);
}

}  // namespace

BodyDefect CheckBody(CSurfaceData* surface) { return CheckBodies({surface}).front(); }

std::vector<BodyDefect> CheckBodies(const std::vector<CSurfaceData*>& surfaces) {
    std::vector<BodyRun> runs(surfaces.size());
    for (size_t i = 0; i < surfaces.size(); ++i) runs[i].surface = surfaces[i];
    const auto faces = [&](size_t i) { return surfaces[i] ? surfaces[i]->m_FaceArray.size() : 0; };
    const std::vector<unsigned int> order =
        LargestFirst(static_cast<unsigned int>(surfaces.size()), faces);
    // 1. Each body's own checks, the largest first so that the last to end is a small one.
    std::vector<char> crossingsToSearch(surfaces.size(), 0);
    RunSideBySide(static_cast<unsigned int>(surfaces.size()), [&](unsigned int t) {
        crossingsToSearch[order[t]] = StartCheck(runs[order[t]]) ? 1 : 0;
    });
    // 2. Faces cutting each other, the largest body first: a body of more than a thread's
    // share of the faces still to search alone, its search over the whole budget; the others
    // side by side, on their shares of it.
    size_t left = 0;
    for (size_t i = 0; i < runs.size(); ++i) left += crossingsToSearch[i] ? faces(i) : 0;
    const size_t budget = GetThreadBudget();
    std::vector<size_t> shared;
    for (size_t i : order) {
        if (!crossingsToSearch[i]) continue;
        if (CrossingsSearchedAlone(faces(i), left, budget)) {
            runs[i].defect = CheckCrossings(runs[i].surface);
            left -= faces(i);
        } else {
            shared.push_back(i);
        }
    }
    RunSideBySide(static_cast<unsigned int>(shared.size()), [&](unsigned int t) {
        runs[shared[t]].defect = CheckCrossings(runs[shared[t]].surface);
    });
    RunSideBySide(static_cast<unsigned int>(surfaces.size()),
                  [&](unsigned int t) { EndCheck(runs[order[t]]); });
    std::vector<BodyDefect> defects;
    defects.reserve(runs.size());
    for (const BodyRun& run : runs) defects.push_back(run.defect);
    return defects;
}

std::string DescribeBodyDefect(const BodyDefect& defect) {
    const char* what = "";
    switch (defect.kind) {
        case BodyDefect::kNone:
            return "sound";
        case BodyDefect::kNoFaces:
            return "no faces";
        case BodyDefect::kOpenEdge:
            what = "open edges (used by one face)";
            break;
        case BodyDefect::kNonManifold:
            what = "non-manifold edges (used by three or more faces)";
            break;
        case BodyDefect::kSameDirection:
            what = "edges whose two faces run them the same way";
            break;
        case BodyDefect::kZeroArea:
            what = "faces of zero area";
            break;
        case BodyDefect::kCrossing:
            what = "faces that cut another face";
            break;
    }
    char line[256];
    std::snprintf(line, sizeof line, "%zu %s, the first at (%.6g, %.6g, %.6g)", defect.count, what,
                  defect.position.x, defect.position.y, defect.position.z);
    return line;
}
