// The adapter to TetGen 1.5: builds the helper's request from the surface, runs the helper
// (TetGen ends its process on some internal assertions, so it never runs in this one) and
// checks and copies the answer into the result's numbering.
#include "volume/TetgenRun.h"

#include <tetgen.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <string>

#include "volume/Parts.h"
#include "volume/TetgenProcess.h"
#include "win/LargePages.h"

namespace lattix::volume {

namespace {

// Appends a real to TetGen switches, independently of the locale.
void appendNumber(std::string& switches, double value, std::chars_format format) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format, 6);
    if (ec == std::errc()) switches.append(buffer, end);
}

// The switch text of a run: p surface given (r: an earlier mesh given instead), Y keep the
// surface, M merge nothing, J keep every input vertex (so vertex numbers stay valid), Q
// quiet, nn the tetrahedra's neighbours and the faces' tetrahedra (the result's regions
// follow from them without matching faces; unasked, they are found by matching); q and a
// for refinement.
std::string switchesFor(const TetgenPlan& plan, bool keepBoundary, bool refine,
                        bool neighbours = true) {
    std::string switches = refine ? "r" : "p";
    switches += keepBoundary ? "YMJQ" : "MJQ";
    if (neighbours) switches += "nn";
    if (!plan.boundaryOnly) {
        switches += 'q';
        appendNumber(switches, plan.radiusEdgeRatio, std::chars_format::fixed);
        if (plan.minDihedral > 0) {
            switches += '/';
            appendNumber(switches, plan.minDihedral, std::chars_format::fixed);
        }
        if (plan.maxVolume > 0) {
            switches += 'a';
            appendNumber(switches, plan.maxVolume, std::chars_format::scientific);
        }
    }
    return switches;
}

// The vertices the given triangles use, in input order. Only these go to TetGen, so that a
// stray input vertex cannot disturb it; they keep their numbers in the result.
std::vector<int> usedVertices(const SurfaceInput& surface, const std::vector<int>& triangles) {
    std::vector<bool> used(static_cast<size_t>(surface.vertexCount()), false);
    for (int t : triangles) {
        for (int v : surface.triangles[static_cast<size_t>(t)]) used[static_cast<size_t>(v)] = true;
    }
    std::vector<int> list;
    for (size_t v = 0; v < used.size(); ++v) {
        if (used[v]) list.push_back(static_cast<int>(v));
    }
    return list;
}

// The request's points (the used vertices) and triangles, each marked with its number from 1.
void fillSurface(const SurfaceInput& surface, const std::vector<int>& triangles,
                 const std::vector<int>& vertices, TetgenRequest* request) {
    std::vector<int> position(static_cast<size_t>(surface.vertexCount()), -1);
    request->points.resize(3 * vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        position[static_cast<size_t>(vertices[i])] = static_cast<int>(i);
        std::copy_n(surface.point(vertices[i]), 3, &request->points[3 * i]);
    }
    request->triangles.resize(3 * triangles.size());
    request->markers.resize(triangles.size());
    for (size_t f = 0; f < triangles.size(); ++f) {
        const Triangle& tri = surface.triangles[static_cast<size_t>(triangles[f])];
        for (int k = 0; k < 3; ++k) {
            request->triangles[3 * f + k] = position[static_cast<size_t>(tri[k])];
        }
        request->markers[f] = triangles[f] + 1;
    }
}

// Maps TetGen's point numbers to the result's: its first points are the used input
// vertices, the rest follow all input vertices.
class PointNumbers {
public:
    PointNumbers(const std::vector<int>& vertices, int inputCount)
        : vertices_(vertices), inputCount_(inputCount) {}
    int operator()(int tetgen) const {
        const int used = static_cast<int>(vertices_.size());
        return tetgen < used ? vertices_[static_cast<size_t>(tetgen)] : inputCount_ + tetgen - used;
    }

private:
    const std::vector<int>& vertices_;
    int inputCount_;
};

// Copies TetGen's points after the input vertices, unless a used vertex came back moved.
bool copyPoints(const SurfaceInput& surface, const std::vector<int>& vertices,
                const AnswerView& out, TetgenMesh* mesh) {
    const size_t used = vertices.size();
    const double* points = out.points.data;
    if (out.points.size < 3 * used) return false;
    for (size_t i = 0; i < used; ++i) {
        if (!std::equal(points + 3 * i, points + 3 * i + 3, surface.point(vertices[i]))) {
            return false;
        }
    }
    win::ReserveLarge(mesh->points, surface.xyz.size() + out.points.size - 3 * used);
    mesh->points.assign(surface.xyz.begin(), surface.xyz.end());
    mesh->points.insert(mesh->points.end(), points + 3 * used, points + out.points.size);
    return true;
}

