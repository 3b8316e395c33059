#include "SurfaceCommand.h"

#include <gts.h>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OutputSet.h"
#include "SurfaceHost.h"
#include "TerminalView.h"
#include "VolumeShared.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "geoweave/CadImportMeasures.h"
#include "geoweave/CadReader.h"
#include "geoweave/FaceWorkBounds.h"
#include "geoweave/FacetorCurvatureAngle.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/BodyCheck.h"
#include "trellis/DataFileImplement.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/SurfaceListing.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"
#include "win/FileKinds.h"

const char kSurfaceUsage[] =
    "usage: molvex surface PART [-o DIR] [--size MM] [--max-triangles N] [--yes|--no] "
    "[--read-time-limit S] [--read-memory-limit MB] [--threads N]\n";

namespace {

namespace fs = std::filesystem;
using molvex_surface::kDefaultCurvatureAngle;
using molvex_surface::kMesherCurvatureAngle;
using molvex_surface::ObjectSize;
using molvex_surface::SizeSource;
using molvex_volume::CommandError;

// A bound on --threads far above any machine's cores, against a typing slip.
constexpr int kMostThreads = 4096;

#if defined(__SANITIZE_ADDRESS__)
#define MOLVEX_FREES_AT_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOLVEX_FREES_AT_END 1
#endif
#endif

// Set by a host whose process ends after the command (LeaveSurfaceMeshesToProcessEnd).
bool meshesLeftToProcessEnd = false;

// Takes the loaded objects out of `loaded` into a list kept to the process's end, when the
// host asked for it and no leak checker would object; else leaves them to be freed.
void LeaveToProcessEnd(molvex_surface::LoadedObjects& loaded) {
#ifndef MOLVEX_FREES_AT_END
    if (!meshesLeftToProcessEnd) return;
    // Never destroyed: its items stay reachable until the process is gone.
    static auto* const kept = new std::vector<CSurfaceData*>;
    for (int i = 0; i < loaded.objects.GetSize(); ++i) kept->push_back(loaded.objects[i]);
    loaded.objects.RemoveAll();
#else
    (void)loaded;
#endif
}

struct SurfaceOptions {
    std::string part;
    std::string folder = ".";
    double size = 0;  // millimetres; 0: per group of touching bodies, the smallest suggested
    double maxTriangles = 50e6;  // the estimate a run may reach
    bool answerYes = false;
    CadReaderLimits readerLimits;  // the CAD reader helper's; defaults unless given
    unsigned int threads = 0;      // the job's thread budget; 0: the cores the process may use
};

enum class CadKind { kStep, kIges, kBrep, kUnknown };

CadKind KindOf(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".step" || ext == ".stp") return CadKind::kStep;
    if (ext == ".iges" || ext == ".igs") return CadKind::kIges;
    if (ext == ".brep") return CadKind::kBrep;
    return CadKind::kUnknown;
}

bool ParseOptions(int argc, char** argv, SurfaceOptions& options) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-o" && hasValue) {
            options.folder = argv[++i];
        } else if (arg == "--size" && hasValue) {
            char* end = nullptr;
            options.size = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(options.size > 0.0) || options.size > 1e6) {
                std::fprintf(stderr,
                             "molvex surface: the size must be a number of millimetres "
                             "above 0\n");
                return false;
            }
        } else if ((arg == "--read-time-limit" || arg == "--read-memory-limit") && hasValue) {
            // 0 lifts the limit; the defaults are far above what a sound file needs.
            char* end = nullptr;
            const double limit = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(limit >= 0.0) || limit > 1e9) {
                std::fprintf(stderr, "molvex surface: %s must be a number of %s, 0 for none\n",
                             arg.c_str(), arg == "--read-time-limit" ? "seconds" : "megabytes");
                return false;
            }
            (arg == "--read-time-limit" ? options.readerLimits.timeLimit
                                        : options.readerLimits.memoryLimit) = limit;
        } else if (arg == "--max-triangles" && hasValue) {
            char* end = nullptr;
            options.maxTriangles = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(options.maxTriangles >= 1.0) ||
                !std::isfinite(options.maxTriangles)) {
                std::fprintf(stderr,
                             "molvex surface: the triangle limit must be a number of at least 1\n");
                return false;
            }
        } else if (arg == "--threads" && hasValue) {
            char* end = nullptr;
            errno = 0;
            const long threads = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || errno != 0 || threads < 1 ||
                threads > kMostThreads) {
                std::fprintf(stderr,
                             "molvex surface: the thread count must be a whole number from 1 "
                             "to %d\n",
                             kMostThreads);
                return false;
            }
            options.threads = static_cast<unsigned int>(threads);
        } else if (arg == "--yes" || arg == "--no") {
            options.answerYes = arg == "--yes";
        } else if (!arg.empty() && arg[0] != '-' && options.part.empty()) {
            options.part = arg;
        } else {
            std::fprintf(stderr, "%s", kSurfaceUsage);
            return false;
        }
    }
    if (options.part.empty()) {
        std::fprintf(stderr, "%s", kSurfaceUsage);
        return false;
    }
    return true;
}

