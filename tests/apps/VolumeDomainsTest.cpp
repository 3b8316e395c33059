// Every road of `molvex volume` labels what it writes by one rule: the k-th surface given is
// part cavity k, a solid of domain -k in the PG3 file, reference k in the GMF file and
// property k in the NASTRAN file. Each road's files are read back here.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HostVolumeFiles.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

namespace fs = std::filesystem;
using namespace host_test;

const std::string kExamples = std::string(MOLVEX_SOURCE_DIR) + "/examples/";

// The cube [0, 20]^3 as twelve outward triangles of a text STL file.
void WriteCube(const fs::path& path) {
    const double c[8][3] = {{0, 0, 0},  {20, 0, 0},  {20, 20, 0},  {0, 20, 0},
                            {0, 0, 20}, {20, 0, 20}, {20, 20, 20}, {0, 20, 20}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::ofstream out(path);
    out << "solid cube\n";
    for (const auto& q : quads)
        for (const std::array<int, 3>& t :
             {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[2], q[3], q[0]}}) {
            out << "facet normal 0 0 0\nouter loop\n";
            for (int v : t) out << "vertex " << c[v][0] << ' ' << c[v][1] << ' ' << c[v][2] << '\n';
            out << "endloop\nendfacet\n";
        }
    out << "endsolid cube\n";
}

// The cells of each GMF reference of a text volume file.
std::map<int, size_t> GmfReferences(const fs::path& path) {
    static const std::map<std::string, int> kCorners = {
        {"Tetrahedra", 4}, {"Pyramids", 5}, {"Prisms", 6}, {"Hexahedra", 8}};
    std::map<int, size_t> cells;
    std::ifstream in(path);
    std::string word;
    while (in >> word) {
        const auto kind = kCorners.find(word);
        if (kind == kCorners.end()) continue;
        size_t n = 0;
        in >> n;
        for (size_t c = 0; c < n; ++c) {
            int value = 0;
            for (int k = 0; k < kind->second; ++k) in >> value;
            in >> value;
            ++cells[value];
        }
    }
    return cells;
}

// The cells of each property of a NASTRAN file's element cards (free or large field: the
// name, the element number, the property).
std::map<int, size_t> NastranProperties(const fs::path& path) {
    std::map<int, size_t> cells;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("CTETRA", 0) != 0 && line.rfind("CPYRAM", 0) != 0 &&
            line.rfind("CPENTA", 0) != 0 && line.rfind("CHEXA", 0) != 0)
            continue;
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream fields(line);
        std::string name;
        long element = 0;
        int property = 0;
        if (fields >> name >> element >> property) ++cells[property];
    }
    return cells;
}

// The cells of each solid's domain code in a PG3 file.
std::map<int, size_t> Pg3Domains(const fs::path& path) {
    CArray<CSolidDataNew*> solids;
    CArray<int> groups;
    std::map<int, size_t> cells;
    if (!CSolidDataNewImplement().ReadPG3File(CString::FromUtf8(path.string()), solids, groups))
        return cells;
    for (int i = 0; i < solids.GetSize(); ++i) {
        const CSolidDataNew* s = solids[i];
        cells[s->m_DomainCode] += s->m_TetrahedralDataVector->size() +
                                  s->m_PyramidDataVector->size() + s->m_PrismDataVector->size() +
                                  s->m_HexahedralDataVector->size();
        DeleteSolidDataNew(solids[i], true);
    }
    return cells;
}

TEST(VolumeDomains, EveryRoadWritesTheKthSurfaceAsPartCavityK) {
    Folder folder("molvex-domains");
    WriteCube(folder.path / "cube.stl");
    const std::string cube = "'" + (folder.path / "cube.stl").string() + "'";
    const std::string cubes = "'" + kExamples + "two_cubes_lower.stl' '" + kExamples +
                              "two_cubes_upper.stl' --cells hexa --size 2";
    struct Road {
        const char* name;
        std::string args;
        const char* stem;
        int surfaces;
    };
    const Road roads[] = {
        {"tetrahedra", cube, "cube", 1},
        {"tetrahedra, program", cube + " --program", "cube", 1},
        {"hexahedra", cube + " --cells hexa --size 4", "cube", 1},
        {"hexahedra of two surfaces", cubes, "two_cubes_lower", 2},
        {"hexahedra of two surfaces, program", cubes + " --program", "two_cubes_lower", 2},
        {"layers", cube + " --cells layers", "cube", 1},
        {"layers, cell mesher", cube + " --cells layers --layer-mesher cell", "cube", 1},
        {"layers, program", cube + " --cells layers --program", "cube", 1},
        {"extrusion", cube + " --cells extrude --first-height 1", "cube", 1},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const fs::path out = folder.path / road.name;
        const Result r = RunHost(folder.path, "volume " + road.args + " -o '" + out.string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const fs::path base = out / road.stem;
        const std::map<int, size_t> domains = Pg3Domains(base.string() + ".pg3");
        const std::map<int, size_t> references = GmfReferences(base.string() + ".mesh");
        const std::map<int, size_t> properties = NastranProperties(base.string() + ".bdf");
        ASSERT_EQ(int(domains.size()), road.surfaces);
        ASSERT_EQ(int(references.size()), road.surfaces);
        ASSERT_EQ(int(properties.size()), road.surfaces);
        for (int k = 1; k <= road.surfaces; ++k) {
            // Part cavity k, the same cells in every file.
            ASSERT_EQ(domains.count(-k), 1u) << k;
            EXPECT_GT(domains.at(-k), 0u);
            EXPECT_EQ(references.count(k) ? references.at(k) : 0, domains.at(-k)) << k;
            EXPECT_EQ(properties.count(k) ? properties.at(k) : 0, domains.at(-k)) << k;
        }
    }
}

}  // namespace
