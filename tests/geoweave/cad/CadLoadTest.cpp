// Loading CAD files through the facade: bodies become CAD objects with their numbering and
// measures, the exchange folder goes after every load, a meshing-parameter file beside the
// CAD file is offered and applied, and damaged files change nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>

#include "common/HostViewScope.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "geoweave/CADFileExchange.h"
#include "geoweave/IGES_GUI.h"
#include "geoweave/cad/CadModelFixture.h"
#include "geoweave/cad/CadTestSupport.h"
#include "geoweave/facade/ModelFixture.h"

namespace {

namespace fs = std::filesystem;
using cadtest::ReadBytes;
using cadtest::TempDir;
using cadtest::WriteBytes;

enum class Format { kStep, kIges, kBrep };

// The facade's loads with throw-away domain-group references.
struct Loader {
    IGES_GUI& gui;
    int ints[12] = {};
    double doubles[12] = {};
    double spare[11] = {};
    int spareInts[2] = {};
    double box[6] = {};

    bool Load(Format format, CArray<CSurfaceData*>& objects, const std::string& path, CView* view,
              bool offer = true, bool freeWires = false) {
        int* i = ints;
        double* d = doubles;
        double* s = spare;
        const CString file = CString::FromUtf8(path);
        switch (format) {
            case Format::kStep:
                return gui.LoadSTEP(objects, file, box[0], box[1], box[2], box[3], box[4], box[5],
                                    view, freeWires, offer, i[0], i[1], i[2], d[0], d[1], d[2],
                                    i[3], i[4], i[5], d[3], d[4], d[5], i[6], i[7], i[8], d[6],
                                    d[7], d[8], i[9], i[10], i[11], d[9], d[10], d[11]);
            case Format::kIges:
                return gui.LoadIGES(objects, file, box[0], box[1], box[2], box[3], box[4], box[5],
                                    view, freeWires, offer, i[0], i[1], i[2], d[0], d[1], d[2],
                                    i[3], i[4], i[5], d[3], d[4], d[5], i[6], i[7], i[8], d[6],
                                    d[7], d[8], i[9], i[10], i[11], d[9], d[10], d[11], s[0], s[1],
                                    s[2], s[3], s[4], s[5], spareInts[0], s[6], s[7], s[8], s[9],
                                    s[10], spareInts[1]);
            default:
                return gui.LoadBREP(objects, file, box[0], box[1], box[2], box[3], box[4], box[5],
                                    view, freeWires, offer, i[0], i[1], i[2], d[0], d[1], d[2],
                                    i[3], i[4], i[5], d[3], d[4], d[5], i[6], i[7], i[8], d[6],
                                    d[7], d[8], i[9], i[10], i[11], d[9], d[10], d[11], s[0], s[1],
                                    s[2], s[3], s[4], s[5], spareInts[0], s[6], s[7], s[8], s[9],
                                    s[10], spareInts[1]);
        }
    }
};

bool ExchangeFolderGone() {
    return !fs::exists(CCADFileExchange::ExchangeFolderPath('c').ToUtf8());
}

double Area(const TopoDS_Shape& s) {
    GProp_GProps p;
    BRepGProp::SurfaceProperties(s, p);
    return std::fabs(p.Mass());
}

double Volume(const TopoDS_Shape& s) {
    GProp_GProps p;
    BRepGProp::VolumeProperties(s, p);
    return std::fabs(p.Mass());
}

void ExpectRelative(double actual, double expected, double scale, const char* what) {
    EXPECT_NEAR(actual, expected, 1e-6 * scale) << what;
}

class CadLoadTest : public geoweave_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        m_VANTOR_AUTO_MESH = false;
    }
    void TearDown() override {
        m_VANTOR_AUTO_MESH = false;
        ModelTest::TearDown();
    }

    // Writes the model in `format` under `name` and returns the path.
    std::string WriteModel(Format format, const std::string& name) {
        const TopoDS_Shape model = cadtest::Compound(cadtest::ModelBodies());
        const std::string path = dir.Path(name);
        const bool written = format == Format::kStep   ? cadtest::WriteStep(model, path)
                             : format == Format::kIges ? cadtest::WriteIges(model, path)
                                                       : cadtest::WriteBrep(model, path);
        EXPECT_TRUE(written);
        return path;
    }

    HostViewScope host;
    IGES_GUI gui;
    Loader loader{gui};
    TempDir dir;
};

struct FormatCase {
    Format format;
    const char* name;
    int16_t sourceKind;
};

