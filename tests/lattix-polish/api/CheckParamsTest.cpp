// The parameter check: levels, option tokens, refusals and the input reading it drives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "api/ParamCheck.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using Params = std::vector<std::pair<const char*, const char*>>;
using Tokens = std::vector<std::string>;

// A session on the unit cube (8 vertices, 12 triangles).
class PolishCheckParams : public SessionTest {
protected:
    // The base class goes first: start() builds the cube on its context and gives it to its
    // session.
    void SetUp() override {
        SessionTest::SetUp();
        start();
    }
    void start() {
        cube = lattix_mesh_new_in_memory(context);
        lattix_mesh_set_vertex_count(cube, 8);
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i are x, y and z, and vertices are numbered from 1: i = 5
            // gives (1, 0, 1) as vertex 6.
            const double p[3] = {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)};
            lattix_mesh_set_vertex_coordinates(cube, i + 1, p);
        }
        // Two triangles for each side of the cube, wound so that their normals point outwards: 1,
        // 3, 4 runs (0,0,0), (0,1,0), (1,1,0) and faces -z.
        const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                                  {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
        lattix_mesh_set_triangle_count(cube, 12);
        for (int t = 0; t < 12; ++t) lattix_mesh_set_triangle_vertices(cube, t + 1, faces[t]);
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, cube), 0);
        // Fetched again on every start, because restart() replaces the session and a pointer kept
        // from the old one would be stale.
        params = polish::current_session->params;
        // Drops whatever the setup sent, so that a test sees only the messages of its own calls.
        log.clear();
    }
    // Gives each table row a new context, session and cube. Parameters set for one row would
    // otherwise carry over to the next, and a session whose input has been read refuses a second
    // check().
    void restart() {
        close();
        open(0);
        start();
    }
    void apply(const Params& list) {
        // A failed ASSERT here leaves apply() only; the calling test goes on with the remaining
        // parameters unset.
        for (const auto& kv : list)
            ASSERT_EQ(lattix_polish_set_param(session, kv.first, kv.second), 0) << kv.first;
    }
    int check() { return polish_internal_check_params(session); }

    lattix_mesh_t* cube = nullptr;
    PolishParams* params = nullptr;
};

TEST_F(PolishCheckParams, DefaultsReadTheInputAndSizeTheArrays) {
    EXPECT_EQ(polish::option_tokens_before_reading(params, 1), (Tokens{"-Dabsolute", "-O1"}));
    EXPECT_TRUE(polish::option_tokens_after_reading(params, 1.0).empty());
    ASSERT_EQ(check(), 0);
    const polish::WorkMesh* mesh = params->work_mesh;
    EXPECT_EQ(polish::engine_options.optim_level, 1);
    EXPECT_EQ(params->input_read, 1);
    EXPECT_EQ(mesh->vertex_count, 8);
    EXPECT_EQ(mesh->triangle_count, 12);
    EXPECT_NE(mesh->option_bits & polish::OPT_SWAPS, 0u);
    EXPECT_NE(mesh->option_bits & polish::OPT_ENRICHMENT, 0u);
    EXPECT_EQ(mesh->vertex_capacity, 50000);
    EXPECT_DOUBLE_EQ(polish::mesh_stats.bbox_diagonal, std::sqrt(3.0));
    // rfind with start position 0 returns 0 only if the text begins with this string, so whatever
    // follows "COMPLETED." is left open.
    EXPECT_EQ(log.texts(0).rfind("     NUMBER OF GIVEN VERTICES           8\n"
                                 "     NUMBER OF GIVEN TRIANGLES         12\n"
                                 "  -- DATA READING COMPLETED.     ",
                                 0),
              0u);
    // Once read, the inputs are not read again.
    log.clear();
    EXPECT_EQ(check(), -1);
    EXPECT_EQ(polish::current_session->last_status, -7000);
    EXPECT_TRUE(log.messages.empty());
}