// What an Open CASCADE failure says; its kind when it says nothing.
std::string FailureText(const Standard_Failure& failure) {
    const char* text = failure.GetMessageString();
    return text != nullptr && *text != '\0' ? text : failure.DynamicType()->Name();
}

// The smallest angle of a triangle, in degrees.
double SmallestAngle(const CTriangleData* face) {
    double smallest = 180.0;
    for (int k = 0; k < 3; ++k) {
        const Vec3f a = face->m_Vertex[(k + 1) % 3]->m_Position - face->m_Vertex[k]->m_Position;
        const Vec3f b = face->m_Vertex[(k + 2) % 3]->m_Position - face->m_Vertex[k]->m_Position;
        const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        const double lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
        if (la == 0.0 || lb == 0.0) return 0.0;
        const double c = std::clamp((a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb), -1.0, 1.0);
        smallest = std::min(smallest, std::acos(c) * 180.0 / M_PI);
    }
    return smallest;
}

// Triangle count, smallest angle and triangles above 20 degrees, summed over objects.
struct AngleSummary {
    size_t triangles = 0;
    size_t above20 = 0;
    double smallest = 180.0;
    // The faces from `begin` to `end` (excluded) of the surface's vector.
    void Add(const CSurfaceData* surface, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const double angle = SmallestAngle(surface->m_FaceArray[k]);
            ++triangles;
            if (angle > 20.0) ++above20;
            smallest = std::min(smallest, angle);
        }
    }
    void Add(const AngleSummary& other) {
        triangles += other.triangles;
        above20 += other.above20;
        smallest = std::min(smallest, other.smallest);
    }
    double Share() const { return triangles == 0 ? 0.0 : 100.0 * above20 / triangles; }
    // The share with one decimal; when not all triangles are above 20 degrees but the share
    // would round to 100.0, rounded down with as many more digits as show it below 100.
    std::string ShareText() const {
        const double share = Share();
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", share);
        if (above20 == triangles || std::string(text) != "100.0") return text;
        int digits = 2;
        double scale = 100.0;
        while (digits < 12 && std::floor(share * scale) / scale >= 100.0) {
            ++digits;
            scale *= 10.0;
        }
        std::snprintf(text, sizeof text, "%.*f", digits, std::floor(share * scale) / scale);
        return text;
    }
    void Print(const std::string& what, const std::string& tail = "") const {
        std::printf("%s: %zu triangles, smallest angle %.2f degrees, %s%% above 20 degrees%s\n",
                    what.c_str(), triangles, triangles == 0 ? 0.0 : smallest, ShareText().c_str(),
                    tail.c_str());
    }
};

// "21 open edges in the file (...), the first at (x, y, z): ..." for a body whose CAD faces
// do not close; empty for one whose faces do.
std::string OpenInFile(const CSurfaceHost::BodyExtent& extent) {
    if (extent.openEdges == 0) return "";
    char text[256];
    std::snprintf(text, sizeof text,
                  "%d open edges in the file (edges of its faces that bound one face only), the "
                  "first at (%g, %g, %g): the file lacks faces to close it",
                  extent.openEdges, extent.openAt[0], extent.openAt[1], extent.openAt[2]);
    return text;
}

// "14 non-manifold edges in the file (...), the first at (x, y, z): ..." for a body whose CAD
// faces meet more than two at an edge, which no closed mesh of it can follow; empty otherwise.
std::string NonManifoldInFile(const CSurfaceHost::BodyExtent& extent) {
    if (extent.nonManifoldEdges == 0) return "";
    char text[256];
    std::snprintf(text, sizeof text,
                  "%d non-manifold edges in the file (edges of its faces that bound more than "
                  "two faces), the first at (%g, %g, %g): the file joins more faces there than "
                  "a closed body has",
                  extent.nonManifoldEdges, extent.nonManifoldAt[0], extent.nonManifoldAt[1],
                  extent.nonManifoldAt[2]);
    return text;
}

}  // namespace

