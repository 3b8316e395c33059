// Face picking: the candidates' faces drawn under their running numbers, either into the
// selection buffer or in colour codes read back from the frame buffer, and the faces hit
// marked in their objects' face-selected flags.
#include <GL/gl.h>
#include <GL/glu.h>

#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <gp_Pnt.hxx>

#include "corvane/DataModelGlobals.h"
#include "display/internal/DisplayObjects.h"
#include "display/internal/PickFrame.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "lumivex/GLConfig.h"

using namespace display_internal;

namespace display_internal {

// Candidates that are not mould blocks come first, mould blocks after them, each group in list
// order. Face and edge numbers are running counts along this order, so drawing and decoding must
// both walk it with the same list and unchanged maps; a candidate added or dropped in between
// would shift the numbers after it.
std::vector<CSurfaceData*> PickingOrder(CArray<CSurfaceData*>& objects) {
    std::vector<CSurfaceData*> order;
    for (bool mould : {false, true}) {
        for (CSurfaceData* object : objects) {
            if (IsCandidate(object) && IsMouldBlock(object->m_DomainCode) == mould)
                order.push_back(object);
        }
    }
    return order;
}

// A candidate without a CAD shape counts 0 faces and so takes up no numbers, just as the drawing
// functions skip it.
int CandidateFaceCount(const CSurfaceData* object) {
    const int shape = object->m_ShapeIndex;
    return shape < 0 ? 0 : ObjectFaceMapTable[shape].Extent();
}

std::vector<int> CodesInPicture(const std::vector<uint8_t>& rgb, int width, int height,
                                int largest) {
    std::vector<int> codes;
    auto code = [&](int x, int y) {
        // With width 4, the pixel x = 1, y = 2 is pixel 9 and starts at byte 27. This holds for
        // rows without padding, hence the pack alignment of 1 while reading.
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return DecodeColourCode(p[0], p[1], p[2]);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int m = code(x, y);
            if (m == 0 || m > largest) continue;
            // A number on the rim of the rectangle needs a direct neighbour with the same number,
            // while an inner pixel counts by itself. In a 3 x 3 rectangle the centre passes alone,
            // but a corner must match one of its two neighbours.
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const bool agrees =
                (x > 0 && code(x - 1, y) == m) || (x + 1 < width && code(x + 1, y) == m) ||
                (y > 0 && code(x, y - 1) == m) || (y + 1 < height && code(x, y + 1) == m);
            // A single pixel has no neighbours and without this exception would never yield a
            // number.
            const bool alone = width == 1 && height == 1;
            if (border && !agrees && !alone) continue;
            if (std::find(codes.begin(), codes.end(), m) == codes.end()) codes.push_back(m);
        }
    }
    return codes;
}

// Turns a running number back into object and map key by subtracting the face counts of the
// objects before it. With counts 6 and 4, number 8 passes the first object and becomes key 2 of
// the second, flag index 1. m must be at least 1; a number beyond the total marks nothing.
void MarkFaceNumber(CArray<CSurfaceData*>& objects, int m, unsigned int keyFlags) {
    int counted = 0;
    for (CSurfaceData* object : PickingOrder(objects)) {
        const int faces = CandidateFaceCount(object);
        if (m > counted + faces) {
            counted += faces;
            continue;
        }
        const int key = m - counted;
        // An object without flags, or with fewer flags than the key asks for, is left alone.
        // keyFlags of exactly 8 clears the flag; other values, combinations containing 8 included,
        // set it.
        if (object->m_pFaceSelected != nullptr && key <= object->m_FaceSelectedCount)
            object->m_pFaceSelected[key - 1] = keyFlags != 8;
        return;
    }
}

// Counts as MarkFaceNumber does, but returns the index in objects, not the place in the picking
// order, because callers index objects with it. When the result is -1, key is left untouched.
int FaceOfNumber(CArray<CSurfaceData*>& objects, int f, int& key) {
    int counted = 0;
    for (CSurfaceData* object : PickingOrder(objects)) {
        const int faces = CandidateFaceCount(object);
        if (f <= counted + faces) {
            key = f - counted;
            for (int i = 0; i < objects.GetSize(); ++i)
                if (objects[i] == object) return i;
        }
        counted += faces;
    }
    return -1;
}

Band BandOf(const GLConfig& view) {
    const CPoint& press = view.m_RubberStart;
    const CPoint& current = view.m_RubberEnd;
    Band band{};
    // One equal coordinate is enough, so a purely horizontal or vertical drag is a click too. A
    // box therefore has a width and a height of at least 1, which the pick matrix needs.
    band.click = press.x == current.x || press.y == current.y;
    band.x = current.x, band.y = current.y;
    band.xmin = std::min(press.x, current.x), band.xmax = std::max(press.x, current.x);
    band.ymin = std::min(press.y, current.y), band.ymax = std::max(press.y, current.y);
    return band;
}

