// HeatCoilMeshGUI: meshes one heating element (a straight stretch of a heater line) into the
// volume meshes of the element and the material round it, as separate part solids with their
// own domain codes.
//
// Element kinds: 0 none, 1 heat tube (three part solids), 2 heating coil without a brass
// sleeve, 3 heating coil with one (four part solids). Part solids by index: 0 the core part
// (domain code -1, from the axis out to r1), 1 the tube part (0, r1 to r2), 2 the heater (201,
// r2 to r3: a tube's heater part or a coil's wire), 3 for coils the coil part's other cells
// (2 for kind 2, 4 for kind 3).
//
// Storage of a part solid while a builder runs: node and cell vectors presized to 1000
// entries, used counts (m_VertexDataVectorCount and the four cell counts) the only truth,
// entries appended at the used count, vectors grown by 1000; every vector is cut to its count
// before the cell relations are built.
//
// Every cell is stored positively oriented in the table convention (lumivex/PG3Data.h).
// Lengths are millimetres, angles radians.
//
// The class holds nothing: every member works on its arguments only, and any number of objects
// may be used at once. Bad arguments are refused with false (or nothing done), a log line to
// the host view naming the value, and the solids untouched.
#pragma once

#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

class HeatCoilMeshGUI {
public:
    /// Cell kinds of SaveCellToSolid and ReverseCell (not the cells' own type codes).
    enum CellKind { kHexahedron = 1, kPrism = 2, kTetrahedron = 3, kPyramid = 4 };

    /// \name Part solids (HeatCoilMeshGUI_Cells.cpp)
    /// Appends the element's empty part solids to `solids`: none for kind 0, three for kind 1,
    /// four for any other kind, with the domain codes above (a fourth solid of a kind other
    /// than 2 or 3 keeps code 0). Each has its five vectors at 1000 default entries and used
    /// counts 0. The caller owns them (DeleteSolidDataNew).
    void GetInitialHeatCoilSolid(CArray<CSolidDataNew*>& solids, int kind);

    /// \name Heat tube (HeatCoilMeshGUI_Tube.cpp)
    /// Meshes a heat tube into `solids`, which must hold exactly the three fresh solids of
    /// GetInitialHeatCoilSolid(kind 1). The tube starts at `origin`, runs `lineLength` along
    /// `axis` (any length) in `axialDivision` slabs, each ring of `ringDivision` sectors; r1, r2
    /// and r3 are half the three diameters. Each fraction list runs from the part's outer
    /// radius (1) to its inner one (0); only the entries between are read. The ring at angle 0
    /// is finally turned towards `angleReference`. Each part ends with its vectors cut to its
    /// counts and its face relations built. False, with nothing built and a log line, for
    /// axialDivision < 1, ringDivision < 3, a fraction list shorter than two, radii not
    /// strictly decreasing (0 < r1 < r2 < r3 and every list), lineLength <= 0, a zero axis, an
    /// angle reference within 1e-6 of the axis line, or an array that is not fresh.
    bool CreateSolidForHeatTube(CArray<CSolidDataNew*>& solids, int axialDivision, int ringDivision,
                                Vec3f axis, Vec3f origin, Vec3f angleReference,
                                double innerDiameter, double outerDiameter, double heaterDiameter,
                                double lineLength, std::vector<double> coreFractions,
                                std::vector<double> tubeFractions,
                                std::vector<double> heaterFractions);

    /// \name Heating coil without a brass sleeve (HeatCoilMeshGUI_CoilLayout.cpp)
    /// Checks a coil against its line, lays it out in zones of constant lead and meshes it as a
    /// helical sweep of hexahedra, prisms, pyramids and tetrahedra; `solids` must hold exactly the
    /// four fresh solids of GetInitialHeatCoilSolid(kind 2). The wire (radial size `coilThickness`,
    /// axial size `wireWidth`) winds from `origin` along `axis`, zone i advancing `leads`[i] per
    /// turn for `turnCounts`[i] turns, with the angle step -2pi/N when `reverseWinding`, else
    /// +2pi/N. Line length the winding leaves over goes after the coil (`remainderMode` 0), before
    /// it (1) or half to each side (2), as flat slabs of the core part. The wire's cells go to
    /// solid 2, the coil part's other cells (between the turns and at the winding's ends) to
    /// solid 3; every solid ends cut to its counts with its face relations built, placed like
    /// the tube. False, with the solids fresh, when the winding is longer than the line by
    /// more than 0.001, and, with a log line naming the value, for the tube's refusals and a
    /// remainder mode outside 0..2, lead and turn lists empty or of different lengths, a lead
    /// <= 0 or below wireWidth - 0.001, a negative turn count, no turn at all, or wireWidth
    /// or coilThickness <= 0.
    bool CreateSolidForHeatCoilWithoutBrass(
        CArray<CSolidDataNew*>& solids, bool reverseWinding, int ringDivision, Vec3f axis,
        Vec3f origin, Vec3f angleReference, int remainderMode, double innerDiameter,
        double outerDiameter, double coilThickness, double wireWidth, double lineLength,
        std::vector<double> coreFractions, std::vector<double> tubeFractions,
        std::vector<double> coilFractions, std::vector<double> leads, std::vector<int> turnCounts);

