// IForgeEdge: an edge of a body. An edge runs along its curve (IForgeCurve) from its start
// vertex at parameter t0 to its end vertex at t1 (t0 < t1); a closed edge (a full circle)
// has neither vertex. Lengths are metres; parameters are the curve's.
#pragma once

#include "forge/ForgeEntityId.h"
#include "forge/ForgeFwd.h"

/// The curve record of GetCurveParams: eleven doubles.
///  [0..2] start point, [3..5] end point, [6] t0, [7] t1, [8], [9] 0;
///  the double [10] holds, in its bytes 4 and 5 (byte 84 of the record), the 16-bit curve
///  sense: 1 when the edge runs along its curve (always here), 0 against it; its other bytes
///  are 0.
constexpr int FORGE_CURVE_RECORD_SIZE = 11;
constexpr int FORGE_CURVE_SENSE_BYTE = 84;

struct IForgeEdge : IDispatch {
    static constexpr IID kIid = ForgeIid(34);

    /// \name Entity id under a key (as IForgeBody)
    virtual HRESULT GetEntityId(LONG key, LONG which, LONG* id, VARIANT_BOOL* isSet) = 0;
    virtual HRESULT SetEntityId(LONG key, LONG id) = 0;

    /// \name Topology
    /// VARIANT_TRUE when the face's loop runs along the edge; E_INVALIDARG for a face the
    /// edge does not bound.
    virtual HRESULT GetSenseOnFace(IForgeFace* face, VARIANT_BOOL* sense) = 0;
    virtual HRESULT GetCurve(IForgeCurve** curve) = 0;
    /// The start and end vertex, with a new reference; S_FALSE and null for a closed edge.
    virtual HRESULT GetStartVertex(IForgeVertex** vertex) = 0;
    virtual HRESULT GetEndVertex(IForgeVertex** vertex) = 0;
    /// The two faces the edge bounds; the second (or both) null when there are fewer.
    virtual HRESULT GetTwoAdjacentFaces(IForgeFace** first, IForgeFace** second) = 0;

    /// \name Geometry
    /// Fills the curve record (FORGE_CURVE_RECORD_SIZE doubles).
    virtual HRESULT GetCurveParams(double* record) = 0;
    /// The point at parameter t and its first `derivatives` derivatives (0 to 3):
    /// 3 * (derivatives + 1) values.
    virtual HRESULT Evaluate(double t, LONG derivatives, double* values) = 0;
    /// Four values: the point of the edge (between its ends) nearest to `point`, then its
    /// parameter.
    virtual HRESULT GetClosestPoint(const double* point, double* result) = 0;
    /// (u, v) on `face` of the edge's point at parameter t (t0 <= t <= t1), from the edge's own
    /// parameter curve on that face. S_FALSE, uv untouched, where the host holds no parameter
    /// curve there that follows the edge's curve (none, a seam the face meets twice, or one
    /// that departs from the curve beyond the model's tolerances) or t lies outside the
    /// edge; the caller then projects the point. E_INVALIDARG for a face the edge does not
    /// bound; E_NOTIMPL from a host that keeps no parameter curves.
    virtual HRESULT GetParametersOnFace(IForgeFace* /*face*/, double /*t*/, double* /*uv*/) {
        return E_NOTIMPL;
    }

protected:
    ~IForgeEdge() = default;
};
