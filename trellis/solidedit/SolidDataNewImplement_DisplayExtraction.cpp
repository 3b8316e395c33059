// The display arrays of volume meshes: the visible faces of the shown cells as flat arrays of
// positions, face normals and domain colours (or buffer objects), sized exactly from the
// counts of the visible-face marking and filled in one walk.
#include <glib.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <cmath>

#include "corvane/DataModelGlobals.h"
#include "corvane/DsplayDataProject.h"
#include "corvane/VboArray.h"
#include "solid/internal/CellFaces.h"
#include "solid/internal/SolidCells.h"
#include "trellis/FaceNormals.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/ToolObjects.h"

namespace {

// Each public method runs one of the Pre_ selections to fill a Selected, then hands it to Emit,
// which clears the solid's old display data, allocates from the counts and walks the cells once to
// fill the arrays. The quality overloads also pass a QualityColours, which replaces the domain
// colour with a colour scale and can request one leader line per visible cell. When m_is_vbo_use
// is set, Emit ends by moving the arrays into buffer objects, so a GL context must then be
// current.
constexpr int kMouldKind = 3;

// What the selection gave: the marks the emitter walks.
struct Selected {
    GHashTable* cellIndex = nullptr;
    // cellMarks and faceMasks share one index, the cell's position in the mask-order walk; bit f
    // of a face mask stands for local face f.
    CArray<uint8_t> nodeMarks, cellMarks;
    CArray<uint32_t> faceMasks;
    int triangles = 0, quads = 0;
    // The struct owns the table that the selection stores through the reference, so every return
    // path releases it.
    ~Selected() {
        if (cellIndex) g_hash_table_destroy(cellIndex);
    }
};

// Writes one face's vertices, normal and colour at slot `at` (in faces) of its arrays and
// returns the unit normal.
Vec3f EmitFace(const CSolidDataNew& solid, const solid_internal::CellFace& face, int at,
               float* vertices, float* normals, uint8_t* colours, uint32_t colour) {
    const std::vector<Vec3f>& points = *solid.m_VertexDataVector;
    // Must be 3 or 4, because p has four slots and the normal is chosen by this count; Emit checks
    // it before calling.
    const int n = face.count;
    Vec3f p[4];
    for (int k = 0; k < n; ++k) p[k] = points[face.node[k]];
    // Normals from the unscaled points; the right-hand rule over the row's order.
    const Vec3f normal = n == 3 ? CalculteTriangleNormal(p[0], p[1], p[2])
                                : CalculteQuadNormal(p[0], p[1], p[2], p[3]);
    // Slots count whole faces, so quad 2 starts at float 3 * 4 * 2 = 24.
    float* v = vertices + 3 * n * at;
    float* nv = normals + 3 * n * at;
    for (int k = 0; k < n; ++k) {
        const double xyz[3] = {p[k].x, p[k].y, p[k].z};
        const double nxyz[3] = {normal.x, normal.y, normal.z};
        for (int a = 0; a < 3; ++a) {
            // Only positions take the display scale; normals keep unit length and are repeated for
            // each vertex of the face.
            v[3 * k + a] = static_cast<float>(static_cast<float>(xyz[a]) * m_AddInDisplayScale);
            nv[3 * k + a] = static_cast<float>(nxyz[a]);
        }
        // The colour array is null when Emit decided that this solid needs none.
        if (colours) {
            uint8_t* c = colours + 3 * n * at + 3 * k;
            c[0] = colour & 0xFF;
            c[1] = (colour >> 8) & 0xFF;
            c[2] = (colour >> 16) & 0xFF;
        }
    }
    return normal;
}

// Uploads a client array into a buffer object, frees it and stores the id.
template <class T>
void ToBuffer(T*& array, int64_t count, uint32_t& id) {
    // A null array leaves the id as it was. The pointer comes in by reference, so the solid's own
    // member is nulled after the delete and cannot dangle.
    if (array)
        id = GenVboArray(GL_ARRAY_BUFFER, count * static_cast<int64_t>(sizeof(T)), array,
                         GL_STATIC_DRAW);
    delete[] array;
    array = nullptr;
}

// Colouring by quality instead of by domain, with optional leader lines.
struct QualityColours {
    const float* quality;
    // w is the width of one colour band, a quarter of the quality range. quality is read with the
    // same cell index as the marks.
    float w, minimum;
    CArray<CDataProjectLeaderLine, CDataProjectLeaderLine&>* leaders;
    double leaderLength;
};

// Builds the solid's display data from a selection.
void Emit(CSolidDataNewImplement& tool, CSolidDataNew& solid, Selected& sel,
          const QualityColours* byQuality = nullptr) {
    // Has to come before the assignments below, which overwrite the array pointers without freeing
    // what they held.
    tool.ClearArrayData(&solid);
    // Widened so that the allocation and upload sizes are computed in 64 bits; 12 * 200,000,000
    // would not fit an int.
    const int64_t t = sel.triangles, q = sel.quads;
    solid.m_TriangleCount = sel.triangles;
    solid.m_QuadCount = sel.quads;
    // A triangle takes 3 vertices * 3 components = 9 values, a quad 12. A zero count still gives a
    // non-null, empty array.
    solid.m_TriNormal = new float[9 * t];
    solid.m_TriVertex = new float[9 * t];
    solid.m_QuadNormal = new float[12 * q];
    solid.m_QuadVertex = new float[12 * q];
    // Domains of the mould kind get no colour arrays unless they are coloured by quality.
    if (byQuality || GetDomainCorrespondIndex(solid.m_DomainCode) != kMouldKind) {
        solid.m_TriColor = new uint8_t[9 * t];
        solid.m_QuadColor = new uint8_t[12 * q];
    }
    const bool hotSolid = solid.IsHotRunner();
    const uint8_t* shown = sel.cellMarks.GetData();
    const uint32_t* mask = sel.faceMasks.GetData();
    const int cellCount = sel.cellMarks.GetSize();
    if (byQuality && byQuality->leaders) {
        int lines = 0;
        // Counts with the same test that the walk uses to skip cells, so each cell that emits a
        // line has a slot.
        for (int g = 0; g < cellCount; ++g) lines += shown[g] && mask[g] != 0;
        byQuality->leaders->SetSize(lines, -1);
    }
    int tri = 0, quad = 0, line = 0;
    solid_internal::ForEachCellInMaskOrder(solid, [&](CSolidBasicCell& c, const int32_t*, int type,
                                                      size_t g) {
        // The bound is tested first so that the marks are not read past their end. The return
        // skips this cell, not the rest of the walk.
        if (static_cast<int>(g) >= cellCount || !shown[g] || mask[g] == 0) return;
        uint32_t colour;
        if (byQuality) {
            unsigned char rgb[3];
            tool.CalculteCorrespondColoer(byQuality->quality[g], byQuality->w, byQuality->minimum,
                                          rgb);
            // Red goes in the low byte, the order EmitFace unpacks: {0, 255, 128} becomes
            // 0x80FF00.
            colour = rgb[0] | (rgb[1] << 8) | (uint32_t(rgb[2]) << 16);
        } else {
            // The last argument is true only if neither the cell nor the whole solid is hot
            // runner.
            colour = m_DataSurfaceTool.GetDomainCorrespondColor(
                solid.m_DomainCode, solid.m_bRunner != 0, !(c.IsHotRunner() || hotSolid));
        }
        // Sums the unit normals of the cell's visible faces, giving the leader line its outward
        // direction.
        Vec3f direction(0, 0, 0);
        for (int f = 0; f < solid_internal::FaceCountOf(type); ++f) {
            // A mask of 37 (binary 100101) emits faces 0, 2 and 5.
            if (!(mask[g] & (1u << f))) continue;
            const solid_internal::CellFace face = solid_internal::FaceOf(c, f);
            // The comparisons with t and q keep the writes inside the arrays if the walk meets
            // more faces than were counted.
            if (face.count == 3 && tri < t)
                direction += EmitFace(solid, face, tri++, solid.m_TriVertex, solid.m_TriNormal,
                                      solid.m_TriColor, colour);
            else if (face.count == 4 && quad < q)
                direction += EmitFace(solid, face, quad++, solid.m_QuadVertex, solid.m_QuadNormal,
                                      solid.m_QuadColor, colour);
        }
        if (!byQuality || !byQuality->leaders || line >= byQuality->leaders->GetSize()) return;
        // Opposite visible faces can cancel to zero, which has no direction to normalise, so the X
        // axis is used.
        if (direction.lengthSquared() == 0.0)
            direction = Vec3f(1, 0, 0);
        else
            direction.normalize();
        const Vec3f centre = tool.CalculateCellCenterid(solid.m_VertexDataVector, &c);
        CDataProjectLeaderLine& leader = (*byQuality->leaders)[line++];
        leader.m_Point[0] = centre * m_AddInDisplayScale;
        // The length is added before scaling, so it is in model units: centre x 10, length 5 and
        // scale 0.001 along X give a line from 0.010 to 0.015.
        leader.m_Point[1] = (centre + direction * byQuality->leaderLength) * m_AddInDisplayScale;
    });
    // Without buffer objects the client arrays stay with the solid for drawing.
    if (!m_is_vbo_use) return;
    // The slot numbers are fixed by use: 0 and 1 colours, 2 and 3 normals, 4 and 5 positions,
    // triangles before quads. Code that draws must read the same slots.
    ToBuffer(solid.m_TriNormal, 9 * t, solid.m_VboId[2]);
    ToBuffer(solid.m_QuadNormal, 12 * q, solid.m_VboId[3]);
    ToBuffer(solid.m_TriVertex, 9 * t, solid.m_VboId[4]);
    ToBuffer(solid.m_QuadVertex, 12 * q, solid.m_VboId[5]);
    ToBuffer(solid.m_TriColor, 9 * t, solid.m_VboId[0]);
    ToBuffer(solid.m_QuadColor, 12 * q, solid.m_VboId[1]);
}

}  // namespace

