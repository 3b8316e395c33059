// Fuzz target: CG3 cooling-line files.
#include <glib.h>

#include "FuzzInput.h"
#include "lumivex/PipeData.h"
#include "trellis/SolidDataNewImplement.h"

// Correspondence lines taken: enough for every seed, few enough to stay fast.
constexpr int kCorrespondenceLines = 256;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSolidDataNewImplement tool;
    CPipeData pipes;
    GHashTable* corresponding = nullptr;
    tool.ReadCG3File(fuzz::WriteInput("input.CG3", data, size), pipes, corresponding,
                     kCorrespondenceLines);
    if (corresponding) g_hash_table_destroy(corresponding);
    return 0;
}
