// SPDX-License-Identifier: MIT
// Runs one command and reports what its whole process tree cost: processor time (user and
// system) of every process it started, also those that outlived their parent (this runner is
// their sub-reaper, so orphans come back to it and their time is counted when it reaps them),
// and wall time until the last of them ended.
//
// With --memory the tree is followed with ptrace instead (fork, clone and exit events only,
// no system call stops): each process's peak resident memory is read as it ends, and the
// sum over all processes and their number are reported. Tracing costs time, so the benches
// take memory and time from separate runs.
//
// Prints one line: cpu_ms=... wall_ms=... and orphans=N (processes reaped here rather than by
// their parent), or with --memory processes=N peak_kb_sum=N.
// The line goes to standard error, or is appended to FILE with -o (the command's own output
// stays apart).
// Usage: treerun [--memory] [--timeout SECONDS] [-o FILE] COMMAND [ARGUMENT...]
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace {

double now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ms(const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; }

// VmHWM of `pid` in kB (the process's own peak resident memory), 0 when gone.
long peak_kb(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE *f = std::fopen(path, "re");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

// The thread-group id of task `tid` (a thread reports its process).
pid_t process_of(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(tid));
    FILE *f = std::fopen(path, "re");
    if (!f) return tid;
    char line[256];
    int tgid = int(tid);
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Tgid: %d", &tgid) == 1) break;
    std::fclose(f);
    return pid_t(tgid);
}

// Kills the processes that were left to this runner (their parent ended before them).
void kill_orphans()
{
    DIR *proc = opendir("/proc");
    if (!proc) return;
    while (const dirent *entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        FILE *f = std::fopen(path, "re");
        if (!f) continue;
        char buffer[1024] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        buffer[n] = '\0';
        const char *close = std::strrchr(buffer, ')');   // the name may hold spaces and parentheses
        char state = 0;
        int ppid = 0;
        if (close && std::sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == int(getpid())) kill(pid, SIGKILL);
    }
    closedir(proc);
}

} // namespace

int main(int argc, char **argv)
{
    bool memory = false;
    double timeout = 120;
    const char *report = nullptr;   // where the result line goes (appended); standard error if none
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "--memory") == 0) memory = true;
        else if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc) timeout = std::atof(argv[++first]);
        else if (std::strcmp(argv[first], "-o") == 0 && first + 1 < argc) report = argv[++first];
        else if (std::strcmp(argv[first], "--") == 0) { ++first; break; }
        else break;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: treerun [--memory] [--timeout SECONDS] [-o FILE] COMMAND [ARGUMENT...]\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("treerun: PR_SET_CHILD_SUBREAPER");
        return 2;
    }
    const double start = now_ms();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("treerun: fork");
        return 2;
    }
    if (child == 0) {
        if (memory) {
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            raise(SIGSTOP);
        }
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "treerun: %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }

    int status = 0, childStatus = 0;
    if (memory) {
        waitpid(child, &status, 0);
        ptrace(PTRACE_SETOPTIONS, child, nullptr,
               PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
        ptrace(PTRACE_CONT, child, nullptr, nullptr);
    }
    std::map<pid_t, long> peaks;   // process -> its peak resident memory, kB
    int orphans = 0;
    double childEnded = -1;
    bool killed = false;
    for (;;) {
        const int flags = memory ? __WALL : 0;
        pid_t pid = waitpid(-1, &status, flags | (childEnded >= 0 ? WNOHANG : 0));
        if (pid == 0) {
            // The command has ended and its orphans are still at work: wait for them a while.
            if (!killed && now_ms() - childEnded > timeout * 1e3) {
                std::fprintf(stderr, "treerun: orphans still running after %.0f s: killed\n", timeout);
                kill_orphans();
                killed = true;
            }
            usleep(1000);
            continue;
        }
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;   // ECHILD: every process of the tree has been reaped
        }
        if (memory && WIFSTOPPED(status)) {
            const int event = status >> 16;
            int deliver = 0;
            if (event == PTRACE_EVENT_EXIT) {
                const pid_t process = process_of(pid);
                if (const long kb = peak_kb(process); kb > peaks[process]) peaks[process] = kb;
            } else if (event == 0 && WSTOPSIG(status) != SIGSTOP && WSTOPSIG(status) != SIGTRAP) {
                deliver = WSTOPSIG(status);   // a signal for the tracee: pass it on
            }
            ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(long(deliver)));
            continue;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == child) {
                childStatus = status;
                childEnded = now_ms();
            } else if (!memory) {
                ++orphans;   // a descendant whose parent went first (traced ones all report here)
            }
        }
    }
    const double wall = now_ms() - start;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    FILE *out = report ? std::fopen(report, "ae") : stderr;
    if (!out) {
        std::fprintf(stderr, "treerun: %s: %s\n", report, std::strerror(errno));
        return 2;
    }
    std::fprintf(out, "cpu_ms=%.2f wall_ms=%.2f", ms(usage.ru_utime) + ms(usage.ru_stime), wall);
    if (memory) {
        long sum = 0;
        for (const auto &[pid, kb] : peaks) sum += kb;
        std::fprintf(out, " processes=%zu peak_kb_sum=%ld\n", peaks.size(), sum);
    } else {
        std::fprintf(out, " orphans=%d\n", orphans);
    }
    if (out != stderr) std::fclose(out);
    if (WIFEXITED(childStatus)) return WEXITSTATUS(childStatus);
    return 128 + WTERMSIG(childStatus);
}
