// make_assembly: builds an assembly of 25 bodies of very different sizes in groups of touching
// bodies, and writes it as one STEP file (millimetres):
//   - a base plate with four long ribs and four corner bosses standing on it (9 bodies),
//   - a cover plate with four bosses on it (5 bodies),
//   - four screws, each a head on a shank (8 bodies in 4 pairs),
//   - two pins and a block standing alone (3 bodies).
//
//   make_assembly OUT.step
//
// Exit status 0 on success, 1 on failure with a one-line message, 2 on a wrong argument.
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Compound.hxx>
#include <cstdio>
#include <gp_Ax2.hxx>

namespace {

gp_Ax2 Upwards(double x, double y, double z) { return gp_Ax2(gp_Pnt(x, y, z), gp_Dir(0, 0, 1)); }

TopoDS_Compound MakeAssembly() {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    auto box = [&](double x, double y, double z, double dx, double dy, double dz) {
        builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), dx, dy, dz).Shape());
    };
    auto cylinder = [&](double x, double y, double z, double r, double h) {
        builder.Add(compound, BRepPrimAPI_MakeCylinder(Upwards(x, y, z), r, h).Shape());
    };
    // The base: a plate 6 mm thick, ribs 2 mm wide and bosses standing on its top.
    box(0, 0, 0, 240, 160, 6);
    for (double y : {30.0, 60.0, 98.0, 128.0}) box(20, y, 6, 200, 2, 12);
    for (double x : {10.0, 230.0})
        for (double y : {10.0, 150.0}) cylinder(x, y, 6, 6, 14);
    // The cover: a plate 3 mm thick with four bosses on its top.
    box(300, 0, 0, 100, 60, 3);
    for (double x : {315.0, 385.0})
        for (double y : {15.0, 45.0}) cylinder(x, y, 3, 4, 10);
    // Screws: a head 1.5 mm high on a shank of 1.2 mm radius.
    for (int k = 0; k < 4; ++k) {
        const double x = 440.0 + 15.0 * k;
        cylinder(x, 20, 0, 1.2, 8);
        cylinder(x, 20, 8, 2.5, 1.5);
    }
    // Alone: two thin pins and a block.
    cylinder(440, 60, 0, 0.5, 5);
    cylinder(455, 60, 0, 0.5, 5);
    box(300, 100, 0, 40, 40, 40);
    return compound;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assembly OUT.step\n");
        return 2;
    }
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    STEPControl_Writer writer;
    if (writer.Transfer(MakeAssembly(), STEPControl_AsIs) != IFSelect_RetDone ||
        writer.Write(argv[1]) != IFSelect_RetDone) {
        std::fprintf(stderr, "make_assembly: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
