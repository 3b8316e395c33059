// IForgeFace: a face of a body. Lengths and points are metres; (u, v) are the parameters of
// the face's surface (IForgeSurface). Every call that takes a point takes three doubles.
#pragma once

#include "forge/ForgeEntityId.h"
#include "forge/ForgeFwd.h"

/// Results of IForgeFace::CompareWith.
enum : LONG {
    FORGE_FACES_COINCIDE = 0,  ///< each face lies on the other within the tolerance
    FORGE_FACES_DIFFER = 1,
};

struct IForgeFace : IDispatch {
    static constexpr IID kIid = ForgeIid(31);

    /// \name Entity id under a key (as IForgeBody)
    virtual HRESULT GetEntityId(LONG key, LONG which, LONG* id, VARIANT_BOOL* isSet) = 0;
    virtual HRESULT SetEntityId(LONG key, LONG id) = 0;

    /// \name Topology
    /// VARIANT_TRUE when the face's normal is opposite to its surface's normal.
    virtual HRESULT GetSense(VARIANT_BOOL* reversed) = 0;
    virtual HRESULT GetSurface(IForgeSurface** surface) = 0;
    virtual HRESULT GetBody(IForgeBody** body) = 0;
    /// Loops: the outer loop first, then the holes.
    virtual HRESULT GetLoopCount(LONG* count) = 0;
    virtual HRESULT GetLoops(LONG count, IForgeLoop** loops) = 0;
    virtual HRESULT EnumLoops(IForgeEnumLoops** loops) = 0;
    /// The distinct edges of all loops, in loop order.
    virtual HRESULT GetEdgeCount(LONG* count) = 0;
    virtual HRESULT GetEdges(LONG count, IForgeEdge** edges) = 0;

    /// \name Extent
    /// box[0..5]: minimum x, y, z, then maximum x, y, z.
    virtual HRESULT GetBox(double* box) = 0;
    /// A box that holds the face and its tolerance, from its surface's bounds or control
    /// points: maybe looser than GetBox, at a sliver of its cost on curved faces (the tight
    /// box is a search over the surface). For the first cut of a search whose own test is
    /// exact. GetBox's answer when the geometry gives no such box.
    virtual HRESULT GetEnclosingBox(double* box) = 0;
    /// uv[0..3]: u min, u max, v min, v max of the face.
    virtual HRESULT GetUVBounds(double* uv) = 0;
    /// The face's area in square metres.
    virtual HRESULT GetArea(double* area) = 0;

    /// \name Point queries (E_FAIL when the geometry gives no answer)
    /// (u, v) of the point's projection onto the surface, inside the face's (u, v) bounds
    /// for a periodic direction.
    virtual HRESULT GetParametersAtPoint(const double* point, double* uv) = 0;
    /// Five values: the point's projection onto the face's surface (x, y, z), then its (u, v)
    /// as GetParametersAtPoint gives them.
    virtual HRESULT ProjectPointOnSurface(const double* point, double* result) = 0;
    /// Five values: the point of the face (inside its loops or on them) nearest to `point`,
    /// then its (u, v).
    virtual HRESULT GetClosestPoint(const double* point, double* result) = 0;
    /// The first point where the ray from `origin` along `direction` meets the face (the
    /// origin counts), with a new reference; S_FALSE and null when it misses.
    virtual HRESULT IntersectRay(IForgeMathPoint* origin, IForgeMathVector* direction,
                                 IForgeMathPoint** hit) = 0;
    /// FORGE_FACES_COINCIDE when this face and `other` cover the same region: each one's
    /// vertices, edge midpoints and inner sample points lie within `tolerance` of the other;
    /// else FORGE_FACES_DIFFER.
    virtual HRESULT CompareWith(IForgeFace* other, double tolerance, LONG* result) = 0;

    /// \name Tessellation (fixed when the document was made)
    virtual HRESULT GetTessellationTriangleCount(LONG* count) = 0;
    /// Writes nine floats per triangle (three corners x, y, z) for the first `count`
    /// triangles, in the face's orientation; E_INVALIDARG when count exceeds the number.
    virtual HRESULT GetTessellationTriangles(LONG count, float* xyz) = 0;

protected:
    ~IForgeFace() = default;
};
