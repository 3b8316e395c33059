// The route requests' fixture: the pipe-body fixture's lines with a clean model, a scratch
// folder for the requests' paths and the objects they make.
#pragma once

#include <string>

#include "../pipes/PipeBodyFixture.h"
#include "ModelFixture.h"
#include "corvane/SurfaceData.h"
#include "geoweave/cad/CadTestSupport.h"

namespace geoweave_test {

class RouteRequestTest : public PipeBodyTest {
protected:
    void SetUp() override {
        PipeBodyTest::SetUp();
        ResetModel();
    }
    void TearDown() override {
        for (CSurfaceData* object : objects) delete object;
        objects.RemoveAll();
        ResetModel();
        PipeBodyTest::TearDown();
    }
    CString PathIn(const std::string& name) const { return CString::FromUtf8(dir.Path(name)); }

    cadtest::TempDir dir;
    CArray<CSurfaceData*> objects;
    IGES_GUI gui;
};

}  // namespace geoweave_test