namespace molvex_surface {

LoadedObjects::~LoadedObjects() {
    for (int i = 0; i < objects.GetSize(); ++i) DeleteCsurfaceData(objects[i], true, true);
}

namespace {

// Reads the CAD file through the facade's loader for its kind.
void ReadPart(IGES_GUI& gui, const std::string& part, const CadReaderLimits& limits, CView* view,
              CArray<CSurfaceData*>& objects, const CadBodiesCheck& check) {
    CadReaderScope reader(limits);
    reader.SetBodiesCheck(check);
    // The sizes are estimated from the areas; nothing of this job reads a volume.
    const CadVolumeScope volumes(false);
    const CadKind kind = KindOf(part);
    if (kind == CadKind::kUnknown)
        throw CommandError{"unknown CAD file kind of " + part + " (step, stp, iges, igs or brep)"};
    std::error_code ec;
    if (!fs::exists(part, ec)) throw CommandError{"cannot open " + part};
    // Before any open: a FIFO would block it, a device would never end.
    const std::string notFile = win::NotARegularFile(part);
    if (!notFile.empty()) throw CommandError{"cannot read " + part + ": " + notFile};
    if (std::FILE* probe = std::fopen(part.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        throw CommandError{"cannot open " + part};
    }
    const CString file = CString::FromUtf8(part);
    double box[6] = {};
    int n[12] = {};
    double d[12] = {}, s[11] = {};
    int spare[2] = {};
    if (kind == CadKind::kStep) {
        gui.LoadSTEP(objects, file, box[0], box[1], box[2], box[3], box[4], box[5], view, false,
                     false, n[0], n[1], n[2], d[0], d[1], d[2], n[3], n[4], n[5], d[3], d[4], d[5],
                     n[6], n[7], n[8], d[6], d[7], d[8], n[9], n[10], n[11], d[9], d[10], d[11]);
    } else if (kind == CadKind::kIges) {
        gui.LoadIGES(objects, file, box[0], box[1], box[2], box[3], box[4], box[5], view, false,
                     false, n[0], n[1], n[2], d[0], d[1], d[2], n[3], n[4], n[5], d[3], d[4], d[5],
                     n[6], n[7], n[8], d[6], d[7], d[8], n[9], n[10], n[11], d[9], d[10], d[11],
                     s[0], s[1], s[2], s[3], s[4], s[5], spare[0], s[6], s[7], s[8], s[9], s[10],
                     spare[1]);
    } else {
        gui.LoadBREP(objects, file, box[0], box[1], box[2], box[3], box[4], box[5], view, false,
                     false, n[0], n[1], n[2], d[0], d[1], d[2], n[3], n[4], n[5], d[3], d[4], d[5],
                     n[6], n[7], n[8], d[6], d[7], d[8], n[9], n[10], n[11], d[9], d[10], d[11],
                     s[0], s[1], s[2], s[3], s[4], s[5], spare[0], s[6], s[7], s[8], s[9], s[10],
                     spare[1]);
    }
    if (!reader.Failure().empty())
        throw CommandError{part + ": the CAD reader failed (" + reader.Failure() + ")"};
    if (!reader.Refusal().empty()) throw CommandError{part + ": " + reader.Refusal()};
    if (!gui.m_CadFileRead) throw CommandError{"cannot read the CAD model in " + part};
    // Read, but nothing came of it: curves or points only.
    if (objects.IsEmpty()) throw CommandError{part + " holds no surface or solid to mesh"};
}

}  // namespace

void LoadPart(IGES_GUI& gui, const std::string& part, const CadReaderLimits& limits, CView* view,
              CArray<CSurfaceData*>& objects, const CadBodiesCheck& check) {
    try {
        ReadPart(gui, part, limits, view, objects, check);
    } catch (const Standard_Failure& failure) {
        throw CommandError{"cannot read the CAD model in " + part + ": " + FailureText(failure)};
    }
}

// A node that single precision moves by more than 1/100 of the size would spoil the mesh.
void CheckCoordinateRange(const std::vector<CSurfaceHost::BodyExtent>& extents,
                          const std::vector<double>& sizes) {
    for (size_t i = 0; i < extents.size(); ++i) {
        const double x = extents[i].farthest;
        if (!(std::fabs(x) < 1e99)) {
            // Open CASCADE's open box: no coordinate but an entity without geometry.
            throw CommandError{
                "body " + std::to_string(i + 1) +
                " has no bounded extent: " + std::to_string(extents[i].unboundedFaces) +
                " of its faces and " + std::to_string(extents[i].unboundedEdges) +
                " of its edges reach infinity (entities the file's damage left without bounded "
                "geometry)"};
        }
        const float f = static_cast<float>(x);
        const double step =
            std::isfinite(f) ? std::nextafter(std::fabs(f), FLT_MAX) - std::fabs(f) : HUGE_VAL;
        if (std::isfinite(x) && step <= sizes[i] / 100.0) continue;
        char text[256];
        std::snprintf(text, sizeof text,
                      "coordinates out of range: body %zu reaches %c = %.6g mm, where single "
                      "precision (the mesh's coordinates) resolves only %.3g mm, against an "
                      "element size of %.4g mm",
                      i + 1, "xyz"[extents[i].axis], x, step, sizes[i]);
        throw CommandError{text};
    }
}

}  // namespace molvex_surface

namespace {

using namespace molvex_surface;

// The three files of a meshed body, in the order they are reported.
enum BodyFile { kStlFile, kMeshFile, kPg2File, kBodyFiles };
constexpr const char* kBodyFileExtensions[kBodyFiles] = {".stl", ".mesh", ".pg2"};

// What a meshed body measured, how the check found it and how its files were written.
struct BodyOutcome {
    bool meshed = false;
    AngleSummary angles;
    BodyDefect defect;
    ProgressRecord progress[kBodyFiles];  // each writer's progress, shown in body and file order
    bool written[kBodyFiles] = {};
    // The first file that could not be written, in words; empty when all were.
    std::string Failure(const std::string& base, const COutputSet& files) const {
        for (int k = 0; k < kBodyFiles; ++k)
            if (!written[k]) return "cannot write " + files.Target(base + kBodyFileExtensions[k]);
        return {};
    }
    void ReplayProgress() const {
        for (const ProgressRecord& record : progress) record.Replay();
    }
};

// Faces whose angles one task measures: enough that a task's start is not felt.
constexpr size_t kAnglePiece = 8192;

// Checks and measures the objects at `which` (meshed ones) within the calling thread's budget:
// each check reads and puts back only its own body's surface.
void CheckAndMeasure(const CArray<CSurfaceData*>& objects, const std::vector<unsigned int>& which,
                     std::vector<BodyOutcome>& outcomes) {
    std::vector<CSurfaceData*> surfaces;
    for (unsigned int i : which) surfaces.push_back(objects[static_cast<int>(i)]);
    const std::vector<BodyDefect> defects = CheckBodies(surfaces);
    for (size_t k = 0; k < which.size(); ++k) outcomes[which[k]].defect = defects[k];
    // The angles in pieces of kAnglePiece faces, so that a large body's are shared out too;
    // a summary is counts and a minimum, the same whatever the pieces.
    struct Piece {
        unsigned int body;
        size_t begin, end;
        AngleSummary angles;
    };
    std::vector<Piece> pieces;
    for (unsigned int i : which) {
        const size_t n = objects[static_cast<int>(i)]->m_FaceArray.size();
        for (size_t begin = 0; begin < n; begin += kAnglePiece)
            pieces.push_back({i, begin, std::min(n, begin + kAnglePiece), {}});
    }
    RunSideBySide(static_cast<unsigned int>(pieces.size()), [&](unsigned int k) {
        Piece& piece = pieces[k];
        piece.angles.Add(objects[static_cast<int>(piece.body)], piece.begin, piece.end);
    });
    for (const Piece& piece : pieces) outcomes[piece.body].angles.Add(piece.angles);
}

// Writes file `file` of a body to `staged` + its extension, its progress kept in the outcome:
// the .stl from the surface, the others from its listing. The writers only read the surface,
// so that a body's files can be written at once and beside its check.
void WriteBodyFile(BodyFile file, const CSurfaceData* surface, const SurfaceListing& listing,
                   const std::string& staged, BodyOutcome& outcome) {
    const ProgressRecordScope recording(outcome.progress[file]);
    const CString path = CString::FromUtf8(staged + kBodyFileExtensions[file]);
    switch (file) {
        case kStlFile:
            outcome.written[file] = m_DataFileTool.WriteSTLFile(surface, path);
            break;
        case kMeshFile:
            outcome.written[file] = m_DataFileTool.WriteMeshFile(listing, path);
            break;
        default:
            outcome.written[file] = m_DataFileTool.WritePG2(listing, path);
            break;
    }
}

// Writes one object's three files in turn, up to the first that cannot be written.
void WriteObject(const CSurfaceData* surface, const std::string& staged, BodyOutcome& outcome) {
    const SurfaceListing listing = ListSurface(surface);
    for (int k = 0; k < kBodyFiles; ++k) {
        WriteBodyFile(static_cast<BodyFile>(k), surface, listing, staged, outcome);
        if (!outcome.written[k]) return;
    }
}

// Writes the files of the objects at `which` (meshed ones, largest first) into their staged
// paths, side by side within the calling thread's budget; with 2 threads or more the first
// body's three files are three tasks, so that the largest body's writing is not left to one
// thread. Each writer only reads its body's surface and writes its own file.
void WriteBodies(const CArray<CSurfaceData*>& objects, const std::vector<unsigned int>& which,
                 const std::vector<std::string>& staged, std::vector<BodyOutcome>& outcomes) {
    if (which.empty()) return;
    // Tasks 0 to apart - 1 are the first body's files, the others one body each from `from`.
    const unsigned int apart = GetThreadBudget() >= 2 ? kBodyFiles : 0;
    const unsigned int from = apart > 0 ? 1 : 0;
    const unsigned int first = which.front();
    const BodyFile firstFiles[kBodyFiles] = {kPg2File, kMeshFile, kStlFile};  // longest first
    const auto tasks = static_cast<unsigned int>(apart + which.size() - from);
    RunSideBySide(tasks, [&](unsigned int k) {
        if (k < apart) {
            // Each of the three lists the surface for itself: at once, that costs no time.
            const CSurfaceData* surface = objects[static_cast<int>(first)];
            const SurfaceListing listing =
                firstFiles[k] == kStlFile ? SurfaceListing{} : ListSurface(surface);
            WriteBodyFile(firstFiles[k], surface, listing, staged[first], outcomes[first]);
            return;
        }
        const unsigned int i = which[k - apart + from];
        WriteObject(objects[static_cast<int>(i)], staged[i], outcomes[i]);
    });
}

// Checks, measures and writes every meshed object that `taken` holds into the run's set within
// the job's thread budget; the others' outcomes say they were not meshed. The writers read no
// more of a surface than its check leaves as it was (the vectors, corners and positions; the
// check edits relations, marks and attach words), so the files are written beside the checks,
// on a quarter of the budget: the checks, about twice the work, keep the rest for the crossing
// searches of the large bodies (CheckBodies).
std::vector<BodyOutcome> CheckAndWriteBodies(const CArray<CSurfaceData*>& objects,
                                             const std::vector<bool>& taken,
                                             const std::string& name, COutputSet& files) {
    std::vector<BodyOutcome> outcomes(static_cast<size_t>(objects.GetSize()));
    // The private folder is made here, on the host's thread, before any writer starts.
    std::vector<std::string> staged(outcomes.size());
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const CSurfaceData* o = objects[static_cast<int>(i)];
        outcomes[i].meshed =
            taken[i] && o->m_State == CSurfaceData::kCadMeshed && !o->m_FaceArray.empty();
        if (!outcomes[i].meshed) continue;
        std::string error;
        staged[i] = files.Stage(name + "_" + std::to_string(i + 1), &error);
        if (staged[i].empty()) throw CommandError{error};
    }
    const auto faces = [&](unsigned int i) {
        return outcomes[i].meshed ? objects[static_cast<int>(i)]->m_FaceArray.size() : 0;
    };
    std::vector<unsigned int> meshed;
    for (unsigned int i : LargestFirst(static_cast<unsigned int>(outcomes.size()), faces))
        if (outcomes[i].meshed) meshed.push_back(i);
    // GTS sets its classes up on first use, which two threads must not do at once.
    gts_bbox_class();
    // Below two writer threads, a quarter of the budget is too few for the files: the checks
    // and then the files on the whole budget end sooner.
    const unsigned int writers = GetThreadBudget() / 4;
    if (writers < 2) {
        CheckAndMeasure(objects, meshed, outcomes);
        WriteBodies(objects, meshed, staged, outcomes);
        return outcomes;
    }
    RunBeside([&] { WriteBodies(objects, meshed, staged, outcomes); },
              [&] { CheckAndMeasure(objects, meshed, outcomes); }, writers);
    return outcomes;
}

// Reads the part into `loaded` and prepares the host's side over it: groups of touching
// bodies. A file that cannot be read ends with one line.
void LoadAndPrepare(const SurfaceOptions& options, IGES_GUI& gui, CTerminalView& view,
                    LoadedObjects& loaded, CSurfaceHost& host) {
    // A size given for every body leaves nothing for the suggested ones to decide.
    view.Hold();
    {
        const CadSizeEstimateScope estimates(!(options.size > 0.0));
        // Nothing closed to mesh: refused before the import measures and triangulates it.
        LoadPart(gui, options.part, options.readerLimits, &view, loaded.objects,
                 CSurfaceHost::RefusalOfOpenBodies);
    }
    view.Release(true);
    std::string error;
    if (!host.Prepare(loaded.objects, &error)) throw CommandError{options.part + ": " + error};
}

// True when `ids` holds `id`.
bool HoldsGroup(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Meshes the prepared objects at `sizes`, curved faces turning up to `angle` degrees per
// element (0: the mesher's own), then checks each body and writes its files into `files`.
// With `groups` given, only the bodies of those groups are meshed again, checked and written;
// the others' outcomes say they were not meshed and their meshes stay as they were.
std::vector<BodyOutcome> MeshAndWrite(CSurfaceHost& host, CArray<CSurfaceData*>& objects,
                                      const std::vector<ObjectSize>& chosen, double angle,
                                      CView* view, const SurfaceOptions& options,
                                      const std::string& name, COutputSet& files,
                                      const std::vector<int>* groups = nullptr) {
    ClearFaceWorkBounds();
    std::vector<double> sizes, least;
    for (const ObjectSize& o : chosen) {
        sizes.push_back(o.size);
        // A default raised past the body's wall still lets the mesher down to the wall where
        // the body's features ask for it: a rim or a web as thin as the wall must stay whole.
        least.push_back(o.source == SizeSource::kFaceBudget || o.source == SizeSource::kGroupBudget
                            ? o.own
                            : 0.0);
    }
    {
        const FcxCurvatureAngleScope curvature(angle);
        if (!host.Mesh(objects, sizes, view, least, groups))
            throw CommandError{options.part + ": the request was refused"};
    }
    std::vector<bool> taken(sizes.size(), true);
    for (size_t i = 0; i < taken.size() && groups != nullptr; ++i)
        taken[i] = HoldsGroup(*groups, objects[static_cast<int>(i)]->m_GroupNumber);
    return CheckAndWriteBodies(objects, taken, name, files);
}

// The bodies (positions from 0) left unmeshed or not sound for a reason of their mesh: not for
// one of the file's (faces it lacks, or more than two joined at an edge where the mesh is not
// sound either), which no other mesh of them mends.
std::vector<int> BodiesBrokenInMeshing(const std::vector<BodyOutcome>& outcomes,
                                       const std::vector<CSurfaceHost::BodyExtent>& extents) {
    std::vector<int> broken;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (!OpenInFile(extents[i]).empty()) continue;
        if (outcomes[i].meshed && outcomes[i].defect.Sound()) continue;
        if (outcomes[i].meshed && !NonManifoldInFile(extents[i]).empty()) continue;
        broken.push_back(static_cast<int>(i));
    }
    return broken;
}

// "body 3" or "bodies 3, 5 and 8" for the bodies at positions `bodies` (from 0).
std::string BodiesText(const std::vector<int>& bodies) {
    std::string out = bodies.size() == 1 ? "body " : "bodies ";
    for (size_t m = 0; m < bodies.size(); ++m) {
        if (m > 0) out += m + 1 == bodies.size() ? " and " : ", ";
        out += std::to_string(bodies[m] + 1);
    }
    return out;
}

// At the default's coarser turn, the bodies that came out broken for a reason of their mesh
// are meshed again at the mesher's own, with the rest of their groups of touching bodies (a
// contact is discretised once for both sides), on the part as read and prepared: the other
// bodies keep their meshes and files. `outcomes` and `bounds` take the new results of the
// bodies meshed again; a body that now ends unmeshed loses the files written for it.
void MeshBrokenGroupsAgain(CSurfaceHost& host, CArray<CSurfaceData*>& objects,
                           const std::vector<ObjectSize>& chosen,
                           const std::vector<CSurfaceHost::BodyExtent>& extents, double angle,
                           CView* view, const SurfaceOptions& options, const std::string& name,
                           COutputSet& files, std::vector<BodyOutcome>& outcomes,
                           std::vector<FaceWorkBound>& bounds) {
    const std::vector<int> broken = BodiesBrokenInMeshing(outcomes, extents);
    if (broken.empty()) return;
    std::vector<int> groups, again;
    for (int i : broken)
        if (!HoldsGroup(groups, objects[i]->m_GroupNumber))
            groups.push_back(objects[i]->m_GroupNumber);
    for (int i = 0; i < objects.GetSize(); ++i)
        if (HoldsGroup(groups, objects[i]->m_GroupNumber)) again.push_back(i);
    std::fprintf(stderr,
                 "molvex surface: warning: %s: %s came out broken at %.0f degrees a triangle on "
                 "curved faces; meshing %s again at the mesher's own %.0f\n",
                 options.part.c_str(), BodiesText(broken).c_str(), angle,
                 again == broken
                     ? (broken.size() == 1 ? "it" : "them")
                     : BodiesText(again).append(" (with their touching bodies)").c_str(),
                 kMesherCurvatureAngle);
    std::vector<FaceWorkBound> kept;
    for (const FaceWorkBound& bound : bounds)
        if (!HoldsGroup(groups, objects[bound.object]->m_GroupNumber)) kept.push_back(bound);
    std::vector<BodyOutcome> redone =
        MeshAndWrite(host, objects, chosen, 0.0, view, options, name, files, &groups);
    for (int i : again) {
        if (outcomes[i].meshed && !redone[i].meshed) {
            std::error_code ec;
            std::string error;
            const std::string staged = files.Stage(name + "_" + std::to_string(i + 1), &error);
            for (const char* extension : kBodyFileExtensions) fs::remove(staged + extension, ec);
        }
        outcomes[i] = std::move(redone[i]);
    }
    const std::vector<FaceWorkBound> added = FaceWorkBounds();
    kept.insert(kept.end(), added.begin(), added.end());
    std::stable_sort(kept.begin(), kept.end(), [](const FaceWorkBound& a, const FaceWorkBound& b) {
        return a.object < b.object;
    });
    bounds = std::move(kept);
}

std::unique_ptr<COutputSet> OpenOutput(const std::string& folder) {
    auto files = std::make_unique<COutputSet>(folder);
    if (!files->Open()) throw CommandError{"cannot create the output folder " + folder};
    return files;
}

int Run(const SurfaceOptions& options, SurfaceSummary* summary) {
    // The CAD reader's own trace would bury the command's lines; a file it cannot read ends
    // with the command's one line instead.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const ThreadBudgetScope budget(options.threads);
    CTerminalView view(stderr, options.answerYes);
    view.Install();
    IGES_GUI gui;
    auto loaded = std::make_unique<LoadedObjects>();
    auto host = std::make_unique<CSurfaceHost>();

    // 1.-2. The CAD model and the host's side.
    LoadAndPrepare(options, gui, view, *loaded, *host);

    // 3. Sizes per group, checked against the coordinates and the triangle limit before
    // anything is meshed or written; the plan is the run's first line.
    const std::vector<CSurfaceHost::BodyExtent> extents =
        CSurfaceHost::MeasureBodies(loaded->objects);
    // Free faces and open shells alone, nothing closed: refused with what the file holds, as a
    // file whose loose faces come apart is. Open bodies beside a closed one are meshed and named.
    if (std::all_of(extents.begin(), extents.end(),
                    [](const CSurfaceHost::BodyExtent& e) { return e.openEdges > 0; }))
        throw CommandError{options.part + ": " + CSurfaceHost::HoldsNoClosedBody(loaded->objects)};
    const std::vector<ObjectSize> chosen =
        DefaultSizes(loaded->objects, host->BodyGroups(), extents, options.size, options.part);
    std::vector<double> sizes;
    for (const ObjectSize& o : chosen) sizes.push_back(o.size);
    try {
        CheckCoordinateRange(extents, sizes);
        const std::vector<GroupPlan> plans = PlanGroups(host->BodyGroups(), chosen, extents);
        CheckEstimate(plans, chosen, options.maxTriangles);
        std::fprintf(stderr, "%s: meshing %s\n", options.part.c_str(),
                     DescribePlans(plans, chosen).c_str());
    } catch (const CommandError& refused) {
        throw CommandError{options.part + ": " + refused.message};
    }
    for (const std::string& warning : host->Warnings())
        std::fprintf(stderr, "molvex surface: warning: %s: %s\n", options.part.c_str(),
                     warning.c_str());

    // 4. The meshes, checked and written; the files are one set, placed together once all are
    // written, or none. At the default sizes the user asked for no particular accuracy:
    // curved faces take the coarser turn, as their count otherwise comes from the curvature
    // alone. A body that comes out broken at it is meshed again at the mesher's own, so that
    // the coarser turn never costs a sound body.
    const std::string name = fs::path(options.part).stem().string();
    const double angle = options.size > 0.0 ? 0.0 : kDefaultCurvatureAngle;
    std::unique_ptr<COutputSet> files = OpenOutput(options.folder);
    CArray<CSurfaceData*>& objects = loaded->objects;
    std::vector<BodyOutcome> outcomes =
        MeshAndWrite(*host, objects, chosen, angle, &view, options, name, *files);
    std::vector<FaceWorkBound> bounds = FaceWorkBounds();
    if (angle > 0.0)
        MeshBrokenGroupsAgain(*host, objects, chosen, extents, angle, &view, options, name, *files,
                              outcomes, bounds);
    // A face left out leaves its body open, which the body check names with exit 1.
    for (const FaceWorkBound& bound : bounds)
        std::fprintf(stderr, "molvex surface: warning: %s: body %d, face %d: %s\n",
                     options.part.c_str(), bound.object + 1, bound.face, bound.what.c_str());

    // 5. The summary.
    AngleSummary total;
    int unmeshed = 0, broken = 0;
    const auto [least, most] = std::minmax_element(sizes.begin(), sizes.end());
    char sizeText[64];
    if (*least == *most)
        std::snprintf(sizeText, sizeof sizeText, "element size %.4g mm", *least);
    else
        std::snprintf(sizeText, sizeof sizeText, "element sizes %.4g to %.4g mm", *least, *most);
    std::printf(
        "%s: %d bodies, %d in groups of touching bodies, %s\n", options.part.c_str(),
        objects.GetSize(),
        static_cast<int>(std::count_if(
            objects.GetData(), objects.GetData() + objects.GetSize(),
            [&](CSurfaceData* o) { return o->m_GroupNumber < host->CoincidentGroupCount(); })),
        sizeText);
    for (int i = 0; i < objects.GetSize(); ++i) {
        const BodyOutcome& outcome = outcomes[static_cast<size_t>(i)];
        const std::string label = name + "_" + std::to_string(i + 1);
        if (!outcome.meshed) {
            std::fprintf(stderr, "molvex surface: body %d of %s was not meshed\n", i + 1,
                         options.part.c_str());
            ++unmeshed;
            continue;
        }
        total.Add(outcome.angles);
        // A broken body is written all the same, for the user to look at, but never as sound.
        const BodyDefect& defect = outcome.defect;
        outcome.ReplayProgress();
        const std::string failure = outcome.Failure(label, *files);
        if (!failure.empty()) throw CommandError{failure};
        char sizeText[48];
        std::snprintf(sizeText, sizeof sizeText, ", element size %.4g mm",
                      sizes[static_cast<size_t>(i)]);
        outcome.angles.Print(label, sizeText);
        // A body the file leaves open cannot end closed: its first defect is the file's.
        std::string why = OpenInFile(extents[static_cast<size_t>(i)]);
        if (why.empty() && !defect.Sound())
            why = NonManifoldInFile(extents[static_cast<size_t>(i)]);
        if (!why.empty() || !defect.Sound()) {
            std::fprintf(stderr, "molvex surface: %s: body %d (%s) is not sound: %s\n",
                         options.part.c_str(), i + 1, label.c_str(),
                         (why.empty() ? DescribeBodyDefect(defect) : why).c_str());
            ++broken;
        }
    }
    std::string notPlaced;
    if (!files->Commit(&notPlaced)) throw CommandError{notPlaced};
    total.Print("total");
    if (summary != nullptr)
        *summary = {total.triangles, total.triangles == 0 ? 0.0 : total.smallest, total.Share(),
                    *least};
    LeaveToProcessEnd(*loaded);
    return unmeshed == 0 && broken == 0 ? 0 : 1;
}

}  // namespace

void LeaveSurfaceMeshesToProcessEnd() { meshesLeftToProcessEnd = true; }

int RunSurfaceCommand(int argc, char** argv, SurfaceSummary* summary) {
    SurfaceOptions options;
    if (!ParseOptions(argc, argv, options)) return 2;
    try {
        return Run(options, summary);
    } catch (const CommandError& error) {
        std::fprintf(stderr, "molvex surface: %s\n", error.message.c_str());
    } catch (const Standard_Failure& failure) {
        std::fprintf(stderr, "molvex surface: %s\n", FailureText(failure).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "molvex surface: %s\n", error.what());
    }
    return 1;
}
