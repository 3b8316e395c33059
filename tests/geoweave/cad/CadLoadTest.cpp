// Loading CAD files through the facade: bodies become CAD objects with their numbering and
// measures, the exchange folder goes after every load, a meshing-parameter file beside the
// CAD file is offered and applied, and damaged files change nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/HostViewScope.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "geoweave/CADFileExchange.h"
#include "geoweave/CadImportMeasures.h"
#include "geoweave/CadReader.h"
#include "geoweave/IGES_GUI.h"
#include "geoweave/cad/CadModelFixture.h"
#include "geoweave/cad/CadTestSupport.h"
#include "geoweave/facade/ModelFixture.h"
#include "win/ChildProcess.h"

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

    // Writes the model in `format` under `name` and returns the path. Each format is written
    // by Open CASCADE once per process; later copies take the same bytes.
    std::string WriteModel(Format format, const std::string& name) {
        static std::map<Format, std::string> written;
        const std::string path = dir.Path(name);
        const auto known = written.find(format);
        if (known != written.end()) {
            WriteBytes(path, known->second);
            return path;
        }
        const TopoDS_Shape model = cadtest::Compound(cadtest::ModelBodies());
        const bool done = format == Format::kStep   ? cadtest::WriteStep(model, path)
                          : format == Format::kIges ? cadtest::WriteIges(model, path)
                                                    : cadtest::WriteBrep(model, path);
        EXPECT_TRUE(done);
        if (done) written.emplace(format, ReadBytes(path));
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

// Loads in a scope that skips one measure leave its field at 0 and give every other measure and
// the box to the bit; an inner scope that measures, and the end of the scope, bring it back.
template <class Scope>
void ExpectTheScopeSkipsOnly(double CSurfaceData::*skipped,
                             const std::function<CArray<CSurfaceData*>&()>& load) {
    struct Measures {
        std::vector<double> others;   // per object: every measure but the skipped one, box
        std::vector<double> skipped;  // per object
    };
    const auto measure = [&]() {
        Measures m;
        for (const CSurfaceData* o : load()) {
            for (double CSurfaceData::*field :
                 {&CSurfaceData::m_Area, &CSurfaceData::m_Volume, &CSurfaceData::m_MeshSize,
                  &CSurfaceData::m_MinCadEdgeLength}) {
                if (field != skipped) m.others.push_back(o->*field);
            }
            for (int f = 0; f < o->m_FaceAreaList.GetSize(); ++f)
                m.others.push_back(o->m_FaceAreaList[f]);
            m.others.insert(m.others.end(), {o->m_MinPoint.x, o->m_MinPoint.y, o->m_MinPoint.z,
                                             o->m_MaxPoint.x, o->m_MaxPoint.y, o->m_MaxPoint.z});
            m.skipped.push_back(o->*skipped);
        }
        return m;
    };
    const Measures plain = measure();
    ASSERT_EQ(plain.skipped.size(), 4u);
    for (double value : plain.skipped) EXPECT_GT(value, 0.0);
    {
        const Scope off(false);
        const Measures without = measure();
        EXPECT_EQ(without.others, plain.others);
        EXPECT_EQ(without.skipped, std::vector<double>(4, 0.0));
        {
            const Scope on(true);
            EXPECT_EQ(measure().skipped, plain.skipped);
        }
        EXPECT_EQ(measure().skipped, std::vector<double>(4, 0.0));
    }
    const Measures after = measure();
    EXPECT_EQ(after.others, plain.others);
    EXPECT_EQ(after.skipped, plain.skipped);
}

TEST_F(CadLoadTest, ScopesThatSkipTheVolumesOrTheSizeEstimatesChangeNothingElse) {
    const auto load = [&]() -> CArray<CSurfaceData*>& {
        geoweave_test::ResetModel();
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        EXPECT_FALSE(
            loader.Load(Format::kStep, objects, WriteModel(Format::kStep, "m.step"), &host.view));
        return objects;
    };
    {
        SCOPED_TRACE("volumes");
        ExpectTheScopeSkipsOnly<CadVolumeScope>(&CSurfaceData::m_Volume, load);
    }
    {
        SCOPED_TRACE("size estimates");
        ExpectTheScopeSkipsOnly<CadSizeEstimateScope>(&CSurfaceData::m_MeshSize, load);
    }
    for (CSurfaceData* o : objects) delete o;
    objects.RemoveAll();
}

// IGES faces are sewn into one solid; a face that sewing leaves outside every shell becomes
// the free-face object beside it.
TEST_F(CadLoadTest, IgesFacesAreSewnIntoOneSolidBesideTheLooseFaces) {
    const std::string path = WriteModel(Format::kIges, "model.igs");
    EXPECT_FALSE(loader.Load(Format::kIges, objects, path, &host.view));
    EXPECT_TRUE(gui.m_CadFileRead);
    EXPECT_TRUE(ExchangeFolderGone());
    ASSERT_EQ(objects.GetSize(), 2);
    const std::vector<TopoDS_Shape> bodies = cadtest::ModelBodies();
    const double solidsArea = Area(bodies[0]) + Area(bodies[1]) + Area(bodies[2]);
    const double solidsVolume = Volume(bodies[0]) + Volume(bodies[1]) + Volume(bodies[2]);
    EXPECT_EQ(ObjectFaceMapTable[0].Extent(), 16);
    ExpectRelative(objects[0]->m_Area, solidsArea, solidsArea, "area");
    ExpectRelative(objects[0]->m_Volume, solidsVolume, solidsVolume, "volume");
    EXPECT_EQ(ObjectFaceMapTable[1].Extent(), 1);
    ExpectRelative(objects[1]->m_Area, Area(bodies[3]), Area(bodies[3]), "face area");
    for (const CSurfaceData* o : objects) {
        EXPECT_EQ(o->m_SourceKind, 1);
        EXPECT_EQ(o->m_State, CSurfaceData::kCadNotMeshed);
        EXPECT_GT(o->m_MeshSize, 0.0);
    }
}

// A shell that sewing leaves open stays beside the solid of the closed ones: inside it, it
// would fail the shape check for the whole solid, which then came apart into loose faces.
TEST_F(CadLoadTest, AnOpenIgesShellStaysBesideTheSolidItWouldSpoil) {
    // A 10 mm cube, and beside it a box with its top face missing (five faces, open).
    const TopoDS_Shape cube = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10)).Shape();
    std::vector<TopoDS_Shape> parts = {cube};
    const TopoDS_Shape tray = BRepPrimAPI_MakeBox(gp_Pnt(50, 0, 0), gp_Pnt(60, 10, 10)).Shape();
    for (TopExp_Explorer f(tray, TopAbs_FACE); f.More(); f.Next()) {
        Bnd_Box box;
        BRepBndLib::Add(f.Current(), box);
        if (box.CornerMin().Z() < 9.0) parts.push_back(f.Current());
    }
    ASSERT_EQ(parts.size(), 6u);
    const std::string path = dir.Path("cube_and_tray.igs");
    ASSERT_TRUE(cadtest::WriteIges(cadtest::Compound(parts), path));
    EXPECT_FALSE(loader.Load(Format::kIges, objects, path, &host.view));
    ASSERT_EQ(objects.GetSize(), 2);
    EXPECT_EQ(ShapeDefectStatus, 0);
    EXPECT_EQ(ObjectShapeTable[objects[0]->m_ShapeIndex].ShapeType(), TopAbs_SOLID);
    EXPECT_EQ(ObjectFaceMapTable[objects[0]->m_ShapeIndex].Extent(), 6);
    ExpectRelative(objects[0]->m_Volume, 1000.0, 1000.0, "volume");
    EXPECT_EQ(ObjectShapeTable[objects[1]->m_ShapeIndex].ShapeType(), TopAbs_SHELL);
    EXPECT_EQ(ObjectFaceMapTable[objects[1]->m_ShapeIndex].Extent(), 5);
}

