// IGES_GUI: binding the host application, view, bodies and body groups, forwarded to the
// per-call worker.
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"

void IGES_GUI::SetHalyard(IForgeApp* app, long key) {
    m_ForgeApp = app;
    // Where long has 64 bits, the cookie keeps the low 32 (0x100000001 becomes 1), while the
    // worker receives the full key.
    m_ForgeCookie = static_cast<int32_t>(key);
    COCCGeometry worker;
    worker.SetHalyard(app, key);
}

void IGES_GUI::SetFacetorInit(CView* view) {
    // The worker ends with this call, so a binding outlasts it only if held outside that object.
    COCCGeometry worker;
    worker.SetFacetorInit(view);
}

void IGES_GUI::SetForgecadBodyData(CArray<CComPtr<IForgeBody>>& bodies,
                                   CArray<CComPtr<IForgeBody>>& numberedBodies, GHashTable* table,
                                   bool closedQuery) {
    COCCGeometry worker;
    worker.SetForgecadBodyData(bodies, numberedBodies, table, closedQuery);
}

void IGES_GUI::RemoveForgecadBodyData() {
    // This is a different worker from the one that did the binding, so its own members hold
    // nothing from that call.
    COCCGeometry worker;
    worker.RemoveForgecadBodyData();
}

// The tables are passed on as raw pointers; no reference is taken or released here.
void IGES_GUI::SetCoincidentGroupInformation(CArray<GHashTable*>& groups, GHashTable* faces) {
    COCCGeometry worker;
    worker.SetCoincidentGroupInformation(groups, faces);
}

void IGES_GUI::SetSelectGroupIds(CArray<int>& ids) {
    COCCGeometry worker;
    worker.SetSelectGroupIds(ids);
}

void IGES_GUI::RemoveCoincidentGroupInformation() {
    COCCGeometry worker;
    worker.RemoveCoincidentGroupInformation();
}
