// Sewing the loose faces of a channel connector into one shape, so that faces meeting along an
// edge share it and the free boundary is exactly where the pipes attach.
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Vertex.hxx>
#include <functional>
#include <numeric>
#include <set>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"

namespace {

// Millimetres: the faces of a connector shape meet within this, as built.
constexpr double kSewingTolerance = 0.1;
// Wider tolerances, as shares of the node's smallest section, tried in turn on a shape that
// the common one leaves with a seam open.
constexpr double kWiderSewingShares[] = {0.02, 0.05, 0.1};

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

// The shape's free boundary as loops: its edges with one face, grouped by shared vertices.
int FreeBoundaryLoops(const TopoDS_Shape& shape) {
    TopTools_IndexedDataMapOfShapeListOfShape facesOf;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, facesOf);
    TopTools_IndexedMapOfShape vertices;
    TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
    std::vector<int> root(size_t(vertices.Extent()) + 1);
    std::iota(root.begin(), root.end(), 0);
    const std::function<int(int)> find = [&](int v) {
        return root[size_t(v)] == v ? v : root[size_t(v)] = find(root[size_t(v)]);
    };
    std::vector<int> used;
    for (int i = 1; i <= facesOf.Extent(); ++i) {
        if (facesOf(i).Extent() != 1) continue;
        TopoDS_Vertex a, b;
        TopExp::Vertices(TopoDS::Edge(facesOf.FindKey(i)), a, b);
        if (a.IsNull() || b.IsNull()) continue;
        const int ia = vertices.FindIndex(a), ib = vertices.FindIndex(b);
        root[size_t(find(ia))] = find(ib);
        used.push_back(ia);
    }
    std::set<int> loops;
    for (int v : used) loops.insert(find(v));
    return int(loops.size());
}

// Sews a connector's faces at the common tolerance and, when the result has more free loops
// than the node has pipe ends (two faces left apart along a seam), again at wider tolerances
// up to a tenth of the node's smallest section: the faces of an elbow can miss each other by
// a few hundredths of its section, and an unsewn seam leaves the meshed surface a slit that
// no pipe ring closes.
bool SewNodeShape(ChannelNode& node) {
    const TopoDS_Shape loose = node.ConnectorShape;
    if (!SewFacesOf(node.ConnectorShape, kSewingTolerance)) return false;
    const int ends = int(node.JoinedEnds.size());
    if (FreeBoundaryLoops(node.ConnectorShape) <= ends) return true;
    for (double share : kWiderSewingShares) {
        const double tolerance = share * node.MinSectionSize;
        if (tolerance <= kSewingTolerance) continue;
        TopoDS_Shape shape = loose;
        SewFacesOf(shape, tolerance);
        if (FreeBoundaryLoops(shape) == ends) {
            node.ConnectorShape = shape;
            break;
        }
    }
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
        if (!SewNodeShape(node)) {
            AfxMessageBox(L"when sewing connector, it without any face error 3 !!");
            all = false;
        }
    }
    return all;
}