// A solid without a face (some files hold one among their bodies) is no body: nothing could
// mesh it, and the bodies around it keep their order.
TEST_F(CadLoadTest, ASolidWithoutAFaceIsNoBody) {
    TopoDS_Solid empty;
    BRep_Builder().MakeSolid(empty);
    const std::string path = dir.Path("with_empty.brep");
    ASSERT_TRUE(
        cadtest::WriteBrep(cadtest::Compound({cadtest::PlateA(), empty, cadtest::Tube()}), path));
    EXPECT_FALSE(loader.Load(Format::kBrep, objects, path, &host.view));
    ASSERT_EQ(objects.GetSize(), 2);
    ExpectRelative(objects[0]->m_Volume, Volume(cadtest::PlateA()), 30000.0, "plate");
    ExpectRelative(objects[1]->m_Volume, Volume(cadtest::Tube()), 107442.0, "tube");
    EXPECT_EQ(objects[1]->m_GroupNumber, 2);  // the body number the import gave it
}

// A host's check of the bodies sees the shapes the import would store, in its order (a solid
// without a face is no body; an open shell and the free faces are bodies of their own), and a
// refusal comes before the import: nothing is registered, measured or triangulated, and the
// load fails without a message box, the check's reason kept.
TEST_F(CadLoadTest, ABodiesCheckSeesTheImportsBodiesAndRefusesBeforeTheImport) {
    TopoDS_Solid empty;
    BRep_Builder builder;
    builder.MakeSolid(empty);
    TopoDS_Shell cup;  // the box of plate B without its top face
    builder.MakeShell(cup);
    for (TopExp_Explorer f(cadtest::PlateB(), TopAbs_FACE); f.More(); f.Next()) {
        Bnd_Box bounds;
        BRepBndLib::Add(f.Current(), bounds);
        if (bounds.CornerMin().Z() < 8.0) builder.Add(cup, f.Current());
    }
    const std::string path = dir.Path("mixed.brep");
    ASSERT_TRUE(cadtest::WriteBrep(
        cadtest::Compound({cadtest::PlateA(), empty, cup, cadtest::PeriodicFace()}), path));
    auto faces = [](const TopoDS_Shape& s) {
        TopTools_IndexedMapOfShape map;
        TopExp::MapShapes(s, TopAbs_FACE, map);
        return map;
    };

    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "admitted");
        CArray<CSurfaceData*> loaded;
        std::vector<TopoDS_Shape> seen;
        const int shapesBefore = ObjectShapeTable.GetSize();
        const int boxesBefore = host.view.Count(CRecordingView::kMessageBox);
        CadReaderScope reader(CadReaderLimits{});
        reader.SetBodiesCheck([&](const std::vector<TopoDS_Shape>& bodies) {
            seen = bodies;
            return refuse ? std::string("not these bodies") : std::string();
        });
        loader.Load(Format::kBrep, loaded, path, &host.view, /*offer=*/false);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].ShapeType(), TopAbs_SOLID);
        EXPECT_EQ(seen[1].ShapeType(), TopAbs_SHELL);
        EXPECT_EQ(faces(seen[2]).Extent(), 1);
        if (refuse) {
            EXPECT_FALSE(gui.m_CadFileRead);
            EXPECT_EQ(reader.Refusal(), "not these bodies");
            EXPECT_EQ(loaded.GetSize(), 0);
            EXPECT_EQ(ObjectShapeTable.GetSize(), shapesBefore);
            EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), boxesBefore);
            EXPECT_TRUE(ExchangeFolderGone());
            continue;
        }
        EXPECT_TRUE(gui.m_CadFileRead);
        EXPECT_TRUE(reader.Refusal().empty());
        ASSERT_EQ(loaded.GetSize(), 3);
        for (int k = 0; k < 3; ++k) {
            const TopTools_IndexedMapOfShape stored =
                faces(ObjectShapeTable[loaded[k]->m_ShapeIndex]);
            const TopTools_IndexedMapOfShape checked = faces(seen[static_cast<size_t>(k)]);
            ASSERT_EQ(stored.Extent(), checked.Extent()) << "body " << k + 1;
            for (int f = 1; f <= checked.Extent(); ++f)
                EXPECT_TRUE(stored.Contains(checked(f))) << "body " << k + 1;
        }
        for (CSurfaceData* o : loaded) delete o;
    }
}

