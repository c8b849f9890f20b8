// SPDX-License-Identifier: MIT
#include "core/imaging/reader/sandbox.h"

#include "core/imaging/reader/readerprotocol.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kpx::reader {

namespace {

// Landlock's interface, spelled out here so that it builds against older kernel headers.
constexpr long kCreateRuleset = 444, kAddRule = 445, kRestrictSelf = 446;
constexpr std::uint32_t kCreateRulesetVersion = 1;
constexpr int kRulePathBeneath = 1;
constexpr std::uint64_t kReadFile = 1u << 2, kReadDir = 1u << 3;
struct RulesetAttr {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};
struct __attribute__((packed)) PathBeneath {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};

// Every file access the kernel knows for an ABI: all of them are denied unless a rule allows.
std::uint64_t handled_fs(int abi)
{
    std::uint64_t all = (1u << 13) - 1;   // execute ... make symlink
    if (abi >= 2) all |= 1u << 13;        // refer
    if (abi >= 3) all |= 1u << 14;        // truncate
    if (abi >= 5) all |= 1u << 15;        // ioctl on devices
    return all;
}

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

// socket() with any family but AF_UNIX fails with EACCES.
bool filter_sockets()
{
    if (kAuditArch == 0) return false;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog fprog{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
}

void limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit r{soft, hard};
    setrlimit(resource, &r);
}

} // namespace

long long address_space(int statmFd)
{
    char text[64] = {};
    if (pread(statmFd, text, sizeof text - 1, 0) <= 0) return 0;
    return std::atoll(text) * sysconf(_SC_PAGESIZE);
}

bool deny_network()
{
    const bool ownNamespace = unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
    return filter_sockets() || ownNamespace;
}

int restrict_files(const std::vector<std::string> &readable)
{
    const long abi = syscall(kCreateRuleset, nullptr, 0, kCreateRulesetVersion);
    if (abi < 1) return 0;
    RulesetAttr attr;
    attr.handledAccessFs = handled_fs(int(abi));
    if (abi >= 4) attr.handledAccessNet = 3;   // no TCP bind, no TCP connect
    if (abi >= 6) attr.scoped = 3;             // no abstract sockets, no signals outside
    const std::size_t size = abi >= 6 ? 24 : abi >= 4 ? 16 : 8;
    const int ruleset = int(syscall(kCreateRuleset, &attr, size, 0));
    if (ruleset < 0) return 0;
    for (const std::string &path : readable) {
        const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        const bool isDir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        PathBeneath rule{isDir ? kReadFile | kReadDir : kReadFile, fd};
        syscall(kAddRule, ruleset, kRulePathBeneath, &rule, 0);
        close(fd);
    }
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const bool applied = syscall(kRestrictSelf, ruleset, 0) == 0;
    close(ruleset);
    return applied ? int(abi) : 0;
}

void limit_resources(long long addressSpace, int pictures)
{
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_CPU, rlim_t(kCpuSeconds), rlim_t(kCpuSeconds) * rlim_t(pictures) + 1);
    limit(RLIMIT_AS, rlim_t(addressSpace), rlim_t(addressSpace));
    limit(RLIMIT_FSIZE, 0, 0);
    limit(RLIMIT_NOFILE, 64, 64);
}

void allow_processor_time()
{
    rusage usage{};
    rlimit cpu{};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || getrlimit(RLIMIT_CPU, &cpu) != 0) return;
    const long long usedMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000ll
                             + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    // Whole seconds: the share is between kCpuSeconds - 0.5 and kCpuSeconds + 0.5 seconds.
    const rlim_t soft = rlim_t((usedMs + 500) / 1000 + kCpuSeconds);
    cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? soft : std::min(soft, cpu.rlim_max);
    setrlimit(RLIMIT_CPU, &cpu);
}

} // namespace kpx::reader
