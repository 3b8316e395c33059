// GMF text surface files for outside programs: the plain form and the form of the mesh
// cleaner, whose vertex references are the vertices' own numbers.
#include <charconv>
#include <cstdio>

#include "io/internal/ReplacingFile.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SurfaceListing.h"

namespace {

// Lines assembled in a buffer of their own, as printf would format them but faster.
class LineWriter {
public:
    explicit LineWriter(std::FILE* file) : m_file(file) {}
    // "%.8le".
    LineWriter& Scientific(double value) {
        m_at = std::to_chars(m_at, End(), value, std::chars_format::scientific, 8).ptr;
        return *this;
    }
    // "%f".
    LineWriter& Fixed(double value) {
        m_at = std::to_chars(m_at, End(), value, std::chars_format::fixed, 6).ptr;
        return *this;
    }
    LineWriter& Int(int64_t value) {
        m_at = std::to_chars(m_at, End(), value).ptr;
        return *this;
    }
    LineWriter& Text(const char* text) {
        while (*text && m_at < End()) *m_at++ = *text++;
        return *this;
    }
    // Writes the line and starts the next one.
    void Flush() {
        std::fwrite(m_line, 1, static_cast<size_t>(m_at - m_line), m_file);
        m_at = m_line;
    }

private:
    char* End() { return m_line + sizeof m_line; }
    std::FILE* m_file;
    // Room for a line of three fixed-point reals of the largest doubles and a number.
    char m_line[1200];
    char* m_at = m_line;
};

// The file number (attach word) of corner k of the face.
int64_t Number(const CTriangleData* face, int k) {
    return static_cast<int32_t>(face->m_Vertex[k]->m_AttachData);
}

// True when every face has its first three corners, each numbered (attach word > 0).
bool CornersNumbered(const CSurfaceData* surface) {
    for (const CTriangleData* f : surface->m_FaceArray)
        for (int k = 0; k < 3; ++k)
            if (!f->m_Vertex[k] || Number(f, k) <= 0) return false;
    return true;
}

// Clears the attach word of every corner of every face.
void ClearCornerNumbers(CSurfaceData* surface) {
    for (CTriangleData* f : surface->m_FaceArray)
        for (CVertexData* v : f->m_Vertex)
            if (v) v->m_AttachData = 0;
}

// Vertex lines of the plain form, in listing order (number = position + 1).
void WritePlainVertices(LineWriter& out, const SurfaceListing& listing) {
    for (const CVertexData* v : listing.nodes) {
        const Vec3f& p = v->m_Position;
        out.Scientific(p.x).Text(" ").Scientific(p.y).Text(" ").Scientific(p.z).Text(" 0\n");
        out.Flush();
    }
}

// Triangle lines of the listing: the numbers of the first three corners and reference 0.
void WriteListedTriangles(LineWriter& out, const SurfaceListing& listing) {
    for (size_t i = 0; i < listing.faces.size(); ++i) {
        out.Int(listing.Corner(i, 0) + 1).Text(" ").Int(listing.Corner(i, 1) + 1).Text(" ");
        out.Int(listing.Corner(i, 2) + 1).Text(" 0\n");
        out.Flush();
    }
}

// Vertex lines of the cleaner's form, each with its own number as reference.
void WriteNumberedVertices(LineWriter& out, CSurfaceData* surface) {
    int64_t number = 0;
    for (CVertexData* v : surface->m_VertexArray) {
        v->m_AttachData = ++number;
        const Vec3f& p = v->m_Position;
        out.Fixed(p.x).Text(" ").Fixed(p.y).Text(" ").Fixed(p.z).Text(" ").Int(number).Text("\n");
        out.Flush();
    }
}

// Triangle lines: the numbers of the first three corners and reference 0.
void WriteTriangles(LineWriter& out, const CSurfaceData* surface) {
    for (const CTriangleData* f : surface->m_FaceArray) {
        out.Int(Number(f, 0)).Text(" ").Int(Number(f, 1)).Text(" ").Int(Number(f, 2)).Text(" 0\n");
        out.Flush();
    }
}

}  // namespace

bool CDataFileImplement::WriteMeshFile(const CSurfaceData* surface, CString file) {
    if (!surface) return false;
    return WriteMeshFile(ListSurface(surface), file);
}

bool CDataFileImplement::WriteMeshFile(const SurfaceListing& listing, CString file) {
    trellis_internal::ReplacingFile out;
    if (!out.Open(file)) return false;
    std::FILE* f = out.Stream();
    std::fprintf(f, "MeshVersionFormatted 1\n\n\n Dimension \n 3\n");
    std::fprintf(f, "Vertices\n%d\n", static_cast<int>(listing.nodes.size()));
    LineWriter lines(f);
    WritePlainVertices(lines, listing);
    // A face lacking a corner leaves the file without its triangles, and unwritten.
    const bool complete = listing.CornersPresent();
    if (complete) {
        std::fprintf(f, "Triangles\n%d\n", static_cast<int>(listing.faces.size()));
        WriteListedTriangles(lines, listing);
    }
    return complete && out.Commit();
}

int CDataFileImplement::SaveMeshFileForMeshClear(CSurfaceData* surface, CString name) {
    if (!surface) return -1;
    // Corners missing from the node vector would be written with stale numbers.
    ClearCornerNumbers(surface);
    trellis_internal::ReplacingFile out;
    if (!out.Open(name + L".mesh")) return -1;
    std::FILE* f = out.Stream();
    std::fprintf(f,
                 "MeshVersionFormatted 1 \nDimension\n3\n\n# Set of mesh vertices\nVertices\n%d\n",
                 static_cast<int>(surface->m_VertexArray.size()));
    LineWriter lines(f);
    WriteNumberedVertices(lines, surface);
    if (!CornersNumbered(surface)) return -1;
    std::fprintf(f, "# Set of mesh triangles (v1,v2,v3,ref)\nTriangles\n%d\n",
                 static_cast<int>(surface->m_FaceArray.size()));
    WriteTriangles(lines, surface);
    return out.Commit() ? 1 : -1;
}
