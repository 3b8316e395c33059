// Sewing the loose faces of a channel connector into one shape, so that faces meeting along an
// edge share it and the free boundary is exactly where the pipes attach.
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"

namespace {

// The first face sewn with a compound of the others; false, the shape untouched, without a
// face.
bool SewFacesOf(TopoDS_Shape& shape, double tolerance) {
    TopExp_Explorer faces(shape, TopAbs_FACE);
    if (!faces.More()) return false;
    const TopoDS_Shape first = faces.Current();
    BRep_Builder builder;
    TopoDS_Compound others;
    builder.MakeCompound(others);
    for (faces.Next(); faces.More(); faces.Next()) builder.Add(others, faces.Current());
    BRepBuilderAPI_Sewing sewing(tolerance, true, true, true, false);
    sewing.Add(first);
    sewing.Add(others);
    sewing.Perform();
    shape = sewing.SewedShape();
    return true;
}

}  // namespace

bool PipeMeshBuilder::SewConnectorFaces(TopoDS_Shape& shape, double tolerance) {
    if (SewFacesOf(shape, tolerance)) return true;
    AfxMessageBox(L"when sewing connector, it without any face error 4 !!");
    return false;
}

bool PipeMeshBuilder::SewConnectorShapes() {
    bool all = true;
    for (int i = 0; i < ChannelNodeTable.GetSize(); ++i) {
        ChannelNode& node = ChannelNodeTable[i];
        if (node.JoinedEnds.size() < 2 || node.ConnectorShape.IsNull()) continue;
        // A faceless node keeps its shape; the others are still sewn.
        if (!SewFacesOf(node.ConnectorShape, 0.1)) {
            AfxMessageBox(L"when sewing connector, it without any face error 3 !!");
            all = false;
        }
    }
    return all;
}
