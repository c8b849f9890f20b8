// SPDX-License-Identifier: MIT
// The walls kpx-read puts around itself before it looks at a picture. Each one is kept where
// the system offers it and skipped quietly where it does not (an old kernel, a container that
// forbids it); the limits on time and memory hold everywhere. No Qt in here.
#pragma once

#include <string>
#include <vector>

namespace kpx::reader {

// No network: a network namespace of its own when the system allows one, and in any case a
// filter that refuses every socket but local ones. True when one of them is in place.
bool deny_network();

// Landlock: from now on this process and its children may only read files below `readable`
// (and write none). Returns the Landlock ABI in force, 0 when the kernel has none.
int restrict_files(const std::vector<std::string> &readable);

// The address space in use, read from an open /proc/self/statm (opened before Landlock).
long long address_space(int statmFd);

// The limits of the process that decodes pictures: address space, no file writing, few open
// files, no core file, and processor time for `pictures` pictures in all. Each picture gets its
// share through allow_processor_time().
void limit_resources(long long addressSpace, int pictures);

// Lets this process use about kCpuSeconds more processor time from now on: the soft limit is
// set that far past what it has used (SIGXCPU ends it there), within the hard limit.
void allow_processor_time();

} // namespace kpx::reader
