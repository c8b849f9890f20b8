// SPDX-License-Identifier: MIT
#include "core/imaging/reader/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace kpx::reader {

namespace {

// ---------------------------------------------------------------------------------------------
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

// Landlock: from now on this process may only read files below `readable` (and write none, bind
// or connect no TCP port, signal nobody outside, reach no abstract socket). The ABI in force, 0
// when the kernel has none.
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

// ---------------------------------------------------------------------------------------------
// Seccomp filters, written as classic BPF. x86_64 only: elsewhere there is no filter (and the
// other walls decide what may be decoded).

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

constexpr std::uint32_t kArgOffset = offsetof(seccomp_data, args);   // low 32 bits (little-endian)
using Program = std::vector<sock_filter>;

sock_filter stmt(std::uint16_t code, std::uint32_t k) { return BPF_STMT(code, k); }
sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t jt, std::uint8_t jf) { return BPF_JUMP(code, k, jt, jf); }
sock_filter ret_errno(int e) { return stmt(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | std::uint32_t(e & SECCOMP_RET_DATA)); }
sock_filter ret_allow() { return stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW); }
sock_filter load_arg(int arg) { return stmt(BPF_LD | BPF_W | BPF_ABS, kArgOffset + 8 * std::uint32_t(arg)); }

// The start every filter shares: a call of another architecture (a 32-bit call from this
// process) or of the x32 interface ends the process; the call's number is left in A.
Program program_start()
{
    return {
        stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jump(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),
        stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
}

bool install(Program program)
{
    sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
}

// socket() with any family but AF_UNIX fails with EACCES; everything else passes.
bool filter_sockets()
{
    if (kAuditArch == 0) return false;
    Program p = program_start();
    p.insert(p.end(), {
        jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
        load_arg(0),
        jump(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 1, 0),
        ret_errno(EACCES),
        ret_allow(),
    });
    return install(std::move(p));
}

// What a decoding process may call, and on what condition. Anything not here fails with EPERM.
enum class When {
    Always,          // allowed
    ArgIn,           // allowed when argument `arg` is one of `values` (kSelf: this process)
    ArgWithout,      // allowed when argument `arg` has none of the bits of `values[0]`
    ArgWith,         // allowed when argument `arg` has a bit of `values[0]`
    Never,           // fails with `deny`
};
constexpr std::uint32_t kSelf = 0xFFFFFFFFu;   // stands for this process's pid in `values`

struct CallRule {
    long nr;
    When when = When::Always;
    int arg = 0;
    std::initializer_list<std::uint32_t> values = {};
    int deny = EPERM;
};

#if defined(__x86_64__)
// Reading what it was handed, memory, threads, clocks and signals to itself. Files may be
// opened for reading only (the file walls decide which); no socket, no connection, no new
// process, no tracing, no io_uring, no other process's memory, no program to run.
constexpr std::uint32_t kWriteFlags = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | 020000000 /* __O_TMPFILE */;
const CallRule kDecoderCalls[] = {
    {SYS_read}, {SYS_write}, {SYS_readv}, {SYS_writev}, {SYS_pread64}, {SYS_pwrite64}, {SYS_preadv},
    {SYS_pwritev}, {SYS_preadv2}, {SYS_pwritev2}, {SYS_lseek}, {SYS_close}, {SYS_dup}, {SYS_dup2}, {SYS_dup3},
    {SYS_fcntl}, {SYS_fstat}, {SYS_newfstatat}, {SYS_stat}, {SYS_lstat}, {SYS_statx}, {SYS_fstatfs}, {SYS_statfs},
    {SYS_access}, {SYS_faccessat}, {SYS_faccessat2}, {SYS_readlink}, {SYS_readlinkat}, {SYS_getdents64},
    {SYS_getcwd}, {SYS_fadvise64}, {SYS_flock},
    {SYS_open, When::ArgWithout, 1, {kWriteFlags}, EACCES},
    {SYS_openat, When::ArgWithout, 2, {kWriteFlags}, EACCES},
    {SYS_mmap}, {SYS_munmap}, {SYS_mprotect}, {SYS_mremap}, {SYS_madvise}, {SYS_brk}, {SYS_mincore},
    {SYS_rt_sigaction}, {SYS_rt_sigprocmask}, {SYS_rt_sigreturn}, {SYS_sigaltstack},
    {SYS_kill, When::ArgIn, 0, {kSelf}}, {SYS_tgkill, When::ArgIn, 0, {kSelf}},
    {SYS_rt_tgsigqueueinfo, When::ArgIn, 0, {kSelf}},
    {SYS_clone, When::ArgWith, 0, {CLONE_THREAD}},
    {SYS_clone3, When::Never, 0, {}, ENOSYS},   // the C library falls back to clone()
    {SYS_futex}, {SYS_set_robust_list}, {SYS_get_robust_list}, {SYS_rseq}, {SYS_set_tid_address},
    {SYS_sched_yield}, {SYS_sched_getaffinity}, {SYS_sched_getparam}, {SYS_sched_getscheduler},
    {SYS_sched_get_priority_max}, {SYS_sched_get_priority_min}, {SYS_getcpu}, {SYS_getpriority},
    {SYS_nanosleep}, {SYS_clock_nanosleep}, {SYS_clock_gettime}, {SYS_clock_getres}, {SYS_gettimeofday},
    {SYS_time}, {SYS_times}, {SYS_getpid}, {SYS_gettid}, {SYS_getppid}, {SYS_getuid}, {SYS_geteuid},
    {SYS_getgid}, {SYS_getegid}, {SYS_getgroups}, {SYS_getrandom}, {SYS_getrusage}, {SYS_getrlimit},
    {SYS_setrlimit}, {SYS_prlimit64, When::ArgIn, 0, {0, kSelf}}, {SYS_uname}, {SYS_sysinfo},
    {SYS_prctl, When::ArgIn, 0, {PR_SET_NAME, PR_GET_NAME}},
    {SYS_ioctl, When::ArgIn, 1, {TCGETS, FIONREAD, FIONBIO, FIOCLEX}, ENOTTY},
    {SYS_poll}, {SYS_ppoll}, {SYS_select}, {SYS_pselect6}, {SYS_epoll_create1}, {SYS_epoll_ctl},
    {SYS_epoll_wait}, {SYS_epoll_pwait}, {SYS_eventfd2}, {SYS_pipe2}, {SYS_pipe},
    {SYS_recvmsg}, {SYS_recvfrom}, {SYS_sendmsg}, {SYS_sendto}, {SYS_shutdown},
    {SYS_restart_syscall}, {SYS_exit}, {SYS_exit_group},
};

// The rule's test, with the call's number in A on entry; every path ends in a return.
Program rule_block(const CallRule &rule, std::uint32_t self)
{
    switch (rule.when) {
    case When::Always: return {ret_allow()};
    case When::Never: return {ret_errno(rule.deny)};
    case When::ArgWithout:
        return {load_arg(rule.arg), jump(BPF_JMP | BPF_JSET | BPF_K, *rule.values.begin(), 0, 1), ret_errno(rule.deny), ret_allow()};
    case When::ArgWith:
        return {load_arg(rule.arg), jump(BPF_JMP | BPF_JSET | BPF_K, *rule.values.begin(), 1, 0), ret_errno(rule.deny), ret_allow()};
    case When::ArgIn: {
        Program block{load_arg(rule.arg)};
        const std::uint8_t n = std::uint8_t(rule.values.size());
        std::uint8_t i = 0;
        for (const std::uint32_t v : rule.values) {
            block.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, v == kSelf ? self : v, std::uint8_t(n - i), 0));
            ++i;
        }
        block.push_back(ret_errno(rule.deny));
        block.push_back(ret_allow());
        return block;
    }
    }
    return {ret_errno(rule.deny)};
}

