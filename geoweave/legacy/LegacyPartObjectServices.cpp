// The services beside the legacy per-object driver: the overlap repair over the part objects,
// and a shape passed through a STEP file.
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <cfloat>
#include <string>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyPartObjects.h"
#include "trellis/AutoOverlapRepair.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"
#include "trellis/Undo_CSurfaceData.h"
#include "win/ProcessCleanup.h"

namespace legacy_internal {

double PartOverlapTolerance(double shortestEdge) { return std::min(0.15, 0.1 * shortestEdge); }

}  // namespace legacy_internal

namespace {

// A private folder made for one call, removed with what it holds however the call ends.
class CallFolder {
public:
    CallFolder() : path_(win::MakePrivateTemporaryFolder()) {}
    ~CallFolder() {
        // An empty path means no folder was made, so there is nothing to remove or forget.
        if (path_.empty()) return;
        win::RemoveFolderTree(path_);
        win::ForgetPrivateFolder(path_);
    }
    // A copy would let two destructors remove the same folder.
    CallFolder(const CallFolder&) = delete;
    CallFolder& operator=(const CallFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void LogLine(const std::string& text) {
    WriteLogToFCPFromView(CString(("Legacy STEP pass: " + text).c_str()));
}

}  // namespace

// Null entries and objects with a domain index above 1 are passed over. For the others, the
// pointer BuildRelationship returns replaces the one in the caller's array.
void COCCGeometry::FixOverlapsBetweenPartObjects(CArray<CSurfaceData*>& objects) {
    double shortest = DBL_MAX;
    CArray<CSurfaceData*> repaired;
    for (int i = 0; i < objects.GetSize(); ++i) {
        if (objects[i] == nullptr || m_DataSurfaceTool.GetDomainCorrespondIndex(objects[i]) > 1)
            continue;
        // Relations first: the shortest edge is measured on them.
        objects[i] = m_DataSurfaceTool.BuildRelationship(true, objects[i], false);
        // One minimum is kept over all the objects taken, since the repair gets a single tolerance
        // for them.
        shortest = std::min(shortest, m_DataSurfaceTool.FindMinEdge(objects[i]));
        repaired.Add(objects[i]);
    }
    if (repaired.GetSize() == 0) return;
    CUndo_CSurfaceData undo;
    AutoFixTheOverlapRegion(repaired, 75.0, legacy_internal::PartOverlapTolerance(shortest),
                            FacetorProgressView, &undo);
}

// Each failing step returns the shape that came in; a failed transfer and a null result do so
// without a log line.
TopoDS_Shape COCCGeometry::PassShapeThroughStepFile(TopoDS_Shape shape, char /*drive*/) {
    try {
        STEPControl_Writer writer;
        if (writer.Transfer(shape, STEPControl_AsIs, true) != IFSelect_RetDone) return shape;
        // Declared ahead of the reader, so the reader is destroyed before the folder is removed.
        // An exception unwinds through here too, before the handler below runs.
        const CallFolder folder;
        if (folder.Path().empty()) {
            LogLine("no private folder can be made; the shape is kept as it is");
            return shape;
        }
        const std::string path = folder.Path() + "/temp.step";
        if (writer.Write(path.c_str()) != IFSelect_RetDone) {
            LogLine("the STEP file cannot be written; the shape is kept as it is");
            return shape;
        }
        STEPControl_Reader reader;
        // The transfer runs only after a successful read, and zero transferred roots means there
        // is no shape to take.
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) {
            LogLine("the STEP file does not read back; the shape is kept as it is");
            return shape;
        }
        const TopoDS_Shape read = reader.OneShape();
        return read.IsNull() ? shape : read;
    } catch (const Standard_Failure& failure) {
        // A failure may carry no message, and a std::string must not be built from a null pointer.
        LogLine(std::string("Open CASCADE failed: ") +
                (failure.GetMessageString() ? failure.GetMessageString() : "") +
                "; the shape is kept as it is");
        return shape;
    }
}