// The settings saved beside the CAD file come back when the user agrees: the listed file is
// read once for its listed bodies, and each entry's code, size and local sizes go to the
// object of its body.
class ParameterFileLoadTest : public CadLoadTest {
protected:
    static constexpr UINT kTopmost = 0x00040000;

    // Loads the STEP model (written as `name`) plainly, codes and sizes its objects, adds
    // local sizes and saves the meshing-parameter file beside it; `bodyOfEntry1` renames what
    // entry 1 lists, `lastCode` is the type code of the last entry.
    std::string SaveModelSettings(int bodyOfEntry1 = 2, const std::string& name = "part.step",
                                  int lastCode = -50) {
        std::vector<std::string> files;
        return SaveModelSettings(bodyOfEntry1, name, {lastCode}, files);
    }

    // The same from one load for each type code of `lastCodes` in turn: `files` gets the bytes
    // of each saved file, and the last one stays beside the model.
    std::string SaveModelSettings(int bodyOfEntry1, const std::string& name,
                                  const std::vector<int>& lastCodes,
                                  std::vector<std::string>& files) {
        const std::string path = WriteModel(Format::kStep, name);
        EXPECT_FALSE(loader.Load(Format::kStep, objects, path, &host.view, /*offer=*/false));
        EXPECT_EQ(objects.GetSize(), 4);
        const int codes[] = {-1, 5, 4};
        for (int k = 0; k < 4; ++k) {
            if (k < 3) gui.SetMultiObjectType(objects, k, codes[k]);
            objects[k]->m_MeshSize = 1.5 + k;
        }
        objects[1]->m_GroupNumber = bodyOfEntry1;
        gui.AddAssignTriangleSizeFace(objects, 1, 2, 0.7, 0.1);
        gui.AddAssignTriangleSizeEdge(objects, 2, 3, 0.8, 0.2);
        CString cad = CString::FromUtf8(path);
        for (int lastCode : lastCodes) {
            gui.SetMultiObjectType(objects, 3, lastCode);
            gui.SaveFacetorMeshingParameter(objects, cad, 1, 1, 1, 1.0, 2.0, 1.2, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
            EXPECT_TRUE(fs::exists(dir.Path("part.mdata")));
            files.push_back(ReadBytes(dir.Path("part.mdata")));
        }
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        geoweave_test::ResetModel();
        host.view.Clear();
        host.view.SetString(675, L"Use the meshing parameters?");
        return path;
    }
};

TEST_F(ParameterFileLoadTest, AppliedWhenTheUserAgrees) {
    const std::string path = SaveModelSettings();
    host.view.messageBoxAnswer = IDYES;
    EXPECT_TRUE(loader.Load(Format::kStep, objects, path, &host.view));
    EXPECT_TRUE(gui.m_ParameterFileLoaded);
    EXPECT_TRUE(gui.m_CadFileRead);
    EXPECT_TRUE(ExchangeFolderGone());
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages()[0].text, L"Use the meshing parameters?");
    EXPECT_EQ(host.view.Messages()[0].styles, MB_YESNO | kTopmost);
    ASSERT_EQ(objects.GetSize(), 4);
    const int codes[] = {-1, 5, 4, -50};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(objects[k]->m_DomainCode, codes[k]);
        EXPECT_DOUBLE_EQ(objects[k]->m_MeshSize, 1.5 + k);
        EXPECT_EQ(objects[k]->m_SourceKind, 2);
    }
    ASSERT_EQ(AssignTriangleSizeTable.GetSize(), 2);
    EXPECT_EQ(AssignTriangleSizeTable[0].ObjectIndex, 1);
    EXPECT_EQ(AssignTriangleSizeTable[0].FaceIndex, 2);
    EXPECT_EQ(AssignTriangleSizeTable[1].ObjectIndex, 2);
    EXPECT_EQ(AssignTriangleSizeTable[1].EdgeIndex, 3);
    EXPECT_EQ(LoadedAssignTriangleSizeTable.GetSize(), 0);
    EXPECT_EQ(gui.LocalRefinementFlagCavity, 1);
    EXPECT_DOUBLE_EQ(gui.GradationCavity, 1.2);
    // The last object of the file (a part code) widened the part box.
    EXPECT_FALSE(facade_internal::IsEmptyBox(gui.m_BoxPart));
}

