// The legacy option parser and the option reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/Recovery.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using polish::engine_options;

// Drives the option parser one token at a time and reads the effect back from process-wide state:
// engine_options, the session mesh's option bits and input name, and the message log. A token
// travels through the shared interface_text buffer, and a refused token comes back as a status
// thrown to the surrounding recovery frame. Settings accumulate from token to token, so tests that
// need defaults again call inival between parses. Several expectations therefore depend on the
// reset values that the first test pins down.
class Parsar : public SessionTest {
protected:
    // Looks the mesh up through current_session on each call, so the pointer stays right after a
    // test replaces the session.
    polish::WorkMesh* mesh() { return polish::current_session->params->work_mesh; }

    // Parses tokens in order under one recovery frame, as the parameter check does; the
    // thrown value, or 0 when every token was understood.
    int parse(std::initializer_list<const char*> tokens) {
        // The parser reports failure by throwing, which abandons the remaining tokens.
        // result.value then holds the thrown status; otherwise it holds the 0 returned at the end
        // of the body.
        polish::FrameResult result = polish::run_in_recovery_frame(__FILE__, __LINE__, [&] {
            for (const char* token : tokens) {
                // parsar takes only the mesh, so the token has to be in interface_text before the
                // call. The "%s" format keeps a percent sign in a token literal, and snprintf cuts
                // a token that is too long for the buffer.
                std::snprintf(polish::interface_text, polish::INTERFACE_TEXT_SIZE, "%s", token);
                polish::parsar(mesh());
            }
            return 0;
        });
        return result.value;
    }
    // Parses tokens that must fail, and returns the diagnostic written to standard error.
    std::string usage_error(std::initializer_list<const char*> tokens) {
        // Both captures must start before the parse, because one failure writes to both streams:
        // the diagnostic goes to standard error and the usage hint to standard output.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int status = parse(tokens);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        // One failure is visible in three forms: thrown as -4000, kept as 4000 in exit_code, and
        // reported as 40 by the API.
        EXPECT_EQ(status, -4000);
        EXPECT_EQ(out, "\nUse 'lattix-polish.exe -h' to get usage.\n");
        EXPECT_EQ(polish::exit_code, 4000);
        EXPECT_EQ(lattix_polish_get_EXE_status(), 40);
        return err;
    }
};

TEST_F(Parsar, DefaultsAfterTheSessionReset) {
    EXPECT_EQ(engine_options.verbosity, 3);
    EXPECT_EQ(engine_options.optim_level, -99);
    EXPECT_EQ(engine_options.max_memory_mb, -1);
    EXPECT_EQ(engine_options.mode_bits, 6);
    EXPECT_DOUBLE_EQ(engine_options.cos_ridge_angle, std::cos(M_PI / 4));
    EXPECT_EQ(mesh()->option_bits, 0x1417u);
    EXPECT_EQ(mesh()->proximity_factor, 1.0);
    EXPECT_EQ(polish::engine_constants.quality_floor, -1.0);
    EXPECT_EQ(polish::mesh_stats.manifold_flag, 1);
    // The bounding box starts inverted, with its minimum at the largest float and its maximum at
    // minus half of that, so no point lies inside it.
    EXPECT_EQ(polish::mesh_stats.bbox_min[0], 3.4028234663852886e38);
    EXPECT_EQ(polish::mesh_stats.bbox_max[2], -1.7014117331926443e38);
}

