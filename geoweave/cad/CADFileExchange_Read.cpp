// CCADFileExchange: the STEP, IGES and BREP readers. Each has the reader helper turn a file
// into one Open CASCADE shape and hands it to the shape import; a file that does not read,
// or a helper that fails on it, adds nothing.
#include <cfloat>
#include <cstdlib>
#include <string>
#include <vector>

#include "cad/internal/CadRead.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "forge/ForgeApp.h"
#include "geoweave/CADFileExchange.h"
#include "geoweave/CadImportMeasures.h"
#include "geoweave/CadReader.h"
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

// The helper's read of the file; for a helper that failed, a file that did not read with
// the reader's message for it.
cad_internal::CadShapeRead ReadInHelper(cad_internal::CadFileKind kind, const char* file) {
    cad_internal::CadShapeRead read;
    std::string failure;
    if (!cad_internal::RunCadReader(kind, file, &read, &failure)) {
        read.messages = {cad_internal::CadReadFailureMessage(kind)};
    }
    return read;
}

// Shows the read's messages as the reader shows them; true when the file read.
bool ShowMessages(const cad_internal::CadShapeRead& read) {
    for (const std::string& message : read.messages) {
        AfxMessageBox(CString::FromUtf8(message).GetString(), MB_OK);
    }
    return read.read;
}

// Heap held for the import. The read ran in the helper, so the import starts on a small heap,
// which glibc grows and gives back a few pages at a time as each face's triangulation comes
// and goes: thousands of system calls and page faults that the leftovers of a read in this
// process used to absorb. The last of a run of blocks (carved from the heap's top one after
// the other) is kept while the others are freed below it, so that the heap's top stays in
// place and the space below is faulted in once and reused until the import ends.
class ImportHeap {
public:
    ImportHeap() {
        std::vector<void*> reserve(kBlocks);
        for (void*& block : reserve) block = std::malloc(kBlockSize);
        m_top = reserve.back();
        reserve.pop_back();
        for (void* block : reserve) std::free(block);
    }
    ~ImportHeap() { std::free(m_top); }
    ImportHeap(const ImportHeap&) = delete;
    ImportHeap& operator=(const ImportHeap&) = delete;

private:
    // 32 MB in blocks below glibc's first mmap threshold, so that they come from the heap.
    static constexpr size_t kBlockSize = 64 * 1024;
    static constexpr int kBlocks = 512;
    void* m_top;
};

// Imports the read shape, estimates the new objects' sizes unless skipped; the objects added.
int ImportShape(const cad_internal::CadShapeRead& read, CArray<CSurfaceData*>& objects,
                double& xmin, double& xmax, double& ymin, double& ymax, double& zmin, double& zmax,
                bool listedOnly, CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                bool skipEstimate, bool freeEdges) {
    COCCGeometry worker;
    // A host that meshes only some kinds of body refuses the others here, before the import
    // triangulates every face for display (seconds over one large spline face).
    CadReaderScope* scope = CadReaderScope::Current();
    if (scope != nullptr && scope->ChecksBodies() && !listedOnly && !freeEdges &&
        scope->Refuses(worker.ImportedBodyShapes(read.shape, read.checkStatus, &read.validPieces)))
        return -1;
    const ImportHeap heap;
    CArray<int> none;
    const int before = objects.GetSize();
    worker.ImportCheckedShapeObjects(objects, read.shape, read.checkStatus, &read.validPieces, xmin,
                                     xmax, ymin, ymax, zmin, zmax, -1, listedOnly,
                                     listIndices ? *listIndices : none,
                                     listBodyNumbers ? *listBodyNumbers : none, freeEdges);
    const int added = objects.GetSize() - before;
    if (!skipEstimate && added > 0 && CadSizeEstimateScope::Estimated())
        worker.EstimateObjectMeshSizes(objects, added);
    return added;
}

}  // namespace

int CCADFileExchange::ReadSTEPToObjects(CString&, CArray<CSurfaceData*>& objects, const char* file,
                                        double& xmin, double& xmax, double& ymin, double& ymax,
                                        double& zmin, double& zmax, bool listedOnly,
                                        CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                                        bool skipEstimate, bool freeEdges, CView*) {
    EmptyBounds(xmin, xmax, ymin, ymax, zmin, zmax);
    cad_internal::CadShapeRead read;
    {
        ReadProgress progress;
        read = ReadInHelper(cad_internal::CadFileKind::kStep, file);
        progress.Set(1);
        if (read.read) progress.Set(2);
    }
    if (!ShowMessages(read)) return -1;
    return ImportShape(read, objects, xmin, xmax, ymin, ymax, zmin, zmax, listedOnly, listIndices,
                       listBodyNumbers, skipEstimate, freeEdges);
}

int CCADFileExchange::ReadIGESToObjects(CString&, CArray<CSurfaceData*>& objects, const char* file,
                                        double& xmin, double& xmax, double& ymin, double& ymax,
                                        double& zmin, double& zmax, bool listedOnly,
                                        CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                                        bool skipEstimate, bool freeEdges, CView* view) {
    EmptyBounds(xmin, xmax, ymin, ymax, zmin, zmax);
    if (!view) return 0;
    const cad_internal::CadShapeRead read = ReadInHelper(cad_internal::CadFileKind::kIges, file);
    if (!ShowMessages(read)) return -1;
    return ImportShape(read, objects, xmin, xmax, ymin, ymax, zmin, zmax, listedOnly, listIndices,
                       listBodyNumbers, skipEstimate, freeEdges);
}

int CCADFileExchange::ReadBREPToObjects(CString&, CArray<CSurfaceData*>& objects, const char* file,
                                        double& xmin, double& xmax, double& ymin, double& ymax,
                                        double& zmin, double& zmax, bool listedOnly,
                                        CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                                        bool skipEstimate, bool freeEdges, CView*) {
    EmptyBounds(xmin, xmax, ymin, ymax, zmin, zmax);
    const cad_internal::CadShapeRead read = ReadInHelper(cad_internal::CadFileKind::kBrep, file);
    if (!ShowMessages(read)) return -1;
    return ImportShape(read, objects, xmin, xmax, ymin, ymax, zmin, zmax, listedOnly, listIndices,
                       listBodyNumbers, skipEstimate, freeEdges);
}