// Copies the tetrahedra, turning each to positive volume with the exact orientation
// predicate (in parts side by side: the predicate's set-up is shared and only read).
int copyTetrahedra(const AnswerView& out, const PointNumbers& number, TetgenMesh* mesh) {
    win::ResizeLarge(mesh->tetrahedra, out.tetrahedra.size / 4);
    const size_t count = mesh->tetrahedra.size();
    const bool solid =
        inParts(count, partsFor(count, 65536), [&](size_t, size_t begin, size_t end) {
            for (size_t t = begin; t < end; ++t) {
                Tetrahedron& tet = mesh->tetrahedra[t];
                for (int k = 0; k < 4; ++k) tet[k] = number(out.tetrahedra.data[4 * t + k]);
                double* p[4];
                for (int k = 0; k < 4; ++k) p[k] = &mesh->points[3 * static_cast<size_t>(tet[k])];
                double o = orient3d(p[0], p[1], p[2], p[3]);
                if (o == 0.0) return false;
                if (o > 0.0) std::swap(tet[2], tet[3]);  // d below (a, b, c): negative volume
            }
            return true;
        });
    return solid ? kTetgenOk : kTetgenFlatElement;
}

// Copies the boundary faces with the input triangle each lies on; false when a face is
// marked with a triangle the surface does not have.
bool copyFaces(const SurfaceInput& surface, const AnswerView& out, const PointNumbers& number,
               TetgenMesh* mesh) {
    const size_t count = out.faces.size / 3;
    const int64_t triangles = static_cast<int64_t>(surface.triangles.size());
    mesh->faces.resize(count);
    mesh->faceTriangles.assign(count, -1);
    for (size_t f = 0; f < count; ++f) {
        for (int k = 0; k < 3; ++k) mesh->faces[f][k] = number(out.faces.data[3 * f + k]);
        if (out.faceMarkers.size == 0) continue;
        const int64_t tri = int64_t{out.faceMarkers.data[f]} - 1;
        if (tri < -1 || tri >= triangles) return false;
        mesh->faceTriangles[f] = static_cast<int>(tri);
    }
    return true;
}

// A table of the answer copied as it is, on large pages when large: written into fresh
// small pages, the neighbours of a million tetrahedra cost more in page faults than in
// copying.
void copyTable(ArrayView<int32_t> from, std::vector<int>* to) {
    win::ReserveLarge(*to, from.size);
    to->assign(from.data, from.data + from.size);
}

// The failure code of a helper run that did not answer.
int helperCode(HelperOutcome outcome) {
    switch (outcome) {
        case HelperOutcome::Answered:
            return kTetgenOk;
        case HelperOutcome::NotStarted:
            return kHelperNotStarted;
        case HelperOutcome::Signalled:
            return kHelperSignal;
        case HelperOutcome::TimeLimit:
            return kHelperTimeLimit;
        case HelperOutcome::NoAnswer:
            break;
    }
    return kHelperNoAnswer;
}

// Copies a successful answer of the helper, read in place, into mesh.
int takeAnswer(const SurfaceInput& surface, const std::vector<int>& vertices,
               const HelperResult& helper, const AnswerRecord& record, TetgenMesh* mesh) {
    const AnswerView& answer = record.view();
    *mesh = TetgenMesh{};
    if (helper.outcome != HelperOutcome::Answered) {
        mesh->failure = helper.reason;
        return helperCode(helper.outcome);
    }
    if (answer.code != kTetgenOk) return answer.code;
    useExactPredicates();
    if (!copyPoints(surface, vertices, answer, mesh)) return kTetgenInputMoved;
    const PointNumbers number(vertices, surface.vertexCount());
    int code = copyTetrahedra(answer, number, mesh);
    if (code == kTetgenOk && !copyFaces(surface, answer, number, mesh)) {
        mesh->failure = "a face is marked with no input triangle";
        return kHelperNoAnswer;
    }
    // Tetrahedra and faces keep TetGen's order, so its numbers of them hold as they are.
    if (code == kTetgenOk) {
        copyTable(answer.neighbours, &mesh->neighbours);
        copyTable(answer.faceTetrahedra, &mesh->faceTetrahedra);
    }
    return code;
}

// Runs the request in the helper and copies a successful answer into mesh.
int run(const SurfaceInput& surface, const std::vector<int>& vertices, TetgenRequest& request,
        const TetgenOptions& options, TetgenMesh* mesh) {
    request.fault = options.fault;
    AnswerRecord answer;
    HelperResult helper = runHelper(request, options.timeLimit, &answer);
    return takeAnswer(surface, vertices, helper, answer, mesh);
}

