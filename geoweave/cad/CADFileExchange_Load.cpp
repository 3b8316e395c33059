// CCADFileExchange: loading a CAD file through the exchange folder. The user's file is only
// read: Open CASCADE reads a work copy under a fixed name in the process's private exchange
// folder, which is emptied and removed when the load ends, whatever its outcome.
#include <cfloat>
#include <cstdio>
#include <string>

#include "corvane/SurfaceData.h"
#include "geoweave/CADFileExchange.h"
#include "mfc/AfxHost.h"
#include "win/WinApi.h"

namespace {

// What distinguishes the three loads.
struct FileKind {
    const wchar_t* workName;
    const wchar_t* copyError;
    int16_t sourceKind;
    bool isStep;
    int (CCADFileExchange::*read)(CString&, CArray<CSurfaceData*>&, const char*, double&, double&,
                                  double&, double&, double&, double&, bool, CArray<int>*,
                                  CArray<int>*, bool, bool, CView*);
};

const FileKind kStep{L"temp.step", L"The STEP file is error", 2, true,
                     &CCADFileExchange::ReadSTEPToObjects};
const FileKind kIges{L"temp.iges", L"The IGES file is error", 1, false,
                     &CCADFileExchange::ReadIGESToObjects};
const FileKind kBrep{L"temp.brep", L"The BREP file is error", 3, false,
                     &CCADFileExchange::ReadBREPToObjects};

// Empties and removes the exchange folder when the load ends.
class FolderScope {
public:
    FolderScope(CCADFileExchange& exchange, char drive) : m_exchange(exchange), m_drive(drive) {}
    ~FolderScope() { m_exchange.RemoveExchangeFolder(m_drive); }
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;

private:
    CCADFileExchange& m_exchange;
    char m_drive;
};

// True when the file at the narrow path opens for reading.
bool CanOpen(const std::string& narrow) {
    FILE* file = std::fopen(narrow.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// Copies (or, for a STEP file without CR LF, rewrites) the CAD file onto the work file.
void MakeWorkCopy(CCADFileExchange& exchange, const FileKind& kind, const CString& path,
                  const CString& work) {
    if (kind.isStep && !CCADFileExchange::HasCRLFLineEnds(path)) {
        exchange.RewriteWithCRLF(path, work);
    } else {
        CopyFileW(path.GetString(), work.GetString(), FALSE);
    }
    // The copy must be writable for the header blanking, whatever the user's file is.
    SetFileAttributesW(work.GetString(), FILE_ATTRIBUTE_NORMAL);
}

// The load of one kind (steps: folder, copy, open test, header, read, naming).
bool LoadViaFolder(CCADFileExchange& exchange, const FileKind& kind, CString& path,
                   CArray<CSurfaceData*>& objects, double& xmin, double& xmax, double& ymin,
                   double& ymax, double& zmin, double& zmax, bool listedOnly,
                   CArray<int>* listIndices, CArray<int>* listBodyNumbers, bool skipEstimate,
                   bool freeEdges, CView* view) {
    xmin = ymin = zmin = DBL_MAX;
    xmax = ymax = zmax = -DBL_MAX;
    const char drive = exchange.MakeExchangeFolder();
    if (drive == 0) return false;
    FolderScope folder(exchange, drive);
    const CString work = CCADFileExchange::ExchangeFilePath(drive, kind.workName);
    const std::string narrow = win::NativePath(work.str());

    MakeWorkCopy(exchange, kind, path, work);
    if (!CanOpen(narrow)) {
        AfxMessageBox(kind.copyError, MB_OK);
        return false;
    }
    if (kind.isStep) exchange.BlankSTEPHeader(work);

    const int before = objects.GetSize();
    const int added = (exchange.*kind.read)(path, objects, narrow.c_str(), xmin, xmax, ymin, ymax,
                                            zmin, zmax, listedOnly, listIndices, listBodyNumbers,
                                            skipEstimate, freeEdges, view);
    if (added < 0) return false;
    if (!freeEdges) {
        for (int k = before; k < objects.GetSize(); ++k) {
            objects[k]->m_SourceKind = kind.sourceKind;
            objects[k]->m_Name = path;
        }
    }
    return true;
}

}  // namespace

bool CCADFileExchange::LoadSTEPViaTempFolder(CString& path, CArray<CSurfaceData*>& objects,
                                             double& xmin, double& xmax, double& ymin, double& ymax,
                                             double& zmin, double& zmax, bool listedOnly,
                                             CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                                             bool skipEstimate, bool freeEdges, CView* view) {
    return LoadViaFolder(*this, kStep, path, objects, xmin, xmax, ymin, ymax, zmin, zmax,
                         listedOnly, listIndices, listBodyNumbers, skipEstimate, freeEdges, view);
}

bool CCADFileExchange::LoadIGESViaTempFolder(CString& path, CArray<CSurfaceData*>& objects,
                                             double& xmin, double& xmax, double& ymin, double& ymax,
                                             double& zmin, double& zmax, bool listedOnly,
                                             CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                                             bool skipEstimate, bool freeEdges, CView* view) {
    return LoadViaFolder(*this, kIges, path, objects, xmin, xmax, ymin, ymax, zmin, zmax,
                         listedOnly, listIndices, listBodyNumbers, skipEstimate, freeEdges, view);
}

bool CCADFileExchange::LoadBREPViaTempFolder(CString& path, CArray<CSurfaceData*>& objects,
                                             double& xmin, double& xmax, double& ymin, double& ymax,
                                             double& zmin, double& zmax, bool listedOnly,
                                             CArray<int>* listIndices, CArray<int>* listBodyNumbers,
                                             bool skipEstimate, bool freeEdges, CView* view) {
    return LoadViaFolder(*this, kBrep, path, objects, xmin, xmax, ymin, ymax, zmin, zmax,
                         listedOnly, listIndices, listBodyNumbers, skipEstimate, freeEdges, view);
}
