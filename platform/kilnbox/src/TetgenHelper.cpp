// lattix-tetgen: runs TetGen for the tetrahedral mesher. The request comes on standard
// input, the answer goes to descriptor 3 (both memory files of the caller); TetGen's own
// printing goes to standard output and error, which the caller keeps apart. Exit status 0
// once the answer is written (TetGen's failure codes travel inside it), 2 for an unreadable
// request, 3 when the answer cannot be written. When TetGen ends the process on an assertion
// the caller sees the signal and reports it. Started with a command line (under the
// tetrahedral programs' names) it is their front end instead (TetraPrograms.h).
//
// A continued request meshes in two stages on one mesh: the boundary, answered as above and
// announced by one byte on the socket at descriptor 4; then, when the caller sends a byte
// back, the refinement asked by the second request (memory file at descriptor 5), answered
// in place of the first. The caller closing the socket instead ends the helper.
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <tetgen.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>

#include "TetraPrograms.h"
#include "volume/TetgenExchange.h"

namespace {

using lattix::volume::AnswerStream;
using lattix::volume::AnswerView;
using lattix::volume::ArrayView;
using lattix::volume::HelperFault;
using lattix::volume::TetgenAnswer;
using lattix::volume::TetgenRequest;

constexpr int kAnswerDescriptor = 3;
constexpr int kSignalDescriptor = 4;       // continued runs: ready / go on
constexpr int kNextRequestDescriptor = 5;  // continued runs: the second request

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
    // Tetrahedron numbers keep -1 for none.
    const int tetrahedra = static_cast<int>(a->tetrahedra.size() / 4);
    auto renumber = [base, tetrahedra](const int* list, size_t count, std::vector<int32_t>* to) {
        if (list == nullptr) return;
        to->resize(count);
        for (size_t i = 0; i < count; ++i) {
            const int n = list[i] - base;
            (*to)[i] = n >= 0 && n < tetrahedra ? n : -1;
        }
    };
    renumber(out.neighborlist, a->tetrahedra.size(), &a->neighbours);
    renumber(out.adjtetlist, 2 * faces, &a->faceTetrahedra);
}

// TetGen's result as the answer's view of its own lists, when they are numbered from 0 and
// hold plain tetrahedra (as the library road asks); false otherwise. Tetrahedron numbers
// outside the mesh become -1 (on the outer side of a hull face TetGen may name one of its
// own, numbered at random).
bool viewOutput(tetgenio& out, AnswerView* a) {
    if (out.firstnumber != 0 || (out.numberoftetrahedra > 0 && out.numberofcorners != 4)) {
        return false;
    }
    auto count = [](int n) { return static_cast<size_t>(std::max(n, 0)); };
    const size_t tetrahedra = 4 * count(out.numberoftetrahedra),
                 faces = count(out.numberoftrifaces);
    a->points = {out.pointlist, 3 * count(out.numberofpoints)};
    a->tetrahedra = {out.tetrahedronlist, tetrahedra};
    a->faces = {out.trifacelist, 3 * faces};
    if (out.trifacemarkerlist != nullptr) a->faceMarkers = {out.trifacemarkerlist, faces};
    a->edges = {out.edgelist, 2 * count(out.numberofedges)};
    auto tetrahedronNumbers = [&out](int* list, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            if (list[i] < 0 || list[i] >= out.numberoftetrahedra) list[i] = -1;
        }
        return ArrayView<int32_t>(list, size);
    };
    if (out.neighborlist != nullptr)
        a->neighbours = tetrahedronNumbers(out.neighborlist, tetrahedra);
    if (out.adjtetlist != nullptr)
        a->faceTetrahedra = tetrahedronNumbers(out.adjtetlist, 2 * faces);
    return true;
}

// The request's switches and optimisation settings; false for switches TetGen refuses.
bool parseSwitches(const TetgenRequest& r, tetgenbehavior* behavior) {
    std::string switches = r.switches;
    if (!behavior->parse_commandline(switches.data())) return false;
    behavior->optlevel = r.optimisationLevel;
    if (r.optimisationScheme > 0) behavior->optscheme = r.optimisationScheme;
    if (r.optMaxDihedral > 0) behavior->optmaxdihedral = r.optMaxDihedral;
    return true;
}