// Sets the optimisation settings of the plan.
void setOptimisation(const TetgenPlan& plan, TetgenRequest* request) {
    request->optimisationLevel = plan.optimisationLevel;
    request->optimisationScheme = plan.optimisationScheme;
    request->optMaxDihedral = plan.optMaxDihedral;
}

}  // namespace

void useExactPredicates() {
    // Without TetGen's static filter the predicate's bounds are fixed constants, so one
    // set-up serves every surface; exact answers for any coordinates.
    static std::once_flag once;
    std::call_once(once, [] { exactinit(0, 0, 1, 1.0, 1.0, 1.0); });
}

TetgenJob::TetgenJob(const SurfaceInput& surface, const std::vector<int>& triangles,
                     const TetgenPlan& plan, bool keepBoundary, const TetgenOptions& options,
                     bool continued)
    : surface_(surface),
      vertices_(usedVertices(surface, triangles)),
      options_(options),
      continued_(continued && keepBoundary) {
    TetgenRequest request;
    // The boundary stage of a continued run is answered for the missing faces and edges
    // (and kept should no volume step follow): the neighbour tables, half of its answer,
    // only when its result is built at once.
    request.switches =
        switchesFor(plan, keepBoundary, false, !continued_ || options.boundaryNeighbours);
    // The quality switch lays the points out for the refinement to come; the boundary
    // stage itself does not refine.
    if (continued_ && plan.boundaryOnly) request.switches += 'q';
    setOptimisation(plan, &request);
    fillSurface(surface, triangles, vertices_, &request);
    request.fault = options.fault;
    request.continued = continued_ ? 1 : 0;
    process_ = std::make_unique<HelperProcess>(request);
}

TetgenJob::~TetgenJob() = default;

int TetgenJob::finish(TetgenMesh* mesh, TetgenStart* start) {
    AnswerRecord answer;  // given up before the helper may write again
    HelperResult helper = continued_ ? process_->firstAnswer(options_.timeLimit, &answer)
                                     : process_->finish(options_.timeLimit, &answer);
    int code = takeAnswer(surface_, vertices_, helper, answer, mesh);
    if (code != kTetgenOk) continued_ = false;
    if (code == kTetgenOk && start != nullptr) {
        start->vertices = vertices_;
        start->mesh = answer.copy(false);
    }
    return code;
}

int TetgenJob::refine(const SurfaceInput& surface, const TetgenPlan& plan,
                      const TetgenOptions& options, TetgenMesh* mesh,
                      const std::function<bool()>& surfaceBack) {
    if (!continued_) return surfaceBack && !surfaceBack() ? kSurfaceChanged : kTetgenInternal;
    continued_ = false;
    TetgenRequest request;
    request.switches = switchesFor(plan, true, false);
    setOptimisation(plan, &request);
    request.fault = options.fault;
    AnswerRecord answer;
    HelperResult helper;
    if (!process_->continueWith(request)) {
        helper = process_->finish(options.timeLimit, &answer);
        if (helper.outcome == HelperOutcome::Answered) {  // it ended without the request
            helper = {HelperOutcome::NoAnswer, "it stopped before the volume stage"};
        }
    } else {
        helper = process_->finish(options.timeLimit, &answer);
    }
    if (surfaceBack && !surfaceBack()) {
        *mesh = TetgenMesh{};
        return kSurfaceChanged;
    }
    return takeAnswer(surface, vertices_, helper, answer, mesh);
}

int runTetgen(const SurfaceInput& surface, const std::vector<int>& triangles,
              const TetgenPlan& plan, bool keepBoundary, const TetgenOptions& options,
              TetgenMesh* mesh, TetgenStart* start) {
    return TetgenJob(surface, triangles, plan, keepBoundary, options).finish(mesh, start);
}

int refineTetgen(const SurfaceInput& surface, const TetgenStart& start, const TetgenPlan& plan,
                 bool keepBoundary, const TetgenOptions& options, TetgenMesh* mesh) {
    TetgenRequest request;
    request.switches = switchesFor(plan, keepBoundary, true);
    setOptimisation(plan, &request);
    request.points = start.mesh.points;
    request.tetrahedra = start.mesh.tetrahedra;
    request.triangles = start.mesh.faces;
    request.markers = start.mesh.faceMarkers;
    request.edges = start.mesh.edges;
    return run(surface, start.vertices, request, options, mesh);
}

int runDelaunay(const SurfaceInput& surface, const std::vector<int>& triangles,
                const TetgenOptions& options, TetgenMesh* mesh) {
    std::vector<int> vertices = usedVertices(surface, triangles);
    TetgenRequest request;
    request.switches = "JQ";
    fillSurface(surface, triangles, vertices, &request);
    request.triangles.clear();  // the points alone
    request.markers.clear();
    return run(surface, vertices, request, options, mesh);
}

}  // namespace lattix::volume
