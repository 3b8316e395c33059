// The CAD-surface mesher lattix-facetor on real CAD parts: the STEP and IGES models Debian
// installs with netgen-doc (its examples) and freecad-common (its component library), and any
// STEP, IGES or BREP file named on the command line. A timed command, one line per model:
// faces, faces failed, triangles, smallest angle, share of triangles whose smallest angle is
// above 20 and 30 degrees, share of edges within [size/sqrt 2, size*sqrt 2] where the CAD's
// features ask for no smaller size (see plainShare), seconds and triangles per second (the
// compute alone, one thread), against the gmsh program's 2D meshing of the same file at the
// same size (when gmsh is on the PATH; its log's 1D and 2D times), then a summary line with
// the totals.
//
//   facetor_corpus_bench [--size-ratio R] [--worst] [--split] [--faces] [--where] [files...]
// The size of a model is its box's diagonal / R (100 unless given). --worst also shows, on
// stderr, where each model's worst triangle lies: its face, how many of its corners are on
// CAD edges, its place and its sides against the size. --split shows, for both meshers, how
// many triangles lie where the features ask for a smaller size and how dense the rest are.
// --faces shows, for the faces where the facetor makes the most triangles beyond gmsh's, both
// counts (gmsh's surfaces matched to our faces by area and centroid) and how our sides
// spread against the size. --where shows where our edges out of the size range lie: on the
// CAD edges, against them, or clear of them, and the faces that hold the most of them. The
// shares of edges in range have four digits: the two meshers are often within a thousandth.
#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FacetorOcc.h"
#include "GmshRun.h"
#include "facetor/CadData.h"
#include "facetor/Sizing.h"
#include "geoweave/ShapeHealing.h"

