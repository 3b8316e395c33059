// CCADFileExchange: the STEP, IGES and BREP readers. Each turns a file into one Open CASCADE
// shape and hands it to the shape import; a file that does not read adds nothing.
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <cfloat>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "forge/ForgeApp.h"
#include "geoweave/CADFileExchange.h"
#include "mfc/AfxHost.h"
#include "mfc/Wnd.h"

namespace {

// Host text of the STEP read's progress title.
constexpr UINT kReadTitleText = 169;

// The empty box: a read that fails, or gives nothing, widens no box with it.
void EmptyBounds(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                 double& zmax) {
    xmin = ymin = zmin = DBL_MAX;
    xmax = ymax = zmax = -DBL_MAX;
}

// Lets the host's message loop see that messages wait, without handling any.
void PeekMessages() {
    if (CWinApp* app = AfxGetApp()) app->HasWaitingMessage();
}

// The host's progress indicator over the steps of one STEP read, ended on every way out.
class ReadProgress {
public:
    ReadProgress() {
        GeometryProgressIndicator.Release();
        IForgeProgress* indicator = nullptr;
        if (ForgeHostApplication &&
            SUCCEEDED(ForgeHostApplication->GetProgressIndicator(&indicator)) && indicator) {
            GeometryProgressIndicator.Attach(indicator);
            CString title;
            title.LoadString(kReadTitleText);
            indicator->Start(0, 2, title.GetString());
        }
    }
    ~ReadProgress() {
        if (GeometryProgressIndicator) GeometryProgressIndicator->End();
    }
    ReadProgress(const ReadProgress&) = delete;
    ReadProgress& operator=(const ReadProgress&) = delete;

    void Set(int value) {
        if (GeometryProgressIndicator) GeometryProgressIndicator->SetValue(value);
        PeekMessages();
    }
};

// The STEP file's shape; false when the file does not parse.
bool ReadStepShape(const char* file, TopoDS_Shape& shape) {
    ReadProgress progress;
    STEPControl_Reader reader;
    const IFSelect_ReturnStatus status = reader.ReadFile(file);
    const Handle(Transfer_TransientProcess)& process =
        reader.WS()->TransferReader()->TransientProcess();
    if (!process.IsNull()) process->SetTraceLevel(2);
    progress.Set(1);
    if (status != IFSelect_RetDone) return false;
    reader.TransferRoots();
    progress.Set(2);
    shape = reader.OneShape();
    return true;
}

// The IGES file's shape from its transferable roots; false, with the reader's message, when
// the file does not parse or has no root to transfer.
bool ReadIgesShape(const char* file, TopoDS_Shape& shape) {
    IGESControl_Reader reader;
    const IFSelect_ReturnStatus status = reader.ReadFile(file);
    if (status == IFSelect_RetError) {
        AfxMessageBox(L"error in the IGES file", MB_OK);
        return false;
    }
    Handle(TColStd_HSequenceOfTransient) roots;
    if (status == IFSelect_RetDone) roots = reader.GiveList("xst-transferrable-roots");
    if (roots.IsNull() || roots->IsEmpty()) {
        AfxMessageBox(L"The IGES file format can't be accepted", MB_OK);
        return false;
    }
    for (int r = 1; r <= roots->Length(); ++r) reader.TransferEntity(roots->Value(r));
    shape = reader.OneShape();
    return true;
}

// Imports `shape`, estimates the new objects' sizes unless skipped; the objects added.
int ImportShape(const TopoDS_Shape& shape, CArray<CSurfaceData*>& objects, double& xmin,
                double& xmax, double& ymin, double& ymax, double& zmin, double& zmax,
                bool listedOnly, CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                bool skipEstimate, bool freeEdges) {
    CArray<int> none;
    COCCGeometry worker;
    const int before = objects.GetSize();
    worker.ImportShapeObjects(objects, shape, xmin, xmax, ymin, ymax, zmin, zmax, -1, listedOnly,
                              listIndices ? *listIndices : none,
                              listBodyNumbers ? *listBodyNumbers : none, freeEdges);
    const int added = objects.GetSize() - before;
    if (!skipEstimate && added > 0) worker.EstimateObjectMeshSizes(objects, added);
    return added;
}

}  // namespace

int CCADFileExchange::ReadSTEPToObjects(CString&, CArray<CSurfaceData*>& objects, const char* file,
                                        double& xmin, double& xmax, double& ymin, double& ymax,
                                        double& zmin, double& zmax, bool listedOnly,
                                        CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                                        bool skipEstimate, bool freeEdges, CView*) {
    EmptyBounds(xmin, xmax, ymin, ymax, zmin, zmax);
    TopoDS_Shape shape;
    bool read = false;
    try {
        read = ReadStepShape(file, shape);
    } catch (const Standard_Failure&) {
        read = false;  // a damaged file must not take the host down
    }
    if (!read) {
        AfxMessageBox(L"The STEP file is error", MB_OK);
        return -1;
    }
    return ImportShape(shape, objects, xmin, xmax, ymin, ymax, zmin, zmax, listedOnly, listIndices,
                       listBodyNumbers, skipEstimate, freeEdges);
}

int CCADFileExchange::ReadIGESToObjects(CString&, CArray<CSurfaceData*>& objects, const char* file,
                                        double& xmin, double& xmax, double& ymin, double& ymax,
                                        double& zmin, double& zmax, bool listedOnly,
                                        CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                                        bool skipEstimate, bool freeEdges, CView* view) {
    EmptyBounds(xmin, xmax, ymin, ymax, zmin, zmax);
    if (!view) return 0;
    TopoDS_Shape shape;
    try {
        if (!ReadIgesShape(file, shape)) return -1;
    } catch (const Standard_Failure&) {
        AfxMessageBox(L"error in the IGES file", MB_OK);
        return -1;
    }
    const TopoDS_Shape sewn = COCCGeometry().SewFacesIntoSolid(shape);
    return ImportShape(sewn, objects, xmin, xmax, ymin, ymax, zmin, zmax, listedOnly, listIndices,
                       listBodyNumbers, skipEstimate, freeEdges);
}

int CCADFileExchange::ReadBREPToObjects(CString&, CArray<CSurfaceData*>& objects, const char* file,
                                        double& xmin, double& xmax, double& ymin, double& ymax,
                                        double& zmin, double& zmax, bool listedOnly,
                                        CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                                        bool skipEstimate, bool freeEdges, CView*) {
    EmptyBounds(xmin, xmax, ymin, ymax, zmin, zmax);
    TopoDS_Shape shape;
    bool read = false;
    try {
        BRep_Builder builder;
        read = BRepTools::Read(shape, file, builder) && !shape.IsNull();
    } catch (const Standard_Failure&) {
        read = false;
    }
    if (!read) {
        AfxMessageBox(L"The BREP file is error", MB_OK);
        return -1;
    }
    return ImportShape(shape, objects, xmin, xmax, ymin, ymax, zmin, zmax, listedOnly, listIndices,
                       listBodyNumbers, skipEstimate, freeEdges);
}
