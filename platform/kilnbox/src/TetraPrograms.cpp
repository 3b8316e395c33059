/*
 * Acts as a command-line tetrahedral mesher: it reads a triangulated surface, passes it to the
 * mesher function it was given and writes the mesh that comes back. RunTetraProgram works in one
 * of two forms: a base name, with raw binary point and face files in and a record-framed noboite
 * file out, or separate input and output paths, both GMF. Either reader fills the same request
 * with 0-based nodes, and the writers add the one back. The parser and the readers report trouble
 * as a text, empty on success, which ends the run.
 */
#include "TetraPrograms.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gmf/BinaryMeshIO.h"

namespace kilnbox {

namespace {

using lattix::volume::TetgenAnswer;
using lattix::volume::TetgenRequest;

// TetGen switches: keep the boundary (Y), no merging of coplanar facets (M), keep every
// input point (J), quiet (Q); with internal points a radius-edge bound adds points inside.
constexpr const char* kBoundaryOnly = "pYMJQ";
constexpr const char* kWithInternalPoints = "pq1.5YMJQ";

// TetGen's mesh optimisation level (flips and smoothing of bad tetrahedra).
constexpr int kOptimisationLevel = 3;

// Tetrahedra and points per full record of a noboite file.
constexpr int64_t kCellsPerRecord = 4096;
constexpr int64_t kPointsPerRecord = 4096;

// Once parse has succeeded, either older is set and base is filled, or input and output both are.
// The older flag later picks the reader and the writer.
struct CommandLine {
    bool older = false;  // -f BASE form
    std::string base;    // older form
    std::string input, output;
    bool internalPoints = true;
};

// Prints the program's complaint and gives the exit status of a refused input.
int refuse(const std::string& what) {
    std::fprintf(stderr, "tetrahedral program: %s\n", what.c_str());
    return 2;
}

// The whole text must be a number: "1.5x" fails because end stops at the x. strtod also accepts
// "inf" and "nan", which isfinite turns away, and errno catches values out of range.
bool parseNumber(const std::string& text, double* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != text.c_str() && *end == '\0' && errno == 0 &&
           std::isfinite(*value);
}

// Accepts 0 to 999999. Text without digits needs no test of its own: strtol then leaves end at the
// start, where a non-empty text has a character other than the terminator.
bool parseCount(const std::string& text, long* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && *value >= 0 && *value < 1000000;
}

// Reads the options; an empty text on success, else what is wrong.
std::string parse(int argc, char** argv, CommandLine* line) {
    bool haveIn = false, haveOut = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches no branch below and is reported as
        // an unknown argument.
        const bool hasValue = i + 1 < argc;
        double number = 0;
        long count = 0;
        // These values are checked and then dropped; they do not change the mesh. The ++i steps
        // over the value so that it is not taken for an option.
        if ((arg == "-M" || arg == "-v" || arg == "-c") && hasValue) {
            if (!parseCount(argv[++i], &count)) return "bad value for " + arg;
        } else if (arg == "-f" && hasValue) {
            line->older = true;
            line->base = argv[++i];
        } else if (arg == "--in" && hasValue) {
            line->input = argv[++i];
            haveIn = true;
        } else if (arg == "--out" && hasValue) {
            line->output = argv[++i];
            haveOut = true;
        } else if (arg == "-E" || arg == "-t" || arg == "-b" || arg == "-IPb" ||
                   arg == "--no_initial_central_point") {
        } else if (arg == "--no_internal_points") {
            line->internalPoints = false;
        } else if (arg.rfind("-Dcpropa=", 0) == 0) {
            if (!parseNumber(arg.substr(9), &number)) return "bad value in " + arg;
        } else if (arg == "--pthreads_mode" && hasValue) {
            const std::string mode = argv[++i];
            if (mode != "safe" && mode != "aggressive") return "unknown threads mode " + mode;
        } else if ((arg == "--max_number_of_threads" || arg == "--volume_proximity_layers") &&
                   hasValue) {
            if (!parseCount(argv[++i], &count)) return "bad value for " + arg;
        } else {
            return "unknown argument '" + arg + "'";
        }
    }
    // The conditional splits the two forms. With -f the base must be non-empty and neither --in
    // nor --out may appear; without it both must appear with non-empty paths. Hence "-f a --in b"
    // is refused, and so is --in alone.
    if (line->older ? line->base.empty() || haveIn || haveOut
                    : !haveIn || !haveOut || line->input.empty() || line->output.empty())
        return "give either -f BASE or both --in and --out";
    return std::string();
}

// The whole file; false when it cannot be read.
bool readWhole(const std::string& path, std::vector<unsigned char>* bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bytes->clear();
    unsigned char buffer[65536];
    size_t n = 0;
    // fread gives 0 at the end of the file and on an error alike; the ferror call after the loop
    // tells them apart.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// Copies the bytes because an offset need not be aligned for T. There is no bounds check, so
// callers compare the file's length with its count first. Bytes are taken in the machine's own
// order.
template <class T>
T fieldAt(const std::vector<unsigned char>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// BASE.pointsb and BASE.facesb into the request; an empty text on success.
std::string readPointAndFaceFiles(const std::string& base, TetgenRequest* request) {
    std::vector<unsigned char> bytes;
    if (!readWhole(base + ".pointsb", &bytes) || bytes.size() < 4)
        return "cannot read " + base + ".pointsb";
    const int32_t points = fieldAt<int32_t>(bytes, 0);
    // Four bytes of count, then 16 per point, of which the first 12 are three floats and the rest
    // is not read. Eight points make 4 + 128 = 132 bytes. The sum is in 64 bits because 16 times a
    // large count would overflow 32.
    if (points < 0 || bytes.size() != 4 + 16 * uint64_t(points))
        return base + ".pointsb: its length does not match its point count";
    request->points.resize(3 * size_t(points));
    for (size_t i = 0; i < size_t(points); ++i)
        for (int k = 0; k < 3; ++k)
            request->points[3 * i + k] = fieldAt<float>(bytes, 4 + 16 * i + 4 * k);
    if (!readWhole(base + ".facesb", &bytes) || bytes.size() < 8)
        return "cannot read " + base + ".facesb";
    const int32_t faces = fieldAt<int32_t>(bytes, 0);
    if (faces < 0 || bytes.size() != 8 + 32 * uint64_t(faces))
        return base + ".facesb: its length does not match its face count";
    request->triangles.resize(3 * size_t(faces));
    for (size_t f = 0; f < size_t(faces); ++f) {
        // A face record holds its corner count, three node numbers and 16 bytes that are not read,
        // after an 8-byte file header. Face 1 starts at 40, with its nodes at 44, 48 and 52.
        const size_t at = 8 + 32 * f;
        if (fieldAt<int32_t>(bytes, at) != 3) return base + ".facesb: a face is no triangle";
        for (int k = 0; k < 3; ++k) {
            const int32_t node = fieldAt<int32_t>(bytes, at + 4 + 4 * k);
            if (node < 1 || node > points) return base + ".facesb: a node number out of range";
            request->triangles[3 * f + k] = node - 1;
        }
    }
    return std::string();
}

// The GMF surface (Vertices, Triangles) into the request; an empty text on success.
std::string readSurfaceMesh(const std::string& path, TetgenRequest* request) {
    int version = 0, dimension = 0;
    const int file = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfRead, &version, &dimension);
    if (file == 0) return "cannot read the mesh " + path;
    // Faults are collected here instead of returned at once, so that every path after the open
    // reaches the single close below.
    std::string fault;
    const int points = BinaryMeshIO::GmfStatKwd(file, GmfVertices);
    const int triangles = BinaryMeshIO::GmfStatKwd(file, GmfTriangles);
    if (dimension != 3) fault = path + " is not three-dimensional";
    request->points.resize(3 * size_t(points));
    if (fault.empty() && points > 0 && BinaryMeshIO::GmfGotoKwd(file, GmfVertices) == 0) {
        for (size_t i = 0; i < size_t(points) && fault.empty(); ++i) {
            int ref = 0;
            double* p = &request->points[3 * i];
            bool ok;
            if (version == 1) {
                float x, y, z;
                ok = BinaryMeshIO::GmfGetLin(file, GmfVertices, &x, &y, &z, &ref) == 1;
                p[0] = x, p[1] = y, p[2] = z;
            } else {
                ok = BinaryMeshIO::GmfGetLin(file, GmfVertices, &p[0], &p[1], &p[2], &ref) == 1;
            }
            if (!ok) fault = path + ": a vertex cannot be read";
        }
    }
    request->triangles.resize(3 * size_t(triangles));
    if (fault.empty() && triangles > 0 && BinaryMeshIO::GmfGotoKwd(file, GmfTriangles) == 0) {
        for (size_t f = 0; f < size_t(triangles) && fault.empty(); ++f) {
            int v[3], ref = 0;
            if (BinaryMeshIO::GmfGetLin(file, GmfTriangles, &v[0], &v[1], &v[2], &ref) != 1) {
                fault = path + ": a triangle cannot be read";
                break;
            }
            for (int k = 0; k < 3; ++k) {
                // The fault ends the outer loop after this triangle, and the caller drops the
                // request, so the bad index stored next is not used.
                if (v[k] < 1 || v[k] > points) fault = path + ": a vertex number out of range";
                request->triangles[3 * f + k] = v[k] - 1;
            }
        }
    }
    BinaryMeshIO::GmfCloseMesh(file);
    if (fault.empty() && triangles == 0) fault = path + " holds no triangle";
    return fault;
}

// Writes a file whole: into a temporary beside it, renamed when complete.
class WholeFile {
public:
    // temporary_ is built from path_ because the parameter has been moved from. This relies on
    // path_ being declared before temporary_, since members are initialised in that order.
    explicit WholeFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".part") {
        file_ = std::fopen(temporary_.c_str(), "wb");
    }
    // Leaving without a successful commit, by an early return or a failed write, removes the
    // temporary and leaves any earlier file at path_ untouched.
    ~WholeFile() {
        if (file_ != nullptr) std::fclose(file_);
        if (!done_) std::remove(temporary_.c_str());
    }
    // Must be true before put or commit is called, as both use file_ without testing it.
    bool open() const { return file_ != nullptr; }
    template <class T>
    void put(T value) {
        // Writes the raw bytes of T, so the argument's type sets the field's width in the file;
        // callers cast for that reason. After one failure ok_ stays false and nothing more is
        // written.
        ok_ = ok_ && std::fwrite(&value, sizeof value, 1, file_) == 1;
    }
    bool commit() {
        // Closing flushes the last buffer, so a failure here counts as a failed write. file_ is
        // then cleared to keep the destructor from closing it twice.
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        done_ = ok_ && closed && std::rename(temporary_.c_str(), path_.c_str()) == 0;
        return done_;
    }

private:
    std::string path_, temporary_;
    std::FILE* file_ = nullptr;
    bool ok_ = true, done_ = false;
};

// A noboite file of fields of type Int and Real (8-byte or 4-byte): a header record of 17
// integers, the tetrahedra in records of kCellsPerRecord, then the points likewise; every
// record framed by its length in bytes before and after.
template <class Int, class Real>
bool writeNoboite(const std::string& path, const TetgenAnswer& mesh) {
    WholeFile out(path);
    if (!out.open()) return false;
    const int64_t cells = int64_t(mesh.tetrahedra.size() / 4);
    const int64_t points = int64_t(mesh.points.size() / 3);
    // The length marks are 32-bit even when the fields are 8 bytes wide. The longest record, 4 *
    // 4096 fields of 8 bytes, is 131072 bytes and fits.
    const auto mark = [&](int64_t fields, size_t size) { out.put(int32_t(fields * size)); };
    Int header[17] = {};
    header[0] = Int(cells);
    header[1] = Int(points);
    // For the cells, then for the points: the number of full records, the fields in each, and the
    // fields in the shorter last one. 10000 cells give 2, 16384 and 4 * 1808 = 7232; 5000 points
    // give 1, 12288 and 3 * 904 = 2712.
    header[5] = Int(cells / kCellsPerRecord);
    header[6] = Int(4 * kCellsPerRecord);
    header[8] = Int(4 * (cells % kCellsPerRecord));
    header[9] = Int(points / kPointsPerRecord);
    header[10] = Int(3 * kPointsPerRecord);
    header[12] = Int(3 * (points % kPointsPerRecord));
    mark(17, sizeof(Int));
    for (Int field : header) out.put(field);
    mark(17, sizeof(Int));
    // With 10000 cells, first takes 0, 4096 and 8192, and the last record has the 7232 fields the
    // header announced. An exact multiple of 4096 leaves no short record, matching a zero in the
    // header.
    for (int64_t first = 0; first < cells; first += kCellsPerRecord) {
        const int64_t fields = 4 * std::min(kCellsPerRecord, cells - first);
        mark(fields, sizeof(Int));
        for (int64_t i = 4 * first; i < 4 * first + fields; ++i)
            out.put(Int(mesh.tetrahedra[size_t(i)] + 1));
        mark(fields, sizeof(Int));
    }
    for (int64_t first = 0; first < points; first += kPointsPerRecord) {
        const int64_t fields = 3 * std::min(kPointsPerRecord, points - first);
        mark(fields, sizeof(Real));
        for (int64_t i = 3 * first; i < 3 * first + fields; ++i)
            out.put(Real(mesh.points[size_t(i)]));
        mark(fields, sizeof(Real));
    }
    return out.commit();
}

// The GMF volume mesh (version 2): Vertices, then Tetrahedra as TetGen gave them.
bool writeVolumeMesh(const std::string& path, const TetgenAnswer& mesh) {
    // Version 2 stores coordinates as doubles, which is what the vertex calls below pass.
    const int file = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfWrite, 2, 3);
    if (file == 0) return false;
    const int points = int(mesh.points.size() / 3), cells = int(mesh.tetrahedra.size() / 4);
    BinaryMeshIO::GmfSetKwd(file, GmfVertices, points);
    for (int i = 0; i < points; ++i)
        BinaryMeshIO::GmfSetLin(file, GmfVertices, mesh.points[3 * i], mesh.points[3 * i + 1],
                                mesh.points[3 * i + 2], 0);
    BinaryMeshIO::GmfSetKwd(file, GmfTetrahedra, cells);
    for (int t = 0; t < cells; ++t) {
        const int32_t* n = &mesh.tetrahedra[4 * size_t(t)];
        BinaryMeshIO::GmfSetLin(file, GmfTetrahedra, n[0] + 1, n[1] + 1, n[2] + 1, n[3] + 1, 1);
    }
    return BinaryMeshIO::GmfCloseMesh(file) == 1;
}