// Asks for the tokens directly, without check(), and passes the cube's diagonal, sqrt(3) =
// 1.7320508, for the relative sizes: "1%" becomes 0.0173205 and "0.5r" becomes 0.866025, while a
// plain "2" stays as it is. The angle of 60 degrees comes out as its cosine, 0.5.
TEST_F(PolishCheckParams, TokensAfterReadingOnTheUnitCube) {
    struct Case {
        Params set;
        Tokens tokens;
    };
    // Some rows pin options that work only together: use_surface_proximity and
    // surface_proximity_layers each give no token alone, but both give -Dnear2D=2. Removing bad
    // elements uses 200 unless an aspect ratio is set. The tags and max_memory row shows that
    // tokens come in an order of their own, not in the order of setting.
    const Case cases[] = {
        {{{"min_size", "1%"}}, {"-Dminsize=0.0173205"}},
        {{{"min_size", "0.5r"}, {"max_size", "2"}}, {"-Dminsize=0.866025", "-Dmaxsize=2"}},
        {{{"geometric_approximation_angle", "60"}}, {"-Dgeomapp=0.5"}},
        {{{"uniform_subdivision", "yes"}, {"uniform_subdivide_level", "3"}}, {"-Dsubdiv=3"}},
        {{{"use_surface_proximity", "yes"}}, {}},
        {{{"use_surface_proximity", "yes"}, {"surface_proximity_layers", "2"}}, {"-Dnear2D=2"}},
        {{{"surface_proximity_layers", "2"}}, {}},
        {{{"element_order", "linear"}}, {"-Dsplitedge=0"}},
        {{{"split_overconstrained_elements", "only"}}, {"-FEM", "-O0", "-ns"}},
        {{{"tags", "clear"}, {"max_memory", "64"}}, {"-m64", "-noREF"}},
        {{{"remove_bad_input_surface_elements", "yes"}}, {"-DQlevel=200"}},
        {{{"remove_bad_input_surface_elements", "yes"},
          {"bad_input_surface_element_aspect_ratio", "50"}},
         {"-DQlevel=50"}},
        {{{"data_parameters", "minsize=0.1,ridge_on_ref"}}, {"-Dminsize=0.1,ridge_on_ref"}},
        {{{"compute_ridges", "no"}, {"target_vertex_count", "500"}, {"extended_mesh", "yes"}},
         {"-nr", "-p500", "-e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set[0].first);
        restart();
        apply(c.set);
        // The whole list is compared, so an extra token or a changed order fails as well.
        EXPECT_EQ(polish::option_tokens_after_reading(params, std::sqrt(3.0)), c.tokens);
    }
}

// Maps options to the engine's level and to the one warning they may raise. Hausdorff_like gives
// 2, or -2 once enrich is no, and sand_paper gives 9 even with enrich set. A gradation of 0.3 or
// 3.0 brings a warning, but the check still succeeds at level 1; 0.5 is accepted silently.
TEST_F(PolishCheckParams, LevelsAndWarnings) {
    struct Case {
        Params set;
        int level;
        int warning;  // callback number of the one warning, 0 for none
    };
    const Case cases[] = {
        {{}, 1, 0},
        {{{"enrich", "no"}, {"Hausdorff_like", "yes"}}, -2, 0},
        {{{"Hausdorff_like", "yes"}}, 2, 0},
        {{{"sand_paper", "yes"}, {"enrich", "yes"}}, 9, 6004201},
        {{{"uniform_subdivision", "yes"}, {"uniform_subdivide_level", "3"}}, 4, 0},
        {{{"optimisation", "only_swaps"}}, 0, 0},
        {{{"optimisation", "check_only"}}, 5, 0},
        {{{"optimisation", "geometry"}}, 3, 0},
        {{{"gradation", "3.0"}}, 1, 6004301},
        {{{"gradation", "0.3"}}, 1, 6004301},
        {{{"gradation", "0.5"}}, 1, 0},
    };
    for (const Case& c : cases) {
        // The defaults row has no first parameter to name, so it needs a label of its own.
        SCOPED_TRACE(c.set.empty() ? "defaults" : c.set[0].first);
        restart();
        apply(c.set);
        ASSERT_EQ(check(), 0);
        EXPECT_EQ(polish::engine_options.optim_level, c.level);
        std::vector<RecordedMessage> warnings;
        for (const RecordedMessage& m : log.messages) {
            // Warnings have positive numbers above 6000000. The reading report arrives under
            // number 0 and the errors under negative numbers, so neither is counted here.
            if (m.number > 6000000) warnings.push_back(m);
        }
        ASSERT_EQ(warnings.size(), c.warning != 0 ? 1u : 0u);
        if (c.warning != 0) {
            EXPECT_EQ(warnings[0].number, c.warning);
        }
    }
    // The last case's options: point smoothing stays at level 1.
    EXPECT_NE(params->work_mesh->option_bits & polish::OPT_POINT_SMOOTHING, 0u);
    restart();
    apply({{"sand_paper", "yes"}, {"enrich", "yes"}});
    ASSERT_EQ(check(), 0);
    // The check changes the parameter itself: enrich was set to yes and is 0 afterwards, because
    // sand_paper wins.
    EXPECT_EQ(params->enrich, 0);
    EXPECT_EQ(log.with_number(6004201)[0].text,
              "Warning  6004201 : sand_paper yes has precedence over enrich yes or no.\n");
    EXPECT_EQ(params->work_mesh->option_bits & polish::OPT_POINT_SMOOTHING, 0u);
}

// Each row must fail the check, record its error and set the exit status. In these rows the status
// is the error number without its sign and its leading 6000000, divided by 100 and cut to a whole
// number: -6004800 gives 48 and -6001070 gives 10.
TEST_F(PolishCheckParams, RefusalsFailWithTheirMessages) {
    struct Case {
        Params set;
        int number;  // callback number of the error
        int exe;
    };
    const Case cases[] = {
        {{{"tags", "ignore"}}, -6004800, 48},
        {{{"element_order", "order(3)"}}, -6004800, 48},
        {{{"element_generation", "quad_dominant"}}, -6004800, 48},
        {{{"element_generation", "full_quad"}, {"optimisation", "only"}}, -6004300, 43},
        {{{"size_wo_geom", "yes"}}, -6001070, 10},
        // Only the parser's -D keys pass: other text would be options of its own.
        {{{"data_parameters", "minsize=0.1 -O5"}}, -6002200, 22},
    };
    for (const Case& c : cases) {
        // Traced by value rather than by name, since two rows share the name element_generation.
        SCOPED_TRACE(c.set[0].second);
        restart();
        apply(c.set);
        EXPECT_EQ(check(), -1);
        ASSERT_FALSE(log.with_number(c.number).empty());
        EXPECT_EQ(polish::exe_status, c.exe);
        EXPECT_LT(polish::current_session->last_status, 0);
    }
    // The log still holds the last row's messages, as nothing has restarted since. Only the
    // refused word is named; minsize=0.1 before it was accepted.
    EXPECT_EQ(log.texts(-6002200), "data_parameters -O5 : NOT VALID\n");
    restart();
    apply({{"tags", "ignore"}});
    EXPECT_EQ(check(), -1);
    EXPECT_EQ(log.texts(-6004800), "tags: value 'ignore' NOT IMPLEMENTED YET\n");
    // The refusal comes before any reading, so the input still counts as unread.
    EXPECT_EQ(params->input_read, 0);
}

TEST_F(PolishCheckParams, SizemapAgainstMetric) {
    // A metric map with metric iso is refused; without the key it is read.
    for (bool with_metric : {true, false}) {
        restart();
        lattix_sizemap_t* map = lattix_sizemap_new_in_memory(cube, 8);
        // Taken as xx, xy, yy, xz, yz, zz, these values are the identity matrix: length 1 in every
        // direction, which agrees with the size of 1.0 expected below.
        const double unit[6] = {1, 0, 1, 0, 0, 1};
        for (int i = 1; i <= 8; ++i) lattix_sizemap_aniso_mesh_vertex_set_metric(map, i, unit);
        ASSERT_EQ(lattix_polish_set_sizemap(session, map), 0);
        if (with_metric) {
            apply({{"metric", "iso"}});
            EXPECT_EQ(check(), -1);
            EXPECT_EQ(log.texts(-6004370),
                      "INCOMPATIBLE OPTIONS: sizemap provided is aniso and "
                      "option metric iso is set.\n");
        } else {
            ASSERT_EQ(check(), 0);
            EXPECT_EQ(params->work_mesh->sizemap_vertex_count, 8);
            // Work mesh vertices are counted from 1 here, so index 8 is the last corner of the
            // cube.
            EXPECT_EQ(params->work_mesh->vertices[8].size, 1.0);
        }
        // The session lives on until the next restart or the end of the test, so its pointer is
        // cleared before the map it refers to is deleted.
        polish::current_session->params->input_sizemap = nullptr;
        lattix_sizemap_delete(map);
    }
}

// Needs no session, as the function works on the text alone. Commas, blanks and tabs separate the
// words, and an empty result means that nothing was refused. Otherwise the refused word comes back
// whole, value included ("bogus=1"), except that overlong text yields a fixed note instead of
// being echoed.
TEST(PolishDataParameters, OnlyTheParserKeys) {
    EXPECT_EQ(polish::refused_data_parameter("minsize=0.1, maxsize=2\tridge_on_ref"), "");
    EXPECT_EQ(polish::refused_data_parameter(""), "");
    EXPECT_EQ(polish::refused_data_parameter("minsize=1 -p5"), "-p5");
    EXPECT_EQ(polish::refused_data_parameter("bogus=1"), "bogus=1");
    EXPECT_EQ(polish::refused_data_parameter(std::string(5000, 'a').c_str()), "(too long)");
}

}  // namespace
}  // namespace polish_test
