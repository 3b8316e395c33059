// A fixture for the sketch walkers: a host application whose active document holds sketches
// drawn through its sketch model, bound to the facade, over the emptied volume-line model.
#pragma once

#include "ChannelFixture.h"
#include "forge/ForgeDocument.h"
#include "forge/ForgeHostApp.h"
#include "forge/ForgeSketchModel.h"

namespace geoweave_test {

class SketchTest : public VolumeLineTest {
protected:
    void SetUp() override {
        VolumeLineTest::SetUp();
        app.Attach(CForgeHostApp::Create());
        doc.Attach(CForgeDocument::Create());
        app->SetActiveDocument(doc);
        gui.SetHalyard(app, 0);
    }
    void TearDown() override {
        gui.SetHalyard(nullptr, 0);
        VolumeLineTest::TearDown();
    }

    CForgeSketchModel& Model() { return doc->Sketches(); }
    /// Adds the entity to the document's selection.
    void Select(IDispatch* entity) { doc->SelectObject(entity, VARIANT_TRUE, nullptr, nullptr); }
    LONG SelectionCount() {
        LONG count = -1;
        doc->GetSelectedObjectCount(-1, &count);
        return count;
    }
    /// The text form of an entity's persistent reference.
    CString Reference(IDispatch* entity) {
        return gui.GetFcxCADPersistReference(entity, nullptr, nullptr, true);
    }

    CComPtr<CForgeHostApp> app;
    CComPtr<CForgeDocument> doc;
};

/// Sketch coordinates (metres).
struct P3 {
    double v[3];
    operator const double*() const { return v; }
};

}  // namespace geoweave_test