TEST_F(ParameterFileLoadTest, AnEntryWhoseBodyIsMissingIsSkipped) {
    const std::string path = SaveModelSettings(/*bodyOfEntry1=*/9);
    host.view.messageBoxAnswer = IDYES;
    EXPECT_TRUE(loader.Load(Format::kStep, objects, path, &host.view));
    // Bodies 1, 3 and 4 are listed and read; entry 1 names no body of the file.
    ASSERT_EQ(objects.GetSize(), 3);
    const int bodies[] = {1, 3, 4};
    const int codes[] = {-1, 4, -50};
    const double sizes[] = {1.5, 3.5, 4.5};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(objects[k]->m_GroupNumber, bodies[k]);
        EXPECT_EQ(objects[k]->m_DomainCode, codes[k]);
        EXPECT_DOUBLE_EQ(objects[k]->m_MeshSize, sizes[k]);
    }
    // Entry 1's local size went with it; entry 2's now names the object of body 3.
    ASSERT_EQ(AssignTriangleSizeTable.GetSize(), 1);
    EXPECT_EQ(AssignTriangleSizeTable[0].ObjectIndex, 1);
    EXPECT_EQ(AssignTriangleSizeTable[0].EdgeIndex, 3);
}

TEST_F(ParameterFileLoadTest, DeclinedOrNotOfferedReadsPlainly) {
    const std::string path = SaveModelSettings();
    struct Case {
        const char* name;
        Format format;
        bool offer, autoMesh;
        int answer;
        int questions;
    } cases[] = {
        {"the user declines", Format::kStep, true, false, IDNO, 1},
        {"not offered", Format::kStep, false, false, IDYES, 0},
        {"STEP with the auto-mesh switch", Format::kStep, true, true, IDYES, 0},
        {"IGES asks whatever the auto-mesh switch", Format::kIges, true, true, IDNO, 1},
        {"BREP asks whatever the auto-mesh switch", Format::kBrep, true, true, IDNO, 1},
    };
    // The IGES and BREP loads read their own copy of the model beside the same settings.
    const std::string paths[] = {path, WriteModel(Format::kIges, "part.igs"),
                                 WriteModel(Format::kBrep, "part.brep")};
    const int bodies[] = {4, 2, 4};  // IGES faces are sewn into one solid and a loose face
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.view.Clear();
        host.view.messageBoxAnswer = c.answer;
        m_VANTOR_AUTO_MESH = c.autoMesh;
        const int f = static_cast<int>(c.format);
        EXPECT_FALSE(loader.Load(c.format, objects, paths[f], &host.view, c.offer));
        m_VANTOR_AUTO_MESH = false;
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), c.questions);
        EXPECT_FALSE(gui.m_ParameterFileLoaded);
        EXPECT_TRUE(gui.m_CadFileRead);
        ASSERT_EQ(objects.GetSize(), bodies[f]);
        EXPECT_EQ(objects[1]->m_DomainCode, -1);
        EXPECT_GT(objects[1]->m_MeshSize, 0.0);  // estimated, not read
        EXPECT_EQ(AssignTriangleSizeTable.GetSize(), 0);
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        geoweave_test::ResetModel();
    }
}

