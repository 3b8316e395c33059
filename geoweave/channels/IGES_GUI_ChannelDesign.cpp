// IGES_GUI: the exchange between the volume lines and the channel-design records of the
// host's dialogs: records from the lines, lines rebuilt or added from records, and the removal
// of the lines of the side a dialog does not edit.
#include <Standard_Failure.hxx>
#include <exception>
#include <utility>
#include <vector>

#include "channels/internal/ChannelDesignRecords.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "forge/ForgeApp.h"
#include "forge/ForgeDoc.h"
#include "forge/ForgeDocExtension.h"
#include "forge/ForgeSelectionData.h"
#include "forge/ForgeSelectionManager.h"
#include "forge/ForgeSketchSegment.h"
#include "geoweave/ChannelDesignInfo.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/Progress.h"

using namespace channels_internal;

namespace {

// A host call that did not give what a rebuild needs.
struct HostCallFailed {
    const wchar_t* what;
};

void Check(HRESULT result, const wchar_t* what) {
    if (FAILED(result)) throw HostCallFailed{what};
}

// The active document of the bound host, its selection list and one selection-data object,
// through which the record lines select their sketch segments.
struct HostSelection {
    CComPtr<IForgeDoc> doc;
    CComPtr<IForgeSelectionManager> manager;
    CComPtr<IForgeSelectionData> data;

    explicit HostSelection(IForgeApp* app) {
        if (!app) throw HostCallFailed{L"no host application is bound"};
        Check(app->GetActiveDocument(&doc), L"the host gave no active document");
        if (!doc) throw HostCallFailed{L"the host gave no active document"};
        Check(doc->GetSelectionManager(&manager), L"the document gave no selection list");
        if (!manager) throw HostCallFailed{L"the document gave no selection list"};
        Check(manager->CreateSelectionData(&data), L"no selection data could be made");
    }
    void Clear() { Check(doc->ClearSelection(), L"the selection could not be cleared"); }
    // Makes `segment` the whole selection.
    void SelectAlone(IForgeSketchSegment* segment) {
        Clear();
        VARIANT_BOOL selected = VARIANT_FALSE;
        Check(manager->SelectObject(segment, VARIANT_FALSE, data, &selected),
              L"a sketch segment could not be selected");
        if (selected == VARIANT_FALSE) throw HostCallFailed{L"a sketch segment was not selected"};
    }
};

// The volume-line pairs as they stood before a rebuild. Unless Keep() is called they are put
// back when the guard goes, so that a rebuild stopped half-way leaves the lines as they were.
class VolumeLineRollback {
public:
    VolumeLineRollback()
        : table_(VolumeLineTable),
          edges_(VolumeLineEdgeMap),
          virtualTable_(VirtualVolumeLineTable),
          virtualEdges_(VirtualVolumeLineEdgeMap) {}
    ~VolumeLineRollback() {
        if (kept_) return;
        std::swap(VolumeLineTable, table_);
        VolumeLineEdgeMap.Exchange(edges_);
        std::swap(VirtualVolumeLineTable, virtualTable_);
        VirtualVolumeLineEdgeMap.Exchange(virtualEdges_);
    }
    VolumeLineRollback(const VolumeLineRollback&) = delete;
    VolumeLineRollback& operator=(const VolumeLineRollback&) = delete;
    void Keep() { kept_ = true; }

private:
    CArray<VolumeLines> table_;
    TopTools_IndexedMapOfShape edges_;
    CArray<VolumeLines> virtualTable_;
    TopTools_IndexedMapOfShape virtualEdges_;
    bool kept_ = false;
};

// Runs a rebuild of the lines through the bound host. Any failure (a host call, an Open
// CASCADE or class-library error) puts the lines back as they were and is logged; false then.
template <class Work>
bool RunRebuild(IForgeApp* app, const wchar_t* caller, Work work) {
    VolumeLineRollback rollback;
    CString why;
    try {
        HostSelection host(app);
        work(host);
        rollback.Keep();
        return true;
    } catch (const HostCallFailed& failure) {
        why = failure.what;
    } catch (const Standard_Failure& failure) {
        const char* text = failure.GetMessageString();
        why = CString::FromUtf8(text && *text ? text : failure.DynamicType()->Name());
    } catch (const std::exception& failure) {
        why = CString::FromUtf8(failure.what());
    }
    WriteLogToFCPFromView(CString(caller) + L": the volume lines were kept as they were (" + why +
                          L")");
    return false;
}

// The reference of the entity `reference` names now; empty when it names none any more.
CString RefreshedReference(IGES_GUI& gui, const CString& reference) {
    CComPtr<IDispatch> entity;
    entity.Attach(gui.GetFcxCADObjByPersistReference(reference, nullptr));
    return entity ? gui.GetFcxCADPersistReference(entity, nullptr, nullptr, true) : CString();
}

// The sketch segment `reference` names; null when it names none or something else.
CComPtr<IForgeSketchSegment> SketchSegmentOf(IGES_GUI& gui, const CString& reference) {
    CComPtr<IDispatch> entity;
    entity.Attach(gui.GetFcxCADObjByPersistReference(reference, nullptr));
    CComPtr<IForgeSketchSegment> segment;
    if (entity) ForgeQuery(entity.p(), &segment);
    return segment;
}

// Builds the line of one record: from its sketch segment, selected alone, or as the straight
// line between its points.
void BuildRecordLine(IGES_GUI& gui, HostSelection& host, const fcpChannelDesignInfo& record,
                     IForgeSketchSegment* segment) {
    const DesignLineValues v = LineValuesOfDesignRecord(record);
    const double* d = v.section;
    if (segment) {
        host.SelectAlone(segment);
        gui.SetVolumeLines(gui.m_ForgeApp, d[0], d[1], d[2], d[3], d[4], d[5], v.divide, v.cooler,
                           v.profileType, v.degree, true, v.kind, v.baffle1, v.baffle2, v.inlet,
                           v.designNumber, v.draft);
        return;
    }
    // Through the worker, so that a line that cannot be built stops the rebuild.
    const Vec3f& a = record.StartPoint;
    const Vec3f& b = record.EndPoint;
    COCCGeometry().BuildStraightLine(a.x, a.y, a.z, b.x, b.y, b.z, d[0], d[1], d[2], d[3], d[4],
                                     d[5], v.divide, v.cooler, v.profileType, v.degree, true,
                                     v.kind, v.baffle1, v.baffle2, v.inlet, v.designNumber,
                                     CString(), v.draft);
}

}  // namespace

