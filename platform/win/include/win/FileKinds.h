// What a job may read and what it may replace. Inputs are regular files only: a FIFO would
// block a reader for ever and a device such as /dev/zero never ends. Outputs replace only a
// regular file (or a link to one) or take a free name: renaming a new file over a device,
// a FIFO or a socket would replace the node itself, which a job run as root may do.
#pragma once

#include <cstdint>
#include <string>

namespace win {

/// Empty when the native `path` names a regular file (directly or through links); else why
/// not, in the user's words: "no such file", "a folder, not a file", "a FIFO, not a file",
/// "a device, not a file", "a socket, not a file", or the system's reason.
std::string NotARegularFile(const std::string& path);

/// Opens the native `path` for reading when it is a regular file, never blocking on a FIFO
/// (the kind is checked on the open descriptor, so a file swapped in between is seen). The
/// descriptor (close-on-exec, blocking) and its size in `size`; -1 with `why` (as
/// NotARegularFile says it) otherwise.
int OpenRegularFile(const std::string& path, std::uint64_t* size, std::string* why);

/// Empty when a file may be written at the native `path`: nothing is there, or a regular
/// file, or a link to one or to nothing; else why not ("a folder of that name is in the
/// way", the same for a device, a FIFO or a socket, or "a link to a device is in the way").
std::string NotReplaceable(const std::string& path);

}  // namespace win