// hits must not be empty. On equal depths the earlier record stays, that is, the face drawn first.
// The reference points into hits and must not outlive it.
const Hit& NearestHit(const std::vector<Hit>& hits) {
    const Hit* nearest = &hits[0];
    for (const Hit& hit : hits)
        if (hit.minDepth < nearest->minDepth) nearest = &hit;
    return *nearest;
}

UnmixedColours::UnmixedColours() {
    for (size_t i = 0; i < kCaps.size(); ++i) {
        was_[i] = glIsEnabled(kCaps[i]);
        glDisable(kCaps[i]);
    }
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment_);
    // glReadPixels pads rows to this alignment. At the GL default of 4, a row of 5 RGB pixels
    // would take 16 bytes instead of 15, which shifts later rows and overruns a buffer sized
    // without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

UnmixedColours::~UnmixedColours() {
    for (size_t i = 0; i < kCaps.size(); ++i)
        if (was_[i]) glEnable(kCaps[i]);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
}

}  // namespace display_internal

namespace {

// The hit records of a selection buffer that glRenderMode reported `count` of.
std::vector<Hit> ParseHits(const std::vector<GLuint>& buffer, GLint count) {
    // A record holds the name count, the least depth, the greatest depth and then the names. With
    // one name it takes 4 words: the name is at i + 3, the next record at i + 4. The last name is
    // the one kept, and a record without names is stepped over.
    std::vector<Hit> hits;
    size_t i = 0;
    for (GLint h = 0; h < count && i + 2 < buffer.size(); ++h) {
        const GLuint names = buffer[i];
        if (names >= 1 && i + 2 + names < buffer.size())
            hits.push_back({buffer[i + 1], buffer[i + 2 + names]});
        i += 3 + names;
    }
    return hits;
}

// Reads the band's rectangle, clipped to `viewport`, and returns the numbers seen there.
std::vector<int> ReadCodes(const Band& band, const int viewport[4], int largest) {
    const int xmin = std::max(band.xmin, 0), xmax = std::min(band.xmax, viewport[2]);
    const int ymin = std::max(band.ymin, 0), ymax = std::min(band.ymax, viewport[3]);
    if (xmax <= xmin || ymax <= ymin) return {};
    const int width = xmax - xmin, height = ymax - ymin;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    // GL counts rows from the bottom, the band from the top: with a height of 600 and ymax of 100,
    // reading starts at row 500. The rows arrive bottom up, which makes no difference to which
    // numbers are found.
    glReadPixels(viewport[0] + xmin, viewport[1] + viewport[3] - ymax, width, height, GL_RGB,
                 GL_UNSIGNED_BYTE, rgb.data());
    return CodesInPicture(rgb, width, height, largest);
}

// The view set-up of the own edition's colour pass (see ColourPass); the model-view matrix is
// pushed.
void SetUpOwnColourView(GLConfig& view) {
    glViewport(0, 0, view.Width(), view.Height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(view.m_Left, view.m_Right, view.m_Bottom, view.m_Top, view.m_Near, view.m_Far);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glClearColor(0, 0, 0, 1);
    // Colours of the old picture could pass for numbers and its depths could hide faces, so both
    // buffers start empty.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glShadeModel(GL_FLAT);
    // From the identity, as the selection pass, so that whatever the host left in the
    // model-view matrix does not turn the view twice.
    glLoadIdentity();
    view.RotateAndTranslate();
    // Stored once the view is applied, so that the view object describes this very picture;
    // ColourPass takes m_Viewport from it to place the band.
    glGetDoublev(GL_MODELVIEW_MATRIX, view.m_ModelView);
    glGetDoublev(GL_PROJECTION_MATRIX, view.m_Projection);
    glGetIntegerv(GL_VIEWPORT, view.m_Viewport);
    glRenderMode(GL_RENDER);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
}

// A click or a pick through uses the selection buffer, a plain box the colour codes, which leave
// just the visible faces. A click without pickThrough marks the nearest hit; with it, every hit in
// the 3 x 3 region is marked, as in a box picked through.
void PickFacesIn(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GLConfig& view,
                 unsigned int keyFlags, bool pickThrough, Edition edition) {
    const Band band = BandOf(view);
    if (band.click || pickThrough) {
        size_t words = 512;
        PickRegion region{double(band.x), double(band.y), 3, 3};
        if (!band.click) {
            words = 0;
            // Each face is drawn under a single name of its own, so 4 words per face are enough
            // even if all of them are hit.
            for (CSurfaceData* object : PickingOrder(objects))
                words += 4 * static_cast<size_t>(CandidateFaceCount(object));
            if (words == 0) return;
            region = {double((band.xmin + band.xmax) / 2), double((band.ymin + band.ymax) / 2),
                      double(band.xmax - band.xmin), double(band.ymax - band.ymin)};
        }
        const std::vector<Hit> hits =
            SelectionPass(view, words, region, edition, !band.click && edition == Edition::kOwn,
                          [&] { worker.DrawFacesForSelection(objects); });
        if (hits.empty()) return;
        if (band.click && !pickThrough) {
            MarkFaceNumber(objects, static_cast<int>(NearestHit(hits).name), keyFlags);
        } else {
            for (const Hit& hit : hits)
                MarkFaceNumber(objects, static_cast<int>(hit.name), keyFlags);
        }
        return;
    }
    const std::vector<int> codes = ColourPass(view, band, edition, [&] {
        int faces = 0;
        worker.DrawFacesForColorPick(objects, faces);
        return faces;
    });
    for (int m : codes) MarkFaceNumber(objects, m, keyFlags);
}

}  // namespace

namespace display_internal {

// Draws once in selection mode with the projection narrowed to region, whose y counts from the
// top, and returns the records. draw must name what it draws and leave the matrix stacks balanced,
// because the pops afterwards undo the pushes made here.
std::vector<Hit> SelectionPass(GLConfig& view, size_t words, const PickRegion& region,
                               Edition edition, bool ownViewport,
                               const std::function<void()>& draw) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (ownViewport) glViewport(0, 0, view.Width(), view.Height());
    std::vector<GLuint> buffer(words, 1);
    glSelectBuffer(static_cast<GLsizei>(words), buffer.data());
    glRenderMode(GL_SELECT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The pick matrix has to be in place before the view's projection is multiplied on. It
    // stretches the region to fill the clip volume, so that whatever lies outside it gives no hit.
    gluPickMatrix(region.x, viewport[3] - region.y, region.width, region.height, viewport);
    if (edition == Edition::kOwn)
        glOrtho(view.m_Left, view.m_Right, view.m_Bottom, view.m_Top, view.m_Near, view.m_Far);
    else
        glMultMatrixd(view.m_Projection);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (edition == Edition::kOwn)
        view.RotateAndTranslate();
    else
        glMultMatrixd(view.m_ModelView);
    draw();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Leaving selection mode returns the number of records, or a negative number when the buffer
    // was too small; that case counts as no hit.
    const GLint count = glRenderMode(GL_RENDER);
    return count < 1 ? std::vector<Hit>{} : ParseHits(buffer, count);
}

std::vector<int> ColourPass(GLConfig& view, const Band& band, Edition edition,
                            const std::function<int()>& drawCodes) {
    if (edition == Edition::kOwn) SetUpOwnColourView(view);
    std::vector<int> codes;
    {
        // The inner block keeps these settings until the pixels have been read, since ReadCodes
        // relies on the pack alignment as well.
        UnmixedColours unmixed;
        const int drawn = drawCodes();
        codes = ReadCodes(band, view.m_Viewport, drawn);
    }
    if (edition == Edition::kOwn) glPopMatrix();
    return codes;
}

// Projects the depth stored under the pointer back into space, so the picture and the matrices it
// was drawn with must still be in place. point is set on success alone.
bool PointUnderPointer(int x, int y, const GLint viewport[4], gp_Pnt& point) {
    const int wx = x, wy = viewport[3] - y;
    if (wx < 0 || wy < 0 || wx >= viewport[2] || wy >= viewport[3]) return false;
    GLfloat depth = 1.0f;
    glReadPixels(viewport[0] + wx, viewport[1] + wy, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    GLdouble modelView[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    double p[3];
    if (gluUnProject(wx, wy, depth, modelView, projection, viewport, &p[0], &p[1], &p[2]) !=
        GL_TRUE)
        return false;
    // Drawing multiplies model coordinates by this scale, and the division undoes it: with a scale
    // of 0.001, a drawn 0.05 becomes 50.
    point.SetCoord(p[0] / m_AddInDisplayScale, p[1] / m_AddInDisplayScale,
                   p[2] / m_AddInDisplayScale);
    return true;
}

// Copies the viewport's colours and depths for the destructor to put back. The same GL context
// must be current at both ends.
KeptPicture::KeptPicture() {
    glGetIntegerv(GL_VIEWPORT, viewport_);
    const size_t pixels =
        static_cast<size_t>(std::max(viewport_[2], 0)) * std::max(viewport_[3], 0);
    colour_.resize(pixels * 4);
    depth_.resize(pixels);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport_[0], viewport_[1], viewport_[2], viewport_[3], GL_RGBA, GL_UNSIGNED_BYTE,
                 colour_.data());
    glReadPixels(viewport_[0], viewport_[1], viewport_[2], viewport_[3], GL_DEPTH_COMPONENT,
                 GL_FLOAT, depth_.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

KeptPicture::~KeptPicture() {
    if (depth_.empty()) return;
    // The attribute stacks bring back the settings changed below but not the matrices, which need
    // their own pushes and pops.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLenum cap : {GL_LIGHTING, GL_BLEND, GL_FOG, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_TEXTURE_2D,
                       GL_SCISSOR_TEST, GL_DITHER})
        glDisable(cap);
    glPixelZoom(1, 1);
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The lower left corner of the viewport; depth written first with colours masked off.
    glRasterPos2f(-1, -1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawPixels(viewport_[2], viewport_[3], GL_DEPTH_COMPONENT, GL_FLOAT, depth_.data());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // With the test off, the colour pixels neither fail against the depths just restored nor
    // overwrite them.
    glDisable(GL_DEPTH_TEST);
    glDrawPixels(viewport_[2], viewport_[3], GL_RGBA, GL_UNSIGNED_BYTE, colour_.data());
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
}

// The selection pass tells which face was hit, the depth buffer where. Returns the object's index
// in objects, or -1 when there is no hit or no point.
int ClickedFace(CArray<CSurfaceData*>& objects, GLConfig& view, const Band& band, size_t words,
                Edition edition, const std::function<void()>& drawFaces, gp_Pnt& point, int& key) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const std::vector<Hit> hits = SelectionPass(view, words, {double(band.x), double(band.y), 3, 3},
                                                edition, false, drawFaces);
    if (hits.empty()) return -1;
    if (edition == Edition::kOwn) {
        if (!PointUnderPointer(band.x, band.y, viewport, point)) return -1;
    } else {
        // The host's picture has no depth of its own for our faces.
        KeptPicture kept;
        // kept is created before the clear and destroyed at the end of this block, so the early
        // return puts the picture back too.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Outside selection mode GL ignores the name calls, so the same drawing serves both
        // passes.
        drawFaces();
        if (!PointUnderPointer(band.x, band.y, viewport, point)) return -1;
    }
    return FaceOfNumber(objects, static_cast<int>(NearestHit(hits).name), key);
}

}  // namespace display_internal

void COCCGeometry::PickFaces(CArray<CSurfaceData*>& objects, GLConfig& view, unsigned int keyFlags,
                             bool pickThrough) {
    PickFacesIn(*this, objects, view, keyFlags, pickThrough, Edition::kOwn);
}

void COCCGeometry::PickFaces_Halyard(CArray<CSurfaceData*>& objects, GLConfig& view, long keyFlags,
                                     bool pickThrough) {
    PickFacesIn(*this, objects, view, static_cast<unsigned int>(keyFlags), pickThrough,
                Edition::kHostCad);
}

void COCCGeometry::DrawFacesForSelection(CArray<CSurfaceData*>& objects) {
    int number = 0;
    for (CSurfaceData* object : PickingOrder(objects))
        DrawObjectFacesForSelection(object->m_ShapeIndex, number);
}

void COCCGeometry::DrawObjectFacesForSelection(int shape, int& number) {
    if (shape < 0) return;
    glEnable(GL_LIGHTING);
    const GLfloat material[4] = {0.2f, 0.2f, 0.8f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[shape];
    for (int k = 1; k <= faces.Extent(); ++k) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = FaceTriangulation(faces(k), location);
        // Counted before the test for a missing triangulation, because decoding counts the map's
        // full extent. If face 2 of 3 has no triangles, face 3 is still drawn as number 3.
        ++number;
        if (triangulation.IsNull()) continue;
        // The face's number is the only name on the stack.
        glInitNames();
        glPushName(static_cast<GLuint>(number));
        glEnable(GL_AUTO_NORMAL);
        EmitTriangles(*triangulation, location, true);
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
}

// number comes in as the last number used and leaves as the new last one, which the caller passes
// on as the largest valid code.
void COCCGeometry::DrawFacesForColorPick(CArray<CSurfaceData*>& objects, int& number) {
    for (CSurfaceData* object : PickingOrder(objects))
        DrawObjectFacesForColorPick(object->m_ShapeIndex, number);
}

void COCCGeometry::DrawObjectFacesForColorPick(int shape, int& number) {
    if (shape < 0) return;
    const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[shape];
    for (int k = 1; k <= faces.Extent(); ++k) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = FaceTriangulation(faces(k), location);
        ++number;
        if (triangulation.IsNull()) continue;
        uint8_t rgb[3];
        if (EncodeColourCode(number, rgb)) glColor3ub(rgb[0], rgb[1], rgb[2]);
        glBegin(GL_TRIANGLES);
        EmitTriangles(*triangulation, location, false);
        glEnd();
    }
}
