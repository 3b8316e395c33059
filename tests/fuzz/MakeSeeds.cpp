// Writes the starting files that the engine's own writers make, one folder per fuzz target, so
// that the corpus follows the writers: `fuzz_seeds DIR`.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"
#include "lumivex/BEALineData.h"
#include "trellis/DataFileImplement.h"
#include "trellis/GmfVolumeFile.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

namespace fs = std::filesystem;

fs::path g_root;

CString Seed(const std::string& target, const std::string& name) {
    fs::create_directories(g_root / target);
    return CString::FromUtf8((g_root / target / name).string());
}

void Check(bool written, const char* what) {
    if (written) return;
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", what);
    std::exit(1);
}

// The closed surface of a unit cube: 8 nodes, 12 triangles oriented outwards.
CSurfaceData* Cube() {
    auto* surface = new CSurfaceData;
    for (int k = 0; k < 8; ++k)
        surface->m_VertexArray.push_back(new CVertexData(k & 1, (k >> 1) & 1, (k >> 2) & 1));
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) {
        auto* face = new CTriangleData;
        for (int i = 0; i < 3; ++i) face->m_Vertex[i] = surface->m_VertexArray[f[i]];
        surface->m_FaceArray.push_back(face);
    }
    surface->UpdateHashTable(nullptr);
    return surface;
}

// A unit cube of five tetrahedra.
CSolidDataNew* TetraCube() {
    CSolidDataNew* solid = InitialSolidDataNew(1);
    for (int k = 0; k < 8; ++k)
        solid->m_VertexDataVector->push_back(Vec3f(k & 1, (k >> 1) & 1, (k >> 2) & 1));
    const int cells[5][4] = {{0, 1, 2, 4}, {1, 3, 2, 7}, {1, 4, 5, 7}, {2, 4, 7, 6}, {1, 2, 4, 7}};
    for (const auto& c : cells) {
        CTetrahedralDataNew cell;
        for (int i = 0; i < 4; ++i) cell.m_NodeIndex[i] = c[i];
        solid->m_TetrahedralDataVector->push_back(cell);
    }
    return solid;
}

void MeshFiles() {
    CSurfaceData* cube = Cube();
    CDataFileImplement tool;
    Check(tool.WriteSTLFile(cube, Seed("stl", "cube.stl")), "cube.stl");
    Check(tool.WriteMeshFile(cube, Seed("gmftext", "cube.mesh")), "cube.mesh");
    Check(tool.WritePG2(cube, Seed("pg2", "cube.pg2")), "cube.pg2");
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    surfaces.Add(cube);
    Check(tool.SaveMultFile(surfaces, Seed("mult", "cube.mult"), 7), "cube.mult");
    CBEALineData lines[4];
    Check(tool.SaveMultFile_2012(surfaces, Seed("mult", "cube2012.mult"), lines[0], lines[1],
                                 lines[2], lines[3], 7),
          "cube2012.mult");
    DeleteCsurfaceData(cube, true, true);

    CSolidDataNew* solid = TetraCube();
    Check(trellis::WriteGmfVolume(*solid, Seed("gmftext", "tetra.mesh")), "tetra.mesh");
    Check(trellis::WriteGmfVolume(*solid, Seed("gmfbinary", "tetra.meshb")), "tetra.meshb");
    CArray<CSolidDataNew*> solids;
    solids.Add(solid);
    CArray<int> index;
    Check(CSolidDataNewImplement().WritePG3File(Seed("pg3", "tetra.pg3"), solids, index, false),
          "tetra.pg3");
    DeleteSolidDataNew(solid, true);
}

// One volume line of each curve kind per BEA file, and the channel-data file of the three
// arcs the channel-data target rebuilds.
void ChannelFiles() {
    IGES_GUI gui;
    auto save = [&gui](const char* name) {
        gui.SaveBEA_ForVolumeLines(Seed("bea", name));
        gui.ClearVolumeLinesData(false);
        PropertyVolumeLineTable.RemoveAll();
    };
    gui.BuildStraightLine(0, 0, 0, 100, 0, 0, 5, 5, 5, 5, 5, 5, 2.0, false, 0, 0.0, false, 0, 0, 0,
                          Vec3f(), 0, CString(), ChannelDraftPara());
    save("straight.bea");
    gui.BuildArc(0, 10, 0, 50, 20, 0, 100, 10, 0, 2, 1, 1, 2, 1, 1, 2, true, 6, 0.0);
    save("arc.bea");
    gui.BuildEllipse(0, 0, 50, 20, 0, 50, 0, 10, 50, 20, 0, 50, 0, 10, 50, 0, 2, 2, 2, 2, 2, 2, 1.0,
                     true, 6, 0, false, 3, 0, 0, Vec3f(), 0, CString());
    save("ellipse_heater.bea");
    gui.BuildParabola(0, 0, 90, 5, 0, 90, 5, 10, 90, 5, -10, 90, 1, 1, 1, 1, 1, 1, 0.0, false, 3,
                      7.5, false, 0, 0, 0, Vec3f(), 0, CString());
    save("parabola.bea");
    double poles[] = {0, 0, 0, 10, 5, 0, 20, -5, 0, 30, 0, 0};
    double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    gui.BuildBSpline(poles, knots, 4, 8, 3, 0, 0, 1, 1, 1, 1, 1, 1, 0.0, false, 0, 0, false, 0, 0,
                     0, Vec3f(), 0, CString());
    save("bspline.bea");
    gui.BuildStraightLine(0, 50, 0, 0, 50, 40, 4, 2, 0, 4, 2, 0, 1.0, true, 7, 0.0, false, 0, 1.5,
                          2.5, Vec3f(), 0, CString(), ChannelDraftPara());
    save("baffle.bea");

    for (int i = 0; i < 3; ++i) {
        const double y = 10.0 * (i + 1);
        gui.BuildArc(0, y, 0, 50, y + 10, 0, 100, y, 0, 1 + i, 1, 1, 1 + i, 1, 1, 2, i != 1, 0,
                     0.0);
    }
    gui.SavePropertyVolumeLines(Seed("cdata", "arcs.step"));
    gui.ClearVolumeLinesData(false);
    PropertyVolumeLineTable.RemoveAll();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    g_root = argv[1];
    MeshFiles();
    ChannelFiles();
    return 0;
}
