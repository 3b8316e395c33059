// The hexahedral programs of the Kilnbox folder: one executable under two names.
//
// - "Win7/lattix-brick.exe" [OPTIONS] --in IN.meshb --out OUT.meshb [--max_number_of_threads N]
// - "cubix-1.0.exe" [OPTIONS] -in IN.mesh -out OUT.mesh
//
// OPTIONS: -v N, and any parameter of the hexahedral mesher as --NAME VALUE (-NAME VALUE for
// the older name), e.g. --max_size 2. The input is a GMF surface (Triangles with the domain
// tag as reference, SubDomainFromGeom naming each domain by a seed triangle: 3, triangle,
// orientation, tag). Sizes: IN's base + "sol.sol" and + "sol.mesh" when both lie beside the
// input (for the older name IN's base + ".sol"); the smallest size there is the cube edge
// when it is smaller than the asked one. The result is a GMF mesh of the hexahedra (reference:
// tag) and boundary quadrangles, right-handed, written whole or not at all. On failure one
// line "ERROR <number>: <text>" goes to standard output, nothing is written and the exit
// status is 1 (2 for a command line that cannot be used).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gmf/BinaryMeshIO.h"
#include "lattix/hexa.h"
#include "lattix/message.h"
#include "lattix/sizemap.h"

namespace {

struct Command {
    std::string input, output;
    std::vector<std::pair<std::string, std::string>> parameters;
    bool older = false;
};

struct Subdomain {
    int seed, orientation, tag;
};

// The last error the mesher reported.
struct LastError {
    int number = 0;
    std::string text;
};

int Remember(lattix_message_t* message, void* user) {
    auto* last = static_cast<LastError*>(user);
    int number = 0;
    const char* text = nullptr;
    lattix_message_get_number(message, &number);
    lattix_message_get_description(message, &text);
    if (number < 0) {
        last->number = std::abs(number) % 1000000;
        last->text = text != nullptr ? text : "";
        while (!last->text.empty() && (last->text.back() == '\n' || last->text.back() == '\r'))
            last->text.pop_back();
    }
    return 0;
}

int Fail(int number, const std::string& text) {
    std::printf("ERROR %d: %s\n", number, text.c_str());
    std::fflush(stdout);
    return 1;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Parses the command line; false for one that cannot be used.
bool Parse(int argc, char** argv, Command& command) {
    const std::string name = argv[0];
    command.older = name.find("cubix") != std::string::npos;
    const std::string in = command.older ? "-in" : "--in";
    const std::string out = command.older ? "-out" : "--out";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == in) {
            command.input = value;
        } else if (arg == out) {
            command.output = value;
        } else if (arg == "-v") {
            command.parameters.push_back({"verbose", value});
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            command.parameters.push_back({arg.substr(2), value});
        } else if (arg.rfind("-", 0) == 0 && arg.size() > 1 && command.older) {
            command.parameters.push_back({arg.substr(1), value});
        } else {
            return false;
        }
    }
    return !command.input.empty() && !command.output.empty();
}

// The smallest size above 0 of a GMF text solution file of one scalar per vertex; 0 when
// it has none or cannot be read.
double SmallestSize(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    while (in >> word && word != "SolAtVertices") {
    }
    long count = 0, types = 0, kind = 0;
    if (!(in >> count >> types >> kind) || count < 0) return 0;
    double smallest = 0;
    for (long i = 0; i < count; ++i) {
        double size = 0;
        if (!(in >> size)) return 0;
        if (size > 0 && (smallest == 0 || size < smallest)) smallest = size;
    }
    return smallest;
}

// The sizes beside the input, when the files are there.
double SizesBeside(const Command& command) {
    const size_t dot = command.input.rfind('.');
    const std::string base =
        dot == std::string::npos ? command.input : command.input.substr(0, dot);
    if (command.older) return Exists(base + ".sol") ? SmallestSize(base + ".sol") : 0;
    return Exists(base + "sol.sol") && Exists(base + "sol.mesh") ? SmallestSize(base + "sol.sol")
                                                                 : 0;
}

