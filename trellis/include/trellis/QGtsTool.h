// CQGtsTool: checks of a quad surface (CQUSurface) through GTS. No state of its own.
#pragma once

#include <vector>

class CQUSurface;

class CQGtsTool {
public:
    /// Marks every face: 1 crossing another face, 2 on an edge of more than two faces (which
    /// wins over 1), else 0, into `results` (one per face of the face vector). `crossing`
    /// counts the faces marked 1, `nonManifold` those marked 2. Needs relations. Returns
    /// whether the surface is closed (every edge of two faces); false for a null surface
    /// (counts 0, results empty).
    bool CheckSituation(CQUSurface* surface, int& crossing, int& nonManifold,
                        std::vector<short>& results);
};
