// The modules the molvex program loads for its jobs, and their entries. An entry takes the
// program's whole argument vector and returns the process exit status.
#pragma once

/// Marks a module's entry: a module exports nothing else.
#define MOLVEX_MODULE_ENTRY __attribute__((visibility("default")))

struct HostModule {
    const char* file;   // in the library folder
    const char* entry;  // the name of an extern "C" int (int argc, char** argv)
};

/// The volume job: the mesh side alone.
constexpr HostModule kVolumeModule = {"libmolvex-volume.so", "MolvexVolumeMain"};
/// Every other job, --help and usage errors: the geometry side and its CAD libraries too.
constexpr HostModule kJobsModule = {"libmolvex-jobs.so", "MolvexHostMain"};

extern "C" int MolvexVolumeMain(int argc, char** argv);
extern "C" int MolvexHostMain(int argc, char** argv);