int SubdomainCount(int* count, void* user) {
    *count = int(static_cast<std::vector<Subdomain>*>(user)->size());
    return 0;
}

int SubdomainDescription(int id, int* tag, int* type, int* seed, int* orientation, void* user) {
    const auto& list = *static_cast<std::vector<Subdomain>*>(user);
    if (id < 1 || size_t(id) > list.size()) return -1;
    const Subdomain& s = list[size_t(id - 1)];
    *tag = s.tag;
    *type = LATTIX_SUBDOMAIN_SEED_TRIANGLE;
    *seed = s.seed;
    *orientation = s.orientation;
    return 0;
}

// Reads the GMF surface into the mesh; false with a reason for a file that cannot be used.
bool ReadSurface(const std::string& path, lattix_mesh_t* mesh, std::vector<Subdomain>& subdomains,
                 std::string& why) {
    int version = 0, dimension = 0;
    const int file = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfRead, &version, &dimension);
    if (file == 0 || dimension != 3) {
        if (file != 0) BinaryMeshIO::GmfCloseMesh(file);
        why = "cannot read the surface " + path;
        return false;
    }
    bool ok = true;
    const int points = BinaryMeshIO::GmfStatKwd(file, GmfVertices);
    lattix_mesh_set_vertex_count(mesh, points);
    BinaryMeshIO::GmfGotoKwd(file, GmfVertices);
    for (int i = 1; ok && i <= points; ++i) {
        double xyz[3];
        int reference = 0;
        if (version == 1) {
            float f[3];
            ok = BinaryMeshIO::GmfGetLin(file, GmfVertices, &f[0], &f[1], &f[2], &reference) == 1;
            for (int k = 0; k < 3; ++k) xyz[k] = f[k];
        } else {
            ok = BinaryMeshIO::GmfGetLin(file, GmfVertices, &xyz[0], &xyz[1], &xyz[2],
                                         &reference) == 1;
        }
        ok = ok && lattix_mesh_set_vertex_coordinates(mesh, i, xyz) == 0;
    }
    const int triangles = BinaryMeshIO::GmfStatKwd(file, GmfTriangles);
    lattix_mesh_set_triangle_count(mesh, triangles);
    BinaryMeshIO::GmfGotoKwd(file, GmfTriangles);
    for (int t = 1; ok && t <= triangles; ++t) {
        int v[3], reference = 0;
        ok = BinaryMeshIO::GmfGetLin(file, GmfTriangles, &v[0], &v[1], &v[2], &reference) == 1 &&
             lattix_mesh_set_triangle_vertices(mesh, t, v) == 0 &&
             lattix_mesh_set_triangle_tag(mesh, t, &reference) == 0;
    }
    const int domains = BinaryMeshIO::GmfStatKwd(file, GmfSubDomainFromGeom);
    BinaryMeshIO::GmfGotoKwd(file, GmfSubDomainFromGeom);
    for (int d = 0; ok && d < domains; ++d) {
        int kind = 0;
        Subdomain s{};
        ok = BinaryMeshIO::GmfGetLin(file, GmfSubDomainFromGeom, &kind, &s.seed, &s.orientation,
                                     &s.tag) == 1;
        if (ok && s.seed != -1) subdomains.push_back(s);
    }
    ok = BinaryMeshIO::GmfCloseMesh(file) == 1 && ok;
    if (!ok) why = "the surface " + path + " is truncated or malformed";
    return ok;
}