bool filter_decoder_calls()
{
    Program p = program_start();
    const std::uint32_t self = std::uint32_t(getpid());
    for (const CallRule &rule : kDecoderCalls) {
        const Program block = rule_block(rule, self);
        p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(rule.nr), 0, std::uint8_t(block.size())));
        p.insert(p.end(), block.begin(), block.end());
    }
    p.push_back(ret_errno(EPERM));
    return install(std::move(p));
}
#else
bool filter_decoder_calls() { return false; }
#endif

// ---------------------------------------------------------------------------------------------
// Namespaces and the decoding process's own root.

bool write_text(const char *path, const std::string &text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// Its own user namespace, in which this process keeps its user and group, so that it may build
// namespaces and mounts for its decoding processes; and its own network namespace (nothing but
// an unconfigured loopback, and its own abstract sockets).
bool own_namespaces()
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return unshare(CLONE_NEWNET) == 0;   // root without user namespaces
    write_text("/proc/self/setgroups", "deny");
    write_text("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1");
    write_text("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1");
    return true;
}

void make_folders(const std::string &path)
{
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        mkdir(path.substr(0, at).c_str(), 0755);
        if (at == std::string::npos) break;
    }
}

// Read-only again after a bind, keeping the flags the original mount has (a user namespace may
// not clear them).
void remount_read_only(const std::string &where)
{
    struct statvfs sv;
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV;
    if (statvfs(where.c_str(), &sv) == 0) {
        if (sv.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
        if (sv.f_flag & ST_NOATIME) flags |= MS_NOATIME;
        if (sv.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
        if (sv.f_flag & ST_RELATIME) flags |= MS_RELATIME;
    }
    mount(nullptr, where.c_str(), nullptr, flags, nullptr);
}

// Puts `path` (a folder, a file or a symbolic link) into the new root at `base`.
void carry_over(const std::string &base, const std::string &path)
{
    struct stat st;
    if (path.empty() || path[0] != '/' || lstat(path.c_str(), &st) != 0) return;
    const std::string target = base + path;
    make_folders(target.substr(0, target.rfind('/')));
    if (S_ISLNK(st.st_mode)) {
        char link[4096];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) return;
        link[n] = '\0';
        if (symlink(link, target.c_str()) != 0) return;
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        mkdir(target.c_str(), 0755);
    } else if (S_ISREG(st.st_mode)) {
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
        close(fd);
    } else {
        return;
    }
    if (mount(path.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0) remount_read_only(target);
}

// A mount namespace of its own whose root is an empty, read-only tmpfs holding read-only
// copies of `readable` at their places; the rest of the file system is gone from it. False
// when the system does not allow it (then nothing has changed that matters).
bool enter_own_root(std::vector<std::string> readable)
{
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    // The new root is mounted over a folder every system has; only this namespace sees it.
    std::string base;
    for (const char *candidate : {"/tmp", "/mnt", "/run", "/var/tmp", "/dev"}) {
        struct stat st;
        if (stat(candidate, &st) == 0 && S_ISDIR(st.st_mode)) {
            base = candidate;
            break;
        }
    }
    if (base.empty() || mount("kpx-decoder", base.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0755") != 0)
        return false;
    // A folder inside one already carried over comes with it; symbolic links come first, as
    // what they point to may lie in another folder of the list.
    std::sort(readable.begin(), readable.end());
    std::vector<std::string> kept;
    for (const std::string &path : readable) {
        const bool inside = std::any_of(kept.begin(), kept.end(), [&path](const std::string &k) {
            return path == k || (path.size() > k.size() && path.compare(0, k.size(), k) == 0 && path[k.size()] == '/');
        });
        if (!inside) kept.push_back(path);
    }
    for (const std::string &path : kept) carry_over(base, path);
    if (chdir(base.c_str()) != 0 || syscall(SYS_pivot_root, ".", ".") != 0) return false;
    if (umount2(".", MNT_DETACH) != 0 || chdir("/") != 0) return false;
    mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
    return true;
}

// Gives up every capability (those a user namespace grants included).
void drop_capabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    syscall(SYS_capset, &header, data);
}

void limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit r{soft, hard};
    setrlimit(resource, &r);
}

// Closes every descriptor from `from` on.
void close_from(int from)
{
    if (syscall(SYS_close_range, unsigned(from), ~0u, 0) == 0) return;
    rlimit r{};
    const long top = getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY ? long(r.rlim_cur) : 65536;
    for (long fd = from; fd < top; ++fd) close(int(fd));
}

// In the new decoding process, before it sees a picture: everything but the body.
Walls build_walls(const std::vector<std::string> &readable, long long addressSpace, int cpuSeconds, bool ownProcessNamespace)
{
    const WallChoice choice = wall_choice();
    Walls walls;
    walls.processNamespace = ownProcessNamespace;
    setsid();   // a process group of its own: kill(0) reaches nobody else
    if (choice.namespaces) walls.ownRoot = enter_own_root(readable);
    if (choice.landlock) walls.landlock = restrict_files(readable);
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_CPU, rlim_t(cpuSeconds), rlim_t(cpuSeconds));   // SIGKILL there
    limit(RLIMIT_AS, rlim_t(addressSpace), rlim_t(addressSpace));
    limit(RLIMIT_FSIZE, 0, 0);
    limit(RLIMIT_NOFILE, 64, 64);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    drop_capabilities();
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (choice.seccomp) walls.seccomp = filter_decoder_calls();
    return walls;
}

} // namespace