namespace {

namespace fs = std::filesystem;
using lattix_test::TriangleMesh;

// Where Debian puts the corpus.
const char* const kCorpusFolders[] = {"/usr/share/doc/netgen-doc/examples",
                                      "/usr/share/doc/netgen/examples",
                                      "/usr/share/freecad/Mod/Idf/Idflibs"};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isCadFile(const fs::path& p) {
    const std::string ext = lower(p.extension().string());
    return ext == ".step" || ext == ".stp" || ext == ".iges" || ext == ".igs" || ext == ".brep";
}

// The corpus's model files, sorted.
std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    for (const char* folder : kCorpusFolders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_regular_file(ec) && isCadFile(it->path())) files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The shape of a STEP, IGES or BREP file as read (null when it cannot be read).
TopoDS_Shape readFile(const std::string& file) {
    const std::string ext = lower(fs::path(file).extension().string());
    TopoDS_Shape shape;
    if (ext == ".step" || ext == ".stp") {
        STEPControl_Reader reader;
        if (reader.ReadFile(file.c_str()) != IFSelect_RetDone) return shape;
        reader.TransferRoots();
        shape = reader.OneShape();
    } else if (ext == ".iges" || ext == ".igs") {
        IGESControl_Reader reader;
        if (reader.ReadFile(file.c_str()) != IFSelect_RetDone) return shape;
        reader.TransferRoots();
        shape = reader.OneShape();
    } else {
        BRep_Builder builder;
        BRepTools::Read(shape, file.c_str(), builder);
    }
    return shape;
}

// The shape of a file as the shape import sees it: repaired and healed.
TopoDS_Shape load(const std::string& file) { return RepairLoadedShape(readFile(file)); }

struct Figures {
    int faces = 0;
    int failed = 0;
    size_t triangles = 0;
    double minAngle = 0.0;
    double above20 = 0.0;
    double above30 = 0.0;
    double inRange = 0.0;
    double seconds = 0.0;
    double rate = 0.0;
};

// Calls visit(a, b, length) once for each distinct edge of mesh whose middle plain accepts.
template <typename Plain, typename Visit>
void forPlainEdges(const TriangleMesh& mesh, const Plain& plain, const Visit& visit) {
    std::set<std::pair<int, int>> edges;
    for (const auto& t : mesh.triangles) {
        for (int i = 0; i < 3; ++i) edges.emplace(std::minmax(t[i], t[(i + 1) % 3]));
    }
    for (const auto& [a, b] : edges) {
        const auto& p = mesh.points[static_cast<size_t>(a)];
        const auto& q = mesh.points[static_cast<size_t>(b)];
        if (plain(lattix::facetor::Vec3{0.5 * (p[0] + q[0]), 0.5 * (p[1] + q[1]),
                                        0.5 * (p[2] + q[2])})) {
            visit(a, b, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
        }
    }
}

// The share of the distinct edges of mesh, among those whose middle plain accepts, that are
// within [h / sqrt 2, h * sqrt 2]; 0 when there is none.
template <typename Plain>
double plainShare(const TriangleMesh& mesh, double h, const Plain& plain) {
    size_t counted = 0, within = 0;
    forPlainEdges(mesh, plain, [&](int, int, double length) {
        ++counted;
        within += length >= h / std::sqrt(2.0) && length <= h * std::sqrt(2.0) ? 1 : 0;
    });
    return counted > 0 ? static_cast<double>(within) / static_cast<double>(counted) : 0.0;
}

// Whether the CAD's features (short edges, narrow faces, spreading with the gradation) leave
// the global size h at a place: the same test for both meshers, so that their shares compare.
class PlainPlaces {
public:
    PlainPlaces(const lattix_cad_t& cad, double h) : sizes_(parameters(h), cad, h, {}), h_(h) {}
    bool operator()(const lattix::facetor::Vec3& xyz) const {
        return sizes_.onEdge(-1, xyz, 0.0) >= h_ * (1.0 - 1e-9);
    }

private:
    static lattix::facetor::FacetorParameters parameters(double h) {
        lattix::facetor::FacetorParameters p;
        p.globalSize = h;
        p.globalSizeRelative = false;
        return p;
    }
    lattix::facetor::SizeField sizes_;
    double h_;
};

// Shows on stderr where mesh's triangles lie: how many have their centroid where the features
// leave the size h and how many where they ask for less, and the plain ones' count against
// the equilateral triangles of side h that would cover their area.
template <typename Plain>
void showSplit(const std::string& name, const char* mesher, const TriangleMesh& mesh, double h,
               const Plain& plain) {
    size_t plainCount = 0, featureCount = 0;
    double plainArea = 0.0;
    for (const auto& t : mesh.triangles) {
        const auto& a = mesh.points[static_cast<size_t>(t[0])];
        const auto& b = mesh.points[static_cast<size_t>(t[1])];
        const auto& c = mesh.points[static_cast<size_t>(t[2])];
        const lattix::facetor::Vec3 centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                                           (a[2] + b[2] + c[2]) / 3};
        if (!plain(centre)) {
            ++featureCount;
            continue;
        }
        ++plainCount;
        const lattix::facetor::Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const lattix::facetor::Vec3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        plainArea += 0.5 * lattix::facetor::norm(lattix::facetor::cross(u, v));
    }
    const double ideal = plainArea / (std::sqrt(3.0) / 4.0 * h * h);
    std::fprintf(stderr,
                 "%s: %s %zu triangles where features ask for less, %zu plain (%.2fx "
                 "the equilateral count of their area)\n",
                 name.c_str(), mesher, featureCount, plainCount,
                 ideal > 0 ? static_cast<double>(plainCount) / ideal : 0.0);
}

void angles(const TriangleMesh& mesh, Figures* f) {
    const std::vector<double> a = mesh.minAngles();
    f->triangles = mesh.triangles.size();
    f->minAngle = a.empty() ? 0.0 : *std::min_element(a.begin(), a.end());
    f->above20 = lattix_test::shareWithin(a, 20.0, 180.0);
    f->above30 = lattix_test::shareWithin(a, 30.0, 180.0);
}

// Shows on stderr the worst triangle of mesh, meshed at size h.
void showWorst(const std::string& name, const TriangleMesh& mesh, double h) {
    const std::vector<double> a = mesh.minAngles();
    if (a.empty()) return;
    const size_t t = static_cast<size_t>(std::min_element(a.begin(), a.end()) - a.begin());
    std::set<int> onEdges;
    for (const auto& e : mesh.edges) onEdges.insert(e.begin(), e.end());
    int corners = 0;
    for (int v : mesh.triangles[t]) corners += onEdges.count(v) != 0 ? 1 : 0;
    std::fprintf(stderr, "%s: worst %.2f deg, face %d, %d of 3 corners on CAD edges, sides/h",
                 name.c_str(), a[t], mesh.triangleTags[t], corners);
    for (int i = 0; i < 3; ++i) {
        const auto& p = mesh.points[static_cast<size_t>(mesh.triangles[t][i])];
        const auto& q = mesh.points[static_cast<size_t>(mesh.triangles[t][(i + 1) % 3])];
        std::fprintf(stderr, " %.3f", std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) / h);
    }
    const auto& p = mesh.points[static_cast<size_t>(mesh.triangles[t][0])];
    std::fprintf(stderr, ", at (%g, %g, %g)\n", p[0], p[1], p[2]);
}

