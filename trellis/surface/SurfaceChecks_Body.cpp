#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "trellis/BodyCheck.h"
#include "trellis/FaceCrossings.h"
#include "trellis/FlatBoxTree.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

namespace {

// A face's area counts as none below this share of its longest side squared: its height is
// then far below what single-precision positions resolve.
constexpr double kZeroAreaRatio = 1e-10;

// Faces one part of a pass over a surface takes at least: below this a thread's start costs
// more than its share of the pass.
constexpr size_t kFacesPerPart = 4096;

// The threads a pass started here may use: one inside an OpenMP team.
size_t PassThreads() { return omp_in_parallel() ? 1 : GetThreadBudget(); }

// Runs pass(begin, end) over `count` items in parts of kFacesPerPart items at least, side by
// side within the calling thread's budget, and returns the parts' results in item order.
template <class Result, class Pass>
std::vector<Result> InParts(size_t count, Pass&& pass) {
    const size_t threads = PassThreads();
    const size_t parts = std::max<size_t>(1, std::min(threads, count / kFacesPerPart));
    std::vector<Result> results(parts);
    const auto run = [&](unsigned int p) {
        results[p] = pass(count * p / parts, count * (p + 1) / parts);
    };
    if (parts == 1) {
        run(0);
    } else {
        RunSideBySide(static_cast<unsigned int>(parts), run);
    }
    return results;
}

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

// The defects found part by part, in item order, as Record over all the items would find them:
// a part's first kind wins when it comes before the kind so far, adds its count when it is that
// kind, and its first instance is later than that of an earlier part.
BodyDefect Merged(const std::vector<BodyDefect>& parts) {
    BodyDefect defect;
    for (const BodyDefect& part : parts) {
        if (part.kind == BodyDefect::kNone) continue;
        if (defect.kind == BodyDefect::kNone || part.kind < defect.kind)
            defect = part;
        else if (part.kind == defect.kind)
            defect.count += part.count;
    }
    return defect;
}

// True when slot `slot` of the face is where relations just built met their edge first: the
// build links faces in face order and slots in turn, so an edge's first face is where it was
// made, and the first slot of that face holding it. The edges met this way come in the order
// of CSurfaceImplement::Surface_Edge_Array, without a set of those seen.
bool FirstMeeting(const CTriangleData* face, int slot) {
    const CEdgeData* edge = face->m_Edge[slot];
    if (edge == nullptr || edge->m_FaceArray.empty() || edge->m_FaceArray[0] != face) return false;
    for (int i = 0; i < slot; ++i)
        if (face->m_Edge[i] == edge) return false;
    return true;
}

// The first kind of edge defect over the relations just built (BuildRelationship), the edges
// in the order of their first meeting.
BodyDefect CheckEdges(const CSurfaceData* surface) {
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    return Merged(InParts<BodyDefect>(faces.size(), [&](size_t begin, size_t end) {
        BodyDefect defect;
        for (size_t k = begin; k < end; ++k)
            for (int i = 0; i < faces[k]->GetNodeCount(); ++i)
                if (FirstMeeting(faces[k], i))
                    Record(defect, EdgeKind(faces[k]->m_Edge[i]), Midpoint(faces[k]->m_Edge[i]));
        return defect;
    }));
}

bool HasNoArea(CTriangleData* face) {
    double longest = 0.0;
    for (int k = 0; k < 3; ++k) {
        longest = std::max(longest, face->m_Vertex[(k + 1) % 3]->m_Position.distanceSquared(
                                        face->m_Vertex[k]->m_Position));
    }
    return m_DataTriangleTool.Face_Area(face) <= kZeroAreaRatio * longest;
}

BodyDefect CheckAreas(const CSurfaceData* surface) {
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    return Merged(InParts<BodyDefect>(faces.size(), [&](size_t begin, size_t end) {
        BodyDefect defect;
        for (size_t k = begin; k < end; ++k)
            if (HasNoArea(faces[k]))
                Record(defect, BodyDefect::kZeroArea, m_DataTriangleTool.MissCenter(faces[k]));
        return defect;
    }));
}

// The faces of the surface that have all their corners, in face-vector order, with their boxes
// (item i of `boxes` is faces[i]).
struct CornerFaces {
    std::vector<CTriangleData*> faces;
    std::vector<FlatBoxTree::Box> boxes;
};

// The boxes are measured part by part; faces without all their corners, rare, are left out
// afterwards.
CornerFaces FacesWithCorners(const CSurfaceData* surface) {
    const std::vector<CTriangleData*>& all = surface->m_FaceArray;
    CornerFaces out;
    out.boxes.resize(all.size());
    std::vector<char> complete(all.size());
    const std::vector<size_t> lacking = InParts<size_t>(all.size(), [&](size_t begin, size_t end) {
        size_t missing = 0;
        for (size_t k = begin; k < end; ++k) {
            complete[k] = FaceCornerBox(all[k], out.boxes[k]) ? 1 : 0;
            missing += complete[k] ? 0 : 1;
        }
        return missing;
    });
    if (std::all_of(lacking.begin(), lacking.end(), [](size_t m) { return m == 0; })) {
        out.faces = all;
        return out;
    }
    size_t kept = 0;
    for (size_t k = 0; k < all.size(); ++k) {
        if (!complete[k]) continue;
        out.boxes[kept++] = out.boxes[k];
        out.faces.push_back(all[k]);
    }
    out.boxes.resize(kept);
    return out;
}

// The faces with all their corners and the tree of their boxes (item i is faces[i]). It reads
// only the corners' positions, so it can be built before or beside the relations.
struct FaceBoxTree {
    std::vector<CTriangleData*> faces;
    FlatBoxTree tree;
    explicit FaceBoxTree(const CSurfaceData* surface) {
        CornerFaces corners = FacesWithCorners(surface);
        faces = std::move(corners.faces);
        tree = FlatBoxTree(std::move(corners.boxes));
    }
};

// The faces cutting another face of the surface, as the repair tools' self-crossing search
// (CheckSurfaceSituation_IntersectionMain) marks them, without its marks: the surface is only
// read, so no scratch word needs saving and putting back.
BodyDefect CheckCrossings(const FaceBoxTree& boxes) {
    const std::vector<CTriangleData*>& faces = boxes.faces;
    std::vector<std::atomic<char>> hit(faces.size());
    MarkCrossingPairs(boxes.tree, faces, hit);
    BodyDefect defect;
    for (size_t i = 0; i < faces.size(); ++i)
        if (hit[i].load(std::memory_order_relaxed))
            Record(defect, BodyDefect::kCrossing, m_DataTriangleTool.MissCenter(faces[i]));
    return defect;
}

// One body's check between its steps: the relations it built, its box tree when built ahead,
// and what it found so far.
struct BodyRun {
    CSurfaceData* surface = nullptr;
    bool hadRelations = false;
    std::unique_ptr<FaceBoxTree> boxes;
    BodyDefect defect;
};

// 1. The relations built; false when the body has no faces.
bool BuildRelations(BodyRun& run) {
    CSurfaceData* surface = run.surface;
    if (surface == nullptr || surface->m_FaceArray.empty()) {
        run.defect.kind = BodyDefect::kNoFaces;
        return false;
    }
    run.hadRelations = std::any_of(surface->m_FaceArray.begin(), surface->m_FaceArray.end(),
                                   [](const CTriangleData* f) { return f->m_Edge[0]; });
    m_DataSurfaceTool.BuildRelationship(true, surface, false);
    return true;
}

// 2. The edge and area checks, then, when they find nothing, the crossing search (over the box
// tree built ahead, or one built now), each within the calling thread's budget.
void CheckRelated(BodyRun& run) {
    run.defect = CheckEdges(run.surface);
    if (run.defect.Sound()) run.defect = CheckAreas(run.surface);
    if (!run.defect.Sound()) return;
    if (!run.boxes) run.boxes = std::make_unique<FaceBoxTree>(run.surface);
    run.defect = CheckCrossings(*run.boxes);
    run.boxes.reset();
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
    // A body of more than a thread's share of the faces still to check is checked alone over
    // the whole budget, the largest first, so that a large body is not left to one thread.
    size_t left = 0;
    for (size_t i = 0; i < surfaces.size(); ++i) left += faces(i);
    const size_t budget = GetThreadBudget();
    std::vector<char> alone(surfaces.size(), 0);
    std::vector<unsigned int> aloneOrder;
    for (unsigned int i : order) {
        if (faces(i) == 0 || !CrossingsSearchedAlone(faces(i), left, budget)) continue;
        alone[i] = 1;
        aloneOrder.push_back(i);
        left -= faces(i);
    }
    // 1. Every body's relations side by side, the largest first, and beside them, with two
    // threads or more, the box trees of the bodies checked alone (built from the positions
    // only; unused when the body fails an earlier check). The other bodies are checked whole on
    // their shares, which fills the threads while the large bodies' relations and trees are
    // built.
    struct Step {
        unsigned int body;
        bool tree;
    };
    std::vector<Step> steps;
    for (unsigned int i : order) {
        steps.push_back({i, false});
        if (alone[i] && budget >= 2) steps.push_back({i, true});
    }
    RunSideBySide(static_cast<unsigned int>(steps.size()), [&](unsigned int t) {
        BodyRun& run = runs[steps[t].body];
        if (steps[t].tree)
            run.boxes = std::make_unique<FaceBoxTree>(run.surface);
        else if (BuildRelations(run) && !alone[steps[t].body])
            CheckRelated(run);
    });
    // 2. The large bodies one after the other, each over the whole budget.
    for (unsigned int i : aloneOrder) CheckRelated(runs[i]);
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