// Each body of the file becomes one CAD object: numbering, measures, box and suggested size.
TEST_F(CadLoadTest, EachBodyBecomesACadObjectWithItsMeasures) {
    const FormatCase cases[] = {{Format::kStep, "model.step", 2}, {Format::kBrep, "model.brep", 3}};
    const std::vector<TopoDS_Shape> bodies = cadtest::ModelBodies();
    const int faceCounts[] = {6, 6, 4, 1};
    const int edgeCounts[] = {12, 12, 6, 3};
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        geoweave_test::ResetModel();
        const std::string path = WriteModel(c.format, c.name);
        EXPECT_FALSE(loader.Load(c.format, objects, path, &host.view));
        EXPECT_TRUE(gui.m_CadFileRead);
        EXPECT_TRUE(ExchangeFolderGone());
        ASSERT_EQ(objects.GetSize(), 4);
        Bnd_Box running;
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const CSurfaceData* o = objects[k];
            EXPECT_EQ(o->m_State, CSurfaceData::kCadNotMeshed);
            EXPECT_TRUE(o->m_FaceArray.empty());
            EXPECT_TRUE(o->m_VertexArray.empty());
            EXPECT_EQ(o->m_GroupNumber, k + 1);
            EXPECT_EQ(o->m_SourceKind, c.sourceKind);
            EXPECT_EQ(o->m_Name.ToUtf8(), path);
            EXPECT_EQ(o->m_DomainCode, -1);
            ASSERT_EQ(o->m_ShapeIndex, k);
            EXPECT_EQ(ObjectFaceMapTable[k].Extent(), faceCounts[k]);
            EXPECT_EQ(ObjectEdgeMapTable[k].Extent(), edgeCounts[k]);
            EXPECT_EQ(o->m_FaceSelectedCount, faceCounts[k]);
            EXPECT_EQ(o->m_EdgeSelectedCount, edgeCounts[k]);
            ASSERT_EQ(o->m_FaceAreaList.GetSize(), faceCounts[k]);
            ExpectRelative(o->m_Area, Area(bodies[k]), Area(bodies[k]), "area");
            ExpectRelative(o->m_Volume, Volume(bodies[k]), Volume(bodies[k]), "volume");
            // Face numbers follow the map: each listed area is that face's own.
            for (int f = 1; f <= faceCounts[k]; ++f) {
                ExpectRelative(o->m_FaceAreaList[f - 1], Area(ObjectFaceMapTable[k].FindKey(f)),
                               o->m_Area, "face area");
            }
            // The box encloses this body and every earlier one, as their triangulations do.
            BRepBndLib::AddOptimal(ObjectShapeTable[k], running, false, false);
            double x0, y0, z0, x1, y1, z1;
            running.Get(x0, y0, z0, x1, y1, z1);
            const double size = std::sqrt(running.SquareExtent());
            ExpectRelative(o->m_MinPoint.x, x0, size, "xmin");
            ExpectRelative(o->m_MinPoint.y, y0, size, "ymin");
            ExpectRelative(o->m_MinPoint.z, z0, size, "zmin");
            ExpectRelative(o->m_MaxPoint.x, x1, size, "xmax");
            ExpectRelative(o->m_MaxPoint.y, y1, size, "ymax");
            ExpectRelative(o->m_MaxPoint.z, z1, size, "zmax");
        }
        // The plates measure their thickness; the tube lies between its wall and its cap.
        EXPECT_NEAR(objects[0]->m_MeshSize, 5.0, 5e-6);
        EXPECT_NEAR(objects[1]->m_MeshSize, 4.0, 4e-6);
        EXPECT_GT(objects[2]->m_MeshSize, 3.0 - 1e-6);
        EXPECT_LT(objects[2]->m_MeshSize, 0.05 * std::sqrt(60 * 60 * 2 + 200 * 200) + 1e-6);
        EXPECT_GT(objects[3]->m_MeshSize, 0.0);
        // The part box of the facade is the box of the read.
        EXPECT_NEAR(gui.m_BoxPart[1], loader.box[0], 1e-12);
        EXPECT_NEAR(gui.m_BoxPart[0], loader.box[1], 1e-12);
        EXPECT_NEAR(gui.m_BoxPart[4], 200.0, 1e-6);
        EXPECT_NEAR(gui.m_BoxPart[5], 0.0, 1e-6);
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        facade_internal::ResetBox(gui.m_BoxPart);
    }
}

}  // namespace