// Each load picks the reader of a listed file from its extension: the STEP load whatever the
// case, the IGES and BREP loads only the upper- and lower-case spellings; other extensions
// are skipped without a message.
TEST_F(ParameterFileLoadTest, ListedExtensionsNameTheirReader) {
    struct Case {
        const char* listed;
        Format load;
        const char* loadName;
        int objectsRead;
    } cases[] = {
        {"part.Stp", Format::kStep, "part.step", 4},  {"part.Stp", Format::kIges, "part.igs", 0},
        {"part.stp", Format::kIges, "part.igs", 4},   {"part.STEP", Format::kBrep, "part.brep", 4},
        {"part.sTeP", Format::kBrep, "part.brep", 0}, {"part.x_t", Format::kStep, "part.step", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.listed) + " through " + c.loadName);
        SaveModelSettings(2, c.listed);
        host.view.messageBoxAnswer = IDYES;
        EXPECT_TRUE(loader.Load(c.load, objects, dir.Path(c.loadName), &host.view));
        EXPECT_TRUE(gui.m_ParameterFileLoaded);
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);  // the question only
        EXPECT_EQ(objects.GetSize(), c.objectsRead);
        EXPECT_EQ(gui.m_CadFileRead, c.objectsRead > 0);
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        geoweave_test::ResetModel();
        fs::remove(dir.Path(c.listed));
    }
}

// The box a listed file widens is the one of its last object's type code; the channel box
// carries its copy along, bound for bound.
TEST_F(ParameterFileLoadTest, TheLastObjectsTypeCodeChoosesTheBox) {
    struct Case {
        int lastCode;
        bool part, channel, mould;
    } cases[] = {
        {-50, true, false, false}, {-250, false, false, false}, {250, false, true, false},
        {7, false, true, false},   {4, false, false, true},
    };
    const double wide[6] = {1e9, -1e9, 1e9, -1e9, 1e9, -1e9};
    std::vector<int> lastCodes;
    for (const Case& c : cases) lastCodes.push_back(c.lastCode);
    std::vector<std::string> files;
    const std::string path = SaveModelSettings(2, "part.step", lastCodes, files);
    ASSERT_EQ(files.size(), lastCodes.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastCode);
        WriteBytes(dir.Path("part.mdata"), files[&c - cases]);
        for (double* box : {gui.m_BoxPart, gui.m_BoxChannel, gui.m_BoxMold})
            facade_internal::ResetBox(box);
        std::copy(wide, wide + 6, gui.m_BoxChannelCopy);
        host.view.messageBoxAnswer = IDYES;
        ASSERT_TRUE(loader.Load(Format::kStep, objects, path, &host.view));
        EXPECT_EQ(objects[3]->m_DomainCode, c.lastCode);
        EXPECT_EQ(!facade_internal::IsEmptyBox(gui.m_BoxPart), c.part);
        EXPECT_EQ(!facade_internal::IsEmptyBox(gui.m_BoxChannel), c.channel);
        EXPECT_EQ(!facade_internal::IsEmptyBox(gui.m_BoxMold), c.mould);
        if (c.channel) {
            EXPECT_TRUE(std::equal(gui.m_BoxChannel, gui.m_BoxChannel + 6, gui.m_BoxChannelCopy));
        } else {
            EXPECT_TRUE(std::equal(wide, wide + 6, gui.m_BoxChannelCopy));
        }
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        geoweave_test::ResetModel();
    }
}