// Area and centroid of each tag's triangles, and their count.
struct TagPatch {
    double area = 0.0;
    std::array<double, 3> centre{0.0, 0.0, 0.0};
    size_t triangles = 0;
};

std::map<int, TagPatch> patches(const TriangleMesh& mesh) {
    std::map<int, TagPatch> out;
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto& a = mesh.points[static_cast<size_t>(mesh.triangles[t][0])];
        const auto& b = mesh.points[static_cast<size_t>(mesh.triangles[t][1])];
        const auto& c = mesh.points[static_cast<size_t>(mesh.triangles[t][2])];
        const lattix::facetor::Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const lattix::facetor::Vec3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double area = 0.5 * lattix::facetor::norm(lattix::facetor::cross(u, v));
        TagPatch& p = out[mesh.triangleTags[t]];
        p.area += area;
        for (int k = 0; k < 3; ++k) p.centre[k] += area * (a[k] + b[k] + c[k]) / 3.0;
        ++p.triangles;
    }
    for (auto& [tag, p] : out) {
        for (double& x : p.centre) x = p.area > 0.0 ? x / p.area : 0.0;
    }
    return out;
}

// Shows on stderr the faces where ours has the most triangles beyond gmsh's (matched by the
// nearest centroid among surfaces of an area within 10%), with the spread of our sides
// against h: shares below h / sqrt 2, within the range, above h * sqrt 2.
void showFaces(const std::string& name, const TriangleMesh& ours, const TriangleMesh& theirs,
               double h) {
    const std::map<int, TagPatch> mine = patches(ours), gmshPatches = patches(theirs);
    struct Row {
        int face;
        long extra;
        size_t ours, gmsh;
        double area;
    };
    std::vector<Row> rows;
    for (const auto& [tag, p] : mine) {
        const TagPatch* match = nullptr;
        double best = 0.0;
        for (const auto& [gtag, g] : gmshPatches) {
            if (std::fabs(g.area - p.area) > 0.1 * p.area) continue;
            const double d = std::hypot(g.centre[0] - p.centre[0], g.centre[1] - p.centre[1],
                                        g.centre[2] - p.centre[2]);
            if (match == nullptr || d < best) {
                match = &g;
                best = d;
            }
        }
        const size_t g = match != nullptr ? match->triangles : 0;
        rows.push_back(
            {tag, static_cast<long>(p.triangles) - static_cast<long>(g), p.triangles, g, p.area});
    }
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.extra > b.extra; });
    for (size_t i = 0; i < rows.size() && i < 8; ++i) {
        const Row& r = rows[i];
        const std::vector<double> sides = ours.sideLengths(r.face);
        const double low = lattix_test::shareWithin(sides, 0.0, h / std::sqrt(2.0));
        const double high = lattix_test::shareWithin(sides, h * std::sqrt(2.0), 1e300);
        std::fprintf(stderr,
                     "%s: face %d area/h^2 %.2f, ours %zu, gmsh %zu (+%ld); sides short %.2f, "
                     "in range %.2f, long %.2f\n",
                     name.c_str(), r.face, r.area / (h * h), r.ours, r.gmsh, r.extra, low,
                     1.0 - low - high, high);
    }
}

