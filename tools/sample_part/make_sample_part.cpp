// make_sample_part: builds a moulded-part-like closed solid (a plate with ribs, bosses with
// cored holes and a through-hole) with Open CASCADE and writes it as a STEP file and as a
// binary STL surface triangulated to the given chordal deviation.
//
//   make_sample_part OUT_BASE [DEFLECTION_MM]
//
// writes OUT_BASE.step and OUT_BASE.stl (millimetres). Exit status 0 on success, 1 on failure
// with a one-line message, 2 on a wrong argument.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Writer.hxx>
#include <StlAPI_Writer.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double kLength = 120.0, kWidth = 80.0, kThickness = 4.0;

gp_Ax2 Upwards(double x, double y, double z) { return gp_Ax2(gp_Pnt(x, y, z), gp_Dir(0, 0, 1)); }

// The part: a plate with two long ribs and one cross rib on top, four bosses at the corners
// cored through, and a round window in the middle.
TopoDS_Shape MakePart() {
    TopoDS_Shape part = BRepPrimAPI_MakeBox(kLength, kWidth, kThickness).Shape();
    const double ribHeight = 10.0, ribWidth = 2.0;
    for (double y : {20.0, 60.0 - ribWidth}) {
        TopoDS_Shape rib =
            BRepPrimAPI_MakeBox(gp_Pnt(10, y, kThickness), kLength - 20, ribWidth, ribHeight)
                .Shape();
        part = BRepAlgoAPI_Fuse(part, rib).Shape();
    }
    TopoDS_Shape crossRib =
        BRepPrimAPI_MakeBox(gp_Pnt(kLength / 2 - 1, 20, kThickness), ribWidth, 40, ribHeight)
            .Shape();
    part = BRepAlgoAPI_Fuse(part, crossRib).Shape();
    const double bossRadius = 6.0, bossHeight = 14.0, coreRadius = 2.5;
    for (double x : {12.0, kLength - 12.0}) {
        for (double y : {10.0, kWidth - 10.0}) {
            TopoDS_Shape boss =
                BRepPrimAPI_MakeCylinder(Upwards(x, y, kThickness), bossRadius, bossHeight).Shape();
            part = BRepAlgoAPI_Fuse(part, boss).Shape();
            TopoDS_Shape core =
                BRepPrimAPI_MakeCylinder(Upwards(x, y, -1), coreRadius, bossHeight + kThickness + 2)
                    .Shape();
            part = BRepAlgoAPI_Cut(part, core).Shape();
        }
    }
    // The window sits between the long ribs, off the cross rib.
    TopoDS_Shape window =
        BRepPrimAPI_MakeCylinder(Upwards(kLength / 4, kWidth / 2, -1), 9.0, kThickness + 2).Shape();
    return BRepAlgoAPI_Cut(part, window).Shape();
}

bool WriteStep(const TopoDS_Shape& shape, const std::string& path) {
    STEPControl_Writer writer;
    return writer.Transfer(shape, STEPControl_AsIs) == IFSelect_RetDone &&
           writer.Write(path.c_str()) == IFSelect_RetDone;
}

bool WriteStl(const TopoDS_Shape& shape, double deflection, const std::string& path) {
    BRepMesh_IncrementalMesh mesher(shape, deflection, false, 0.3, false);
    if (!mesher.IsDone()) return false;
    StlAPI_Writer writer;
    writer.ASCIIMode() = false;
    return writer.Write(shape, path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_sample_part OUT_BASE [DEFLECTION_MM]\n");
        return 2;
    }
    const std::string base = argv[1];
    double deflection = 0.2;
    if (argc == 3) {
        char* end = nullptr;
        deflection = std::strtod(argv[2], &end);
        if (end == argv[2] || *end != '\0' || !(deflection > 0)) {
            std::fprintf(stderr, "make_sample_part: the deflection must be a positive number\n");
            return 2;
        }
    }
    // The STEP writer reports its statistics on standard output; the files are the output here.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const TopoDS_Shape part = MakePart();
    if (part.IsNull()) {
        std::fprintf(stderr, "make_sample_part: the part could not be built\n");
        return 1;
    }
    if (!WriteStep(part, base + ".step")) {
        std::fprintf(stderr, "make_sample_part: cannot write %s.step\n", base.c_str());
        return 1;
    }
    if (!WriteStl(part, deflection, base + ".stl")) {
        std::fprintf(stderr, "make_sample_part: cannot write %s.stl\n", base.c_str());
        return 1;
    }
    return 0;
}