// True when the program runs under the older 4.0 name, which writes 4-byte fields.
bool isVersion40(const char* program) {
    // Looks only at the last part of the path, so a folder with V4.0 in its name does not select
    // the 4-byte form.
    const char* slash = std::strrchr(program, '/');
    return std::strstr(slash != nullptr ? slash + 1 : program, "V4.0") != nullptr;
}

}  // namespace

int RunTetraProgram(int argc, char** argv, TetraMesher mesher) {
    CommandLine line;
    const std::string wrong = parse(argc, argv, &line);
    if (!wrong.empty()) return refuse(wrong);
    TetgenRequest request;
    const std::string unreadable = line.older ? readPointAndFaceFiles(line.base, &request)
                                              : readSurfaceMesh(line.input, &request);
    if (!unreadable.empty()) return refuse(unreadable);
    // Needed for the older form: a face file with a count of zero passes its reader, whereas the
    // GMF reader refuses an empty surface itself.
    if (request.triangles.empty()) return refuse("the surface holds no triangle");
    request.switches = line.internalPoints ? kWithInternalPoints : kBoundaryOnly;
    request.optimisationLevel = kOptimisationLevel;
    const TetgenAnswer mesh = mesher(request);
    // A run that reports success but returns no tetrahedra is a failure too, so the message can
    // show code 0.
    if (mesh.code != 0 || mesh.tetrahedra.empty()) {
        std::fprintf(stderr, "tetrahedral program: meshing failed (code %d)\n", mesh.code);
        return 1;
    }
    bool written;
    if (!line.older) {
        written = writeVolumeMesh(line.output, mesh);
    } else {
        written = isVersion40(argv[0])
                      ? writeNoboite<int32_t, float>(line.base + ".noboiteb", mesh)
                      : writeNoboite<int64_t, double>(line.base + ".noboiteb8", mesh);
        // The marker last: its presence says the result is complete.
        if (written) {
            // Nothing is put into the marker, so an empty file is renamed into place, and only
            // after the mesh's own rename has succeeded.
            WholeFile marker(line.base + ".bb");
            written = marker.open() && marker.commit();
        }
    }
    if (!written) {
        std::fprintf(stderr, "tetrahedral program: cannot write the result\n");
        return 1;
    }
    return 0;
}

}  // namespace kilnbox
