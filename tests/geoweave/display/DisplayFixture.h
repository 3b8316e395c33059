// Drawing and picking tests: the shared model of ModelFixture.h, an off-screen context of
// 64 x 64 pixels with one model millimetre per pixel, and a view configuration that frames
// the same picture, so that window pixel (x, y) (y downward) sees model point (x, 64 - y).
#pragma once

#include <GL/gl.h>
#include <stdlib.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <Bnd_Box.hxx>
#include <array>
#include <cstdint>
#include <gp_Pln.hxx>

#include "../facade/ModelFixture.h"
#include "common/OffscreenGL.h"
#include "lumivex/GLConfig.h"

namespace geoweave_test {

/// Where every allocation's stack is unwound from the unwind tables (the sanitizer's
/// fast_unwind_on_malloc=0, which names Open CASCADE's frames in a leak report), Mesa's JIT
/// rasteriser allocates while it holds the unwinder's lock when it registers its code: the two
/// deadlock. The plain software rasteriser, without JIT, draws the same pictures. Called
/// before the first context of the process is made.
inline void UseRasteriserWithoutJit() {
    setenv("GALLIUM_DRIVER", "softpipe", 0);
    setenv("DRAW_USE_LLVM", "0", 0);
}

/// An off-screen context made with the rasteriser above.
struct DisplayContext {
    explicit DisplayContext(int size) : gl((UseRasteriserWithoutJit(), size), size) {}
    testgl::OffscreenGL gl;
};

using Rgb = std::array<int, 3>;

/// 0x00BBGGRR of a colour.
constexpr uint32_t Word(int r, int g, int b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b) << 16;
}
inline Rgb RgbOf(uint32_t word) {
    return {static_cast<int>(word & 0xFF), static_cast<int>(word >> 8 & 0xFF),
            static_cast<int>(word >> 16 & 0xFF)};
}

class DisplayTest : public ModelTest {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_TRUE(gl.IsCurrent());
        view.m_ViewWidth = view.m_ViewHeight = kSize;
        view.m_Left = view.m_Bottom = 0;
        view.m_Right = view.m_Top = kSize;
        view.m_Near = -1000, view.m_Far = 1000;
    }
    void TearDown() override {
        // The lists belong to this context; the next test's context is a new one.
        for (CSurfaceData* object : objects)
            object->m_DisplayList[0] = object->m_DisplayList[1] = 0;
        ModelTest::TearDown();
    }

    /// Lighting that passes the current colour through unchanged: light 0 ambient only,
    /// colour material for ambient and diffuse, no global ambient.
    void PassColourThroughLighting() {
        const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_AMBIENT, white);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, black);
        glLightfv(GL_LIGHT0, GL_SPECULAR, black);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        glEnable(GL_LIGHT0);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }

    void Clear(const Rgb& background) {
        glClearColor(background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    /// The pixel at model (x, y), y upward.
    static Rgb PixelAt(int x, int y) {
        GLubyte p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

    /// A CAD object of one square face from (x0, y0) to (x1, y1) at height z, its normal up.
    CSurfaceData* AddSquare(double x0, double y0, double x1, double y1, double z, int code) {
        const TopoDS_Shape face =
            BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)), x0, x1, y0, y1)
                .Shape();
        double bounds[6];
        CArray<int> none;
        COCCGeometry().ImportShapeObjects(objects, face, bounds[0], bounds[1], bounds[2], bounds[3],
                                          bounds[4], bounds[5], code, false, none, none, false);
        return objects[objects.GetUpperBound()];
    }

    /// The key of the face of `object` whose box is flat at height z (the box's top or
    /// bottom); 0 when none.
    static int FaceKeyAtZ(const CSurfaceData* object, double z) {
        const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[object->m_ShapeIndex];
        for (int k = 1; k <= faces.Extent(); ++k) {
            Bnd_Box box;
            BRepBndLib::Add(faces(k), box, false);
            double x0, y0, z0, x1, y1, z1;
            box.Get(x0, y0, z0, x1, y1, z1);
            if (std::abs(z0 - z) < 1e-6 && std::abs(z1 - z) < 1e-6) return k;
        }
        return 0;
    }

    /// The keys of the object's selected faces.
    static std::vector<int> SelectedFaces(const CSurfaceData* object) {
        std::vector<int> keys;
        for (int k = 1; k <= object->m_FaceSelectedCount; ++k)
            if (object->m_pFaceSelected[k - 1]) keys.push_back(k);
        return keys;
    }

    DisplayContext context{kSize};
    testgl::OffscreenGL& gl = context.gl;
    GLConfig view;
};

}  // namespace geoweave_test
