// GtsBasicTools: the view library's small mesh tools, used as a local object. The class holds
// no state.
//
// Sort tools: every order here is total and deterministic. Points order by x, then y, then z
// (NaN after every number, -0 equal to 0); key tuples order lexicographically; whatever is
// still equal orders by the index value itself. So the same items given in two input orders
// come out in the same order, and nothing depends on where objects lie in memory.
#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

#include "corvane/Vec3f.h"

typedef struct _GtsSurface GtsSurface;
typedef struct _GSList GSList;
class Mesh;

class GtsBasicTools {
public:
    /// \name Sort tools (GtsBasicTools_Sort.cpp)
    /// Permutes `index` (count entries, each a valid position into x, y and z) into space-point
    /// order of the points (x[index[k]], y[index[k]], z[index[k]]). False, with nothing moved,
    /// for a negative count or a null array with a positive count.
    bool Sort_Tool_SortBySpacePoint(const double* x, const double* y, const double* z, int count,
                                    int* index);
    /// Space-point order of `count` points: order[i] receives the sorted position of point i
    /// (0-based). False for a negative count or null arrays with a positive count.
    bool Sort_Tool_SortBySpacePoint(const Vec3f* points, int count, int* order);
    /// The same over records that begin with their point (a standard-layout record whose first
    /// member is a Vec3f).
    template <class Record>
    bool Sort_Tool_SortBySpacePoint(const Record* records, int count, int* order) {
        static_assert(std::is_standard_layout_v<Record> && sizeof(Record) >= sizeof(Vec3f),
                      "a vertex record begins with its point");
        if (count < 0 || (count > 0 && !records)) return false;
        std::vector<Vec3f> points(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            std::memcpy(static_cast<void*>(&points[i]), &records[i], sizeof(Vec3f));
        return Sort_Tool_SortBySpacePoint(points.data(), count, order);
    }
    /// Permutes `index` (count entries, positions into the key arrays) into ascending order of
    /// the tuples (k0, k1, k2)[index[k]]. False for a negative count or null arrays.
    bool Sort_Tool_SortByTriangleIndex(const int* k0, const int* k1, const int* k2, int* index,
                                       int count);
    /// As Sort_Tool_SortByTriangleIndex with three key arrays (`quadrangle` false) or four
    /// (`quadrangle` true) in `keys`.
    bool Sort_Tool_SortByTriQuadrangleIndex(bool quadrangle, const int* const* keys, int* index,
                                            int count);
    /// Finds the run of equal keys that begins at `start` in `keys`, an array already in
    /// ascending order (as QuickSortKeyWithIndex leaves it): `end` receives the last position
    /// of the run. `index` is the permutation that goes with the keys; the run is found from
    /// the keys alone. False when start is outside 0..count-1 or keys is null.
    bool Sort_Tool_Search_RapidRange(int start, int& end, int count, const int* keys,
                                     const int* index);
    /// Orders index[start..end] by the tuples (key1, key2)[index[k]]. False, with nothing
    /// moved, for an empty or negative range or null arrays.
    bool Sort_Tool_Sort_Data(int start, int end, const int* key1, int* index, const int* key2);

    /// \name GTS objects (GtsBasicTools_Gts.cpp)
    /// Destroys a GTS surface with the faces, edges and vertices that no other surface uses;
    /// null is harmless.
    void DestroyGTSobj(GtsSurface* surface);

    /// \name Triangle meshes and lists (GtsBasicTools_Mesh.cpp)
    /// Completes a mesh for display: every triangle's unit normal and every vertex's normal
    /// (the mean of its triangles' normals, zero for an unused vertex). `mode` is accepted
    /// for the callers' sake. Returns the mesh; null for null.
    Mesh* MeshDataComplete(Mesh* mesh, int mode);
    /// Sets to null the data of every entry from `entry` to the end of the list that equals
    /// `data`.
    static void SetListDataToNULL_WithInputData(GSList* entry, void* data);

    /// \name Segments and planes (GtsBasicTools_Segments.cpp)
    /// Meets the segment s0-s1 with the plane through `planePoint` with normal `planeNormal`:
    /// 1 for exactly one meeting point, written to `meet` (when not null); 2 when the segment
    /// lies in the plane; 0 otherwise (parallel off the plane, the plane missed, or a zero
    /// normal). `meet` is left alone unless the answer is 1.
    int intersect3D_SegmentPlane(const Vec3f& s0, const Vec3f& s1, const Vec3f& planePoint,
                                 const Vec3f& planeNormal, Vec3f* meet);
    /// The distance from p to the segment s0-s1 (to s0 for a segment of zero length).
    double dist_Point_to_Segment(const Vec3f& p, const Vec3f& s0, const Vec3f& s1);

    // Capability sections are added above this line, one per source file.
};