// Shows on stderr where our plain edges out of [h / sqrt 2, h * sqrt 2] lie: CAD edge
// segments, sides with one or two ends on CAD edges, and sides clear of them; each as the
// count short / long against all of that kind.
template <typename Plain>
void showWhere(const std::string& name, const TriangleMesh& mesh, double h, const Plain& plain) {
    std::set<int> onEdges;
    std::set<std::pair<int, int>> segments;
    for (const auto& e : mesh.edges) {
        onEdges.insert(e.begin(), e.end());
        segments.emplace(std::minmax(e[0], e[1]));
    }
    // Kinds: a CAD edge's segment, two ends on CAD edges (not a segment), one end, none.
    size_t all[4] = {}, shortCount[4] = {}, longCount[4] = {};
    forPlainEdges(mesh, plain, [&](int a, int b, double length) {
        const int ends = static_cast<int>(onEdges.count(a) + onEdges.count(b));
        const int kind = segments.count({a, b}) != 0 ? 0 : ends == 2 ? 1 : ends == 1 ? 2 : 3;
        ++all[kind];
        shortCount[kind] += length < h / std::sqrt(2.0) ? 1 : 0;
        longCount[kind] += length > h * std::sqrt(2.0) ? 1 : 0;
    });
    // The faces holding the most sides out of range (CAD edge segments aside), with the short
    // ones' mean length and how many of them have one end on a CAD edge.
    std::map<std::pair<int, int>, int> faceOf;  // side -> a face of its triangles
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        for (int i = 0; i < 3; ++i) {
            faceOf[std::minmax(mesh.triangles[t][i], mesh.triangles[t][(i + 1) % 3])] =
                mesh.triangleTags[t];
        }
    }
    struct FaceSides {
        size_t all = 0, shortCount = 0, longCount = 0, oneEnd = 0;
        double shortLength = 0.0;
    };
    std::map<int, FaceSides> byFace;
    forPlainEdges(mesh, plain, [&](int a, int b, double length) {
        if (segments.count(std::minmax(a, b)) != 0) return;
        FaceSides& f = byFace[faceOf[std::minmax(a, b)]];
        ++f.all;
        f.longCount += length > h * std::sqrt(2.0) ? 1 : 0;
        if (length >= h / std::sqrt(2.0)) return;
        ++f.shortCount;
        f.shortLength += length;
        f.oneEnd += onEdges.count(a) + onEdges.count(b) == 1 ? 1 : 0;
    });
    std::vector<std::pair<int, FaceSides>> faces(byFace.begin(), byFace.end());
    const auto out = [](const FaceSides& f) { return f.shortCount + f.longCount; };
    std::stable_sort(faces.begin(), faces.end(),
                     [&](const auto& x, const auto& y) { return out(x.second) > out(y.second); });
    for (size_t i = 0; i < faces.size() && i < 5 && out(faces[i].second) > 0; ++i) {
        const FaceSides& f = faces[i].second;
        std::fprintf(stderr,
                     "%s: face %d: %zu short / %zu long of %zu sides; the short ones %.3f h on "
                     "average, %zu of them with one end on a CAD edge\n",
                     name.c_str(), faces[i].first, f.shortCount, f.longCount, f.all,
                     f.shortCount > 0 ? f.shortLength / static_cast<double>(f.shortCount) / h : 0.0,
                     f.oneEnd);
    }
    std::fprintf(stderr,
                 "%s: out of range (short/long of all): segments %zu/%zu of %zu, two ends on "
                 "edges %zu/%zu of %zu, one end %zu/%zu of %zu, clear %zu/%zu of %zu\n",
                 name.c_str(), shortCount[0], longCount[0], all[0], shortCount[1], longCount[1],
                 all[1], shortCount[2], longCount[2], all[2], shortCount[3], longCount[3], all[3]);
}

