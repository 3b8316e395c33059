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
#include <gp_Vec.hxx>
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

    /// \name Channel node graph and route labels (geoweave/network/ChannelGraph.cpp)
    /// Line ends are coded line index * 2 + side (0 start, 1 end); the set-back calls that take
    /// an end number use 1 for the start and 2 for the end. All work on WorkingVolumeLineTable,
    /// VolumeLineEdgeMap (edge i + 1 is line i) and ChannelNodeTable.
    ///
    /// Rebuilds ChannelNodeTable: ends within 1e-5 of a node's opening end join it (each end
    /// joins one node; a node holds at most 100 ends, further coincident ends open further
    /// nodes), then neighbour rows, node indices and set-backs. seedTrimPoints copies the end
    /// points to TrimPoints first; includeKind2Lines lets ends of kind-2 lines join. False,
    /// after the message "The number of neighbor is over 100", when a node would hold more than
    /// 100 ends: the nodes are then built but every neighbour row is empty and no set-back is
    /// computed (callers must treat the graph as unusable).
    bool BuildChannelNodes(bool seedTrimPoints, bool includeKind2Lines);
    void ComputeNodeEndSetbacks(const int& nodeIndex);
    void ComputeMirrorNodeSetbacks(const int& nodeIndex);
    void ComputeTwoLineJointSetbacks(int line, int endNumber);
    /// Always true.
    bool ComputeJunctionEndSetback(int line, int endNumber);
    void SearchCurvedEndSetback(const int& line, const double& size, const int& side,
                                const gp_Vec& reference);
    /// Route numbers from 1 by lowest line index; the count goes to VolumeLineRouteCount.
    void LabelLineRoutes();
    /// Gives `route` to every line connected to `line` that has none yet (iterative).
    void PropagateRouteId(int line, int route);

    /// \name Line refit to nodes (geoweave/network/LineRefit.cpp)
    /// Rebuilds every line between its nodes' positions and drops the flagged lines (kind-2
    /// lines are kept unchanged). A flag vector of the wrong length or a failed interpolation
    /// changes nothing; false then.
    bool RefitAllLinesToNodes(const std::vector<bool>& dropLines);
    /// Refits line encodedEnd / 2 in place; false (nothing changed) when it cannot.
    bool RefitLineToNodes(const int& encodedEnd);

    /// \name Straightening and collinear merging (geoweave/network/LineCleanup.cpp)
    void StraightenAlignedCurvedLines();
    void MergeCollinearStraightLines();
    /// True when the section changes at the same rate through the node of ends endA and endB
    /// (angles in radians within `tolerance`).
    bool TaperSlopesMatch(int endA, int endB, double tolerance);

    /// \name Curvature check and curved-pair joining (geoweave/network/CurvedLines.cpp)
    /// True after the message "The Curvature of curved pipe is to large\n maxCurvature = %f"
    /// for the first curved line that bends tighter than its section; false when all pass.
    bool CheckCurvedPipeCurvature();
    void MergeCurvedLinePairs();
    /// Joins the two curved lines of a two-end node into the first; true when joined.
    bool JoinCurvedLinePair(int nodeIndex, std::vector<bool>& removed);
    void RemoveMarkedLines(const std::vector<bool>& removed);

    /// \name Short-line collapse (geoweave/network/ShortLineCollapse.cpp)
    /// True when the pass ran to the end; false when it stopped early, with every table as it
    /// was before the call.
    bool CollapseShortLines(bool bendOnly);
    /// 0 done; 1 two lines join the same two nodes or a node would exceed 100 ends; 2 a short
    /// line lies against the part or a merged node's lines meet at 15 degrees or less. On a
    /// non-zero result every table is as it was before the call.
    int CollapseShortLines_Runner(bool bendOnly);
    bool IsLineLongEnough(int line);
    void ComputeCollapseJointSetbacks(int line, int endNumber);

    /// \name Route section circles (geoweave/network/SectionCircles.cpp)
    /// Section circles, two-arc wires and 360-point rings at both ends of every line of `route`.
    void BuildRouteSectionWires(int route);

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

/// The smallest angle in degrees between the lines at node `nodeIndex` (each line's direction
/// from its end at the node to its other end point); 180.0 for an index out of range or a node
/// without ends.
double MinAngleAtNode(int nodeIndex);