// Writes the result mesh as GMF (binary by the name's ending); false when it cannot be.
bool WriteResult(const std::string& path, lattix_mesh_t* mesh) {
    int points = 0, quadrangles = 0, hexahedra = 0;
    lattix_mesh_get_vertex_count(mesh, &points);
    lattix_mesh_get_quadrangle_count(mesh, &quadrangles);
    lattix_mesh_get_hexahedron_count(mesh, &hexahedra);
    const int file = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfWrite, 2, 3);
    if (file == 0) return false;
    BinaryMeshIO::GmfSetKwd(file, GmfVertices, points);
    for (int i = 1; i <= points; ++i) {
        double xyz[3];
        lattix_mesh_get_vertex_coordinates(mesh, i, xyz);
        BinaryMeshIO::GmfSetLin(file, GmfVertices, xyz[0], xyz[1], xyz[2], 0);
    }
    BinaryMeshIO::GmfSetKwd(file, GmfQuadrilaterals, quadrangles);
    for (int q = 1; q <= quadrangles; ++q) {
        int v[4], tag = 0;
        lattix_mesh_get_quadrangle_vertices(mesh, q, v);
        lattix_mesh_get_quadrangle_tag(mesh, q, &tag);
        BinaryMeshIO::GmfSetLin(file, GmfQuadrilaterals, v[0], v[1], v[2], v[3], tag);
    }
    BinaryMeshIO::GmfSetKwd(file, GmfHexahedra, hexahedra);
    for (int h = 1; h <= hexahedra; ++h) {
        int v[8], tag = 0;
        lattix_mesh_get_hexahedron_vertices(mesh, h, v);
        lattix_mesh_get_hexahedron_tag(mesh, h, &tag);
        BinaryMeshIO::GmfSetLin(file, GmfHexahedra, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                tag);
    }
    return BinaryMeshIO::GmfCloseMesh(file) == 1;
}

// The family objects of the run, released on every path.
struct Run {
    lattix_context_t* context = lattix_context_new();
    lattix_mesh_t* surface = nullptr;
    lattix_mesh_t* sizePoint = nullptr;
    lattix_sizemap_t* sizemap = nullptr;
    lattix_hexa_session_t* session = nullptr;
    lattix_mesh_t* result = nullptr;
    ~Run() {
        if (result != nullptr) lattix_hexa_regain_mesh(session, result);
        lattix_hexa_session_delete(session);
        lattix_sizemap_delete(sizemap);
        if (sizePoint != nullptr) lattix_mesh_delete(sizePoint);
        if (surface != nullptr) lattix_mesh_delete(surface);
        lattix_context_delete(context);
    }
};

}  // namespace

int main(int argc, char** argv) {
    Command command;
    if (!Parse(argc, argv, command)) {
        std::fprintf(stderr, "usage: %s [-v N] [--NAME VALUE]... --in SURFACE --out RESULT\n",
                     argv[0]);
        return 2;
    }
    Run run;
    LastError last;
    lattix_context_set_message_callback(run.context, Remember, &last);
    run.surface = lattix_mesh_new_in_memory(run.context);
    std::vector<Subdomain> subdomains;
    std::string why;
    if (!ReadSurface(command.input, run.surface, subdomains, why)) return Fail(1030, why);
    if (!subdomains.empty()) {
        lattix_mesh_set_get_subdomain_count(run.surface, SubdomainCount, &subdomains);
        lattix_mesh_set_get_subdomain_description(run.surface, SubdomainDescription, &subdomains);
    }
    run.session = lattix_hexa_session_new(run.context);
    lattix_hexa_set_surface_mesh(run.session, run.surface);
    for (const auto& [name, value] : command.parameters) {
        if (lattix_hexa_set_param(run.session, name.c_str(), value.c_str()) != 0)
            return Fail(last.number, last.text);
    }
    const double size = SizesBeside(command);
    if (size > 0) {
        const double origin[3] = {0, 0, 0};
        run.sizePoint = lattix_mesh_new_in_memory(run.context);
        lattix_mesh_set_vertex_count(run.sizePoint, 1);
        lattix_mesh_set_vertex_coordinates(run.sizePoint, 1, origin);
        run.sizemap = lattix_sizemap_new_in_memory(run.sizePoint, LATTIX_SIZEMAP_ISO_MESH_VERTEX);
        lattix_sizemap_iso_mesh_vertex_set_size(run.sizemap, 1, &size);
        lattix_hexa_set_sizemap(run.session, run.sizemap);
    }
    if (lattix_hexa_compute_volume_mesh(run.session) != 0 ||
        lattix_hexa_get_mesh(run.session, &run.result) != 0)
        return Fail(last.number, last.text);
    if (!WriteResult(command.output, run.result))
        return Fail(1030, "cannot write the result " + command.output);
    return 0;
}