// Entries naming one file are read together, in one read of that file, before the next file:
// the objects of the STEP file's two entries come first although an IGES entry lies between.
TEST_F(ParameterFileLoadTest, EntriesNamingOneFileAreReadTogether) {
    const std::string step = WriteModel(Format::kStep, "part.step");
    const std::string iges = WriteModel(Format::kIges, "insert.igs");
    EXPECT_FALSE(loader.Load(Format::kStep, objects, step, &host.view));
    EXPECT_FALSE(loader.Load(Format::kIges, objects, iges, &host.view));
    ASSERT_EQ(objects.GetSize(), 6);
    // Entries: STEP body 1, IGES body 1, STEP body 2.
    CSurfaceData* listed[3] = {objects[0], objects[4], objects[1]};
    for (int k : {2, 3, 5}) delete objects[k];
    objects.RemoveAll();
    const int codes[] = {-1, -2, -3};
    for (int k = 0; k < 3; ++k) {
        objects.Add(listed[k]);
        gui.SetMultiObjectType(objects, k, codes[k]);
    }
    CString cad = CString::FromUtf8(step);
    gui.SaveFacetorMeshingParameter(objects, cad, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0);
    for (CSurfaceData* o : objects) delete o;
    objects.RemoveAll();
    geoweave_test::ResetModel();
    host.view.Clear();

    host.view.messageBoxAnswer = IDYES;
    EXPECT_TRUE(loader.Load(Format::kStep, objects, step, &host.view));
    ASSERT_EQ(objects.GetSize(), 3);
    const int16_t kinds[] = {2, 2, 1};
    const int bodies[] = {1, 2, 1};
    const int readCodes[] = {-1, -3, -2};  // each entry's code goes to the object of its body
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(objects[k]->m_SourceKind, kinds[k]);
        EXPECT_EQ(objects[k]->m_GroupNumber, bodies[k]);
        EXPECT_EQ(objects[k]->m_DomainCode, readCodes[k]);
    }
}

// Local sizes read from a parameter file that lists no object must not reach a later load.
TEST_F(ParameterFileLoadTest, AFileWithoutObjectsLeavesNoSizesBehind) {
    const std::string path = SaveModelSettings();
    // Rename the section of the object entries, in the file's UTF-16 text.
    auto utf16 = [](const std::string& ascii) {
        std::string units;
        for (char ch : ascii) units += std::string{ch, '\0'};
        return units;
    };
    std::string text = ReadBytes(dir.Path("part.mdata"));
    const std::string key = utf16("[Object Number]");
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, key.size(), utf16("[Object Column]"));
    WriteBytes(dir.Path("part.mdata"), text);
    host.view.messageBoxAnswer = IDYES;
    EXPECT_FALSE(loader.Load(Format::kStep, objects, path, &host.view));
    EXPECT_FALSE(gui.m_ParameterFileLoaded);
    EXPECT_EQ(objects.GetSize(), 4);
    EXPECT_EQ(LoadedAssignTriangleSizeTable.GetSize(), 0);
    EXPECT_EQ(AssignTriangleSizeTable.GetSize(), 0);
}

// With free wires no parameter file is offered; the STEP load leaves the part box alone,
// the BREP load (like the IGES load) widens it by the free edges read.
TEST_F(ParameterFileLoadTest, FreeWireLoadsAndThePartBox) {
    SaveModelSettings();
    // The model with a free edge beside its bodies, in each format.
    std::vector<TopoDS_Shape> shapes = cadtest::ModelBodies();
    shapes.push_back(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 300), gp_Pnt(50, 0, 300)).Edge());
    const TopoDS_Shape wired = cadtest::Compound(shapes);
    const std::string paths[] = {dir.Path("part.step"), dir.Path("part.igs"),
                                 dir.Path("part.brep")};
    ASSERT_TRUE(cadtest::WriteStep(wired, paths[0]));
    ASSERT_TRUE(cadtest::WriteBrep(wired, paths[2]));
    const struct {
        Format format;
        bool widens;
    } cases[] = {{Format::kStep, false}, {Format::kBrep, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        host.view.Clear();
        host.view.messageBoxAnswer = IDYES;
        facade_internal::ResetBox(gui.m_BoxPart);
        EXPECT_FALSE(loader.Load(c.format, objects, paths[static_cast<int>(c.format)], &host.view,
                                 true, /*freeWires=*/true));
        EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
        EXPECT_TRUE(gui.m_CadFileRead);
        EXPECT_EQ(!facade_internal::IsEmptyBox(gui.m_BoxPart), c.widens);
        if (c.widens) {
            EXPECT_NEAR(gui.m_BoxPart[4], 300.0, 1e-6);  // the free edge's height
        }
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        geoweave_test::ResetModel();
    }
}

// The start and global sections of an IGES file with a terminate line that counts no entity.
std::string NoEntityIges(const std::string& iges) {
    std::string kept, line;
    int start = 0, global = 0;
    for (size_t at = 0; at < iges.size(); at = iges.find('\n', at) + 1) {
        line = iges.substr(at, iges.find('\n', at) - at);
        if (line.size() < 73) break;
        if (line[72] == 'S') ++start;
        if (line[72] == 'G') ++global;
        if (line[72] == 'S' || line[72] == 'G') kept += line + "\n";
        if (iges.find('\n', at) == std::string::npos) break;
    }
    char terminate[81];
    std::snprintf(terminate, sizeof terminate, "S%7dG%7dD%7dP%7d%40sT%7d", start, global, 0, 0, "",
                  1);
    return kept + terminate + "\n";
}

