// The surfaces handed to the tetrahedral programs: GMF meshes for the current program, binary
// point and face files for the older one.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gmf/BinaryMeshIO.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/ToolObjects.h"
#include "volume/internal/WorkFolder.h"
#include "win/ReplacementFile.h"
#include "win/WinApi.h"

namespace {

// The surface's vertices and triangles as written: nodes with their reference, faces by their
// first three nodes with theirs.
struct SurfaceBlock {
    // Entry i of nodes belongs with entry i of nodeReferences, and faces pairs with faceReferences
    // the same way; the writers walk each pair with one index, so both must grow together. The
    // pointers are borrowed from the surfaces, which must outlive the block.
    std::vector<CVertexData*> nodes;
    std::vector<int> nodeReferences;
    std::vector<CTriangleData*> faces;
    std::vector<int> faceReferences;
};

// Numbers every node from 1 in writing order through its attach word.
void NumberNodes(SurfaceBlock& block) {
    // This overwrites whatever the attach words held, and the numbers hold only until something
    // else writes them. A node listed twice keeps its later number: at positions 0 and 4 it ends
    // up as 5, and faces then refer to vertex 5.
    for (size_t i = 0; i < block.nodes.size(); ++i) block.nodes[i]->m_AttachData = int64_t(i) + 1;
}

// The surfaces of the array, surface i with reference i + 1 (null entries contribute nothing).
SurfaceBlock BlockOf(CArray<CSurfaceData*>& surfaces) {
    SurfaceBlock block;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        const CSurfaceData* surface = surfaces[s];
        // The reference comes from the position in the array, not from a count of the surfaces
        // used: for {A, null, B}, A gets 1 and B gets 3.
        if (surface == nullptr) continue;
        for (CVertexData* v : surface->m_VertexArray) {
            block.nodes.push_back(v);
            block.nodeReferences.push_back(s + 1);
        }
        for (CTriangleData* f : surface->m_FaceArray) {
            block.faces.push_back(f);
            block.faceReferences.push_back(s + 1);
        }
    }
    // Numbering waits until the nodes of every surface are gathered, so it runs on across them:
    // after a first surface of 8 nodes, the next one starts at 9.
    NumberNodes(block);
    return block;
}

// One surface, every reference `reference`.
SurfaceBlock BlockOf(const CSurfaceData* surface, int reference) {
    SurfaceBlock block;
    // A null surface gives an empty block, for which the writers still produce a file with zero
    // vertices and zero triangles.
    if (surface == nullptr) return block;
    // Only the list of pointers is copied. The nodes are still the surface's own, so NumberNodes
    // changes their attach words even though the surface is passed as const.
    block.nodes = surface->m_VertexArray;
    block.nodeReferences.assign(block.nodes.size(), reference);
    block.faces = surface->m_FaceArray;
    block.faceReferences.assign(block.faces.size(), reference);
    NumberNodes(block);
    return block;
}

// The number a face's node got.
int NumberOf(const CTriangleData* face, int k) { return int(face->m_Vertex[k]->m_AttachData); }

// Coordinates as the programs take them: single precision.
double Single(double value) { return double(float(value)); }

// Writes the block to base + ".meshb" and returns 1, or -1 on failure. Triangles name vertices by
// position in the vertex section, which works because the vertex loop runs in the same order in
// which BlockOf numbered the nodes.
int WriteMeshB(const SurfaceBlock& block, const CString& base) {
    const int file = BinaryMeshIO::GmfOpenMesh(base + L".meshb", GmfWrite, 2, 3);
    if (file == 0) return -1;
    // Each keyword announces its line count, and exactly that many GmfSetLin calls must follow
    // before the next keyword.
    BinaryMeshIO::GmfSetKwd(file, GmfVertices, int(block.nodes.size()));
    for (size_t i = 0; i < block.nodes.size(); ++i) {
        const Vec3f& p = block.nodes[i]->m_Position;
        // Single rounds to float and widens again, so 0.1 goes out as about 0.1000000015.
        BinaryMeshIO::GmfSetLin(file, GmfVertices, Single(p.x), Single(p.y), Single(p.z),
                                block.nodeReferences[i]);
    }
    BinaryMeshIO::GmfSetKwd(file, GmfTriangles, int(block.faces.size()));
    for (size_t i = 0; i < block.faces.size(); ++i) {
        const CTriangleData* f = block.faces[i];
        BinaryMeshIO::GmfSetLin(file, GmfTriangles, NumberOf(f, 0), NumberOf(f, 1), NumberOf(f, 2),
                                block.faceReferences[i]);
    }
    return BinaryMeshIO::GmfCloseMesh(file) == 1 ? 1 : -1;
}

