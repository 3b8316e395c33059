// The jobs of the command-line host that read line files and CAD files, and its help: the
// module the molvex program loads for every job but those with modules of their own (the
// volume, surface and drawing jobs, HostModules.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "ChannelsCommand.h"
#include "DrawCommand.h"
#include "HexaVolume.h"
#include "HostModules.h"
#include "LayerVolume.h"
#include "LinesCommand.h"
#include "PipesCommand.h"
#include "RunnerCommand.h"
#include "SurfaceCommand.h"
#include "VolumeCommand.h"
#include "win/ProcessCleanup.h"

namespace {

// Answers the command line for the help request and for the four jobs lines, pipes, channels and
// runner. Control enters at MolvexHostMain, which settles --help first and then sets up
// process-wide cleanup and a private work folder before it looks at the job word. A job is handed
// its remaining arguments, and its result becomes the exit status unchanged. Arguments that match
// no branch end in the short usage text on standard error and status 2. The help is one long
// format string, filled with that same usage text and with the usage lines that the separate
// commands own.
const char kUsage[] =
    "usage: molvex [--help | --version | surface ... | volume ... | lines ... | draw ... | "
    "pipes ... | channels ... | runner ...]\n";

// Prints to standard output, so the help can be piped, while the usage text for a wrong call goes
// to standard error. The usage lines of the layered roads come in as one ready string because two
// of them share a single option list; the other usage lines are read directly from their
// constants.
void PrintHelp(const char* layerUsages) {
    // One call with eleven %s places, filled strictly in order: the version, the general usage,
    // then volume, hexahedral volume, layers, surface, lines, draw, pipes, channels and runner. A
    // new section needs its %s and its argument at the same position, or each later usage line
    // lands above the wrong option list. The two adjacent "\n%s" entries are deliberate: lines has
    // a usage line but no option list, so draw follows at once. A literal percent sign in this
    // text must be written as %%. Each usage string is expected to bring its own closing newline.
    std::printf(
        "molvex %s: the meshing engine's command-line host.\n\n%s\n"
        "  --help      show this text\n"
        "  --version   show the version\n"
        "  surface     mesh the surfaces of the bodies of a CAD file, one closed surface each\n"
        "  volume      mesh the volume a closed surface mesh encloses with tetrahedra\n"
        "  lines       list the volume lines (runners, cooling channels, heaters) of a BEA file\n"
        "  draw        draw a CAD part or a volume mesh into a PNG picture\n"
        "  pipes       build each channel route of a BEA file into one closed pipe body, written\n"
        "              as a STEP file\n"
        "  channels    mesh the cooling channels of a BEA file into one volume mesh: prism rings\n"
        "              along the pipes, connectors meshed at their junctions and bends\n"
        "  runner      mesh a CAD part and its runner lines (BEA file) into one volume mesh set:\n"
        "              the runner with its gates on the part, the part cavity with tetrahedra\n"
        "              and the heating elements' parts\n"
        "\n%s"
        "  SURFACE                  a closed triangle surface: .stl, .obj, .off, .mesh or .meshb\n"
        "                           (coordinates read in millimetres) or .pg2 (centimetres,\n"
        "                           the analysis files' unit, turned into millimetres)\n"
        "  -o DIR                   the folder for NAME.bdf (NASTRAN), NAME.mesh (GMF) and\n"
        "                           NAME.pg3, written as one set; created when missing\n"
        "                           (default: the current folder)\n"
        "  --gradation G            the largest size ratio between neighbouring cells (>= 1)\n"
        "  --optimisation LEVEL     how hard the mesher improves the cells (default strong)\n"
        "  --time-limit SECONDS     end the mesher when one of its runs takes longer; 0 for no\n"
        "                           limit (default: 600 s plus 10 ms per surface triangle)\n"
        "  --remesh MM              remesh the closed surface first, at about MM millimetres,\n"
        "                           keeping edges where it turns by more than 45 degrees\n"
        "                           (default: the surface as given)\n"
        "  --max-cells N            with --remesh, refuse before any work a run estimated past\n"
        "                           N tetrahedra, naming a size that fits (default 5000000)\n"
        "  --yes, --no              the answer to every question the engine asks (default no)\n"
        "\n%s"
        "  SURFACE...               closed surfaces, one domain each (argument k has tag k + 1);\n"
        "                           where two touch they must share the same triangles\n"
        "  --cells hexa             hexahedra on a uniform grid of cubes instead of tetrahedra\n"
        "                           (the boundary is a staircase within one cube of the surface)\n"
        "  --size MM                the cube edge in millimetres (default: the mean triangle "
        "side)\n"
        "  --max-cells N            refuse before meshing a grid estimated past N hexahedra,\n"
        "                           naming a size that fits (default 5000000)\n"
        "  --program                mesh through the hexahedral program instead of in process\n"
        "\n%s"
        "  --cells layers           layers of prisms grown inward from the closed surface around\n"
        "                           a core of tetrahedra (pyramids where layers end in\n"
        "                           quadrangles); layers are lowered where opposite walls are\n"
        "                           close\n"
        "  --layers N               the number of layers, 1 to 50 (default 3)\n"
        "  --first-height MM        the first layer's height (default: a tenth of the mean\n"
        "                           triangle side)\n"
        "  --progression G          each layer G times as high as the one before, 1 to 3\n"
        "                           (default 1.2)\n"
        "  --layer-mesher hybrid|cell\n"
        "                           the boundary-layer mesher (default hybrid)\n"
        "  --program                run the cell mesher's program (implies --layer-mesher cell)\n"
        "  --cells extrude          only two layers, through the extrusion program: the first\n"
        "                           --first-height MM high, the second 1.2 times that\n"
        "\n%s"
        "  PART                     a CAD file: .step, .stp, .iges, .igs or .brep\n"
        "  -o DIR                   the folder for NAME_k.pg2, NAME_k.stl and NAME_k.mesh, one\n"
        "                           set per body k; created when missing (default: the current\n"
        "                           folder)\n"
        "  --size MM                the element size in millimetres for every body (default:\n"
        "                           per group of touching bodies, the smallest size suggested\n"
        "                           within it; a lone body its own)\n"
        "  --max-triangles N        refuse, before meshing, a run estimated past N triangles\n"
        "                           (default 50000000)\n"
        "  --yes, --no              the answer to every question the engine asks (default no)\n"
        "  --read-time-limit SECONDS\n"
        "                           end the CAD file's reader when it takes longer; 0 for no\n"
        "                           limit (default: 20 s per MB of the file, at least 30 s)\n"
        "  --read-memory-limit MB   end the CAD file's reader when it needs more memory; 0 for\n"
        "                           no limit (default: half of the machine's memory)\n"
        "  --threads N              the threads the job may use at once, shared between the\n"
        "                           bodies and the faces of each body (default: the cores the\n"
        "                           process may run on)\n"
        "\n%s"
        "\n%s"
        "  FILE                     a CAD part (.step, .stp, .iges, .igs, .brep), drawn from its\n"
        "                           faces and edges, or a volume mesh (.pg3), drawn filled\n"
        "  -o PICTURE.png           the picture, an 8-bit RGB PNG (default: FILE's name with\n"
        "                           .png, in the current folder)\n"
        "  --size WxH               the picture's size in pixels, each from 16 to 8192\n"
        "                           (default 1024x768)\n"
        "  --view iso|top|front|right\n"
        "                           the direction the model is seen from (default iso)\n"
        "  --edges feature|mesh     a volume mesh's edges drawn: where its boundary turns by\n"
        "                           more than 30 degrees, or every boundary edge (default\n"
        "                           feature)\n"
        "\n%s"
        "  LINES                    a BEA file of volume lines\n"
        "  -o DIR                   the folder for \"Cooling Channel<r>.step\", one per route,\n"
        "                           written as one set; created when missing (default: the\n"
        "                           current folder)\n"
        "\n%s"
        "  LINES                    a BEA file of volume lines (cooling channels of circular\n"
        "                           section)\n"
        "  -o DIR                   the folder for NAME.pg3 and NAME.mesh (GMF), written as one\n"
        "                           set; created when missing (default: the current folder)\n"
        "  --layers L               the ring layers of each pipe section, 1 to 50 (default 4)\n"
        "  --ring-cut R             the nodes around each ring, 6 to 360 (default 6)\n"
        "  --size-ratio S           the cell length along a pipe in mean section radii, 0.2 to\n"
        "                           4; -1 for 12 / R (default -1)\n"
        "  --junction 1|2           mesh as the runner request does: hexahedral rings, bends\n"
        "                           turned from the pipes' end discs, junctions of the first\n"
        "                           variant (1: meshed shell stitched to the rings) or the\n"
        "                           second (2: prisms from the rings to the section curves, a\n"
        "                           layered hole face, a tetrahedral core); the two end\n"
        "                           rings of a plain bend are welded into one\n"
        "  --mould BLOCK            join the channels to a closed mould block surface (.stl,\n"
        "                           .obj, .off, .mesh, .meshb; .pg2 in cm), written beside them\n"
        "                           as NAME_mould_k.stl and .mesh; repeat for more blocks\n"
        "\n%s"
        "  PART                     the moulded part: .step, .stp, .iges, .igs or .brep; its\n"
        "                           bodies are the cavities the runner gates join\n"
        "  LINES                    a BEA file of runner lines (heating elements and mirror\n"
        "                           data included)\n"
        "  -o DIR                   the folder for NAME.pg3 (runner, cavity and heating parts)\n"
        "                           and NAME.mesh (GMF, the runner alone), NAME the stem of\n"
        "                           PART, written as one set; created when missing (default:\n"
        "                           the current folder)\n"
        "  --size MM                the part's surface element size (default: the smallest\n"
        "                           size suggested for the part)\n"
        "  --layers L, --ring-cut R, --size-ratio S\n"
        "                           as for channels (defaults 4, 6 and -1)\n"
        "  --junction 1|2           the junction connector variant (default 1)\n"
        "  --max-cells N            refuse, before the runner is meshed, a part whose cavity\n"
        "                           fill is estimated past N tetrahedra, naming a --size that\n"
        "                           fits (default 5000000)\n",
        MOLVEX_VERSION, kUsage, kVolumeUsage, kHexaVolumeUsage, layerUsages, kSurfaceUsage,
        kLinesUsage, kDrawUsage, kPipesUsage, kChannelsUsage, kRunnerUsage);
}

}  // namespace

