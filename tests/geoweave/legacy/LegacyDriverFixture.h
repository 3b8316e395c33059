// A model for the legacy drivers: objects of registered CAD shapes (shape, face and edge
// tables), a recording host view, the host's data folder, and every table the drivers read or
// write put back afterwards.
#pragma once

#include <TopExp.hxx>
#include <string>

#include "../../common/HostViewScope.h"
#include "LegacyRunFixture.h"
#include "SessionRecorder.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/VolumeLines.h"
#include "hostview/HostView.h"
#include "legacy/internal/LegacyObjectKinds.h"

namespace legacy_test {

struct DriverModel {
    surfacemesh_test::HostScope host;
    HostViewScope view;
    CArray<CSurfaceData*> objects;
    int firstShape = ObjectShapeTable.GetSize();

    DriverModel() {
        ObjectFaceMapTable.SetSize(firstShape);
        ObjectEdgeMapTable.SetSize(firstShape);
        MendpassFlag = true;
    }
    ~DriverModel() {
        for (int i = 0; i < objects.GetSize(); ++i) delete objects[i];
        ObjectShapeTable.SetSize(firstShape);
        ObjectFaceMapTable.SetSize(firstShape);
        ObjectEdgeMapTable.SetSize(firstShape);
        AssignTriangleSizeTable.RemoveAll();
        FacetorRestrictPtTable.RemoveAll();
        FacetorRestrictPtTable2.RemoveAll();
        FailedFaceIdList.RemoveAll();
        MendpassFlag = false;
    }
    /// An object of `shape` (registered as a new CAD shape) with domain code `code`.
    CSurfaceData* Add(const TopoDS_Shape& shape, int code = -1) {
        const int index = ObjectShapeTable.Add(shape);
        TopTools_IndexedMapOfShape faces, edges;
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        ObjectFaceMapTable.Add(faces);
        ObjectEdgeMapTable.Add(edges);
        auto* object = new CSurfaceData();
        object->m_ShapeIndex = index;
        object->m_DomainCode = code;
        object->m_SourceKind = 2;
        objects.Add(object);
        return object;
    }
    /// The host log lines so far.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (const auto& m : view.view.Messages())
            if (m.message == hostview::MSG_LOG_LINE) lines.push_back(m.text.ToUtf8());
        return lines;
    }
};

/// A face or edge size assignment (1-based numbers, -1 for none).
inline void AssignSize(int object, int face, int edge, double size) {
    AssignTriangleSize a;
    a.ObjectIndex = object, a.FaceIndex = face, a.EdgeIndex = edge, a.Size = size;
    AssignTriangleSizeTable.Add(a);
}

}  // namespace legacy_test