// Damaged or missing files show the reader's message and leave the model as it was.
TEST_F(CadLoadTest, DamagedFilesChangeNothing) {
    const std::string step = WriteModel(Format::kStep, "whole.step");
    const std::string text = ReadBytes(step);
    WriteBytes(dir.Path("truncated.step"), text.substr(0, text.size() / 2));
    WriteBytes(dir.Path("garbage.brep"), "this is not a shape\n\x01\x02 at all\n");
    WriteBytes(dir.Path("empty.igs"), NoEntityIges(ReadBytes(WriteModel(Format::kIges, "m.igs"))));
    struct Case {
        Format format;
        const char* file;
        const wchar_t* message;
    } cases[] = {
        {Format::kStep, "truncated.step", L"The STEP file is error"},
        {Format::kIges, "empty.igs", L"The IGES file format can't be accepted"},
        {Format::kBrep, "garbage.brep", L"The BREP file is error"},
        {Format::kBrep, "missing.brep", L"The BREP file is error"},
    };
    AddBox(0, 0, 0, 1, 1, 1);
    const double partBox[6] = {7, 3, 7, 3, 7, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        host.view.Clear();
        std::copy(partBox, partBox + 6, gui.m_BoxPart);
        gui.m_CadFileRead = true;
        EXPECT_FALSE(loader.Load(c.format, objects, dir.Path(c.file), &host.view));
        EXPECT_FALSE(gui.m_CadFileRead);
        EXPECT_EQ(objects.GetSize(), 1);
        EXPECT_EQ(ObjectShapeTable.GetSize(), 1);
        EXPECT_EQ(ObjectFaceMapTable.GetSize(), 1);
        EXPECT_TRUE(std::equal(partBox, partBox + 6, gui.m_BoxPart));
        EXPECT_TRUE(ExchangeFolderGone());
        ASSERT_GE(host.view.Count(CRecordingView::kMessageBox), 1);
        EXPECT_EQ(host.view.Messages().back().text, c.message);
    }
}

// A missing STEP file fails at each step of its preparation, each with its message.
TEST_F(CadLoadTest, AMissingStepFileReportsEachStep) {
    EXPECT_FALSE(loader.Load(Format::kStep, objects, dir.Path("none.step"), &host.view));
    std::vector<std::wstring> texts;
    for (const auto& m : host.view.Messages()) texts.push_back(m.text.str());
    EXPECT_EQ(texts, (std::vector<std::wstring>{L" File can't open", L"File can not read",
                                                L"The STEP file is error"}));
    EXPECT_TRUE(ExchangeFolderGone());
    EXPECT_FALSE(gui.m_CadFileRead);
}

// The user's file is only read: a read-only STEP file with LF line ends keeps its bytes and
// its attribute, and its rewritten copy loads.
TEST_F(CadLoadTest, TheUsersFileIsNeverChanged) {
    const std::string crlf = ReadBytes(WriteModel(Format::kStep, "crlf.step"));
    std::string lf;
    for (char ch : crlf) {
        if (ch != '\r') lf += ch;
    }
    const std::string path = dir.Path("lf.step");
    WriteBytes(path, lf);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(loader.Load(Format::kStep, objects, path, &host.view));
    EXPECT_TRUE(gui.m_CadFileRead);
    EXPECT_EQ(objects.GetSize(), 4);
    EXPECT_EQ(ReadBytes(path), lf);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_TRUE(ExchangeFolderGone());
    ::chmod(path.c_str(), 0644);
}

TEST_F(CadLoadTest, NothingWithoutAView) {
    gui.m_ParameterFileLoaded = true;
    EXPECT_FALSE(loader.Load(Format::kStep, objects, WriteModel(Format::kStep, "m.step"), nullptr));
    EXPECT_TRUE(gui.m_ParameterFileLoaded);
    EXPECT_EQ(objects.GetSize(), 0);
    EXPECT_TRUE(host.view.Messages().empty());
}

