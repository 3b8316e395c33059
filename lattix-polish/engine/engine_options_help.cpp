// The help text of the legacy option syntax, showing the options' defaults.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/EngineOptions.h"

namespace polish {
namespace {

// Appends formatted text to out.
void add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Each call formats into a 512-byte buffer, so it adds at most 511 characters and cuts the rest of
// a longer line without notice. That is why the help is built from many short calls instead of one
// large format.
void add(std::string& out, const char* format, ...) {
    char line[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

const char* yes_no(bool on, const char* yes, const char* no) { return on ? yes : no; }

// Says yes only when a solution file is to be saved and bb_field holds this line's number. Both
// tests are needed, because bb_field may hold 0, the number of the -Bm line, when no such file was
// asked for.
void add_bb_line(std::string& out, const WorkMesh* mesh, const char* line, int field) {
    bool on = (mesh->option_bits & OPT_SAVE_SOLUTION) != 0 && engine_options.bb_field == field;
    // The line text becomes part of a printf format, so a percent sign in it would have to be
    // doubled. The %s added here takes the yes or no below.
    std::string format = std::string(line) + "\t(default: %s output)\n";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    add(out, format.c_str(), on ? "yes" : "no");
#pragma GCC diagnostic pop
}

}  // namespace

// Builds the -D section as a string of its own, which usage_text places in the full help. Most
// defaults are read from engine_options after inival has run, but those of ridge, splitedge and
// the near2D and near3D keys are fixed here and must be edited by hand if the engine's own change.
std::string param_help_text(WorkMesh* mesh) {
    inival(mesh);
    const EngineOptions& o = engine_options;
    std::string out;
    add(out, "   -D(param1)=(value1),(param2),...\n");
    add(out, "Some parameters need a value as (param1) above, others do not as (param2).\n");
    add(out, "  ridge=55\tridge angle\t\t(default: %g)\n", 45.0);
    add(out, "  geomapp=0.02\tgeometric approximation\t(default: %g)\n", o.geom_approx);
    // The mode bit, not the number, decides whether a tolerance is in force. With the bit set, a
    // negative stored value is shown as 1.
    if ((o.mode_bits & MODE_TOLERANCE) != 0) {
        add(out, "  tolerance=0.1\ttolerance\t\t(default: %g)\n",
            o.tolerance < 0.0 ? 1.0 : o.tolerance);
    } else {
        add(out, "  tolerance=0.1\ttolerance\t\t(default: no tolerance)\n");
    }
    // A negative minimum counts as unset and is shown as 5, while the maximum below is printed as
    // stored.
    add(out, "  minsize=1\tminimal size\t\t(default: %g)\n", o.min_size < 0.0 ? 5.0 : o.min_size);
    add(out, "  maxsize=1\tmaximal size\t\t(default: %g)\n", o.max_size);
    add(out, "  gradation=1.1\tmesh gradation\t\t(default: %g)\n", o.gradation);
    bool relative = (o.mode_bits & MODE_RELATIVE) != 0;
    // The unit in force is the one in capitals on both lines: relative mode prints RELATIVE here
    // and relative below, absolute mode prints absolute here and ABSOLUTE below.
    add(out, "  relative\trelative units\t\t(default: %s)\n",
        yes_no(relative, "RELATIVE", "absolute"));
    add(out, "  absolute\tabsolute units\t\t(default: %s)\n",
        yes_no(relative, "relative", "ABSOLUTE"));
    add(out, "  iso\t\tisotrope mode\n");
    add(out, "  aniso\t\tanisotrope mode\n");
    add(out, "  ridge_on_ref\tgeometry ridges are only a subset of reference edges (CAD output)\n");
    add(out, "  size_is_nodal\tsize map is considered purely nodal i.e. gradation is applied on\n");
    add(out, "\t\tedges\t(default: size map is considered piecewise linear)\n");
    // The field holds the inverse of the threshold, so 0.01 is shown as 100. Zero or a negative
    // value means no threshold and prints -1, which also keeps the division away from zero.
    add(out, "  Qlevel=100\telement quality threshold for cleaning\t(default: %g)\n",
        o.quality_level_inv > 0.0 ? 1.0 / o.quality_level_inv : -1.0);
    add(out, "  skewness\telement skewness is printed (and saved if -Bq)\t(default: %s)\n",
        yes_no(o.print_skewness != 0, "set", "unset"));
    add(out, "  splitedge=1\tsplits element edges (0 or 1 only for now) \t(default: 0)\n");
    add(out, "  subdiv=3\tuniform subdivision parameter\t(default: %d)\n", o.subdiv_level);
    add(out, "  near2D=3\tasks for at least 3 edges between ridges \t(default: none)\n");
    add(out,
        "  near2Dgrad=1.1\tsets gradation used for 2D proximity \t(default: same as gradation)\n");
    add(out, "  near3D=3\tasks for at least 3 edges between facing surfaces \t(default: none)\n");
    add(out,
        "  near3Dgrad=1.1\tsets gradation used for 3D proximity \t(default: same as gradation)\n");
    return out;
}

// Returns the whole help as one string and prints nothing itself; print_help sends it on. The
// program name appears only in the usage line.
std::string usage_text(const char* program, WorkMesh* mesh) {
    inival(mesh);
    const EngineOptions& o = engine_options;
    const std::uint32_t bits = mesh->option_bits;
    std::string out;
    // 1. Generic options.
    add(out, "\nUsage: %s [-v [n]] [-h] [-m [n]] [opts..] filein [fileout]\n", program);
    add(out, "\n** Generic options :\n");
    add(out, "-h      Print this message\n");
    // The 3 is a literal, equal to the level store_input_name sets when the verbosity is still
    // -99, so the two should change together.
    add(out, "-v [n]  Set verbosity level, [0..10]\t\t(default: %d)\n", 3);
    add(out, "-m [n]  Set maximum memory size to n Mbytes\t(default: for %d vertices)\n", 50000);
    add(out, "\n");
    // 2. Optimisation levels.
    add(out, "-O [n]  Optimization level :\t(no default)\n");
    add(out, "   if n is a number, valid choices are:\n");
    add(out, "\t== 0\tOptimization only (smooth+swap)\n");
    add(out, "\t< 0\tDecimation + Optimisation\n");
    add(out, "\t> 0\tDecimation + Enrichment + Optimisation\n");
    add(out, "\t== -1 or 1\tuse metric map\n");
    add(out, "\t== -2 or 2\tHausdorff-like\n");
    add(out, "   if n is a letter, valid choices are:\n");
    add(out, "\t== G\tGeometric Enrichment (use to be -O 3)\n");
    add(out, "\t== S\tNo-Shrinkage Vertex Smoothing (3D algorithm) (use to be -O 9)\n");
    add(out, "\t== U\tUniform subdivision\t(default: -Dsubdiv=%d)\n", o.subdiv_level);
    // 3. Miscellaneous options.
    bool iso = (o.mode_bits & MODE_ISOTROPIC) != 0;
    // The -noFEM and -FEM lines share this word, since both describe the same current state.
    const char* fem = yes_no(o.fem_correction != 0, "FEM", "no");
    add(out, "\n** Misc. options\n");
    add(out, "-A      Anisotropy\t\t\t(default: %s)\n", yes_no(!iso, "YES", "no"));
    add(out, "-I      Isotropy\t\t\t(default: %s)\n", yes_no(iso, "YES", "no"));
    add(out, "-c [n]  Save connected component n\t(default: all components)\n");
    // The spaces belong to the chosen word, not to the format: the line ends in "default: MAPPING"
    // or "default: NO MAPPING". The -nr, -ns and -no lines work the same way. The default names
    // the state in force, not whether the negative option was given.
    add(out, "-nm     No mapping (create point on straight edge)\t(default:%sMAPPING)\n",
        yes_no((bits & OPT_MAPPING) != 0, " ", " NO "));
    add(out, "-p [n]  Specify number of desired points\t(no default)\n");
    add(out, "-q      Output quads\t\t\t(default: %s)\n",
        yes_no((bits & OPT_QUAD_OUTPUT) != 0, "YES", "NO"));
    add(out, "-nr     No ridge detection\t\t(default:%sDETECTION)\n",
        yes_no((bits & OPT_RIDGE_DETECTION) != 0, " ", " NO "));
    add(out, "-ns     No point smoothing\t\t(default:%sPOINT SMOOTHING)\n",
        yes_no((bits & OPT_POINT_SMOOTHING) != 0, " ", " NO "));
    add(out,
        "-noFEM  No finite-element correction {'-O [-1|0|1]' only}\t(default: %s correction)\n",
        fem);
    add(out,
        "-FEM    Add finite-element correction {'-O [-1|0|1]' only}\t(default: %s correction)\n",
        fem);
    add(out, "-noREF  Ignore references\t(default: %s)\n",
        yes_no(o.ignore_references != 0, "YES", "NO"));
    // 4. Parameter options.
    add(out, "\n** Parameter options:\n");
    // This call runs inival on the mesh again, so the output section reads the option bits afresh
    // afterwards instead of reusing the copy taken at the top.
    out += param_help_text(mesh);
    // 5. Output files.
    const std::uint32_t out_bits = mesh->option_bits;
    add(out, "\n** Output file options :\n");
    add(out, "-e      Extended output file\t\t(default: %s)\n",
        yes_no((out_bits & OPT_EXTENDED_FILE) != 0, "EXTENDED", "MINIMAL"));
    // Shows the format in force, BINARY while the bit is set; -f is the option that clears it.
    add(out, "-f      Formatted (ascii) output file\t(default: %s)\n",
        yes_no((out_bits & OPT_BINARY_FILE) != 0, "BINARY", "ASCII"));
    add(out, "-msh2   Save 'xxx.points', 'xxx.faces'\t(default: %s output)\n",
        yes_no((out_bits & OPT_MSH2_OUTPUT) != 0, "MSH2", "no"));
    add(out, "-vrml   Save 'xxx.wrl' (VRML 1.0)\t(default: %s output)\n",
        yes_no((out_bits & OPT_VRML_OUTPUT) != 0, "VRML", "no"));
    // The numbers in these calls are the bb_field values that parse_B stores for the same letters,
    // for example 8 for -Bq, and must stay equal to them. As bb_field holds a single number, at
    // most one of these lines says yes.
    add_bb_line(out, mesh, "-Bm|-b  Save 'xxx.bb' metric file", 0);
    add_bb_line(out, mesh, "-BM     Save 'xxx.bb' eigen metric file", 10);
    add_bb_line(out, mesh, "-BP     Save 'xxx.bb' proximity file", 12);
    add_bb_line(out, mesh, "-Bgc    Save 'xxx.bb' gaussian curvature file", 1);
    add_bb_line(out, mesh, "-Bfc    Save 'xxx.bb' face coplanarity file", 2);
    add_bb_line(out, mesh, "-Bvd    Save 'xxx.bb' vertex degree file", 3);
    add_bb_line(out, mesh, "-Bel    Save 'xxx.bb' average edge length file", 11);
    add_bb_line(out, mesh, "-Bq     Save 'xxx.bb' quality file", 8);
    add_bb_line(out, mesh, "-Br     Save 'xxx.bb' average radius file", 7);
    add_bb_line(out, mesh, "-Btg    Save 'xxx.bb' test gradation file", 9);
    add_bb_line(out, mesh, "-Btm    Save 'xxx.bb' test map file", 4);
    add(out, "-no     No Output file written\t\t(default:%soutput files)\n",
        yes_no((out_bits & OPT_OUTPUT_FILES) != 0, " ", " no "));
    add(out, "\n");
    add(out, "filein  triangulation input file\t(no default)\n");
    add(out,
        "fileout output mesh file\t\t(default: input filename with a '.d' inserted if needed "
        "before suffix)\n");
    return out;
}

}  // namespace polish
