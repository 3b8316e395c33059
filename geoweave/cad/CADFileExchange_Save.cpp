// CCADFileExchange: writing CAD files through the exchange folder: volume lines as IGES or
// STEP edges, and one shape as a STEP file.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <functional>
#include <string>
#include <vector>

#include "cad/internal/ReplacingFile.h"
#include "geoweave/CADFileExchange.h"
#include "mfc/Exceptions.h"
#include "win/WinApi.h"

namespace {

// The edges of the point pairs (0, 1), (2, 3), ...; false when the lengths differ or a pair
// makes no edge.
bool PairEdges(CArray<double>& xs, CArray<double>& ys, CArray<double>& zs,
               std::vector<TopoDS_Edge>& edges) {
    const int n = xs.GetSize();
    if (ys.GetSize() != n || zs.GetSize() != n) return false;
    for (int k = 0; k + 1 < n; k += 2) {
        BRepBuilderAPI_MakeEdge edge(gp_Pnt(xs[k], ys[k], zs[k]),
                                     gp_Pnt(xs[k + 1], ys[k + 1], zs[k + 1]));
        if (!edge.IsDone()) return false;
        edges.push_back(edge.Edge());
    }
    return true;
}

// Replaces `target` whole with the bytes of `work`; false, target untouched, on failure.
bool ReplaceWith(const CString& work, const CString& target) {
    CFile in;
    if (!in.Open(work.GetString(), CFile::modeRead | CFile::typeBinary)) return false;
    cad_internal::CReplacingFile out;
    if (!out.Create(target)) return false;
    try {
        char buffer[65536];
        for (UINT got; (got = in.Read(buffer, sizeof buffer)) > 0;) out.Write(buffer, got);
    } catch (const CFileException&) {
        return false;
    }
    return out.Commit();
}

// Makes the exchange folder, lets `write` write the work file `name` at its narrow path, and
// replaces `target` with it; the folder goes afterwards. False when any step fails.
bool WriteThroughFolder(CCADFileExchange& exchange, const wchar_t* name, const CString& target,
                        const std::function<bool(const char*)>& write) {
    const char drive = exchange.MakeExchangeFolder();
    if (drive == 0) return false;
    const CString work = CCADFileExchange::ExchangeFilePath(drive, name);
    const bool saved = write(win::NativePath(work.str()).c_str()) && ReplaceWith(work, target);
    exchange.RemoveExchangeFolder(drive);
    return saved;
}

}  // namespace

bool CCADFileExchange::SaveVolumeLinesToIGES(const CString& path, CArray<double>& xs,
                                             CArray<double>& ys, CArray<double>& zs) {
    std::vector<TopoDS_Edge> edges;
    if (!PairEdges(xs, ys, zs, edges)) return false;
    IGESControl_Controller::Init();
    IGESControl_Writer writer(Interface_Static::CVal("XSTEP.iges.unit"),
                              Interface_Static::IVal("XSTEP.iges.writebrep.mode"));
    for (const TopoDS_Edge& edge : edges) writer.AddShape(edge);
    writer.ComputeModel();
    return WriteThroughFolder(*this, L"temp.iges", path,
                              [&writer](const char* file) { return writer.Write(file); });
}

bool CCADFileExchange::SaveVolumeLinesToSTEP(const CString& path, CArray<double>& xs,
                                             CArray<double>& ys, CArray<double>& zs) {
    std::vector<TopoDS_Edge> edges;
    if (!PairEdges(xs, ys, zs, edges)) return false;
    STEPControl_Writer writer;
    for (const TopoDS_Edge& edge : edges) writer.Transfer(edge, STEPControl_GeometricCurveSet);
    return WriteThroughFolder(*this, L"temp.step", path, [&writer](const char* file) {
        return writer.Write(file) == IFSelect_RetDone;
    });
}

bool CCADFileExchange::SaveShapeToSTEPFile(const CString& path, const TopoDS_Shape& shape) {
    STEPControl_Writer writer;
    writer.SetTolerance(1e-7);
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) return false;
    return WriteThroughFolder(*this, L"temp.step", path + L".step", [&writer](const char* file) {
        return writer.Write(file) == IFSelect_RetDone;
    });
}
