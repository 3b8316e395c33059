// A surface of 2,000,000 triangles written and read through the mesh file tool: GMF text
// (WriteMeshFile, ReadMeshFile), GMF binary (written through BinaryMeshIO, read by
// ReadMeshFile_b), binary STL (WriteSTLFile, ReadStlFile) and ASCII STL (written here, read by
// ReadStlFile). Reports bytes of file and
// triangles per second; the readers' times include building the surface (and for the text and
// STL readers its relations), not freeing it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "gmf/BinaryMeshIO.h"
#include "trellis/DataFileImplement.h"

namespace {

constexpr int kSide = 1000;  // (kSide + 1)^2 nodes, 2 kSide^2 triangles

// A gently waved grid as a surface with its face set.
std::unique_ptr<CSurfaceData> MakeGrid() {
    auto s = std::make_unique<CSurfaceData>();
    for (int j = 0; j <= kSide; ++j)
        for (int i = 0; i <= kSide; ++i)
            s->m_VertexArray.push_back(
                new CVertexData(i * 0.01, j * 0.01, 0.001 * ((i * 7 + j * 3) % 11)));
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            const int a = j * (kSide + 1) + i, b = a + 1, c = a + kSide + 1, d = c + 1;
            const int triangles[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& t : triangles) {
                auto* f = new CTriangleData;
                for (int k = 0; k < 3; ++k) f->m_Vertex[k] = s->m_VertexArray[t[k]];
                s->m_FaceArray.push_back(f);
            }
        }
    s->UpdateHashTable(nullptr);
    return s;
}

CSurfaceData* Grid() {
    static std::unique_ptr<CSurfaceData> grid = MakeGrid();
    return grid.get();
}

// A private folder for the benchmark's files, removed at exit.
std::string FileName(const char* name) {
    struct Dir {
        std::string path;
        Dir() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "filebench.XXXXXX").string();
            path = mkdtemp(pattern.data()) ? pattern : ".";
        }
        ~Dir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static Dir dir;
    return dir.path + "/" + name;
}

CString Wide(const std::string& path) { return CString::FromUtf8(path); }

// The grid as a binary GMF file of version 2.
bool WriteBinaryGmf(const std::string& path) {
    CSurfaceData* s = Grid();
    const int out = BinaryMeshIO::GmfOpenMesh(path.c_str(), GmfWrite, 2, 3);
    if (out == 0) return false;
    const int n = static_cast<int>(s->m_VertexArray.size());
    bool ok = BinaryMeshIO::GmfSetKwd(out, GmfVertices, n) == n;
    for (int k = 0; ok && k < n; ++k) {
        CVertexData* v = s->m_VertexArray[k];
        v->m_AttachData = k + 1;
        ok = BinaryMeshIO::GmfSetLin(out, GmfVertices, v->m_Position.x, v->m_Position.y,
                                     v->m_Position.z, 0) == 1;
    }
    const int m = static_cast<int>(s->m_FaceArray.size());
    ok = ok && BinaryMeshIO::GmfSetKwd(out, GmfTriangles, m) == m;
    for (int k = 0; ok && k < m; ++k) {
        CVertexData* const* c = s->m_FaceArray[k]->m_Vertex;
        ok = BinaryMeshIO::GmfSetLin(out, GmfTriangles, int(c[0]->m_AttachData),
                                     int(c[1]->m_AttachData), int(c[2]->m_AttachData), 0) == 1;
    }
    return BinaryMeshIO::GmfCloseMesh(out) == 1 && ok;
}

// The grid as an ASCII STL file, coordinates as CAD systems print them ("%e").
bool WriteAsciiStl(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    bool ok = std::fputs("solid grid\n", out) >= 0;
    for (const CTriangleData* f : Grid()->m_FaceArray) {
        ok = ok && std::fputs("  facet normal 0 0 1\n    outer loop\n", out) >= 0;
        for (int k = 0; k < 3; ++k) {
            const Vec3f& p = f->m_Vertex[k]->m_Position;
            ok = ok && std::fprintf(out, "      vertex %e %e %e\n", p.x, p.y, p.z) > 0;
        }
        ok = ok && std::fputs("    endloop\n  endfacet\n", out) >= 0;
    }
    ok = ok && std::fputs("endsolid grid\n", out) >= 0;
    return std::fclose(out) == 0 && ok;
}

void Report(benchmark::State& state, const std::string& path) {
    const int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["triangles"] =
        benchmark::Counter(static_cast<double>(Grid()->m_FaceArray.size()),
                           benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Runs a writer; `write` returns false on failure.
template <class Write>
void RunWriter(benchmark::State& state, const char* name, Write write) {
    const std::string path = FileName(name);
    Grid();
    for (auto _ : state)
        if (!write(path)) state.SkipWithError("write failed");
    Report(state, path);
}

// Runs a reader over the file the writer made (made first when missing).
template <class Read, class Write>
void RunReader(benchmark::State& state, const char* name, Read read, Write write) {
    const std::string path = FileName(name);
    if (!std::filesystem::exists(path) && !write(path)) return state.SkipWithError("no file");
    for (auto _ : state) {
        std::unique_ptr<CSurfaceData> s(read(path));
        state.PauseTiming();  // freeing the result is not reading
        if (!s || s->m_FaceArray.size() != Grid()->m_FaceArray.size())
            state.SkipWithError("read failed");
        s.reset();
        state.ResumeTiming();
    }
    Report(state, path);
}

bool WriteText(const std::string& p) { return CDataFileImplement().WriteMeshFile(Grid(), Wide(p)); }
bool WriteStl(const std::string& p) { return CDataFileImplement().WriteSTLFile(Grid(), Wide(p)); }

void BM_TextGmfWrite(benchmark::State& state) { RunWriter(state, "grid.mesh", WriteText); }
void BM_TextGmfRead(benchmark::State& state) {
    RunReader(
        state, "grid.mesh",
        [](const std::string& p) { return CDataFileImplement().ReadMeshFile(Wide(p)); }, WriteText);
}
void BM_BinaryGmfWrite(benchmark::State& state) { RunWriter(state, "grid.meshb", WriteBinaryGmf); }
void BM_BinaryGmfRead(benchmark::State& state) {
    RunReader(
        state, "grid.meshb",
        [](const std::string& p) { return CDataFileImplement().ReadMeshFile_b(Wide(p)); },
        WriteBinaryGmf);
}
void BM_StlWrite(benchmark::State& state) { RunWriter(state, "grid.stl", WriteStl); }
void BM_StlRead(benchmark::State& state) {
    RunReader(
        state, "grid.stl",
        [](const std::string& p) { return CDataFileImplement().ReadStlFile(Wide(p)); }, WriteStl);
}

void BM_AsciiStlRead(benchmark::State& state) {
    RunReader(
        state, "grid_ascii.stl",
        [](const std::string& p) { return CDataFileImplement().ReadStlFile(Wide(p)); },
        WriteAsciiStl);
}

BENCHMARK(BM_TextGmfWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextGmfRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BinaryGmfWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BinaryGmfRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StlWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StlRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK(BM_AsciiStlRead)->Unit(benchmark::kMillisecond)->Iterations(3);