    /// \name Heating coil with a brass sleeve (HeatCoilMeshGUI_BrassCoil.cpp)
    /// As CreateSolidForHeatCoilWithoutBrass, on the four fresh solids of
    /// GetInitialHeatCoilSolid(kind 3), with a coil part from r2 to r3 = sleeveDiameter / 2:
    /// an outer shell `shellThickness` deep, in radial stations from `shellFractions` (1 at r3,
    /// 0 at r3 - shellThickness, every entry read), holding the wire, and under it the brass
    /// band down to r2, divided evenly by `bandFractions` (see heater/internal/BrassCoil.h).
    /// The wire's cells (the shell of each turn) go to solid 2, every other cell of the coil
    /// part to the sleeve, solid 3; the line's remainder is filled in all three parts. True
    /// when built. False, with the solids fresh, for a winding longer than the line by more
    /// than 0.001, and with a log line for the refusals of the coil without a sleeve, a shell
    /// thickness <= 0, r3 <= r2, a shell reaching below r2 (r3 - shellThickness < r2; equal is
    /// accepted and leaves no band), a shell or band list of fewer than two entries, or radii
    /// that do not strictly decrease.
    bool CreateSolidForHeatCoilWithBrass(
        CArray<CSolidDataNew*>& solids, bool reverseWinding, int ringDivision, Vec3f axis,
        Vec3f origin, Vec3f angleReference, int remainderMode, double innerDiameter,
        double outerDiameter, double sleeveDiameter, double shellThickness, double wireWidth,
        double lineLength, std::vector<double> coreFractions, std::vector<double> tubeFractions,
        std::vector<double> shellFractions, std::vector<double> bandFractions,
        std::vector<double> leads, std::vector<int> turnCounts);

    /// \name Vertex merging and solid combination (HeatCoilMeshGUI_Merge.cpp)
    /// Merges `source` into `target` as CSolidDataNewImplement::CombineTwoSolid does (source
    /// nodes within 0.01 of a target node become that node), except that a target whose node
    /// vector is empty is attached to as well, like a null target (which is created). The
    /// source is not changed. Nothing for a null source.
    void CombineTwoSolid(CSolidDataNew*& target, CSolidDataNew*& source);
    /// Fuses the solid's used nodes that lie within 0.0316 (squared 0.001) of each other:
    /// in node order, each node not yet taken takes every node within that distance and keeps
    /// its place as the next node (the later taker wins a node within reach of two). The node
    /// vector keeps its length; the used count drops. Then the first `count` entries of every
    /// array in `listA` and `listB` are renumbered. Nothing, with a log line, for a null
    /// solid, a node vector shorter than the used count, a null array or an entry that is not
    /// a used node.
    void CleanRepetitionVertex(CSolidDataNew* solid, int count, std::vector<int*> listA,
                               std::vector<int*> listB);
    /// The same fusion with every cell renumbered (and filled extra-node slots); the node
    /// vector is cut to the new count and the log line "SolidData->m_VertexDataVectorCount=%d,
    /// RealAllVertexCount= %d" gives the counts before and after. Nothing, with a log line,
    /// for a null solid, a vector longer or shorter than its used count, or a cell naming a
    /// node at or above the used count.
    void CleanRepetitionVertexForSolidData(CSolidDataNew* solid);
    /// True when some point of the list has another within 0.0316; false for null or empty.
    bool CheckVertexRepetition(std::vector<Vec3f>* points);
    /// True when extra + sum of turnCounts[i] * leads[i] exceeds `available` by 0.001 at most.
    /// False, with a log line, when there are fewer turn counts than leads.
    bool CheckTotalLeadLengthIsOK(double available, double extra, std::vector<double> leads,
                                  std::vector<int> turnCounts);

    /// \name Rotations, cell storage and coil split (HeatCoilMeshGUI_Cells.cpp)
    /// The free functions of the same names (trellis/GeometryPrimitives.h): a zero axis gives
    /// the identity, axes beyond the last angle are ignored, an empty list gives the identity.
    void GetRotateMatricesByArbitraryAxis(Vec3f point, Vec3f axis, double angle,
                                          double matrix[4][4]);
    void GetMultiRotateMatricesByArbitraryAxis(Vec3f point, std::vector<Vec3f> axes,
                                               std::vector<double> angles, double matrix[4][4]);
    void CombinAllRotateMatricesByArbitraryAxis(std::vector<double**> matrices,
                                                double result[4][4]);
    Vec3f RotateVertexByArbitraryAxis(Vec3f point, double matrix[4][4]);
    /// Moves every entry of the solid's node vector (its whole length). Nothing for null.
    void SolidVertexRotateByArbitraryAxis(double matrix[4][4], CSolidDataNew* solid);
    /// Writes the kind's 8, 6, 4 or 5 node numbers into the cell at the kind's used count,
    /// increments the count and grows the vector by `step` cells when the count has reached
    /// its length. Any other kind, or a null solid, is ignored.
    void SaveCellToSolid(int* nodes, int kind, CSolidDataNew*& solid, int step);
    /// Mirrors the cell in place (the first node kept, the order round each base reversed),
    /// which turns a right-handed cell into a positive one of the cell tables' convention.
    /// Kinds other than the four volume cells are left alone.
    void ReverseCell(int* nodes, int kind);
    /// Gives `part`, whose cells name nodes of `whole`, and `whole` each a compact node vector
    /// of exactly the nodes its own cells use, numbered by first use (hexahedra, prisms,
    /// tetrahedra, pyramids). Every cell vector of both must be as long as its used count.
    /// Nothing, with a log line, for a null solid or node vector, or a cell naming a node
    /// outside the whole solid's node vector.
    void SplitCoilSolid(CSolidDataNew*& whole, CSolidDataNew*& part);
};