// Sets an environment variable, which the reader helper inherits, while it lives.
class VariableScope {
public:
    VariableScope(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv(name, value, 1);
    }
    ~VariableScope() {
        if (m_had) {
            setenv(m_name, m_old.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// The files are read in a helper program: whatever ends it (a crash, a hang past the time
// limit, memory past its limit, a malformed answer, no program at all) fails the load with
// the reader's message for a damaged file, names the reason, and leaves the model as it was;
// the next load reads as usual.
TEST_F(CadLoadTest, AReaderThatDiesOrHangsFailsTheLoadAndChangesNothing) {
    const char* const kFault = "MOLVEX_TEST_CADREAD_FAULT";
    struct Case {
        Format format;
        const char* variable;
        const char* value;
        double timeLimit, memoryLimit;  // the reader's limits, -1 for the default
        const char* reason;
    } cases[] = {
        {Format::kStep, kFault, "crash", -1, -1, "ended by signal 11"},
        {Format::kIges, kFault, "crash", -1, -1, "ended by signal 11"},
        {Format::kBrep, kFault, "crash", -1, -1, "ended by signal 11"},
        {Format::kStep, kFault, "garbage", -1, -1, "its answer is malformed"},
        {Format::kBrep, kFault, "hang", 2, -1, "still running after 2 s"},
        {Format::kStep, kFault, "grow", -1, 256, "out of memory"},
        {Format::kIges, "MOLVEX_KILNBOX", "/nonexistent-kilnbox", -1, -1,
         "cannot start /nonexistent-kilnbox/molvex-cadread"},
    };
    // The reader's message for a file that does not read, by format.
    const wchar_t* const messages[] = {L"The STEP file is error", L"error in the IGES file",
                                       L"The BREP file is error"};
    const std::string files[] = {WriteModel(Format::kStep, "sound.step"),
                                 WriteModel(Format::kIges, "sound.igs"),
                                 WriteModel(Format::kBrep, "sound.brep")};
    AddBox(0, 0, 0, 1, 1, 1);
    const double partBox[6] = {7, 3, 7, 3, 7, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << files[static_cast<int>(c.format)]);
        host.view.Clear();
        std::copy(partBox, partBox + 6, gui.m_BoxPart);
        gui.m_CadFileRead = true;
        {
            const VariableScope fault(c.variable, c.value);
            const CadReaderScope reader(CadReaderLimits{c.timeLimit, c.memoryLimit});
            EXPECT_FALSE(
                loader.Load(c.format, objects, files[static_cast<int>(c.format)], &host.view));
            EXPECT_NE(reader.Failure().find(c.reason), std::string::npos) << reader.Failure();
        }
        EXPECT_FALSE(gui.m_CadFileRead);
        EXPECT_EQ(objects.GetSize(), 1);
        EXPECT_EQ(ObjectShapeTable.GetSize(), 1);
        EXPECT_EQ(ObjectFaceMapTable.GetSize(), 1);
        EXPECT_EQ(ObjectEdgeMapTable.GetSize(), 1);
        EXPECT_TRUE(std::equal(partBox, partBox + 6, gui.m_BoxPart));
        EXPECT_TRUE(ExchangeFolderGone());
        ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
        EXPECT_EQ(host.view.Messages().back().text, messages[static_cast<int>(c.format)]);
    }
    EXPECT_FALSE(loader.Load(Format::kStep, objects, files[0], &host.view));
    EXPECT_TRUE(gui.m_CadFileRead);
    EXPECT_EQ(objects.GetSize(), 5);
}

// The reader helper starts on Open CASCADE alone: none of the engine's libraries (and none of
// what they bring, drawing or the mesh side) is loaded and bound at each of its starts. The
// loader lists what it would load without running the program.
TEST(CadReaderHelper, LoadsNoLibraryOfTheEngine) {
    win::ChildRequest request;
    request.program = win::KilnboxProgram("molvex-cadread");
    request.variables = {{"LD_TRACE_LOADED_OBJECTS", "1"}};
    std::string loaded;
    const win::ChildOutcome outcome = win::RunChildProcessCaptured(request, &loaded, 60);
    ASSERT_EQ(outcome.end, win::ChildEnd::Exited) << outcome.reason;
    ASSERT_NE(loaded.find("libTKSTEP.so"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find(win::LibraryFolder()), std::string::npos) << loaded;
    for (const char* outside : {"libGL", "libOSMesa", "libglib", "libgts", "libtet"}) {
        EXPECT_EQ(loaded.find(outside), std::string::npos) << outside << " in\n" << loaded;
    }
}

// A body the checker faults comes back from the reader as its valid pieces, which share their
// faces with the body the numbering walks.
TEST_F(CadLoadTest, ADefectiveBodyComesBackAsItsValidPieces) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape();
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    int count = 0;
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next()) {
        if (++count < 6) builder.Add(shell, f.Current());  // the last face left out: open
    }
    TopoDS_Solid open;
    builder.MakeSolid(open);
    builder.Add(open, shell);
    const std::string path = dir.Path("open.brep");
    ASSERT_TRUE(cadtest::WriteBrep(open, path));
    EXPECT_FALSE(loader.Load(Format::kBrep, objects, path, &host.view));
    ASSERT_EQ(objects.GetSize(), 1);
    EXPECT_NE(ShapeDefectStatus, 0);
    const TopoDS_Shape& stored = ObjectShapeTable[0];
    EXPECT_EQ(stored.ShapeType(), TopAbs_COMPOUND);
    int faces = 0;
    for (TopExp_Explorer f(stored, TopAbs_FACE); f.More(); f.Next(), ++faces) {
        EXPECT_TRUE(ObjectFaceMapTable[0].Contains(f.Current()));
    }
    EXPECT_EQ(faces, 5);
    EXPECT_EQ(ObjectFaceMapTable[0].Extent(), 5);
}

}  // namespace
