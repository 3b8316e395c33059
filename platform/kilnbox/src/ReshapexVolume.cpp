/*
 * Builds a tetrahedral mesh inside a triangulated surface, with cell sizes taken from a background
 * mesh. RunVolumeMode drives it in a straight line: three readers load and check the input, TetGen
 * meshes, every cell is brought to one orientation, and the result is written. Node numbers are
 * 1-based in the files and 0-based in memory, so the readers subtract one and the writer adds it
 * back. A step that fails returns false and the later ones do not run.
 */
#include "ReshapexVolume.h"

#include <tetgen.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gmf/BinaryMeshIO.h"

namespace reshapex {
namespace {

struct Tetrahedra {
    std::vector<double> points;  // 3 per node
    std::vector<int> cells;      // 4 per tetrahedron, from 0
};

// The surface to keep: vertices and triangles (from 0) of the GMF file.
bool ReadSurface(const std::string& file, std::vector<double>& points,
                 std::vector<int>& triangles) {
    int version = 0, dimension = 0;
    const int f = BinaryMeshIO::GmfOpenMesh(file.c_str(), GmfRead, &version, &dimension);
    if (!f) return false;
    const int nv = dimension == 3 ? BinaryMeshIO::GmfStatKwd(f, GmfVertices) : 0;
    const int nt = nv > 0 ? BinaryMeshIO::GmfStatKwd(f, GmfTriangles) : 0;
    bool ok = nv >= 4 && nt >= 4;
    if (ok) {
        BinaryMeshIO::GmfGotoKwd(f, GmfVertices);
        points.resize(3 * size_t(nv));
        for (int i = 0; i < nv && ok; ++i) {
            int ref = 0;
            double* p = &points[3 * size_t(i)];
            // GmfGetLin stores through the pointers it is given: floats for a version 1 file,
            // doubles for later ones. Version 1 therefore needs float variables, widened
            // afterwards.
            if (version == 1) {
                float x, y, z;
                ok = BinaryMeshIO::GmfGetLin(f, GmfVertices, &x, &y, &z, &ref) == 1;
                p[0] = x, p[1] = y, p[2] = z;
            } else {
                ok = BinaryMeshIO::GmfGetLin(f, GmfVertices, &p[0], &p[1], &p[2], &ref) == 1;
            }
        }
        BinaryMeshIO::GmfGotoKwd(f, GmfTriangles);
        triangles.resize(3 * size_t(nt));
        for (int i = 0; i < nt && ok; ++i) {
            int* t = &triangles[3 * size_t(i)];
            int ref = 0;
            ok = BinaryMeshIO::GmfGetLin(f, GmfTriangles, &t[0], &t[1], &t[2], &ref) == 1;
            // The assignment binds tighter than the comma, so ok takes the range check of the
            // 1-based number before it drops by one. With nv = 8, an 8 becomes 7, while a 9 ends
            // both loops.
            for (int k = 0; k < 3 && ok; ++k) ok = t[k] >= 1 && t[k] <= nv, --t[k];
        }
    }
    return BinaryMeshIO::GmfCloseMesh(f) == 1 && ok;
}

// The background mesh of the noboite layout.
bool ReadBackground(const std::string& file, Tetrahedra& mesh) {
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return false;
    int header[17];
    bool ok = true;
    for (int& h : header) ok = ok && std::fscanf(f, "%d", &h) == 1;
    const long T = ok ? header[0] : 0, N = ok ? header[1] : 0;
    // Below 2^26, both 4 * T and 3 * N stay under 2^28, so the counts cast to int in Mesh fit.
    // Checking before the resize also limits what a bad header can allocate.
    ok = ok && T >= 1 && N >= 4 && T < (1L << 26) && N < (1L << 26);
    if (ok) mesh.cells.resize(4 * size_t(T)), mesh.points.resize(3 * size_t(N));
    // A number is decremented only once it has passed the range check. Node 1 becomes 0, and the
    // trailing "true" keeps that zero from counting as a failure.
    for (size_t i = 0; ok && i < mesh.cells.size(); ++i)
        ok = std::fscanf(f, "%d", &mesh.cells[i]) == 1 && mesh.cells[i] >= 1 &&
             mesh.cells[i] <= N && (--mesh.cells[i], true);
    for (size_t i = 0; ok && i < mesh.points.size(); ++i)
        ok = std::fscanf(f, "%lf", &mesh.points[i]) == 1 && std::isfinite(mesh.points[i]);
    std::fclose(f);
    return ok;
}

// Sizes run parallel to the background nodes, so the third header number must equal count. Each
// size must be finite and above zero; the other header numbers are read but not compared.
bool ReadSizes(const std::string& file, size_t count, std::vector<double>& sizes) {
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return false;
    int dim, kind, n, type;
    bool ok =
        std::fscanf(f, "%d %d %d %d", &dim, &kind, &n, &type) == 4 && n >= 0 && size_t(n) == count;
    sizes.assign(ok ? count : 0, 0.0);
    for (double& s : sizes) ok = ok && std::fscanf(f, "%lf", &s) == 1 && std::isfinite(s) && s > 0;
    std::fclose(f);
    return ok;
}

// tetgenio frees its lists with delete[] when destroyed, so it must get arrays of its own from
// new[] and cannot borrow a vector's memory.
template <class T>
T* Copy(const std::vector<T>& v) {
    T* out = new T[v.size()];
    std::copy(v.begin(), v.end(), out);
    return out;
}

// TetGen over the surface with the background's sizes; false when it gives up.
bool Mesh(const std::vector<double>& points, const std::vector<int>& triangles,
          const Tetrahedra& background, const std::vector<double>& sizes, Tetrahedra& result) {
    tetgenio in, out, bg;
    in.firstnumber = 0;
    in.numberofpoints = int(points.size() / 3);
    in.pointlist = Copy(points);
    in.numberoffacets = int(triangles.size() / 3);
    in.facetlist = new tetgenio::facet[in.numberoffacets];
    for (int i = 0; i < in.numberoffacets; ++i) {
        tetgenio::facet& facet = in.facetlist[i];
        // Clears the counts and pointers, among them the hole list, which is not set here and
        // which tetgenio's cleanup would otherwise delete through a wild pointer.
        tetgenio::init(&facet);
        facet.numberofpolygons = 1;
        facet.polygonlist = new tetgenio::polygon[1];
        tetgenio::init(&facet.polygonlist[0]);
        facet.polygonlist[0].numberofvertices = 3;
        facet.polygonlist[0].vertexlist = new int[3];
        std::copy_n(&triangles[3 * size_t(i)], 3, facet.polygonlist[0].vertexlist);
    }
    bg.firstnumber = 0;
    bg.numberofpoints = int(background.points.size() / 3);
    bg.pointlist = Copy(background.points);
    bg.numberofcorners = 4;
    bg.numberoftetrahedra = int(background.cells.size() / 4);
    bg.tetrahedronlist = Copy(background.cells);
    bg.numberofpointmtrs = 1;
    bg.pointmtrlist = Copy(sizes);
    // Quality (q) towards the size field (m), quiet. The boundary may gain points in its own
    // planes: with its triangles kept as given, the coarse boundary's encroachment would stop
    // almost every point inside from being added.
    tetgenbehavior b;
    char switches[] = "pq1.414mQ";
    if (!b.parse_commandline(switches)) return false;
    try {
        tetrahedralize(&b, &in, &out, nullptr, &bg);
    } catch (...) {
        // TetGen as a library reports failure by throwing; a failed allocation ends here as well.
        return false;
    }
    if (out.numberoftetrahedra < 1 || out.numberofpoints < in.numberofpoints) return false;
    result.points.assign(out.pointlist, out.pointlist + 3 * size_t(out.numberofpoints));
    result.cells.assign(out.tetrahedronlist,
                        out.tetrahedronlist + 4 * size_t(out.numberoftetrahedra));
    return true;
}

// Orders every cell as the engine's tables do: ((p1 - p0) x (p2 - p0)) . (p3 - p0) < 0.
void ToTableOrder(Tetrahedra& mesh) {
    for (size_t c = 0; c < mesh.cells.size(); c += 4) {
        const double* p[4];
        for (int k = 0; k < 4; ++k) p[k] = &mesh.points[3 * size_t(mesh.cells[c + k])];
        double u[3], v[3], w[3];
        for (int i = 0; i < 3; ++i)
            u[i] = p[1][i] - p[0][i], v[i] = p[2][i] - p[0][i], w[i] = p[3][i] - p[0][i];
        // Six times the signed volume. For (0,0,0), (1,0,0), (0,1,0), (0,0,1) it is 1, so the
        // middle two nodes swap and it becomes -1. A flat cell, with 0, is left alone.
        const double volume = (u[1] * v[2] - u[2] * v[1]) * w[0] +
                              (u[2] * v[0] - u[0] * v[2]) * w[1] +
                              (u[0] * v[1] - u[1] * v[0]) * w[2];
        if (volume > 0) std::swap(mesh.cells[c + 1], mesh.cells[c + 2]);
    }
}

// The result under a temporary name, renamed when complete.
bool Write(const std::string& file, const Tetrahedra& mesh) {
    // The process number keeps two runs on one name out of each other's temporary, and staying in
    // the target's folder lets the rename replace it in one step.
    const std::string temporary = file + ".part-" + std::to_string(::getpid());
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) return false;
    const long T = long(mesh.cells.size() / 4), N = long(mesh.points.size() / 3);
    // The 17 header integers, split six, six and five. For 2 tetrahedra and 5 nodes the first two
    // lines are "2 5 5 0 0 1" and "8 0 0 1 15 0".
    std::fprintf(f, "%ld %ld %ld 0 0 1\n%ld 0 0 1 %ld 0\n0 1 1 0 0\n", T, N, N, 4 * T, 3 * N);
    for (size_t c = 0; c < mesh.cells.size(); c += 4)
        std::fprintf(f, "%d %d %d %d \n", mesh.cells[c] + 1, mesh.cells[c + 1] + 1,
                     mesh.cells[c + 2] + 1, mesh.cells[c + 3] + 1);
    for (size_t i = 0; i < mesh.points.size(); i += 3)
        std::fprintf(f, "%.17g %.17g %.17g\n", mesh.points[i], mesh.points[i + 1],
                     mesh.points[i + 2]);
    std::fputs("1\n0 0 0\n1\n", f);
    const bool ok = !std::ferror(f);
    // fclose stands first so that the stream is closed in every case and an error while flushing
    // the last buffer counts. The rename is reached only after both checks pass.
    if (std::fclose(f) != 0 || !ok || std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int RunVolumeMode(const std::string& name) {
    std::vector<double> points, sizes;
    std::vector<int> triangles;
    Tetrahedra background, result;
    // ReadSizes must come after ReadBackground, whose node count it is given to compare with.
    if (!ReadSurface(name + ".mesh", points, triangles) ||
        !ReadBackground(name + ".back.noboite", background) ||
        !ReadSizes(name + ".back.bb", background.points.size() / 3, sizes)) {
        std::fprintf(stderr, "reshapex: cannot read %s.mesh, .back.noboite and .back.bb\n",
                     name.c_str());
        return 2;
    }
    if (!Mesh(points, triangles, background, sizes, result)) {
        std::fprintf(stderr, "reshapex: the volume of %s.mesh cannot be meshed\n", name.c_str());
        return 3;
    }
    ToTableOrder(result);
    if (!Write(name + ".noboite", result)) {
        std::fprintf(stderr, "reshapex: cannot write %s.noboite\n", name.c_str());
        return 3;
    }
    return 0;
}

}  // namespace reshapex