WallChoice wall_choice()
{
    WallChoice choice;
#ifdef KPX_READER_TEST_SWITCHES
    const char *without = std::getenv("KPX_READER_WITHOUT");
    const std::string list = without ? std::string(",") + without + "," : std::string();
    choice.landlock = list.find(",landlock,") == std::string::npos;
    choice.namespaces = list.find(",namespaces,") == std::string::npos;
    choice.seccomp = list.find(",seccomp,") == std::string::npos;
#endif
    return choice;
}

void wall_reader(int socketFd)
{
    for (int fd = 3; fd < socketFd; ++fd) close(fd);
    close_from(socketFd + 1);
    const WallChoice choice = wall_choice();
    if (choice.namespaces) own_namespaces();
    if (choice.seccomp) filter_sockets();
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

pid_t start_decoding_process(const std::vector<std::string> &readable, long long addressSpace, int cpuSeconds,
                             DecoderBody body, int *channel)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    // A process namespace of its own, where the system allows one: the decoding process is its
    // first process, and whatever it starts ends with it.
    bool ownProcessNamespace = false;
    pid_t pid = -1;
    if (wall_choice().namespaces) {
        pid = pid_t(syscall(SYS_clone, CLONE_NEWPID | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
        ownProcessNamespace = pid >= 0;
    }
    if (pid < 0) pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        prctl(PR_SET_NAME, "kpx-decode");
        // Standard descriptors of its own on /dev/null, the channel on 3, nothing else.
        const int own = pair[1] >= 3 ? pair[1] : fcntl(pair[1], F_DUPFD, 3);
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            if (null != fd) dup2(null, fd);
        if (own != 3) dup2(own, 3);
        close_from(4);
        const Walls walls = build_walls(readable, addressSpace, cpuSeconds, ownProcessNamespace);
        body(3, walls);
        _exit(0);
    }
    const int saved = errno;
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        errno = saved;
        return -1;
    }
    *channel = pair[0];
    return pid;
}

long long address_space(int statmFd)
{
    char text[64] = {};
    if (pread(statmFd, text, sizeof text - 1, 0) <= 0) return 0;
    return std::atoll(text) * sysconf(_SC_PAGESIZE);
}

int thread_count(int statFd)
{
    char text[1024] = {};
    const ssize_t n = pread(statFd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    const char *p = std::strrchr(text, ')');
    if (!p) return 0;
    // After the name: state (field 3) ... num_threads (field 20).
    for (int field = 2; field < 20 && p; ++field) p = std::strchr(p + 1, ' ');
    return p ? std::atoi(p + 1) : 0;
}

} // namespace kpx::reader
