// Drawing of volume meshes in an off-screen context: what reaches the rasteriser, lighting by
// mode, and the OpenGL state left behind.
#include <gtest/gtest.h>

#include <cmath>

#include "ExtractionFixtures.h"
#include "common/OffscreenGL.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/VboArray.h"

namespace {

using namespace extractfix;
using testgl::FeedbackPrimitive;

// Turns buffer objects on for one test.
struct VboMode {
    bool old = m_is_vbo_use;
    explicit VboMode(bool on) { m_is_vbo_use = on; }
    ~VboMode() { m_is_vbo_use = old; }
};

// A part solid of two unit hexahedra (TwoHexahedra), scaled up to 40 pixels per unit and
// moved into the view.
void PartOfTwoHexahedra(CSolidDataNew* s) {
    s->m_DomainCode = -1;
    TwoHexahedra(s);
    for (Vec3f& p : *s->m_VertexDataVector) p = p * 40.0 + Vec3f(20, 20, 0);
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false));
}

// The number of polygons, and whether every vertex has the colour (r, g, b) (0 to 255).
int Polygons(const std::vector<FeedbackPrimitive>& prims) {
    int n = 0;
    for (const FeedbackPrimitive& p : prims) n += p.token == GL_POLYGON_TOKEN;
    return n;
}
bool AllColoured(const std::vector<FeedbackPrimitive>& prims, uint32_t colour) {
    const float want[3] = {(colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                           ((colour >> 16) & 0xFF) / 255.0f};
    for (const FeedbackPrimitive& p : prims)
        for (const auto& v : p.vertices)
            if (std::fabs(v.r - want[0]) > 0.01 || std::fabs(v.g - want[1]) > 0.01 ||
                std::fabs(v.b - want[2]) > 0.01)
                return false;
    return !prims.empty();
}

TEST(DrawEachSolid, ExtractsOnceThenDrawsTheArraysItHas) {
    testgl::OffscreenGL gl;
    ASSERT_TRUE(gl.IsCurrent());
    CSolidDataNewImplement tool;
    SolidPtr s;
    PartOfTwoHexahedra(s.get());
    ASSERT_EQ(s->m_TriNormal, nullptr);
    const auto prims = gl.Feedback([&] { tool.DrawEachSolid(s.get(), false, -1); });
    EXPECT_EQ(s->m_QuadCount, 10);
    const float* arrays = s->m_QuadVertex;
    // Unlit, filled: the ten skin quadrangles in the cavity colour (quads may reach the
    // rasteriser as two triangles each).
    EXPECT_TRUE(Polygons(prims) == 10 || Polygons(prims) == 20) << Polygons(prims);
    EXPECT_TRUE(AllColoured(prims, m_cavity_color[0]));
    gl.Feedback([&] { tool.DrawEachSolid(s.get(), false, -1); });
    EXPECT_EQ(s->m_QuadVertex, arrays) << "drawn again without extracting";
    // After a clipped extraction the clipped faces are drawn, not the whole solid.
    tool.ExtractInputRangeDisplayMesh(s.get(), 60, 0, 100, 0, 100, 0);
    const int clipped = Polygons(gl.Feedback([&] { tool.DrawEachSolid(s.get(), false, -1); }));
    EXPECT_TRUE(clipped == 6 || clipped == 12) << clipped;
}

TEST(DrawEachSolid, LightingModesWireframeAndLineWidth) {
    testgl::OffscreenGL gl;
    ASSERT_TRUE(gl.IsCurrent());
    CSolidDataNewImplement tool;
    SolidPtr s;
    PartOfTwoHexahedra(s.get());
    glColor3f(0.25f, 0.5f, 0.75f);
    const uint32_t host = 0x00BF8040;  // the current colour as a colour word
    struct Case {
        bool wireframe;
        char mode;
        bool lightingBefore;
        bool lit;  // drawn with lighting on
    };
    const Case cases[] = {
        {true, -1, true, false}, {true, 0, true, false},  {true, 1, false, true},
        {true, 2, false, false}, {true, 2, true, true},   {false, -1, true, false},
        {false, 0, false, true}, {false, 1, false, true}, {false, 2, false, false},
    };
    for (const Case& c : cases) {
        if (c.lightingBefore)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        glLineWidth(1.0f);
        const auto prims = gl.Feedback([&] { tool.DrawEachSolid(s.get(), c.wireframe, c.mode); });
        // Unlit faces show the cell colour, unlit edges the host's; lit ones neither (no light
        // is on).
        const uint32_t unlit = c.wireframe ? host : m_cavity_color[0];
        EXPECT_EQ(AllColoured(prims, unlit), !c.lit)
            << "wireframe " << c.wireframe << " mode " << int(c.mode);
        EXPECT_EQ(glIsEnabled(GL_LIGHTING) != 0, c.lightingBefore) << "lighting put back";
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_FLOAT_EQ(width, c.wireframe ? 1.5f : 1.0f);
        if (c.wireframe) {
            for (const FeedbackPrimitive& p : prims) EXPECT_EQ(p.token, GL_LINE_TOKEN);
        }
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

TEST(DrawEachSolid, BufferObjectsDrawWhatTheClientArraysDraw) {
    testgl::OffscreenGL gl;
    ASSERT_TRUE(gl.IsCurrent());
    ASSERT_TRUE(LoadVboEntryPoints());
    CSolidDataNewImplement tool;
    SolidPtr s;
    PartOfTwoHexahedra(s.get());
    const int client = Polygons(gl.Feedback([&] { tool.DrawEachSolid(s.get(), false, -1); }));
    tool.ClearArrayData(s.get());
    VboMode vbo(true);
    std::vector<FeedbackPrimitive> prims;
    prims = gl.Feedback([&] { tool.DrawEachSolid(s.get(), false, -1); });
    EXPECT_NE(s->m_VboId[5], 0u);
    EXPECT_EQ(s->m_QuadVertex, nullptr);
    EXPECT_EQ(Polygons(prims), client);
    EXPECT_TRUE(AllColoured(prims, m_cavity_color[0]));
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    tool.ClearArrayData(s.get());
    glDisable(GL_COLOR_MATERIAL);
}

TEST(DrawTransparent, TakesTheHostColourAndRestoresBlendOffsetAndDepthMask) {
    testgl::OffscreenGL gl;
    ASSERT_TRUE(gl.IsCurrent());
    ASSERT_TRUE(LoadVboEntryPoints());
    CSolidDataNewImplement tool;
    for (bool buffers : {false, true}) {
        VboMode vbo(buffers);
        SolidPtr s;
        PartOfTwoHexahedra(s.get());
        for (bool wireframe : {true, false}) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_LIGHTING);
            glColor4f(0.25f, 0.5f, 0.75f, 0.5f);
            const auto prims = gl.Feedback([&] {
                tool.DrawTransparent(s.get(), wireframe, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            });
            EXPECT_FALSE(prims.empty());
            if (wireframe && !buffers) {
                EXPECT_TRUE(AllColoured(prims, 0x00BF8040));
            }
            EXPECT_FALSE(glIsEnabled(GL_BLEND));
            EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
            GLboolean depthMask = GL_FALSE;
            glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
            EXPECT_TRUE(depthMask);
            GLint src = 0;
            glGetIntegerv(GL_BLEND_SRC, &src);
            EXPECT_EQ(src, GL_SRC_ALPHA);
        }
        tool.ClearArrayData(s.get());
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

}  // namespace
