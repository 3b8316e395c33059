#include "SurfaceCommand.h"

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SurfaceHost.h"
#include "TerminalView.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/BodyCheck.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

const char kSurfaceUsage[] = "usage: molvex surface PART [-o DIR] [--size MM] [--yes|--no]\n";

namespace {

namespace fs = std::filesystem;

struct SurfaceOptions {
    std::string part;
    std::string folder = ".";
    double size = 0;  // millimetres; 0: the smallest size suggested for the bodies
    bool answerYes = false;
};

struct CommandError {
    std::string message;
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

// The CAD objects of the loaded file, freed with their meshes.
struct LoadedObjects {
    CArray<CSurfaceData*> objects;
    ~LoadedObjects() {
        for (int i = 0; i < objects.GetSize(); ++i) DeleteCsurfaceData(objects[i], true, true);
    }
};

// Reads the CAD file through the facade's loader for its kind (no meshing-parameter file).
void LoadPart(IGES_GUI& gui, const SurfaceOptions& options, CView* view,
              CArray<CSurfaceData*>& objects) {
    const CadKind kind = KindOf(options.part);
    if (kind == CadKind::kUnknown)
        throw CommandError{"unknown CAD file kind of " + options.part +
                           " (step, stp, iges, igs or brep)"};
    if (std::FILE* probe = std::fopen(options.part.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        throw CommandError{"cannot open " + options.part};
    }
    const CString file = CString::FromUtf8(options.part);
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
    if (!gui.m_CadFileRead || objects.IsEmpty())
        throw CommandError{"cannot read the CAD model in " + options.part};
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
    void Add(const CSurfaceData* surface) {
        for (const CTriangleData* face : surface->m_FaceArray) {
            const double angle = SmallestAngle(face);
            ++triangles;
            if (angle > 20.0) ++above20;
            smallest = std::min(smallest, angle);
        }
    }
    double Share() const { return triangles == 0 ? 0.0 : 100.0 * above20 / triangles; }
    void Print(const std::string& what) const {
        const double share = Share();
        std::printf("%s: %zu triangles, smallest angle %.2f degrees, %.1f%% above 20 degrees\n",
                    what.c_str(), triangles, triangles == 0 ? 0.0 : smallest, share);
    }
};

// Writes one object's three files; the first that cannot be written ends the command.
void WriteObject(CSurfaceData* surface, const std::string& base) {
    const std::string stl = base + ".stl", mesh = base + ".mesh", pg2 = base + ".pg2";
    if (!m_DataFileTool.WriteSTLFile(surface, CString::FromUtf8(stl)))
        throw CommandError{"cannot write " + stl};
    if (!m_DataFileTool.WriteMeshFile(surface, CString::FromUtf8(mesh)))
        throw CommandError{"cannot write " + mesh};
    if (!m_DataFileTool.WritePG2(surface, CString::FromUtf8(pg2)))
        throw CommandError{"cannot write " + pg2};
}

int Run(const SurfaceOptions& options, SurfaceSummary* summary) {
    // The CAD reader's own trace would bury the command's lines; a file it cannot read ends
    // with the command's one line instead.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    CTerminalView view(stderr, options.answerYes);
    view.Install();
    IGES_GUI gui;
    LoadedObjects loaded;
    CArray<CSurfaceData*>& objects = loaded.objects;

    // 1. The CAD model; a file that cannot be read ends with one line.
    view.Hold();
    try {
        LoadPart(gui, options, &view, objects);
    } catch (const Standard_Failure& failure) {
        throw CommandError{"cannot read the CAD model in " + options.part + ": " +
                           failure.GetMessageString()};
    }
    view.Release(true);

    // 2. The size: given, or the smallest suggested for the bodies.
    double size = options.size;
    if (size <= 0.0) {
        size = DBL_MAX;
        for (int i = 0; i < objects.GetSize(); ++i)
            if (objects[i]->m_MeshSize > 0.0) size = std::min(size, objects[i]->m_MeshSize);
        if (size == DBL_MAX)
            throw CommandError{"no element size can be suggested for " + options.part +
                               "; give one with --size"};
    }

    // 3. The host's side, then the request.
    CSurfaceHost host;
    std::string error;
    if (!host.Prepare(objects, &error)) throw CommandError{options.part + ": " + error};
    for (const std::string& warning : host.Warnings())
        std::fprintf(stderr, "molvex surface: warning: %s: %s\n", options.part.c_str(),
                     warning.c_str());
    std::error_code ec;
    fs::create_directories(options.folder, ec);
    if (!fs::is_directory(options.folder))
        throw CommandError{"cannot create the output folder " + options.folder};
    if (!host.Mesh(objects, size, &view))
        throw CommandError{options.part + ": the request was refused"};

    // 4. The files of each meshed object, and the summary.
    const std::string name = fs::path(options.part).stem().string();
    AngleSummary total;
    int unmeshed = 0, broken = 0;
    std::printf(
        "%s: %d bodies, %d in groups of touching bodies, element size %.4g mm\n",
        options.part.c_str(), objects.GetSize(),
        static_cast<int>(std::count_if(
            objects.GetData(), objects.GetData() + objects.GetSize(),
            [&](CSurfaceData* o) { return o->m_GroupNumber < host.CoincidentGroupCount(); })),
        size);
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* o = objects[i];
        const std::string label = name + "_" + std::to_string(i + 1);
        if (o->m_State != CSurfaceData::kCadMeshed || o->m_FaceArray.empty()) {
            std::fprintf(stderr, "molvex surface: body %d of %s was not meshed\n", i + 1,
                         options.part.c_str());
            ++unmeshed;
            continue;
        }
        AngleSummary one;
        one.Add(o);
        total.Add(o);
        // A broken body is written all the same, for the user to look at, but never as sound.
        const BodyDefect defect = CheckBody(o);
        WriteObject(o, (fs::path(options.folder) / label).string());
        one.Print(label);
        if (!defect.Sound()) {
            std::fprintf(stderr, "molvex surface: %s: body %d (%s) is not sound: %s\n",
                         options.part.c_str(), i + 1, label.c_str(),
                         DescribeBodyDefect(defect).c_str());
            ++broken;
        }
    }
    total.Print("total");
    if (summary != nullptr)
        *summary = {total.triangles, total.triangles == 0 ? 0.0 : total.smallest, total.Share(),
                    size};
    return unmeshed == 0 && broken == 0 ? 0 : 1;
}

}  // namespace

int RunSurfaceCommand(int argc, char** argv, SurfaceSummary* summary) {
    SurfaceOptions options;
    if (!ParseOptions(argc, argv, options)) return 2;
    try {
        return Run(options, summary);
    } catch (const CommandError& error) {
        std::fprintf(stderr, "molvex surface: %s\n", error.message.c_str());
    } catch (const Standard_Failure& failure) {
        std::fprintf(stderr, "molvex surface: %s\n", failure.GetMessageString());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "molvex surface: %s\n", error.what());
    }
    return 1;
}
