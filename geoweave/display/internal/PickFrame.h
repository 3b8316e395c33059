// The picking frame shared by the pickers: the candidates in picking order, the colour code
// of a face number, and the scan of a colour-coded picture.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "mfc/Array.h"

class CSurfaceData;
class GLConfig;
class gp_Pnt;

namespace display_internal {

/// The largest number a colour code can carry (255 cubed).
constexpr int kLargestColourCode = 16581375;

/// The colour code of number m (1 to kLargestColourCode): every component 1 to 255, blue
/// running fastest. False, `rgb` untouched, for a number outside that range.
inline bool EncodeColourCode(int m, uint8_t rgb[3]) {
    if (m < 1 || m > kLargestColourCode) return false;
    rgb[2] = static_cast<uint8_t>((m - 1) % 255 + 1);
    rgb[1] = static_cast<uint8_t>((m - 1) / 255 % 255 + 1);
    rgb[0] = static_cast<uint8_t>((m - 1) / 65025 + 1);
    return true;
}

/// The number a colour codes; 0 when a component is 0 (the background is never a code).
inline int DecodeColourCode(uint8_t r, uint8_t g, uint8_t b) {
    if (r == 0 || g == 0 || b == 0) return 0;
    return (r * 255 + g - 256) * 255 + b;
}

/// The candidates in picking order: those whose domain code is negative or odd, then the
/// mould blocks (even codes from 0), each group in array order.
std::vector<CSurfaceData*> PickingOrder(CArray<CSurfaceData*>& objects);

/// The number of faces a candidate contributes (its face map's extent; 0 without a shape).
int CandidateFaceCount(const CSurfaceData* object);

/// The distinct numbers from 1 to `largest` coded in a picture of `width` x `height` RGB
/// pixels (rows packed), in order of first appearance. A pixel on the picture's border counts
/// only when a neighbour inside the picture carries the same code, so that a colour mixed at
/// the edge of the read is not taken for a face.
std::vector<int> CodesInPicture(const std::vector<uint8_t>& rgb, int width, int height,
                                int largest);

/// Sets (or with key flags 8 exactly, clears) the selected flag of face number m.
void MarkFaceNumber(CArray<CSurfaceData*>& objects, int m, unsigned int keyFlags);

/// The array position of the candidate owning face number f (from 1, in picking order) and
/// the face's key in its face map; -1 when no face has the number.
int FaceOfNumber(CArray<CSurfaceData*>& objects, int f, int& key);

/// The rubber band at the release: a click at the current point when the current point shares
/// the press point's column or row, else a rectangle.
struct Band {
    bool click;
    int x, y;  // the click point
    int xmin, xmax, ymin, ymax;
};
Band BandOf(const GLConfig& view);

/// One hit record of the selection buffer.
struct Hit {
    GLuint minDepth;
    GLuint name;
};
/// The record of the smallest minimum depth (unsigned); the earlier one on equal depths.
/// `hits` must not be empty.
const Hit& NearestHit(const std::vector<Hit>& hits);

/// The road of one edition: the product's own view set-up, or the host CAD's stored matrices.
enum class Edition { kOwn, kHostCad };

/// A pick region of the selection pass: its centre in window pixels (y downward) and its size.
struct PickRegion {
    double x, y, width, height;
};

/// One selection pass: a buffer of `words` words (every word preset to 1), the pick region
/// around the centre with the viewport read at entry, the view's projection (own edition:
/// glOrtho with the extents, RotateAndTranslate from the identity; host edition: the stored
/// matrices), `draw` under that, and both matrices popped again. With `ownViewport` the
/// viewport is set to the view size after it was read. The hits; empty for none or when the
/// buffer overflowed.
std::vector<Hit> SelectionPass(GLConfig& view, size_t words, const PickRegion& region,
                               Edition edition, bool ownViewport,
                               const std::function<void()>& draw);

/// Pixel reads without row padding and drawing without mixed colours while it lives: blending,
/// dithering, smoothing and multisampling off, GL_PACK_ALIGNMENT 1; all put back.
class UnmixedColours {
public:
    UnmixedColours();
    ~UnmixedColours();
    UnmixedColours(const UnmixedColours&) = delete;
    UnmixedColours& operator=(const UnmixedColours&) = delete;

private:
    static constexpr std::array<GLenum, 5> kCaps = {GL_BLEND, GL_DITHER, GL_LINE_SMOOTH,
                                                    GL_POLYGON_SMOOTH, GL_MULTISAMPLE};
    std::array<GLboolean, 5> was_{};
    GLint packAlignment_ = 4;
};

/// Colour pass: `drawCodes` (which returns the number of codes drawn) in colour codes and the
/// numbers read back inside the band. Own edition: over a black picture in the view's
/// orthographic projection, whose matrices and viewport become the view's stored ones (the
/// state left as the face picker's colour pass leaves it); host edition: in the context as it
/// stands, read back with the stored viewport.
std::vector<int> ColourPass(GLConfig& view, const Band& band, Edition edition,
                            const std::function<int()>& drawCodes);

/// The model point under window point (x, y) (y downward): the depth buffer's value there,
/// unprojected with the current matrices and `viewport`, divided by the display scale. False
/// when the point lies outside the viewport or the matrices do not invert.
bool PointUnderPointer(int x, int y, const GLint viewport[4], gp_Pnt& point);

/// Keeps the colour and depth pictures of the current viewport while it lives and draws them
/// back when it ends, so that a pass drawn over the host's view leaves nothing behind.
class KeptPicture {
public:
    KeptPicture();
    ~KeptPicture();
    KeptPicture(const KeptPicture&) = delete;
    KeptPicture& operator=(const KeptPicture&) = delete;

private:
    GLint viewport_[4] = {0, 0, 0, 0};
    std::vector<GLubyte> colour_;
    std::vector<GLfloat> depth_;
};

/// The face clicked at the band's point and the model point on it: a selection pass of
/// `words` words over the faces `drawFaces` draws, the nearest hit, then the depth under the
/// pointer (host edition: from those faces drawn alone over a cleared picture, the host's
/// picture put back afterwards). The candidate's array position, with the face's key in its
/// face map; -1 when nothing is hit or the point does not unproject.
int ClickedFace(CArray<CSurfaceData*>& objects, GLConfig& view, const Band& band, size_t words,
                Edition edition, const std::function<void()>& drawFaces, gp_Pnt& point, int& key);

}  // namespace display_internal