TEST_F(Parsar, OptionTokens) {
    // Fields of different types share one table because each reader returns a double. The readers
    // capture nothing, which is what lets a lambda convert to the plain function pointer.
    struct Case {
        const char* token;
        double (*read)(polish::WorkMesh*);
        double expected;
    };
    auto bits = [](polish::WorkMesh* m) { return static_cast<double>(m->option_bits); };
    // Several values are converted rather than stored as given: Qlevel=200 becomes 1/200 = 0.005,
    // near2D=2.9 is cut to 2, and ridge=0 becomes cos 0 = 1. Ridge -1 gives -2, which is below
    // every cosine. Out-of-range input can fall back instead of failing: newver_ratio=5 ends at
    // 0.499 and splitedge=2 at 0. Bit expectations start from the default 0x1417, so -no clears
    // 0x400, -q adds 0x8 and -ns clears 0x1.
    const Case cases[] = {
        {"-Dgradation=1", [](polish::WorkMesh*) { return engine_options.gradation; },
         1.618033988749895},
        {"-Dgradation=1.0001", [](polish::WorkMesh*) { return engine_options.gradation; }, 1.0001},
        {"-Dridge=-1", [](polish::WorkMesh*) { return engine_options.cos_ridge_angle; }, -2.0},
        {"-Dridge=0", [](polish::WorkMesh*) { return engine_options.cos_ridge_angle; }, 1.0},
        {"-Dnear2D=2.9", [](polish::WorkMesh*) { return double(engine_options.near2d_layers); }, 2},
        {"-Dnear2Dgrad=0.5", [](polish::WorkMesh*) { return engine_options.near2d_gradation; },
         -1.0},
        {"-Dsubdiv=0", [](polish::WorkMesh*) { return double(engine_options.subdiv_level); }, 1},
        {"-DQlevel=200", [](polish::WorkMesh*) { return engine_options.quality_level_inv; }, 0.005},
        {"-DQlevel=1", [](polish::WorkMesh*) { return engine_options.quality_level_inv; }, -1.0},
        {"-Dsplitedge=2", [](polish::WorkMesh*) { return double(engine_options.split_edges); }, 0},
        {"-Dsplitedge=1", [](polish::WorkMesh*) { return double(engine_options.split_edges); }, 1},
        {"-Os", [](polish::WorkMesh*) { return double(engine_options.optim_level); }, -9},
        {"-OG", [](polish::WorkMesh*) { return double(engine_options.optim_level); }, 3},
        {"-O2", [](polish::WorkMesh*) { return double(engine_options.optim_level); }, 2},
        {"-v5x", [](polish::WorkMesh*) { return double(engine_options.verbosity); }, 5},
        {"-m100", [](polish::WorkMesh*) { return double(engine_options.max_memory_mb); }, 100},
        {"-p250", [](polish::WorkMesh*) { return double(engine_options.target_points); }, 250},
        {"-c2", [](polish::WorkMesh* m) { return double(m->save_component); }, 2},
        {"-Bgc", [](polish::WorkMesh*) { return double(engine_options.bb_field); }, 1},
        {"-Btm", [](polish::WorkMesh*) { return double(engine_options.bb_field); }, 4},
        {"-noREF", [](polish::WorkMesh*) { return double(engine_options.ignore_references); }, 1},
        {"-FEM", [](polish::WorkMesh*) { return double(engine_options.fem_correction); }, 1},
        {"-noFEM", [](polish::WorkMesh*) { return double(engine_options.fem_correction); }, 0},
        {"-no", bits, 0x1017},
        {"-q", bits, 0x1417 | 0x8},
        {"-ns", bits, 0x1416},
        {"-Dabsolute,iso", [](polish::WorkMesh*) { return double(engine_options.mode_bits); }, 6},
        {"-Drelative aniso", [](polish::WorkMesh*) { return double(engine_options.mode_bits); }, 3},
        {"-Dnewver_ratio=0.45", [](polish::WorkMesh*) { return engine_options.newver_ratio; },
         0.45},
        {"-Dnewver_ratio=5", [](polish::WorkMesh*) { return engine_options.newver_ratio; }, 0.499},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // Without this reset the bits would pile up across cases: after -no and -q, -ns would
        // leave 0x101e instead of 0x1416.
        polish::inival(mesh());
        // Stops the test on a refused token, since the reader would then only show the default
        // value.
        ASSERT_EQ(parse({c.token}), 0);
        EXPECT_NEAR(c.read(mesh()), c.expected, 1e-12);
    }
}

