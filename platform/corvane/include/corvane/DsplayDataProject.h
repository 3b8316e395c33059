// CDsplayDataProject: the data model's display bookkeeping, used as a local object or through
// its static members. Which domain kinds the view shows is process-wide model state; every
// kind is shown until the host hides it.
#pragma once

#include <cstddef>
#include <vector>

class CSolidDataNew;
class CSurfaceData;
class CTriangleData;
class GLConfig;

class CDsplayDataProject {
public:
    /// \name Display tests (DsplayDataProject.cpp)
    /// Whether the mesh of the object is to be displayed: the display switch of its domain
    /// kind (GetDomainCorrespondIndex); an object of no kind is always shown. False for null.
    static bool IsMeshDataDisplay(const CSurfaceData* surface);
    /// The same for a volume mesh.
    static bool IsMeshDataDisplay(const CSolidDataNew* solid);
    /// Null is no object: false.
    static bool IsMeshDataDisplay(std::nullptr_t) { return false; }
    /// Whether objects of the domain kind (0 part cavity, 1 insert, 2 cooling, 3 mould block,
    /// 4 heater) are shown; any other kind number is always shown.
    static bool IsDomainDisplay(int kind);
    /// Shows or hides a domain kind; other kind numbers are ignored.
    static void SetDomainDisplay(int kind, bool shown);

    /// \name Client arrays of a surface (DsplayDataProject_Arrays.cpp)
    /// Each shown face of the face vector (hidden bit clear) gives its triangles: a triangle
    /// itself, a quadrangle (0, 1, 2) and (0, 2, 3). Per triangle, 9 floats (36 bytes) of
    /// corner coordinates times m_AddInDisplayScale and 9 floats of the face normal repeated
    /// per corner. The arrays (new[], owned by the surface) replace those the slots held; a
    /// surface with no shown triangle gets null arrays. m_TriangleCount is set to the count.
    /// Front side: m_pDrawArray[0] corners in face order, m_pDrawArray[1] normals.
    static void CreateDrawArrayVertexAndNormalData_Front(CSurfaceData* surface);
    /// Back side: m_pDrawArray[2] corners in reverse order, m_pDrawArray[3] negated normals.
    static void CreateDrawArrayVertexAndNormalData_Back(CSurfaceData* surface);

    /// \name Selection drawing (DsplayDataProject_Selection.cpp)
    /// Clears the current context's colour to black and its depth to the far plane, then
    /// draws each face of the list (corners times m_AddInDisplayScale, under the current
    /// matrices, which the host set for `view`) in the flat colour whose value R + 256 G +
    /// 65536 B is its position + 1, lighting, blending and dithering off, depth test on, so
    /// that each pixel names the front face seen there and black names none. Quadrangles are
    /// drawn as two triangles. The enable, lighting, colour, polygon and depth state is
    /// restored; the picture is left for reading back.
    static void DrawForSelctFace_Visible(const std::vector<CTriangleData*>& faces,
                                         const GLConfig& view);

    // Capability sections are added above this line, one per source file.
};
