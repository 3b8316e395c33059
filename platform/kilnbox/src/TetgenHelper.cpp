// lattix-tetgen: runs TetGen once for the tetrahedral mesher. The request comes on standard
// input, the answer goes to descriptor 3 (both memory files of the caller); TetGen's own
// printing goes to standard output and error, which the caller keeps apart. Exit status 0
// once the answer is written (TetGen's failure codes travel inside it), 2 for an unreadable
// request, 3 when the answer cannot be written. When TetGen ends the process on an assertion
// the caller sees the signal and reports it. Started with a command line (under the
// tetrahedral programs' names) it is their front end instead (TetraPrograms.h).
#include <signal.h>
#include <tetgen.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "TetraPrograms.h"
#include "volume/TetgenExchange.h"

namespace {

using lattix::volume::HelperFault;
using lattix::volume::TetgenAnswer;
using lattix::volume::TetgenRequest;

constexpr int kAnswerDescriptor = 3;

// Copies an array into memory TetGen owns (it frees its lists with delete[]).
template <class T, class U>
T* tetgenArray(const std::vector<U>& source) {
    if (source.empty()) return nullptr;
    T* copy = new T[source.size()];
    std::copy(source.begin(), source.end(), copy);
    return copy;
}

// TetGen's input: the points; each triangle as a facet of one polygon, marked; and, to refine
// an earlier mesh, its tetrahedra, boundary faces (the same triangles) and segments.
void fillInput(const TetgenRequest& r, tetgenio* in) {
    in->firstnumber = 0;
    in->numberofpoints = static_cast<int>(r.points.size() / 3);
    in->pointlist = tetgenArray<REAL>(r.points);
    const size_t triangles = r.triangles.size() / 3;
    if (!r.tetrahedra.empty()) {
        in->numberofcorners = 4;
        in->numberoftetrahedra = static_cast<int>(r.tetrahedra.size() / 4);
        in->tetrahedronlist = tetgenArray<int>(r.tetrahedra);
        in->numberoftrifaces = static_cast<int>(triangles);
        in->trifacelist = tetgenArray<int>(r.triangles);
        in->trifacemarkerlist = tetgenArray<int>(r.markers);
        in->numberofedges = static_cast<int>(r.edges.size() / 2);
        in->edgelist = tetgenArray<int>(r.edges);
        return;
    }
    if (triangles == 0) return;
    in->numberoffacets = static_cast<int>(triangles);
    in->facetlist = new tetgenio::facet[triangles];
    in->facetmarkerlist = new int[triangles];
    for (size_t f = 0; f < triangles; ++f) {
        tetgenio::facet& facet = in->facetlist[f];
        tetgenio::init(&facet);
        facet.numberofpolygons = 1;
        facet.polygonlist = new tetgenio::polygon[1];
        tetgenio::init(&facet.polygonlist[0]);
        facet.polygonlist[0].numberofvertices = 3;
        facet.polygonlist[0].vertexlist = new int[3];
        std::copy_n(&r.triangles[3 * f], 3, facet.polygonlist[0].vertexlist);
        in->facetmarkerlist[f] = r.markers.empty() ? 0 : r.markers[f];
    }
}

// Copies TetGen's result into the answer.
void copyOutput(const tetgenio& out, TetgenAnswer* a) {
    const int base = out.firstnumber;
    a->points.assign(out.pointlist, out.pointlist + 3 * static_cast<size_t>(out.numberofpoints));
    a->tetrahedra.resize(4 * static_cast<size_t>(std::max(out.numberoftetrahedra, 0)));
    for (size_t t = 0; t < a->tetrahedra.size() / 4; ++t) {
        for (int k = 0; k < 4; ++k) {
            a->tetrahedra[4 * t + k] = out.tetrahedronlist[t * out.numberofcorners + k] - base;
        }
    }
    const size_t faces = static_cast<size_t>(std::max(out.numberoftrifaces, 0));
    a->faces.resize(3 * faces);
    for (size_t i = 0; i < a->faces.size(); ++i) a->faces[i] = out.trifacelist[i] - base;
    if (out.trifacemarkerlist != nullptr) {
        a->faceMarkers.assign(out.trifacemarkerlist, out.trifacemarkerlist + faces);
    }
    const size_t edges = static_cast<size_t>(std::max(out.numberofedges, 0));
    a->edges.resize(2 * edges);
    for (size_t i = 0; i < a->edges.size(); ++i) a->edges[i] = out.edgelist[i] - base;
}

// Runs TetGen; its failures (thrown as codes in library mode) become the answer's code.
TetgenAnswer run(const TetgenRequest& r) {
    TetgenAnswer answer;
    try {
        tetgenio in, out;
        tetgenbehavior behavior;
        fillInput(r, &in);
        std::string switches = r.switches;
        if (!behavior.parse_commandline(switches.data())) {
            answer.code = 10;
            return answer;
        }
        behavior.optlevel = r.optimisationLevel;
        if (r.optimisationScheme > 0) behavior.optscheme = r.optimisationScheme;
        if (r.optMaxDihedral > 0) behavior.optmaxdihedral = r.optMaxDihedral;
        tetrahedralize(&behavior, &in, &out);
        copyOutput(out, &answer);
    } catch (int code) {
        answer = TetgenAnswer{};
        answer.code = code > 0 ? code : 2;
    } catch (const std::bad_alloc&) {
        answer = TetgenAnswer{};
        answer.code = 1;
    }
    return answer;
}

// The faults tests ask for.
void makeFault(HelperFault fault) {
    switch (fault) {
        case HelperFault::None:
            return;
        case HelperFault::Abort:
            std::abort();
        case HelperFault::Crash:
            // A signal as a wild pointer would give, without undefined behaviour; the
            // default action is restored first so that no handler turns it into an exit.
            signal(SIGSEGV, SIG_DFL);
            raise(SIGSEGV);
            _exit(4);
        case HelperFault::Hang:
            for (;;) pause();
        case HelperFault::Garbage: {
            static const char kNonsense[] = "LXTA not an answer";
            (void)!write(kAnswerDescriptor, kNonsense, sizeof kNonsense);
            _exit(0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return kilnbox::RunTetraProgram(argc, argv, run);
    TetgenRequest request;
    if (!lattix::volume::readRequest(STDIN_FILENO, &request)) return 2;
    makeFault(request.fault);
    const TetgenAnswer answer = run(request);
    return lattix::volume::writeAnswer(kAnswerDescriptor, answer) ? 0 : 3;
}
