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

#include "display/internal/DisplayObjects.h"
#include "display/internal/PickFrame.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "lumivex/GLConfig.h"

using namespace display_internal;

namespace display_internal {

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

int CandidateFaceCount(const CSurfaceData* object) {
    const int shape = object->m_ShapeIndex;
    return shape < 0 ? 0 : ObjectFaceMapTable[shape].Extent();
}

std::vector<int> CodesInPicture(const std::vector<uint8_t>& rgb, int width, int height,
                                int largest) {
    std::vector<int> codes;
    auto code = [&](int x, int y) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return DecodeColourCode(p[0], p[1], p[2]);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int m = code(x, y);
            if (m == 0 || m > largest) continue;
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const bool agrees =
                (x > 0 && code(x - 1, y) == m) || (x + 1 < width && code(x + 1, y) == m) ||
                (y > 0 && code(x, y - 1) == m) || (y + 1 < height && code(x, y + 1) == m);
            const bool alone = width == 1 && height == 1;
            if (border && !agrees && !alone) continue;
            if (std::find(codes.begin(), codes.end(), m) == codes.end()) codes.push_back(m);
        }
    }
    return codes;
}

void MarkFaceNumber(CArray<CSurfaceData*>& objects, int m, unsigned int keyFlags) {
    int counted = 0;
    for (CSurfaceData* object : PickingOrder(objects)) {
        const int faces = CandidateFaceCount(object);
        if (m > counted + faces) {
            counted += faces;
            continue;
        }
        const int key = m - counted;
        if (object->m_pFaceSelected != nullptr && key <= object->m_FaceSelectedCount)
            object->m_pFaceSelected[key - 1] = keyFlags != 8;
        return;
    }
}

}  // namespace display_internal

