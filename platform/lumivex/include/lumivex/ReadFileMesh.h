// ReadFileMesh: the view library's mesh file readers, used as a local object. The class holds
// no state.
#pragma once

#include <string>
#include <vector>

#include "mfc/String.h"

typedef struct _GtsSurface GtsSurface;

class ReadFileMesh {
public:
    /// \name STL (ReadFileMesh_Stl.cpp)
    /// Reads an STL file, binary or ASCII, into a new GTS surface of GTS's default classes,
    /// one face per facet, orientation as the facet's corner order; corners with equal
    /// coordinates (as single-precision values) share one vertex. Facets whose corners are
    /// not three distinct vertices are dropped. The caller frees the result
    /// (GtsBasicTools::DestroyGTSobj).
    ///
    /// Binary: an 80-byte header, a 32-bit little-endian facet count and 50 bytes per facet;
    /// a file whose size is exactly that is binary even when its header begins with "solid".
    /// Otherwise a file that begins with "solid" (after white space) is ASCII: one or more
    /// blocks "solid <name>" ... "endsolid <name>" of facets "facet normal x y z", "outer
    /// loop", three "vertex x y z", "endloop", "endfacet" (keywords in any case, any white
    /// space between the words, CR LF or LF line ends; the facet normals are not used).
    ///
    /// Null when the file cannot be opened or is malformed: a binary file shorter than its
    /// count, ASCII out of this grammar or truncated, a coordinate that is not a finite
    /// number. `facetCount` (may be null) receives the number of faces made (0 on failure);
    /// `flags` is reserved: pass 0.
    GtsSurface* ReadStl(CString path, int* facetCount, int flags);

    /// The facets of an STL file (the forms and refusals of ReadStl) without a surface:
    /// `corners` receives nine single-precision values per kept facet (three corners x, y, z)
    /// in file order; facets with two equal corners are left out. False, with `corners`
    /// empty and `reason` (may be null) saying what is wrong and where in one line, when
    /// the file cannot be read.
    bool ReadStlFacets(CString path, std::vector<float>& corners, std::string* reason);
};
