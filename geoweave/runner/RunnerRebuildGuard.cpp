// The runner and cavity rebuild as surface meshing runs it: everything the rebuild may change is
// kept first and put back when an Open CASCADE or class-library exception ends it half-way, so
// that a failed request leaves the model as it found it.
#include <Standard_Failure.hxx>
#include <string>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/Exceptions.h"
#include "runner/internal/RunnerCavity.h"
#include "trellis/Progress.h"

namespace runner_internal {
namespace {

// The state a rebuild changes, as it was before.
class RebuildSnapshot {
public:
    explicit RebuildSnapshot(CArray<CSurfaceData*>& objects)
        : m_objects(objects),
          m_objectCount(objects.GetSize()),
          m_faceMapCount(ObjectFaceMapTable.GetSize()),
          m_edgeMapCount(ObjectEdgeMapTable.GetSize()),
          m_sewing(RunnerSewingShape) {
        m_shapes.Copy(ObjectShapeTable);
        m_lines.Copy(VolumeLineTable);
        m_highlights.Copy(HighlightEdgeTable);
        m_points.Copy(FacetorRestrictPtTable);
    }

    void Restore() {
        for (int k = m_objectCount; k < m_objects.GetSize(); ++k) delete m_objects[k];
        m_objects.SetSize(m_objectCount);
        ObjectShapeTable.Copy(m_shapes);
        ObjectFaceMapTable.SetSize(m_faceMapCount);
        ObjectEdgeMapTable.SetSize(m_edgeMapCount);
        VolumeLineTable.Copy(m_lines);
        HighlightEdgeTable.Copy(m_highlights);
        FacetorRestrictPtTable.Copy(m_points);
        RunnerSewingShape = m_sewing;
    }

private:
    CArray<CSurfaceData*>& m_objects;
    int m_objectCount, m_faceMapCount, m_edgeMapCount;
    CArray<TopoDS_Shape> m_shapes;
    CArray<VolumeLines> m_lines;
    CArray<TopoDS_Shape> m_highlights;
    CArray<FacetorRestrictPt> m_points;
    TopoDS_Shape m_sewing;
};

std::string Where(const RebuildCursor& cursor) {
    std::string where = "route " + std::to_string(cursor.route);
    if (cursor.line >= 0)
        where += ", line " + std::to_string(cursor.line);
    else
        where += ", its assembly";
    return where;
}

}  // namespace

bool RebuildRunnerCavitySolids(COCCGeometry& worker, CArray<CSurfaceData*>& objects, double h) {
    RebuildSnapshot before(objects);
    RebuildCursor cursor;
    std::string failure;
    try {
        BuildRunnerCavitySolidAt(worker, objects, h, cursor);
        return true;
    } catch (const Standard_Failure& e) {
        failure = e.GetMessageString() != nullptr ? e.GetMessageString() : "";
        if (failure.empty()) failure = e.DynamicType()->Name();
    } catch (const CException& e) {
        failure = e.what();
    }
    before.Restore();
    WriteLogToFCPFromView(
        CString::FromUtf8("Surface mesh: the runner and cavity rebuild failed at " + Where(cursor) +
                          " (" + failure + "); the model is unchanged and nothing was meshed."));
    return false;
}

}  // namespace runner_internal