// The text counterpart of WriteMeshB, with the same order of sections and the same 1 or -1 result.
// The outcome of CommitReplacementFile decides which of the two is returned.
int WriteMeshText(const SurfaceBlock& block, const CString& base) {
    const std::string target = win::NativePath((base + L".mesh").str());
    std::string temporary;
    std::FILE* f = win::CreateReplacementFile(target, temporary);
    if (f == nullptr) return -1;
    std::fprintf(f, "MeshVersionFormatted 1 \n");
    std::fprintf(f, "Dimension\n3\n\n");
    std::fprintf(f, "# Set of mesh vertices\nVertices\n%d\n", int(block.nodes.size()));
    for (size_t i = 0; i < block.nodes.size(); ++i) {
        const Vec3f& p = block.nodes[i]->m_Position;
        // %f writes six decimals: 1.23456789 becomes 1.234568.
        std::fprintf(f, "%f %f %f %d\n", Single(p.x), Single(p.y), Single(p.z),
                     block.nodeReferences[i]);
    }
    std::fprintf(f, "# Set of mesh triangles (v1,v2,v3,ref)\nTriangles\n%d\n",
                 int(block.faces.size()));
    for (size_t i = 0; i < block.faces.size(); ++i) {
        const CTriangleData* t = block.faces[i];
        std::fprintf(f, "%d %d %d %d\n", NumberOf(t, 0), NumberOf(t, 1), NumberOf(t, 2),
                     block.faceReferences[i]);
    }
    return win::CommitReplacementFile(f, temporary, target, false) ? 1 : -1;
}

// Writes one binary file whole; false (nothing left) when it cannot be written.
template <class Fill>
bool WriteBinary(const std::string& target, Fill fill) {
    // fill receives two callables, one writing a 4-byte integer and one a 4-byte float, both in
    // the machine's own byte order. The order in which fill calls them is the file's layout.
    std::string temporary;
    std::FILE* f = win::CreateReplacementFile(target, temporary);
    if (f == nullptr) return false;
    fill([f](int32_t value) { std::fwrite(&value, sizeof value, 1, f); },
         [f](float value) { std::fwrite(&value, sizeof value, 1, f); });
    return win::CommitReplacementFile(f, temporary, target, false);
}

}  // namespace

int CDataProjectSolidTool::SaveMeshBFile(CArray<CSurfaceData*>& surfaces, CString base) {
    return WriteMeshB(BlockOf(surfaces), base);
}

// Vertices and triangles all carry reference -1 here, as in the overload for plain arrays; the
// text variant for one surface uses 0.
int CDataProjectSolidTool::SaveMeshBFile(CSurfaceData* surface, CString base) {
    return WriteMeshB(BlockOf(surface, -1), base);
}

// points holds x, y, z per point and triangles three node numbers per triangle. The numbers go
// into the file unchanged, so they must already count from 1, as GMF does.
int CDataProjectSolidTool::SaveMeshBFile(const double* points, int pointCount, const int* triangles,
                                         int triangleCount, CString base) {
    // A null array is accepted when its count is 0. The test comes before the file is opened, so
    // refused input creates none.
    if (pointCount < 0 || triangleCount < 0 || (pointCount > 0 && points == nullptr) ||
        (triangleCount > 0 && triangles == nullptr))
        return -1;
    const int file = BinaryMeshIO::GmfOpenMesh(base + L".meshb", GmfWrite, 2, 3);
    if (file == 0) return -1;
    BinaryMeshIO::GmfSetKwd(file, GmfVertices, pointCount);
    for (int i = 0; i < pointCount; ++i)
        BinaryMeshIO::GmfSetLin(file, GmfVertices, Single(points[3 * i]), Single(points[3 * i + 1]),
                                Single(points[3 * i + 2]), -1);
    BinaryMeshIO::GmfSetKwd(file, GmfTriangles, triangleCount);
    for (int i = 0; i < triangleCount; ++i)
        BinaryMeshIO::GmfSetLin(file, GmfTriangles, triangles[3 * i], triangles[3 * i + 1],
                                triangles[3 * i + 2], -1);
    return BinaryMeshIO::GmfCloseMesh(file) == 1 ? 1 : -1;
}

