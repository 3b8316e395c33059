// PipeMeshBuilder: the parameters and working record of one channel-solid request. A channel
// worker keeps one on its stack for the request and passes it to every pipe-meshing stage.
// It fixes the node layout of the pipe cross-sections (ring layers and nodes per ring), the
// radial spacing of the layers, the element length along a line and the runner's two mirror
// planes.
//
// Invariants after construction and after every setter: Ratio in [1.1, 2.0], SizeRatio in
// [0.2, 4.0], LayerCount >= 1, RingCutNumber >= 6, both section counts >= 1, and
// SectionRadiusSteps holds LayerCount fractions.
#pragma once

#include <cstdint>
#include <gp_Pln.hxx>
#include <vector>

#include "pipes/internal/PipeGeometryTool.h"

/// The ring-layer radius fractions of the last successful ComputeSectionRadiusSteps, followed
/// by 0.0 (the centre): LayerCount + 1 entries. The heating-element stage copies it.
extern std::vector<double> GlobalSectionRadiusSteps;

class PipeMeshBuilder : public CPipeGeometryTool {
public:
    /// Defaults, then the radius fractions computed once.
    PipeMeshBuilder();

    /// \name Setters (values outside their range are clamped or ignored as each says)
    /// Below 1.1 stores 1.1, above 2.0 stores 2.0.
    void SetRatio(double& value);
    /// Clamped to [0.2, 4.0].
    void SetSizeRatio(double& value);
    /// Stores a positive count and recomputes the radius fractions, so that they always hold
    /// LayerCount entries; zero or negative changes nothing.
    void SetLayerCount(int& value);
    /// Stores 6 or more; a smaller value shows "ring cut num must be greater than 6" and keeps
    /// the old one.
    void SetRingCutNumber(int& value);
    /// Store a positive weight (else nothing changes) and, with `recompute`, recompute the
    /// radius fractions.
    void SetSectionCountA(int& value, bool recompute);
    void SetSectionCountB(int& value, bool recompute);

    /// Radius fractions of the ring layers: the curve interpolated through (1, 0), (r, r) and
    /// (0, 1) with r = A / (A + B), sampled at LayerCount equal arc-length steps; entry i is
    /// the X of sample i (entry 0 is 1.0). Also rewrites GlobalSectionRadiusSteps. False, with
    /// both vectors unchanged, after the message box "when make prism solid data, the step to
    /// calculate section radius error !!" when the interpolation fails.
    bool ComputeSectionRadiusSteps();

    /// \name Parameters
    double Ratio = 1.1;         ///< set-back factor of the channel-network stages
    double SizeRatio = 1.0;     ///< element length along a line / the line's mean radius
    int32_t LayerCount = 4;     ///< ring layers; layer 0 on the section circle
    int32_t RingCutNumber = 6;  ///< nodes per ring layer
    int32_t SectionCountA = 2;  ///< first weight of the radial layer distribution
    int32_t SectionCountB = 2;  ///< second weight
    std::vector<double> SectionRadiusSteps;  ///< LayerCount fractions, 1.0 first
    /// \name CAD-surface mesher options of a solid-pipe connector run (no setter)
    int32_t PhysicalSizeMode = 1;   ///< 0 none, 1 one global size, 2 size maps
    int32_t GeometricSizeMode = 0;  ///< 0 off
    double Gradation = 1.2;
    bool QuadDominant = false;
    /// \name Mirror planes of the second-mirror line (runner request)
    gp_Pln MirrorPlane1;
    gp_Pln MirrorPlane2;
};
