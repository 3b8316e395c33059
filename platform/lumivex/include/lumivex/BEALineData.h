// CBEALineData: a beam-line network of the view library: beam elements (BEASUBDATA) between
// points, with section sizes at both ends. Used for runner centre lines and other channel
// lines in the mesh files. Lengths in millimetres.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/Vec3f.h"
#include "mfc/Array.h"

class CTriangleData;

/// One beam element. The record owns its two size arrays: set them with AllocateSizes (or
/// SetSizes), never by assigning the pointers; copies are deep.
struct BEASUBDATA {
    int32_t m_StartIndex = 0;        ///< 0-based index into the point array
    int32_t m_EndIndex = 0;          ///< 0-based index into the point array
    double* m_StartSize = nullptr;   ///< m_SizeCount section sizes at the start (mm)
    double* m_EndSize = nullptr;     ///< m_SizeCount section sizes at the end (mm)
    float m_SectionParameter = 0.f;  ///< passed through as stored
    uint8_t m_ChannelFlag = 0;       ///< 0: runner element; 1: element of another line set
    int8_t m_ElementKind = 0;        ///< section kind; 0 to 5 for runner elements
    int32_t m_SizeCount = 0;         ///< doubles in each size array (0 when none)
    double m_Temperature = -274.0;   ///< set above -274.0 (a hot-runner element)

    /// \name What the element was made from (a volume line and its attributes)
    int32_t m_VolumeLineIndex = -1;  ///< the line's index; -1: made from no volume line
    uint8_t m_LineKind = 0;          ///< 3: element of a heater line
    double m_BaffleBubblerValue1 = 0.0;
    double m_BaffleBubblerValue2 = 0.0;
    double m_BubblerInletDirection[3] = {0.0, 0.0, 0.0};
    int32_t m_BaffleBubblerNumber = -1;
    int32_t m_DesignNumber = 0;
    int32_t m_DraftFlag1 = 0;
    int32_t m_DraftFlag2 = 0;
    double m_DraftAngle = 0.0;  ///< radians

    /// \name Heating element along the element
    uint8_t m_HeatFit = 1;  ///< 0 when the coil needs more length than the line has
    int32_t m_HeatingKind = 0;
    std::vector<double> m_HeatDims;
    /// The coil's drawing: a polyline of square turns about the element (millimetres).
    std::vector<Vec3f> m_HeatCoilDrawPoints;

    /// \name Path of a kind-7 element: the polyline from its start to its end (millimetres)
    std::vector<Vec3f> m_PolylinePoints;

    BEASUBDATA() = default;
    ~BEASUBDATA() { FreeSizes(); }
    BEASUBDATA(const BEASUBDATA& other) { *this = other; }
    BEASUBDATA& operator=(const BEASUBDATA& other);
    BEASUBDATA(BEASUBDATA&& other) noexcept { *this = std::move(other); }
    BEASUBDATA& operator=(BEASUBDATA&& other) noexcept;

    /// Replaces both size arrays by new arrays of `count` zeros (none for count <= 0).
    void AllocateSizes(int count);
    /// Replaces both size arrays by copies of `count` values each.
    void SetSizes(int count, const double* start, const double* end);
    /// Frees both size arrays; the pointers become null and the count 0.
    void FreeSizes();
    /// Prepares the coil drawing between the two points: square turns about the segment
    /// whose side is the element's first start size (1 mm without sizes) and whose pitch is
    /// that side, the last turn ending at `second`. Nothing is drawn for coincident points.
    void CreateHeatCoilDrawRectangularhelix(Vec3f first, Vec3f second);
    /// Sizes per end that a runner element of section kind `kind` carries: 2 for kinds 3 and
    /// 5, 3 for kind 4, else 1.
    static int RunnerSizeCount(int kind);

private:
    // Every member but the two size arrays and their count.
    void CopyValues(const BEASUBDATA& other);
};

class CBEALineData {
public:
    /// Set to 1 by the readers as soon as one element is read.
    int32_t m_bLoaded = 0;
    CArray<BEASUBDATA> m_ElementArray;
    CArray<Vec3f> m_PointArray;
    /// Per point, 1 when a surface triangle has the point as a node too, else 0.
    CArray<uint8_t> m_SurfaceFlagArray;
    /// One entry per point, filled by the flow-domain check: the surface face an attached free
    /// end touches, null otherwise. The line data owns the array (the faces stay their
    /// surfaces'); each check replaces it.
    std::vector<CTriangleData*> m_NodeFaceArray;

    /// Empties the element, point, surface flag and node face arrays (the element size arrays
    /// are freed); the loaded flag is left as it is.
    void clearall();
    /// Appends a copy of `element` whose start and end indices name `first` and `second`:
    /// a point already in the array within 1e-7 in every coordinate is shared, any other is
    /// appended (with surface flag 0 when the surface flags follow the points).
    void Addelement(Vec3f first, Vec3f second, BEASUBDATA element);

    /// For every point, the indices of the elements that name it, ascending; an element whose
    /// two ends are the same point is listed there twice (it uses the point twice). Element ends
    /// outside the point array are ignored.
    std::vector<std::vector<int>> BuildEveryNodeNeiElemData() const;
    /// For every point, the 1-based number of its runner group (the points joined through
    /// elements), groups numbered in the order of their lowest point; 0 for a point that no
    /// element names. The group count is the largest entry.
    std::vector<int> GroupEveryNode() const;
};