namespace {

// One hit of the selection buffer.
struct Hit {
    GLuint minDepth;
    GLuint name;
};

// The rubber band at the release: a click at the current point, or a rectangle.
struct Band {
    bool click;
    int x, y;  // the click point
    int xmin, xmax, ymin, ymax;
};

Band BandOf(const GLConfig& view) {
    const CPoint& press = view.m_RubberStart;
    const CPoint& current = view.m_RubberEnd;
    Band band{};
    band.click = press.x == current.x || press.y == current.y;
    band.x = current.x, band.y = current.y;
    band.xmin = std::min(press.x, current.x), band.xmax = std::max(press.x, current.x);
    band.ymin = std::min(press.y, current.y), band.ymax = std::max(press.y, current.y);
    return band;
}

// The hit records of a selection buffer that glRenderMode reported `count` of.
std::vector<Hit> ParseHits(const std::vector<GLuint>& buffer, GLint count) {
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

// The state the colour codes must be drawn without, so that no pixel mixes two codes; put
// back by the destructor.
class UnmixedColours {
public:
    UnmixedColours() {
        for (size_t i = 0; i < kCaps.size(); ++i) {
            was_[i] = glIsEnabled(kCaps[i]);
            glDisable(kCaps[i]);
        }
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~UnmixedColours() {
        for (size_t i = 0; i < kCaps.size(); ++i)
            if (was_[i]) glEnable(kCaps[i]);
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
    }
    UnmixedColours(const UnmixedColours&) = delete;
    UnmixedColours& operator=(const UnmixedColours&) = delete;

private:
    static constexpr std::array<GLenum, 5> kCaps = {GL_BLEND, GL_DITHER, GL_LINE_SMOOTH,
                                                    GL_POLYGON_SMOOTH, GL_MULTISAMPLE};
    std::array<GLboolean, 5> was_{};
    GLint packAlignment_ = 4;
};

// Reads the band's rectangle, clipped to `viewport`, and returns the face numbers seen there.
std::vector<int> ReadCodes(const Band& band, const int viewport[4], int faces) {
    const int xmin = std::max(band.xmin, 0), xmax = std::min(band.xmax, viewport[2]);
    const int ymin = std::max(band.ymin, 0), ymax = std::min(band.ymax, viewport[3]);
    if (xmax <= xmin || ymax <= ymin) return {};
    const int width = xmax - xmin, height = ymax - ymin;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    glReadPixels(viewport[0] + xmin, viewport[1] + viewport[3] - ymax, width, height, GL_RGB,
                 GL_UNSIGNED_BYTE, rgb.data());
    return CodesInPicture(rgb, width, height, faces);
}

// The road of one edition: the product's own view set-up, or the host CAD's stored matrices.
enum class Edition { kOwn, kHostCad };

// Selection pass; the hits, empty when nothing was hit or the buffer overflowed.
std::vector<Hit> SelectionPass(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GLConfig& view,
                               const Band& band, Edition edition) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    size_t words = 512;
    if (!band.click) {
        words = 0;
        for (CSurfaceData* object : PickingOrder(objects))
            words += 4 * static_cast<size_t>(CandidateFaceCount(object));
        if (words == 0) return {};
        if (edition == Edition::kOwn) glViewport(0, 0, view.Width(), view.Height());
    }
    std::vector<GLuint> buffer(words, 1);
    glSelectBuffer(static_cast<GLsizei>(words), buffer.data());
    glRenderMode(GL_SELECT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    if (band.click)
        gluPickMatrix(band.x, viewport[3] - band.y, 3, 3, viewport);
    else
        gluPickMatrix((band.xmin + band.xmax) / 2, viewport[3] - (band.ymin + band.ymax) / 2,
                      band.xmax - band.xmin, band.ymax - band.ymin, viewport);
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
    worker.DrawFacesForSelection(objects);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint count = glRenderMode(GL_RENDER);
    return count < 1 ? std::vector<Hit>{} : ParseHits(buffer, count);
}

// Colour pass of the product's own view: the candidates' faces in colour codes over a black
// picture in the view's projection, read back inside the band.
std::vector<int> OwnColourPass(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GLConfig& view,
                               const Band& band) {
    glViewport(0, 0, view.Width(), view.Height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(view.m_Left, view.m_Right, view.m_Bottom, view.m_Top, view.m_Near, view.m_Far);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glShadeModel(GL_FLAT);
    // From the identity, as the selection pass, so that whatever the host left in the
    // model-view matrix does not turn the view twice.
    glLoadIdentity();
    view.RotateAndTranslate();
    glGetDoublev(GL_MODELVIEW_MATRIX, view.m_ModelView);
    glGetDoublev(GL_PROJECTION_MATRIX, view.m_Projection);
    glGetIntegerv(GL_VIEWPORT, view.m_Viewport);
    glRenderMode(GL_RENDER);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    std::vector<int> codes;
    {
        UnmixedColours unmixed;
        int faces = 0;
        worker.DrawFacesForColorPick(objects, faces);
        codes = ReadCodes(band, view.m_Viewport, faces);
    }
    glPopMatrix();
    return codes;
}

// Colour pass in the host CAD's context as it stands, read back with the stored viewport.
std::vector<int> HostColourPass(COCCGeometry& worker, CArray<CSurfaceData*>& objects,
                                GLConfig& view, const Band& band) {
    UnmixedColours unmixed;
    int faces = 0;
    worker.DrawFacesForColorPick(objects, faces);
    return ReadCodes(band, view.m_Viewport, faces);
}

void PickFacesIn(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GLConfig& view,
                 unsigned int keyFlags, bool pickThrough, Edition edition) {
    const Band band = BandOf(view);
    if (band.click || pickThrough) {
        const std::vector<Hit> hits = SelectionPass(worker, objects, view, band, edition);
        if (hits.empty()) return;
        if (band.click && !pickThrough) {
            // The nearest hit; on equal depths the earlier record.
            const Hit* nearest = &hits[0];
            for (const Hit& hit : hits)
                if (hit.minDepth < nearest->minDepth) nearest = &hit;
            MarkFaceNumber(objects, static_cast<int>(nearest->name), keyFlags);
        } else {
            for (const Hit& hit : hits)
                MarkFaceNumber(objects, static_cast<int>(hit.name), keyFlags);
        }
        return;
    }
    const std::vector<int> codes = edition == Edition::kOwn
                                       ? OwnColourPass(worker, objects, view, band)
                                       : HostColourPass(worker, objects, view, band);
    for (int m : codes) MarkFaceNumber(objects, m, keyFlags);
}

}  // namespace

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