// The C linkage keeps the symbol name unmangled, so it matches the string "MolvexHostMain" in
// kJobsModule, and the macro makes it visible outside the library. Renaming the function means
// changing that string and the declaration in HostModules.h too. It takes the program's whole
// argument vector: argv[0] is the program and argv[1] the job word.
extern "C" MOLVEX_MODULE_ENTRY int MolvexHostMain(int argc, char** argv) {
    // Help is given only when --help is the sole argument. With "molvex lines --help", argc is 3,
    // so the lines command receives --help as its first argument instead. The count is tested
    // first because argv[1] is a null pointer when no argument was given, and strcmp must not read
    // it.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        // The first operand is made a std::string because two C strings cannot be joined with +.
        // Both usage texts end in a newline, so they print as two separate entries above the
        // shared list of layer options.
        const std::string layers = std::string(kLayerVolumeUsage) + kExtrudeVolumeUsage;
        // The pointer stays valid through the call because the joined string is a named local that
        // outlives it.
        PrintHelp(layers.c_str());
        // Returns before the cleanup handlers and the work folder are set up, so asking for help
        // sweeps no temporary folders.
        return 0;
    }
    // A job stopped by SIGINT or SIGTERM ends its helper programs and removes its temporary
    // folders; those of jobs that were killed outright go at the next start.
    win::InstallInterruptCleanup();
    // Comes before the work object below is constructed, so the sweep runs before this job has a
    // work folder of its own.
    win::RemoveStaleTemporaryFolders();
    // The meshers' work files, claims and logs live in the job's own private folder.
    const win::JobWorkFolder work;
    // The command gets its arguments without the program name and the job word: "molvex lines
    // a.bea" has argc 3 and passes a count of 1 with "a.bea" at index 0. A bare "molvex lines"
    // passes a count of 0, and the guard on argc keeps that count from going negative. The work
    // object lives until the command has returned, so its folder spans the whole job.
    if (argc >= 2 && std::strcmp(argv[1], "lines") == 0) return RunLinesCommand(argc - 2, argv + 2);
    // The word must match exactly, in lower case and unabbreviated: "pipe" or "Pipes" falls
    // through to the usage text.
    if (argc >= 2 && std::strcmp(argv[1], "pipes") == 0) return RunPipesCommand(argc - 2, argv + 2);
    // Only argv[1] is looked at, so the job word has to come before its options: "molvex -o out
    // channels a.bea" is refused because argv[1] is "-o".
    if (argc >= 2 && std::strcmp(argv[1], "channels") == 0)
        return RunChannelsCommand(argc - 2, argv + 2);
    // For "molvex runner part.step lines.bea -o out", argc is 6 and the command sees four
    // arguments, starting with "part.step".
    if (argc >= 2 && std::strcmp(argv[1], "runner") == 0)
        return RunRunnerCommand(argc - 2, argv + 2);
    // Reached with no argument at all or with a first argument that none of the branches took. The
    // text is passed through "%s" so that it is never read as a format string itself.
    std::fprintf(stderr, "%s", kUsage);
    // The same status the commands use for a wrong argument, which lets a calling script tell a
    // mistyped call from a job that ran and failed with 1.
    return 2;
}