// Runs work; its TetGen failures (thrown as codes in library mode) become the code returned,
// 0 when it ran through.
template <class Work>
int guarded(Work work) {
    try {
        work();
    } catch (int code) {
        return code > 0 ? code : 2;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

// One TetGen run into out: 0 or TetGen's failure code.
int meshRequest(const TetgenRequest& r, tetgenio* out) {
    return guarded([&] {
        tetgenio in;
        tetgenbehavior behavior;
        fillInput(r, &in);
        if (!parseSwitches(r, &behavior)) throw 10;
        tetrahedralize(&behavior, &in, out);
    });
}

// One TetGen run, its result copied out (the tetrahedral programs' road).
TetgenAnswer run(const TetgenRequest& r) {
    TetgenAnswer answer;
    tetgenio out;
    answer.code = meshRequest(r, &out);
    if (answer.code == 0) copyOutput(out, &answer);
    return answer;
}

// Writes the answer of a run into the answer file at its position: the code alone after a
// failure, else TetGen's lists straight from its own memory (spoiled first when the fault
// asks for it).
bool writeOutput(int code, tetgenio& out, HelperFault fault) {
    if (code != 0) {
        TetgenAnswer failed;
        failed.code = code;
        return lattix::volume::writeAnswer(kAnswerDescriptor, failed);
    }
    if (fault == HelperFault::WrongMarker && out.trifacemarkerlist != nullptr &&
        out.numberoftrifaces > 0) {
        out.trifacemarkerlist[0] = INT32_MAX;
    }
    AnswerView view;
    if (viewOutput(out, &view)) return lattix::volume::writeAnswer(kAnswerDescriptor, view);
    TetgenAnswer copy;
    copyOutput(out, &copy);
    return lattix::volume::writeAnswer(kAnswerDescriptor, copy);
}

// A surface meshed in two stages on one TetGen mesh: the steps of TetGen's own run up to its
// refinement (boundary kept, -Y), then refinement and optimisation with the settings of a
// second request. A second run would first rebuild the boundary mesh from its arrays (-r).
class StagedRun {
public:
    // The first stage, with the switches of the first request; they include the quality
    // switch, which sets the points' layout the refinement needs. 0 or TetGen's code; answer
    // then writes the mesh.
    int boundary(const TetgenRequest& r) {
        return guarded([&] {
            fillInput(r, &in_);
            if (!parseSwitches(r, &first_)) throw 10;
            mesh_.b = &first_;
            mesh_.in = &in_;
            mesh_.initializepools();
            mesh_.transfernodes();
            exactinit(first_.verbose, first_.noexact, first_.nostaticfilter,
                      mesh_.xmax - mesh_.xmin, mesh_.ymax - mesh_.ymin, mesh_.zmax - mesh_.zmin);
            clock_t stamp = 0;
            mesh_.incrementaldelaunay(stamp);
            mesh_.meshsurface();
            mesh_.recoverboundary(stamp);
            mesh_.carveholes();
            if (mesh_.subvertstack->objects > 0l) mesh_.suppresssteinerpoints();
            mesh_.recoverdelaunay();
            dropFacets();
        });
    }

    // The second stage on the first stage's mesh; as boundary.
    int refine(const TetgenRequest& r) {
        return guarded([&] {
            if (!parseSwitches(r, &second_)) throw 10;
            mesh_.b = &second_;
            if (second_.quality) mesh_.delaunayrefinement();
            if (second_.optlevel > 0) mesh_.optimizemesh();
        });
    }

    // Writes the answer of a stage that ended with code at the answer file's position: the
    // code alone after a failure, else the mesh (the segments only for the first stage: a
    // later -r run from its answer needs them, nobody the second's). False when it cannot be
    // written.
    bool answer(int code, bool segments, HelperFault fault) {
        if (code == 0) {
            const off_t start = lseek(kAnswerDescriptor, 0, SEEK_CUR);
            bool written = false;
            code = guarded([&] { written = writeMesh(segments, fault); });
            if (code == 0) return written;
            // TetGen failed half-way through its lists: its code replaces what was written.
            if (start < 0 || ftruncate(kAnswerDescriptor, start) != 0 ||
                lseek(kAnswerDescriptor, start, SEEK_SET) != start) {
                return false;
            }
        }
        TetgenAnswer failed;
        failed.code = code;
        return lattix::volume::writeAnswer(kAnswerDescriptor, failed);
    }

private:
    // Points, tetrahedra, boundary faces with their markers, the segments when asked, and the
    // neighbours, each of TetGen's lists made, written and freed in turn: made all at once they
    // would sit beside TetGen's mesh at its largest and raise the helper's peak by about their
    // size. Tetrahedron numbers outside the mesh become -1 (TetGen may name one of its own on
    // the outer side of a hull face).
    bool writeMesh(bool segments, HelperFault fault) {
        tetgenio out;
        out.firstnumber = in_.firstnumber;
        out.mesh_dim = 3;
        auto count = [](int n) { return static_cast<size_t>(std::max(n, 0)); };
        auto release = [](auto*& list) {
            delete[] list;
            list = nullptr;
        };
        auto tetrahedronNumbers = [&](int* list, size_t size) {
            for (size_t i = 0; list != nullptr && i < size; ++i) {
                if (list[i] < 0 || list[i] >= out.numberoftetrahedra) list[i] = -1;
            }
            return ArrayView<int32_t>(list, list != nullptr ? size : 0);
        };
        AnswerStream stream(kAnswerDescriptor, 0);
        mesh_.outnodes(&out);
        stream.add(ArrayView<double>(out.pointlist, 3 * count(out.numberofpoints)));
        release(out.pointlist);
        const bool any = mesh_.tetrahedrons->items > 0l;
        if (any) mesh_.outelements(&out);
        const size_t corners = 4 * count(out.numberoftetrahedra);
        stream.add(ArrayView<int32_t>(out.tetrahedronlist, corners));
        release(out.tetrahedronlist);
        if (mesh_.subfaces->items > 0l) mesh_.outsubfaces(&out);
        const size_t faces = count(out.numberoftrifaces);
        if (fault == HelperFault::WrongMarker && out.trifacemarkerlist != nullptr && faces > 0) {
            out.trifacemarkerlist[0] = INT32_MAX;
        }
        stream.add(ArrayView<int32_t>(out.trifacelist, 3 * faces));
        stream.add(ArrayView<int32_t>(out.trifacemarkerlist,
                                      out.trifacemarkerlist != nullptr ? faces : 0));
        release(out.trifacelist);
        release(out.trifacemarkerlist);
        if (segments) mesh_.outsubsegments(&out);
        stream.add(ArrayView<int32_t>(out.edgelist, 2 * count(out.numberofedges)));
        release(out.edgelist);
        if (mesh_.b->neighout && any) mesh_.outneighbors(&out);
        stream.add(tetrahedronNumbers(out.neighborlist, corners));
        release(out.neighborlist);
        stream.add(tetrahedronNumbers(out.adjtetlist, 2 * faces));
        return stream.finish();
    }

    // The input's facets serve the surface's recovery alone; the mesh holds the surface from
    // then on. Three small blocks a triangle, they would weigh on the refinement's peak as
    // much as a tenth of the mesh. The facets' markers stay: the answer's face markers are read
    // from them.
    void dropFacets() {
        for (int f = 0; in_.facetlist != nullptr && f < in_.numberoffacets; ++f) {
            tetgenio::facet& facet = in_.facetlist[f];
            for (int k = 0; k < facet.numberofpolygons; ++k) {
                delete[] facet.polygonlist[k].vertexlist;
            }
            delete[] facet.polygonlist;
            delete[] facet.holelist;
        }
        delete[] in_.facetlist;
        in_.facetlist = nullptr;
    }

    tetgenio in_;
    tetgenbehavior first_, second_;
    tetgenmesh mesh_;  // last, so destroyed first: it points to the others
};

// The faults tests ask for.
void makeFault(HelperFault fault) {
    switch (fault) {
        case HelperFault::None:
        case HelperFault::WrongMarker:  // made in the answer (spoiled)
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

// The two stages of a continued request; the exit status as main's.
int runStaged(TetgenRequest& request) {
    static StagedRun staged;  // outlives the stack's limits; one per process
    const int first = staged.boundary(request);
    // TetGen holds its own copy of the surface now: the request's goes before the refinement
    // grows the mesh.
    const HelperFault fault = request.fault;
    request = TetgenRequest{};
    // The heap lies on large pages and keeps what is freed: the input's facets and the
    // request go back to the system here, so that the answer and the refinement start lower.
    malloc_trim(0);
    if (!staged.answer(first, true, fault)) return 3;
    char byte = 1;
    if (first != 0 || send(kSignalDescriptor, &byte, 1, MSG_NOSIGNAL) != 1) return 0;
    if (recv(kSignalDescriptor, &byte, 1, 0) != 1) return 0;  // nothing more asked
    TetgenRequest next;
    if (!lattix::volume::readRequest(kNextRequestDescriptor, &next)) return 2;
    // The first answer must not stand for a second stage that dies.
    if (ftruncate(kAnswerDescriptor, 0) != 0) return 3;
    makeFault(next.fault);
    const int second = staged.refine(next);
    // What the refinement's work lists held goes back before the answer's lists are made
    // beside the mesh (about ten megabytes off the helper's peak on a large plate).
    malloc_trim(0);
    return lseek(kAnswerDescriptor, 0, SEEK_SET) == 0 && staged.answer(second, false, next.fault)
               ? 0
               : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return kilnbox::RunTetraProgram(argc, argv, run);
    TetgenRequest request;
    if (!lattix::volume::readRequest(STDIN_FILENO, &request)) return 2;
    makeFault(request.fault);
    if (request.continued) return runStaged(request);
    tetgenio out;
    const int code = meshRequest(request, &out);
    return writeOutput(code, out, request.fault) ? 0 : 3;
}
