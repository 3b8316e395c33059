// lattix-mend: the family's surface mesh cleaner as a program over GMF files.
//
//   lattix-mend --in <in> --out <out> [-v <level>] --fix
//   lattix-mend <in> <out> [-v <level>] --fix
//
// Reads <in> (GMF text or binary: Vertices, Triangles, RequiredTriangles, RequiredVertices),
// cleans it with the cleaner library (lattix/cleaner.h: required triangles kept, tags kept) and
// writes <out> whole or not at all: Vertices and Triangles, every element with its reference.
// Messages go to the standard error stream; -v sets the library's verbosity.
// Exit status: 0 written; 1 bad arguments; 2 input missing or malformed; 3 cleaning failed;
// 4 output not written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lattix/cleaner.h"

namespace {

struct CommandLine {
    std::string input, output, verbose = "0";
    bool fix = false;
};

// Reads the arguments; an empty text on success, else what is wrong.
std::string parse(int argc, char** argv, CommandLine& line) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--in" && hasValue) {
            line.input = argv[++i];
        } else if (arg == "--out" && hasValue) {
            line.output = argv[++i];
        } else if (arg == "-v" && hasValue) {
            line.verbose = argv[++i];
        } else if (arg == "--fix") {
            line.fix = true;
        } else if (!arg.empty() && arg[0] != '-' && positional < 2) {
            (positional++ == 0 ? line.input : line.output) = arg;
        } else {
            return "unexpected argument '" + arg + "'";
        }
    }
    if (line.input.empty() || line.output.empty()) return "an input and an output are needed";
    if (!line.fix) return "only the fixing mode (--fix) is offered";
    return "";
}

// Prints every message of the family with its kind.
int printMessage(lattix_message_t* message, void*) {
    int number = 0;
    const char* text = nullptr;
    if (lattix_message_get_number(message, &number) != 0 ||
        lattix_message_get_description(message, &text) != 0 || text == nullptr)
        return 0;
    std::fprintf(stderr, "%s%s", number < 0 ? "error: " : "", text);
    return 0;
}

// The run on an open context; the exit status.
int run(lattix_context_t* context, const CommandLine& line) {
    lattix_mesh_t* input = lattix_mesh_new_read_mesh(context, line.input.c_str());
    if (input == nullptr) return 2;
    lattix_cleaner_session_t* session = lattix_cleaner_session_new(context);
    if (session == nullptr) return 3;
    if (lattix_cleaner_set_surface_mesh(session, input) != 0 ||
        lattix_cleaner_set_param(session, "verbose", line.verbose.c_str()) != 0 ||
        lattix_cleaner_set_param(session, "mode", "fix") != 0 || lattix_cleaner_fix(session) != 0)
        return 3;
    lattix_mesh_t* result = nullptr;
    if (lattix_cleaner_get_mesh(session, &result) != 0) return 3;
    const int written = lattix_mesh_write_mesh(result, line.output.c_str());
    lattix_cleaner_regain_mesh(session, result);
    return written == 0 ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    const std::string problem = parse(argc, argv, line);
    if (!problem.empty()) {
        std::fprintf(stderr, "lattix-mend: %s\n", problem.c_str());
        return 1;
    }
    lattix_context_t* context = lattix_context_new();
    if (context == nullptr) return 3;
    lattix_context_set_message_callback(context, printMessage, nullptr);
    const int status = run(context, line);
    // The context frees the session and meshes made on it.
    lattix_context_delete(context);
    return status;
}