// Shows on stderr why a face could not be meshed (message 3008001).
int showFailedFace(lattix_message_t* message, void* model) {
    int number = 0;
    const char* text = nullptr;
    if (lattix_message_get_number(message, &number) == 0 && number == 3008001 &&
        lattix_message_get_description(message, &text) == 0 && text != nullptr) {
        std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(model), text);
    }
    return 0;
}

// The facetor's figures on cad at size h (faces failed: faces without a triangle).
Figures facetor(lattix_context_t* context, const lattix_test::OccCad& cad, const std::string& name,
                double h, const PlainPlaces& plain, bool worst, bool split, bool where,
                TriangleMesh* kept) {
    Figures f;
    f.faces = cad.faceCount();
    TriangleMesh& mesh = *kept;
    const std::string size = std::to_string(h);
    const auto start = std::chrono::steady_clock::now();
    const int status = lattix_test::meshCad(context, cad.cad(),
                                            {{"physical_size_mode", "global"},
                                             {"global_physical_size", size},
                                             {"max_number_of_threads", "1"}},
                                            &mesh);
    f.seconds = bench::since(start);
    std::set<int> meshed(mesh.triangleTags.begin(), mesh.triangleTags.end());
    f.failed = status == 0 || status == 1 ? f.faces - static_cast<int>(meshed.size()) : f.faces;
    angles(mesh, &f);
    f.inRange = plainShare(mesh, h, plain);
    if (worst) showWorst(name, mesh, h);
    if (split) showSplit(name, "ours", mesh, h, plain);
    if (where) showWhere(name, mesh, h, plain);
    f.rate = f.seconds > 0 ? static_cast<double>(f.triangles) / f.seconds : 0.0;
    return f;
}