TEST_F(Parsar, GeometricApproximationBounds) {
    // The request of 0.5 lies above the permitted bound and is lowered to it, not refused.
    ASSERT_EQ(parse({"-Dgeomapp=0.5"}), 0);
    // Tolerance active and ridges at 45 degrees: bounded by the ridge angle.
    EXPECT_NEAR(engine_options.geom_approx, 1.0 - std::sqrt(0.49 * (1.0 + std::cos(M_PI / 4))),
                1e-15);
    // Pins the formula to a literal: 0.49 x 1.7071068 = 0.8364823, whose root 0.9145941 leaves
    // 0.0854059.
    EXPECT_NEAR(engine_options.geom_approx, 0.0854059, 1e-7);
    EXPECT_NEAR(engine_options.geom_approx_cos, 1.0 - engine_options.geom_approx, 1e-15);
    polish::inival(mesh());
    // One -D token carries a comma-separated list. With tolerance and ridge switched off ahead of
    // geomapp, the bound is the fixed 0.292893219, which is 1 - sqrt(0.5) to nine digits.
    ASSERT_EQ(parse({"-Dtolerance=0,ridge=-1,geomapp=0.5"}), 0);
    EXPECT_EQ(engine_options.geom_approx, 0.292893219);
    // A tolerance of 0 is stored as -1, the value that marks it as off.
    EXPECT_EQ(engine_options.tolerance, -1.0);
    polish::inival(mesh());
    ASSERT_EQ(parse({"-Dgeomapp=-0.02"}), 0);  // the magnitude counts
    EXPECT_DOUBLE_EQ(engine_options.geom_approx, 0.02);
    // With g = 0.02 the cosine is 0.98, and the sine follows from 1 - (1 - g)^2 = g(2 - g) = 0.02
    // x 1.98.
    EXPECT_DOUBLE_EQ(engine_options.geom_approx_sin, std::sqrt(1.98 * 0.02));
}