void CSolidDataNewImplement::ExtractDisplayMesh(CSolidDataNew* solid, int xUpper, int xLower,
                                                int yUpper, int yLower, int zUpper, int zLower) {
    if (!solid) return;
    Selected sel;
    Pre_ExtractDisplayMesh(solid, xUpper, xLower, yUpper, yLower, zUpper, zLower, sel.cellIndex,
                           sel.nodeMarks, sel.cellMarks, sel.faceMasks, sel.triangles, sel.quads);
    Emit(*this, *solid, sel);
}

void CSolidDataNewImplement::ExtractDisplayMesh(CArray<CSolidDataNew*>& solids, int xUpper,
                                                int xLower, int yUpper, int yLower, int zUpper,
                                                int zLower) {
    // Null entries are passed on and skipped by the single-solid overload.
    for (int i = 0; i < solids.GetSize(); ++i)
        ExtractDisplayMesh(solids[i], xUpper, xLower, yUpper, yLower, zUpper, zLower);
}

void CSolidDataNewImplement::ExtractInputRangeDisplayMesh(CSolidDataNew* solid, double xUpper,
                                                          double xLower, double yUpper,
                                                          double yLower, double zUpper,
                                                          double zLower) {
    // On false, Emit is not reached and the solid keeps the display data it already had.
    if (!CDsplayDataProject::IsMeshDataDisplay(solid)) return;
    Selected sel;
    // Solids with a skin surface use the section selection; both variants fill the same outputs,
    // so Emit does not distinguish them.
    if (solid->m_pSkinSurface)
        Pre_ExtractWithInputRangeDisplayMesh_Section(
            solid, xUpper, xLower, yUpper, yLower, zUpper, zLower, sel.cellIndex, sel.nodeMarks,
            sel.cellMarks, sel.faceMasks, sel.triangles, sel.quads);
    else
        Pre_ExtractWithInputRangeDisplayMesh(solid, xUpper, xLower, yUpper, yLower, zUpper, zLower,
                                             sel.cellIndex, sel.nodeMarks, sel.cellMarks,
                                             sel.faceMasks, sel.triangles, sel.quads);
    Emit(*this, *solid, sel);
}