int CDataProjectSolidTool::SaveMeshFile(CArray<CSurfaceData*>& surfaces, CString base) {
    return WriteMeshText(BlockOf(surfaces), base);
}

int CDataProjectSolidTool::SaveMeshFile(CSurfaceData* surface, CString base) {
    return WriteMeshText(BlockOf(surface, 0), base);
}

// Returns 0 on success and -1 on failure, unlike the mesh writers' 1; callers test for a negative
// value.
int CDataProjectSolidTool::SavePointbAndFaceBFile(CArray<CTriangleData*>& faces,
                                                  CArray<CVertexData*>& nodes, CString base) {
    // Each node used by faces must be in nodes, or NumberOf would return an old attach value. The
    // numbers stay on the nodes after the return, and SnapResultPoints uses them to pair result
    // points with input nodes.
    for (int i = 0; i < nodes.GetSize(); ++i) nodes[i]->m_AttachData = i + 1;
    const std::string points = win::NativePath((base + L".pointsb").str());
    const bool pointsWritten = WriteBinary(points, [&](auto putInt, auto putFloat) {
        // The layout is a count, then 16 bytes per node: three floats and an integer 0. Eight
        // nodes make 4 + 8 * 16 = 132 bytes.
        putInt(nodes.GetSize());
        for (int i = 0; i < nodes.GetSize(); ++i) {
            const Vec3f& p = nodes[i]->m_Position;
            putFloat(float(p.x)), putFloat(float(p.y)), putFloat(float(p.z)), putInt(0);
        }
    });
    if (!pointsWritten) return -1;
    const bool facesWritten =
        WriteBinary(win::NativePath((base + L".facesb").str()), [&](auto putInt, auto) {
            // Two leading integers are followed by eight per face, 32 bytes each, so 12 faces make
            // 8 + 12 * 32 = 392 bytes.
            putInt(faces.GetSize());
            putInt(0);
            for (int i = 0; i < faces.GetSize(); ++i) {
                putInt(3);
                for (int k = 0; k < 3; ++k) putInt(NumberOf(faces[i], k));
                putInt(5), putInt(0), putInt(0), putInt(0);
            }
        });
    if (!facesWritten) {
        // Half an input is no input: the point file goes too.
        std::remove(points.c_str());
        return -1;
    }
    return 0;
}

int CDataProjectSolidTool::SavePointbAndFaceBFile(CSurfaceData* surface, CString base) {
    if (surface == nullptr) return -1;
    // Earlier work files of the base go; its claim stays with the caller.
    const CString native = CString::FromUtf8(win::NativePath(base.str()));
    // The split is just after the last slash: "/tmp/w/job" gives "/tmp/w/" and "job". Without a
    // slash ReverseFind returns -1, so the folder is empty and the name is the whole base.
    const int slash = native.ReverseFind(L'/');
    const CString folder = native.Left(slash + 1), name = native.Mid(slash + 1);
    // The deletions must come before the writing below, or they would take the new input files
    // with them.
    trellis_internal::DeleteFilesOfBase(folder, name, true);
    trellis_internal::DeleteFilesOfBase(folder, name + L"Q", false);
    // The arrays are filled from what SortData returns, so the order in the files and the node
    // numbers follow the sorted surface.
    CSurfaceData* sorted = m_DataSurfaceTool.SortData(surface);
    CArray<CTriangleData*> faces;
    CArray<CVertexData*> nodes;
    for (CTriangleData* f : sorted->m_FaceArray) faces.Add(f);
    for (CVertexData* v : sorted->m_VertexArray) nodes.Add(v);
    return SavePointbAndFaceBFile(faces, nodes, base);
}