void IGES_GUI::GetChannelDesignInfo_ForVolumeLines(std::vector<fcpChannelDesignInfo>& records) {
    COCCGeometry worker;
    worker.UpdateVolumeLineDesignNumbers();
    worker.GetChannelDesignInfo_ForVolumeLines(records);
}

void IGES_GUI::ChannelDesignInfo_ToVolumeLines(int mode, std::vector<fcpChannelDesignInfo>& records,
                                               std::vector<fcpChannelDesignInfo>& setAside,
                                               std::vector<CString>& reported, bool skipMarked) {
    if (records.empty()) return;
    // The caller's lists change only when the rebuild completes.
    std::vector<fcpChannelDesignInfo> refreshed = records, aside;
    std::vector<CString> newReported = reported;
    const bool done =
        RunRebuild(m_ForgeApp, L"ChannelDesignInfo_ToVolumeLines", [&](HostSelection& host) {
            ClearVolumeLinesData(false);
            for (fcpChannelDesignInfo& record : refreshed) {
                if (!record.SketchReference.IsEmpty()) {
                    record.SketchReference = RefreshedReference(*this, record.SketchReference);
                    if (!record.SketchReference.IsEmpty() && record.Flag)
                        newReported.push_back(record.SketchReference);
                }
                const int32_t kind = record.ChannelKind;
                if ((mode == 2 && (kind == kDesignCooling || kind == kDesignHeater)) ||
                    (mode == 1 && kind == kDesignRunner)) {
                    aside.push_back(record);
                    continue;
                }
                if (skipMarked && record.State != 0) continue;
                CComPtr<IForgeSketchSegment> segment;
                if (!record.SketchReference.IsEmpty()) {
                    segment = SketchSegmentOf(*this, record.SketchReference);
                    if (!segment) continue;
                }
                BuildRecordLine(*this, host, record, segment);
            }
            host.Clear();
            if (mode != 2) {
                std::vector<int> every;
                SetBubblerInletDir_ForVolumeLines(every, false);
            }
        });
    if (!done) return;
    records.swap(refreshed);
    setAside.swap(aside);
    reported.swap(newReported);
}

void IGES_GUI::SaveChannelInfo_ToVolumeLines(std::vector<fcpChannelDesignInfo>& records,
                                             std::vector<bool>& doneFlags) {
    RunRebuild(m_ForgeApp, L"SaveChannelInfo_ToVolumeLines", [&](HostSelection& host) {
        for (size_t k = 0; k < records.size(); ++k) {
            if (k < doneFlags.size() && doneFlags[k]) continue;
            const fcpChannelDesignInfo& record = records[k];
            host.Clear();
            CComPtr<IForgeSketchSegment> segment;
            if (!record.SketchReference.IsEmpty()) {
                segment = SketchSegmentOf(*this, record.SketchReference);
                if (!segment) continue;  // gone, or no sketch segment
            }
            BuildRecordLine(*this, host, record, segment);
        }
        host.Clear();
    });
}

void IGES_GUI::RemoveNoUseVolumeLines(int mode, std::vector<fcpChannelDesignInfo>& records,
                                      std::vector<fcpChannelDesignInfo>& removedSide) {
    // Without a document to ask, a reference cannot be told gone: it is kept as it is.
    CComPtr<IForgeDocExtension> extension;
    extension.Attach(GetFcxActiveModelDocExtension());
    if (extension)
        for (fcpChannelDesignInfo& record : records)
            if (!record.SketchReference.IsEmpty())
                record.SketchReference = RefreshedReference(*this, record.SketchReference);
    COCCGeometry().RemoveNoUseVolumeLines(mode, records, removedSide);
}
