// The route requests' fixture: the pipe-body fixture's lines with a clean model, a scratch
// folder for the requests' paths and the objects they make, and the solids they return.
#pragma once

#include <memory>
#include <string>

#include "../pipes/PipeBodyFixture.h"
#include "ModelFixture.h"
#include "corvane/SurfaceData.h"
#include "geoweave/cad/CadTestSupport.h"
#include "trellis/SolidMesh.h"

namespace geoweave_test {

/// A solid returned by a channel request, freed at the end of the test.
struct SolidDeleter {
    void operator()(CSolidDataNew* s) const { DeleteSolidDataNew(s, true); }
};
using SolidPtr = std::unique_ptr<CSolidDataNew, SolidDeleter>;

/// The length of a cell or node vector of a solid; 0 for none.
template <class V>
int CountOf(const V* vector) {
    return vector == nullptr ? 0 : int(vector->size());
}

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
