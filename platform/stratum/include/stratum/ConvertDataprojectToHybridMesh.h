// Conversion of a closed surface mesh into a hybrid volume mesh: a layer of prisms (hexahedra
// on quadrangles) grown inward from the surface around a tetrahedral core.
#pragma once

class CSurfaceData;
class CSolidDataNew;
class CLXHybridParameter;
class CLXPlyflowParameter;
/// The library's own tuning record; the conversion reads none of it.
class CHybridParameter;

class CConvertDataprojectToHybridMesh {
public:
    /// Height of the layer as a fraction of the surface's mean edge length.
    double m_LayerHeightRatio = 0.1;

    /// The hybrid mesh of the closed, outward-oriented `surface`: one layer of height
    /// m_LayerHeightRatio x the mean edge length, then tetrahedra growing by `gradation` into
    /// the core. The mesh's outer faces are exactly the surface's faces: its first nodes are
    /// the surface's nodes in their order and at their positions. A non-null `hybrid` record
    /// replaces those defaults whole; `plyflow` and `options` are not read. A new solid in the
    /// cell tables' orientation, owned by the caller (DeleteSolidDataNew), with the surface's
    /// domain code and its used counts equal to its vector lengths; null for a null or empty
    /// surface, an open or self-intersecting one, or a core that cannot be meshed. The surface
    /// keeps its nodes and faces.
    CSolidDataNew* ExecuteHybrid(CSurfaceData* surface, double gradation,
                                 CLXHybridParameter* hybrid, CLXPlyflowParameter* plyflow,
                                 CHybridParameter* options);
};