TEST_F(Parsar, UsageErrorsLeaveThroughTheFrame) {
    struct Case {
        const char* token;
        const char* diagnostic;
    };
    // The diagnostic depends on how far the parser got: a missing '=', nothing after '=', an
    // unusable value and an unknown name each have their own text. The same savQmin=1 is worded
    // differently alone and after another item in the list.
    const Case cases[] = {
        {"-Dabsolute=1",
         "\n*** Parameter name 'absolute' does not take a value in option -D 'absolute=1' ***\n"},
        {"-Dridge", "\n*** Parameter name 'ridge' needs a value in option -D 'ridge' ***\n"},
        {"-Dridge=", "\n*** Parameter name 'ridge' misses a value in option -D 'ridge=' ***\n"},
        {"-Dridge=abc",
         "\n*** Value 'abc' is incorrect for parameter name 'ridge' in option -D 'ridge=abc' "
         "***\n"},
        {"-Dfoo=1", "\n*** Parameter name 'foo' is incorrect in option -D 'foo=1' ***\n"},
        // Whole-number items past their field's range, or not numbers at all.
        {"-Dnbiter=40000",
         "\n*** Value '40000' is incorrect for parameter name 'nbiter' in option -D "
         "'nbiter=40000' ***\n"},
        {"-Dnear2D=1e20",
         "\n*** Value '1e20' is incorrect for parameter name 'near2D' in option -D "
         "'near2D=1e20' ***\n"},
        {"-Dnear3D=nan",
         "\n*** Value 'nan' is incorrect for parameter name 'near3D' in option -D "
         "'near3D=nan' ***\n"},
        {"-DdebugE=3e9",
         "\n*** Value '3e9' is incorrect for parameter name 'debugE' in option -D "
         "'debugE=3e9' ***\n"},
        {"-DsavQmin=1",
         "\n*** Value '1' is incorrect for parameter name 'savQmin' in option -D 'savQmin=1' "
         "***\n"},
        {"-Diso,savQmin=1",
         "\n*** Argument '-Diso,savQmin=1' is incorrect for option 'savQmin' with value '1' ***\n"},
        {"-Bx", "\n*** Argument option '-Bx' misunderstood ***\n"},
        {"-Ox", "\n*** Argument option '-Ox' misunderstood ***\n"},
        {"-FOO", "\n*** Argument option '-FOO' misunderstood ***\n"},
        {"-nx", "\n*** Unrecognized option ignored '-nx' ***\n"},
        {"-x", "\n*** Unrecognized option '-x' ***\n"},
        {"-v", "\n*** Unrecognized option '-v' ***\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // Taken anew for each case, so a name left behind by one failure is reported under that
        // token only.
        int depth = polish::routine_depth;
        EXPECT_EQ(usage_error({c.token}), c.diagnostic);
        EXPECT_EQ(polish::routine_depth, depth);  // the parser popped its name
    }
    // Options set by earlier tokens stay.
    polish::inival(mesh());
    // The first token is applied before the second one throws, and the throw undoes nothing. The
    // returned text is not needed here; the helper still checks that the parse failed.
    usage_error({"-p7", "-Dfoo"});
    EXPECT_EQ(engine_options.target_points, 7);
}

TEST_F(Parsar, OutputFormatsAndTheirWarning) {
    // Drops messages logged before this point, so the emptiness check below covers this parse
    // alone.
    log.clear();
    ASSERT_EQ(parse({"-vrml"}), 0);
    EXPECT_TRUE(log.messages.empty());
    // The mask 0x930 picks out the bits that these format options touch. The default 0x1417 has
    // 0x10 set there, so a result of exactly 0x800 shows that -vrml also cleared that bit.
    EXPECT_EQ(mesh()->option_bits & 0x930u, 0x800u);
    polish::inival(mesh());
    ASSERT_EQ(parse({"-msh2", "-vrml"}), 0);
    EXPECT_EQ(log.with_number(6004201).size(), 1u);
    EXPECT_EQ(log.texts(6004201), "MSH2 already set: will override VRML mesh file format\n");
    // Both formats stay recorded, 0x100 from -msh2 and 0x800 from -vrml; the warning is what says
    // which one wins.
    EXPECT_EQ(mesh()->option_bits & 0x930u, 0x900u);
}

TEST_F(Parsar, NonOptionTokenBecomesTheInputName) {
    // -99 stands for a verbosity not yet chosen; a file name token replaces it with the default 3.
    engine_options.verbosity = -99;
    ASSERT_EQ(parse({"part.mesh", "other.mesh"}), 0);
    // Each further name replaces the one before, so the last one counts.
    EXPECT_STREQ(mesh()->input_name, "other.mesh");
    EXPECT_EQ(engine_options.verbosity, 3);
}

TEST_F(Parsar, HelpIsSentAsInformationAndLeavesWithOne) {
    log.clear();
    testing::internal::CaptureStdout();
    // Help also leaves by a throw, but with 1 instead of the -4000 of a usage error.
    EXPECT_EQ(parse({"-h"}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // nothing on the host's output
    const std::string help = log.texts(0);
    // rfind with position 0 can match only at the start, so this is a prefix test: 0 on a match,
    // npos otherwise.
    EXPECT_EQ(
        help.rfind("\nUsage: lattix-polish.exe [-v [n]] [-h] [-m [n]] [opts..] filein [fileout]\n",
                   0),
        0u);
    EXPECT_NE(help.find("-nr     No ridge detection\t\t(default: DETECTION)\n"), std::string::npos);
    EXPECT_NE(help.find("  gradation=1.1\tmesh gradation\t\t(default: 1.3)\n"), std::string::npos);
    EXPECT_NE(help.find("-Bq     Save 'xxx.bb' quality file\t(default: no output)\n"),
              std::string::npos);
}

TEST_F(Parsar, NoSwitchOutlivesItsSession) {
    // Picks values that differ from the defaults, so a switch that survived the session change
    // would show.
    ASSERT_EQ(parse({"-Dsplitedge=1,newver_ratio=0.35,ridge_on_ref"}), 0);
    ASSERT_EQ(engine_options.split_edges, 1);
    lattix_polish_session_delete(session);
    // Stored in the fixture's own variable, so that it does not keep pointing at the deleted
    // session.
    session = lattix_polish_session_new(context);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(engine_options.split_edges, 0);
    EXPECT_EQ(engine_options.newver_ratio, 0.499);
    EXPECT_EQ(engine_options.ridge_on_ref, 0);
}

}  // namespace
}  // namespace polish_test
