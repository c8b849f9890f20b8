// SPDX-License-Identifier: MIT
// The walls around the picture reader. Two entries build them, whatever starts the reader:
//
//  - wall_reader() once, first thing in the reader (before Qt starts): every descriptor it
//    inherited but its socket and the standard ones is closed; it gets a user and a network
//    namespace of its own (no network, no abstract socket of the machine) and a filter that
//    refuses every socket but local ones.
//  - start_decoding_process() for each process that decodes pictures, forked from a reader that
//    has its image plugins and fonts open already. The child, before it looks at a picture, gets
//    a process namespace of its own (what it forks ends with it; nobody outside can be signalled
//    or traced), a root of its own that holds nothing but read-only copies of the folders
//    decoding needs (libraries, plugins, fonts), Landlock over the same folders, no descriptor
//    but its channel, the limits of decoding, no core and no tracing, and a system-call
//    allowlist (seccomp, x86_64).
//
// Each wall is kept where the system offers it and skipped where it does not (an old kernel, a
// container that forbids namespaces); the ones in place are reported, so that a format that can
// name other files (SVG) is refused where no wall keeps it from reading them. No Qt in here.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kpx::reader {

// The walls that may be used. A test build of the reader (KPX_READER_TEST_SWITCHES) reads
// KPX_READER_WITHOUT, a comma-separated list of "landlock", "namespaces", "seccomp", and leaves
// those out as if the system had none; the program itself always tries every one.
struct WallChoice {
    bool landlock = true;
    bool namespaces = true;
    bool seccomp = true;
};
WallChoice wall_choice();

// In the reader, before anything else: closes every descriptor above `socketFd` and below it
// but 0-2, takes a user and network namespace where the system allows one and filters sockets.
// Must run while the process has one thread.
void wall_reader(int socketFd);

// What stands around a decoding process.
struct Walls {
    bool processNamespace = false;   // its own process namespace
    bool ownRoot = false;            // its own root holding only the decoding folders
    int landlock = 0;                // the Landlock ABI in force, 0: none
    bool seccomp = false;            // the system-call allowlist
    // Whether anything keeps a decoder from reading files outside the decoding folders.
    bool filesWalled() const { return ownRoot || landlock > 0; }
};

// Starts a decoding process. The child calls `body(channel, walls)` with its channel to the
// caller (a descriptor it owns) once every wall that can be built stands, and never returns.
// `readable` are the folders (and files) that stay readable, `addressSpace` its memory limit,
// `cpuSeconds` its processor time for its whole life (enforced by SIGKILL; each picture's share is
// the caller's to watch). In the caller: the child's pid (-1 on failure, errno set) and its end
// of the channel in `channel`.
using DecoderBody = void (*)(int channel, const Walls &walls);
pid_t start_decoding_process(const std::vector<std::string> &readable, long long addressSpace, int cpuSeconds,
                             DecoderBody body, int *channel);

// The address space in use, read from an open /proc/self/statm.
long long address_space(int statmFd);

// The number of threads of process `pid`, read from an open /proc/PID/stat; 0 when unknown.
int thread_count(int statFd);

} // namespace kpx::reader
