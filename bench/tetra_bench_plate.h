// The plate the tetrahedral benchmarks mesh (a moulded part's wall: much surface, little
// volume), its TetGen .smesh form, the switches that make the tetgen program run as the
// mesher's last step does, and a private data folder for the runs' log file.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>

#include "trellis/SolidMesh.h"

namespace tetra_bench {

constexpr int kNx = 225, kNy = 225, kNz = 2;  // plate size in unit grid steps

// The surface of the box [0,nx] x [0,ny] x [0,nz] split into unit squares, two triangles each,
// normals outward, nodes shared.
inline std::unique_ptr<CSurfaceData> Plate(int nx, int ny, int nz) {
    auto s = std::make_unique<CSurfaceData>();
    std::unordered_map<int64_t, CVertexData*> nodes;
    auto node = [&](int i, int j, int k) {
        const int64_t key = i + int64_t{nx + 1} * (j + int64_t{ny + 1} * k);
        CVertexData*& v = nodes[key];
        if (v == nullptr) {
            v = new CVertexData(i, j, k);
            s->m_VertexArray.push_back(v);
        }
        return v;
    };
    auto quad = [&](CVertexData* a, CVertexData* b, CVertexData* c, CVertexData* d) {
        auto* f = new CTriangleData;
        f->m_Vertex[0] = a, f->m_Vertex[1] = b, f->m_Vertex[2] = c;
        auto* g = new CTriangleData;
        g->m_Vertex[0] = a, g->m_Vertex[1] = c, g->m_Vertex[2] = d;
        s->m_FaceArray.push_back(f);
        s->m_FaceArray.push_back(g);
    };
    // Bottom and top, front and back, left and right; corners counter-clockwise from outside.
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            quad(node(i, j, 0), node(i, j + 1, 0), node(i + 1, j + 1, 0), node(i + 1, j, 0));
            quad(node(i, j, nz), node(i + 1, j, nz), node(i + 1, j + 1, nz), node(i, j + 1, nz));
        }
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k) {
            quad(node(i, 0, k), node(i + 1, 0, k), node(i + 1, 0, k + 1), node(i, 0, k + 1));
            quad(node(i, ny, k), node(i, ny, k + 1), node(i + 1, ny, k + 1), node(i + 1, ny, k));
        }
    for (int j = 0; j < ny; ++j)
        for (int k = 0; k < nz; ++k) {
            quad(node(0, j, k), node(0, j, k + 1), node(0, j + 1, k + 1), node(0, j + 1, k));
            quad(node(nx, j, k), node(nx, j + 1, k), node(nx, j + 1, k + 1), node(nx, j, k + 1));
        }
    return s;
}

// Writes the plate as a TetGen .smesh file (nodes from 1, triangles as facets).
inline void WriteSmesh(const CSurfaceData* s, const std::string& path) {
    std::unordered_map<const CVertexData*, size_t> number;
    std::ofstream out(path);
    out.precision(17);
    out << s->m_VertexArray.size() << " 3 0 0\n";
    for (size_t i = 0; i < s->m_VertexArray.size(); ++i) {
        const Vec3f& p = s->m_VertexArray[i]->m_Position;
        number[s->m_VertexArray[i]] = i + 1;
        out << i + 1 << ' ' << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    out << s->m_FaceArray.size() << " 0\n";
    for (const CTriangleData* f : s->m_FaceArray)
        out << "3 " << number[f->m_Vertex[0]] << ' ' << number[f->m_Vertex[1]] << ' '
            << number[f->m_Vertex[2]] << '\n';
    out << "0\n0\n";
}

// The mean length of the triangles' sides, as the mesher sizes its volume elements by it.
inline double MeanSide(const CSurfaceData* s) {
    double sum = 0;
    for (const CTriangleData* f : s->m_FaceArray)
        for (int k = 0; k < 3; ++k)
            sum += f->m_Vertex[k]->m_Position.distance(f->m_Vertex[(k + 1) % 3]->m_Position);
    return sum / (3.0 * static_cast<double>(s->m_FaceArray.size()));
}

// The tetgen program's switches for the mesher's last step on s with the default record:
// surface kept (Y), nothing merged (M), vertices kept (J), radius-edge bound 1.4 and the
// volume bound of the regular tetrahedron of 1.2 mean sides, strong optimisation (level 5,
// all schemes); no output files (N, E, F), so that only the meshing and the reading of the
// input count.
inline std::string TetgenSwitches(const CSurfaceData* s) {
    const double edge = 1.2 * MeanSide(s);
    char volume[64];
    std::snprintf(volume, sizeof volume, "%.6e", edge * edge * edge / (6.0 * std::sqrt(2.0)));
    return std::string("-pYMJq1.4a") + volume + "O5/7NEF";
}

// A private data folder for the runs' log file, so that the user's is not touched.
struct DataFolder {
    std::string path;
    DataFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tetrabench.XXXXXX");
        path = mkdtemp(pattern.data()) ? pattern : std::string();
        setenv("MOLVEX_DATA", path.c_str(), 1);
    }
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace tetra_bench
