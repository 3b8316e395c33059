// "Pressa3d_V0.2-3.exe": two layers extruded inward from a closed surface.
//
//   Pressa3d_V0.2-3.exe --extrude --in SURFACE.mesh --h H --growth_rate R --nblayer 2
//                       --out RESULT.mesh
//
// SURFACE is a closed GMF surface of triangles (and quadrangles). The first layer is H high,
// the second R high (both lengths); every vertex moves along its inward normal, lengthened so
// that the heights hold across each face around it. Every layer cell is written as a
// right-handed hexahedron: a quadrangle's as it is, a triangle's with its third corner
// repeated as a separate vertex at the same place (the reader collapses it to a prism). The
// result holds the vertices and hexahedra, written whole or not at all. Where the two layers
// would cross the opposite wall, or a cell would turn over, the run fails naming the first
// such vertex: one line "ERROR <number>: <text>" on standard output, nothing written, exit
// status 1 (2 for a command line that cannot be used).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LayerProgramCommon.h"
#include "core/MeshData.h"
#include "lattix/core.h"
#include "lattix/mesh.h"
#include "layers/LayerEngine.h"

namespace {

using layer_program::Fail;

struct Command {
    std::string input, output;
    double h = 0, growth = 0;
};

bool Positive(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && *value > 0 && *value < 1e30;
}

bool Parse(int argc, char** argv, Command& c) {
    bool extrude = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--extrude") {
            extrude = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (arg == "--in") {
            c.input = value;
        } else if (arg == "--out") {
            c.output = value;
        } else if (arg == "--h") {
            if (!Positive(value, &c.h)) return false;
        } else if (arg == "--growth_rate") {
            if (!Positive(value, &c.growth)) return false;
        } else if (arg == "--nblayer") {
            if (std::string(value) != "2") return false;
        } else {
            return false;
        }
    }
    return extrude && !c.input.empty() && !c.output.empty() && c.h > 0 && c.growth > 0;
}

// The layer cells as hexahedra; a prism's third corners repeated as new vertices.
lattix::layers::LayerResult AsHexahedra(lattix::layers::LayerResult r) {
    for (const auto& p : r.prisms) {
        const int low = int(r.xyz.size() / 3), high = low + 1;
        for (int corner : {p[2], p[5]})
            for (int k = 0; k < 3; ++k) r.xyz.push_back(r.xyz[3 * size_t(corner) + size_t(k)]);
        r.hexahedra.push_back({p[0], p[1], p[2], low, p[3], p[4], p[5], high});
    }
    r.prisms.clear();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    Command command;
    if (!Parse(argc, argv, command)) {
        std::fprintf(stderr,
                     "usage: %s --extrude --in SURFACE --h H --growth_rate R --nblayer 2 "
                     "--out RESULT\n",
                     argv[0]);
        return 2;
    }
    namespace layers = lattix::layers;
    lattix_context_t* context = lattix_context_new();
    layer_program::LastError last;
    lattix_context_set_message_callback(context, layer_program::Remember, &last);
    int status = 0;
    layers::LayerSurface surface;
    layers::LayerFault fault;
    lattix_mesh_t* input = lattix_mesh_new_read_mesh(context, command.input.c_str());
    if (input == nullptr) {
        status = Fail(1030, "cannot read the surface " + command.input);
    } else if (!layers::readLayerSurface(input, &surface, &fault)) {
        status = Fail(std::abs(fault.number) % 1000000, fault.text);
    } else {
        layers::LayerSettings settings;
        settings.global = {command.h, command.growth / command.h, 2};
        settings.decreaseOnCollision = false;
        settings.collisionReach = 1;
        settings.core = layers::Core::None;
        layers::LayerResult result;
        if (!layers::growLayers(surface, settings, &result, &fault)) {
            std::string text = fault.text;
            while (!text.empty() && text.back() == '\n') text.pop_back();
            if (!fault.integers.empty()) text += ": vertex " + std::to_string(fault.integers[0]);
            status = Fail(std::abs(fault.number) % 1000000, text);
        } else {
            lattix_mesh_t* mesh =
                layers::buildResultMesh(context, layers::LayerSurface(), AsHexahedra(result));
            if (mesh == nullptr || lattix_mesh_write_mesh(mesh, command.output.c_str()) != 0)
                status = Fail(1030, "cannot write the result " + command.output);
            lattix::core::deleteMesh(mesh);
        }
    }
    if (input != nullptr) lattix_mesh_delete(input);
    lattix_context_delete(context);
    return status;
}