void CSolidDataNewImplement::ExtractInputRangeDisplayMesh(CArray<CSolidDataNew*>& solids,
                                                          double xUpper, double xLower,
                                                          double yUpper, double yLower,
                                                          double zUpper, double zLower) {
    for (int i = 0; i < solids.GetSize(); ++i)
        if (solids[i] && solids[i]->m_bShow)
            ExtractInputRangeDisplayMesh(solids[i], xUpper, xLower, yUpper, yLower, zUpper, zLower);
}

// Maps a value to blue, cyan, green, yellow, red over four bands. With minimum 0 and w 0.25, the
// value 0.375 has ratio 1.5: band 1, f = 127, fall = 128, giving {0, 255, 128}.
void CSolidDataNewImplement::CalculteCorrespondColoer(float value, float w, float minimum,
                                                      unsigned char* rgb) {
    const float t = value - minimum;
    // A zero band (maximum equal to minimum) is the top of the scale; testing the ratio before
    // the conversion keeps NaN and huge ratios away from it. The band is the ratio truncated
    // towards zero, so a value less than one band below the minimum falls in band 0 with the
    // low byte of a negative fraction, and one further below is off the scale (red).
    const float bands = w != 0.0f ? t / w : 4.0f;
    // Band 4 is plain red and stays in force for ratios of 4 or more and of -1 or less.
    int i = 4, f = 0;
    // NaN takes band 0 with f = 0, which is pure blue.
    if (std::isnan(bands))
        i = 0;
    else if (bands > -1.0f && bands < 4.0f) {
        i = static_cast<int>(bands);
        // A ratio of -0.5 gives -127, whose low byte is 129, so the colour is {0, 129, 255}.
        f = static_cast<int>((t - static_cast<float>(i) * w) / w * 255.0f) & 0xFF;
    }
    const int fall = 255 - f;
    // One channel moves per row and neighbouring rows meet: row 0 ends at {0, 255, 255}, where row
    // 1 begins.
    const int table[4][3] = {{0, f, 255}, {0, 255, fall}, {f, 255, 0}, {255, fall, 0}};
    const int red[3] = {255, 0, 0};
    const int* c = i < 4 ? table[i] : red;
    for (int k = 0; k < 3; ++k) rgb[k] = static_cast<unsigned char>(c[k]);
}

