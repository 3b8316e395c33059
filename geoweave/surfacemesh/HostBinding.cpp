// The host's bodies, groups and view bound for surface meshing, and their release.
#include <glib.h>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "forge/ForgeApp.h"
#include "mfc/Exceptions.h"

GHashTable* HostBodyEntityTable = nullptr;
bool HostBodyClosedQuery = false;
CView* FacetorProgressView = nullptr;
IForgeApp* ForgeHostApplication = nullptr;
long ForgeEntityKey = 0;
CArray<GHashTable*> CoincidentGroupTable;
GHashTable* CoincidentFaceTable = nullptr;
CArray<int> SelectedGroupIds;

void COCCGeometry::SetForgecadBodyData(CArray<CComPtr<IForgeBody>>& bodies,
                                       CArray<CComPtr<IForgeBody>>& numberedBodies,
                                       GHashTable* table, bool closedQuery) {
    // Emptying a stored array that is also the argument would lose the bodies being handed
    // over, so such a call is refused before anything changes.
    for (const CArray<CComPtr<IForgeBody>>& stored : ForgecadBodyTable) {
        if (&stored == &bodies || &stored == &numberedBodies) throw CInvalidArgException();
    }
    RemoveForgecadBodyData();
    // One by one: each element takes its own reference.
    for (int i = 0; i < bodies.GetSize(); ++i) ForgecadBodyTable[0].Add(bodies[i]);
    for (int i = 0; i < numberedBodies.GetSize(); ++i) ForgecadBodyTable[1].Add(numberedBodies[i]);
    HostBodyEntityTable = table;
    HostBodyClosedQuery = closedQuery;
}

void COCCGeometry::RemoveForgecadBodyData() {
    for (CArray<CComPtr<IForgeBody>>& stored : ForgecadBodyTable) {
        if (!stored.IsEmpty()) stored.RemoveAll();
    }
    HostBodyClosedQuery = false;
    HostBodyEntityTable = nullptr;
}

void COCCGeometry::SetFacetorInit(CView* view) { FacetorProgressView = view; }

void COCCGeometry::SetCoincidentGroupInformation(CArray<GHashTable*>& groups, GHashTable* faces) {
    CoincidentGroupTable.Copy(groups);
    CoincidentFaceTable = faces;
}

void COCCGeometry::SetHalyard(IForgeApp* app, long key) {
    // The process-wide pointer holds its own reference, so that the application outlives
    // every facade object that bound it until it is replaced.
    if (app) app->AddRef();
    IForgeApp* old = ForgeHostApplication;
    ForgeHostApplication = app;
    ForgeEntityKey = key;
    if (old) old->Release();
}

void COCCGeometry::RemoveCoincidentGroupInformation() {
    CoincidentGroupTable.RemoveAll();
    for (int i = 0; i < CoincidentGroupIdLists.GetSize(); ++i)
        CoincidentGroupIdLists[i].RemoveAll();
    CoincidentGroupIdLists.RemoveAll();
}

void COCCGeometry::SetSelectGroupIds(CArray<int>& ids) { SelectedGroupIds.Copy(ids); }