// gmsh's figures on file at size h (faces: the surfaces that got triangles), its mesh kept;
// false when gmsh failed.
bool gmsh(const std::string& file, const std::string& name, double h,
          const bench::WorkFolder& folder, const PlainPlaces& plain, bool split, Figures* f,
          TriangleMesh* kept) {
    const std::string msh = folder.path + "/model.msh", log = folder.path + "/gmsh.log";
    const std::string size = std::to_string(h);
    const std::vector<std::string> args = {"gmsh", "-2",     "-nt", "1",       "-clmin",
                                           size,   "-clmax", size,  "-format", "msh2",
                                           "-o",   msh,      file};
    TriangleMesh& mesh = *kept;
    if (bench::run(args, log) != 0) return false;
    f->seconds = bench::gmshMeshingSeconds(log);
    if (f->seconds < 0 || !bench::readMsh2(msh, &mesh)) return false;
    angles(mesh, f);
    f->inRange = plainShare(mesh, h, plain);
    if (split) showSplit(name, "gmsh", mesh, h, plain);
    f->faces =
        static_cast<int>(std::set<int>(mesh.triangleTags.begin(), mesh.triangleTags.end()).size());
    f->rate = f->seconds > 0 ? static_cast<double>(f->triangles) / f->seconds : 0.0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    double ratio = 100.0;
    bool worst = false, split = false, perFace = false, where = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size-ratio" && i + 1 < argc) {
            ratio = std::stod(argv[++i]);
        } else if (a == "--worst") {
            worst = true;
        } else if (a == "--split") {
            split = true;
        } else if (a == "--faces") {
            perFace = true;
        } else if (a == "--where") {
            where = true;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) files = corpusFiles();
    // The readers' own chatter would split the table.
    Message::DefaultMessenger()->ChangePrinters().Clear();
    if (files.empty()) {
        std::fprintf(stderr, "no model: install netgen-doc and freecad-common or name files\n");
        return 1;
    }
    const bool haveGmsh = bench::haveGmsh();
    bench::WorkFolder folder;
    std::printf("%-28s %6s %6s %9s %7s %6s %6s %6s %8s %10s | %9s %7s %6s %8s %10s %6s\n", "model",
                "faces", "failed", "triangles", "minang", ">20", ">30", "range", "seconds", "tri/s",
                "gmsh_tri", "g_min", "g_rng", "g_sec", "g_tri/s", "tri/g");
    int faces = 0, failed = 0, models = 0, worseAngle = 0, worseRange = 0, overCount = 0;
    size_t triangles = 0, gmshTriangles = 0;
    double seconds = 0.0, gmshSeconds = 0.0, minAngle = 180.0, gmshMinAngle = 180.0;
    double mostRatio = 0.0;
    for (const std::string& file : files) {
        const TopoDS_Shape shape = load(file);
        const std::string name = fs::path(file).filename().string();
        if (shape.IsNull()) {
            std::printf("%-28s cannot be read\n", name.c_str());
            continue;
        }
        Bnd_Box box;
        BRepBndLib::Add(shape, box);
        const double h = std::sqrt(box.SquareExtent()) / ratio;
        lattix_context_t* context = lattix_context_new();
        lattix_context_set_message_callback(context, showFailedFace,
                                            const_cast<char*>(name.c_str()));
        {  // the CAD description goes before its context
            lattix_test::OccCad cad(context, shape);
            const PlainPlaces plain(*cad.cad(), h);
            TriangleMesh ours, theirs;
            const Figures f = facetor(context, cad, name, h, plain, worst, split, where, &ours);
            ++models;
            faces += f.faces;
            failed += f.failed;
            triangles += f.triangles;
            seconds += f.seconds;
            if (f.triangles > 0) minAngle = std::min(minAngle, f.minAngle);
            std::printf("%-28s %6d %6d %9zu %7.2f %6.3f %6.3f %6.4f %8.3f %10.0f |", name.c_str(),
                        f.faces, f.failed, f.triangles, f.minAngle, f.above20, f.above30, f.inRange,
                        f.seconds, f.rate);
            Figures g;
            if (haveGmsh && gmsh(file, name, h, folder, plain, split, &g, &theirs)) {
                if (perFace) showFaces(name, ours, theirs, h);
                gmshTriangles += g.triangles;
                gmshSeconds += g.seconds;
                gmshMinAngle = std::min(gmshMinAngle, g.minAngle);
                if (f.minAngle < g.minAngle) ++worseAngle;
                if (f.inRange < g.inRange) ++worseRange;
                const double ratio = g.triangles > 0 ? static_cast<double>(f.triangles) /
                                                           static_cast<double>(g.triangles)
                                                     : 0.0;
                mostRatio = std::max(mostRatio, ratio);
                if (ratio > 1.25) ++overCount;
                std::printf(" %9zu %7.2f %6.4f %8.3f %10.0f %6.2f\n", g.triangles, g.minAngle,
                            g.inRange, g.seconds, g.rate, ratio);
            } else {
                std::printf(" %9s\n", haveGmsh ? "failed" : "-");
            }
        }
        lattix_context_delete(context);
        std::fflush(stdout);
    }
    const double rate = seconds > 0 ? static_cast<double>(triangles) / seconds : 0.0;
    const double gmshRate =
        gmshSeconds > 0 ? static_cast<double>(gmshTriangles) / gmshSeconds : 0.0;
    std::printf(
        "summary: %d models, %d faces, %d failed, %zu triangles in %.2f s, smallest angle %.2f, "
        "%.0f tri/s; gmsh %zu triangles in %.2f s, smallest angle %.2f, %.0f tri/s; rate %.2fx "
        "gmsh's, time %.2fx, triangles %.2fx (most %.2fx, %d models above 1.25x); %d models with "
        "a smaller smallest angle than gmsh's, %d with a smaller share of edges in range\n",
        models, faces, failed, triangles, seconds, minAngle, rate, gmshTriangles, gmshSeconds,
        gmshMinAngle, gmshRate, gmshRate > 0 ? rate / gmshRate : 0.0,
        gmshSeconds > 0 ? seconds / gmshSeconds : 0.0,
        gmshTriangles > 0 ? static_cast<double>(triangles) / static_cast<double>(gmshTriangles)
                          : 0.0,
        mostRatio, overCount, worseAngle, worseRange);
    return 0;
}