namespace {

// The quality selection and emission shared by both overloads.
void ExtractForQuality(CSolidDataNewImplement& tool, CSolidDataNew* solid, const double box[6],
                       float* quality, float maximum, float minimum,
                       CArray<CDataProjectLeaderLine, CDataProjectLeaderLine&>* leaders,
                       double leaderLength) {
    if (!solid) return;
    Selected sel;
    tool.Pre_ExtractWithInputRangeDisplayMesh_For_Quality(
        solid, box[0], box[1], box[2], box[3], box[4], box[5], sel.cellIndex, sel.nodeMarks,
        sel.cellMarks, sel.faceMasks, quality, maximum, minimum, sel.triangles, sel.quads);
    // Equal limits give w = 0, which the colour mapping treats as the top of the scale.
    const float w = static_cast<float>(static_cast<double>(maximum - minimum) * 0.25);
    // Holds pointers to the caller's quality values and leaders, used only during the Emit call
    // below.
    const QualityColours colours{quality, w, minimum, leaders, leaderLength};
    Emit(tool, *solid, sel, &colours);
}

}  // namespace

void CSolidDataNewImplement::ExtractInputRangeDisplayMesh_For_Quality(
    CSolidDataNew* solid, double xUpper, double xLower, double yUpper, double yLower, double zUpper,
    double zLower, float* quality, float maximum, float minimum) {
    const double box[6] = {xUpper, xLower, yUpper, yLower, zUpper, zLower};
    // Null leaders make Emit skip the line work, so the length of 0.0 is not used.
    ExtractForQuality(*this, solid, box, quality, maximum, minimum, nullptr, 0.0);
}

void CSolidDataNewImplement::ExtractInputRangeDisplayMesh_For_Quality(
    CSolidDataNew* solid, double xUpper, double xLower, double yUpper, double yLower, double zUpper,
    double zLower, float* quality, float maximum, float minimum,
    CArray<CDataProjectLeaderLine, CDataProjectLeaderLine&>& leaders, double leaderLength) {
    const double box[6] = {xUpper, xLower, yUpper, yLower, zUpper, zLower};
    // Emptied here because Emit, which otherwise resizes the list, does not run without a solid;
    // the caller would keep lines from an earlier call.
    if (!solid) {
        leaders.SetSize(0, -1);
        return;
    }
    ExtractForQuality(*this, solid, box, quality, maximum, minimum, &leaders, leaderLength);
}
