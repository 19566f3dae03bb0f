// Runs one command several times and reports its wall time and peak memory.
//
//   vandrel-bench-measure [--runs=N] [--warmup=N] [--stdout=FILE] [--remove=FILE]
//                         [--syncfs=PATH] -- COMMAND [ARG...]
//
// Each run forks and execs COMMAND directly (no shell), with standard output sent to FILE when
// --stdout is given. Before every run, warm-up or timed, FILE given by --remove is unlinked and
// the file systems are synced (only the one holding PATH with --syncfs, which spares a run the
// write-back of other programs on a shared machine), so that no run pays for the previous
// run's write-back. The wall
// time of a run spans fork to reaped exit; the peak resident set is the child's own ru_maxrss
// from wait4, so no wrapper or shell is counted.
//
// On success one line goes to standard output:
//   median_s min_s max_s cpu_median_s maxrss_kib
// where cpu is user plus system time and maxrss is the largest over the timed runs. A run that
// cannot start, exits non-zero or dies of a signal stops the measurement with exit status 1.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct RunResult {
    double wall_s = 0;
    double cpu_s = 0;
    long maxrss_kib = 0;
};

double Seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs argv once. False (with a message on stderr) when it could not run or did not succeed.
bool RunOnce(char** argv, const char* stdout_path, RunResult* result) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "vandrel-bench-measure: fork: %s\n", std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        if (stdout_path != nullptr) {
            const int fd = ::open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
                std::fprintf(stderr, "vandrel-bench-measure: cannot open '%s': %s\n", stdout_path,
                             std::strerror(errno));
                ::_exit(126);
            }
            ::close(fd);
        }
        ::execvp(argv[0], argv);
        std::fprintf(stderr, "vandrel-bench-measure: cannot run '%s': %s\n", argv[0],
                     std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    pid_t waited;
    do {
        waited = ::wait4(pid, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    const auto end = std::chrono::steady_clock::now();
    if (waited < 0) {
        std::fprintf(stderr, "vandrel-bench-measure: wait4: %s\n", std::strerror(errno));
        return false;
    }
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "vandrel-bench-measure: '%s' died of signal %d\n", argv[0],
                     WTERMSIG(status));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "vandrel-bench-measure: '%s' exited with status %d\n", argv[0],
                     WEXITSTATUS(status));
        return false;
    }
    result->wall_s = std::chrono::duration<double>(end - start).count();
    result->cpu_s = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    result->maxrss_kib = usage.ru_maxrss;
    return true;
}

// Syncs the file system that holds `path`, or all of them when `path` is null or cannot be
// opened.
void SyncFileSystems(const char* path) {
    if (path != nullptr) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const int rc = ::syncfs(fd);
            ::close(fd);
            if (rc == 0) {
                return;
            }
        }
    }
    ::sync();
}

bool ParseCount(const char* text, int minimum, int* value) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < minimum || n > 1000) {
        return false;
    }
    *value = static_cast<int>(n);
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: vandrel-bench-measure [--runs=N] [--warmup=N] [--stdout=FILE] "
                 "[--remove=FILE] [--syncfs=PATH] -- COMMAND [ARG...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int warmup = 1;
    const char* stdout_path = nullptr;
    const char* remove_path = nullptr;
    const char* syncfs_path = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.rfind("--runs=", 0) == 0) {
            if (!ParseCount(argv[i] + 7, 1, &runs)) {
                return Usage();
            }
        } else if (arg.rfind("--warmup=", 0) == 0) {
            if (!ParseCount(argv[i] + 9, 0, &warmup)) {
                return Usage();
            }
        } else if (arg.rfind("--stdout=", 0) == 0) {
            stdout_path = argv[i] + 9;
        } else if (arg.rfind("--remove=", 0) == 0) {
            remove_path = argv[i] + 9;
        } else if (arg.rfind("--syncfs=", 0) == 0) {
            syncfs_path = argv[i] + 9;
        } else {
            return Usage();
        }
    }
    if (i >= argc) {
        return Usage();
    }
    char** command = argv + i;

    std::vector<double> walls;
    std::vector<double> cpus;
    long maxrss_kib = 0;
    for (int run = 0; run < warmup + runs; ++run) {
        if (remove_path != nullptr && ::unlink(remove_path) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "vandrel-bench-measure: cannot remove '%s': %s\n", remove_path,
                         std::strerror(errno));
            return 1;
        }
        SyncFileSystems(syncfs_path);
        RunResult result;
        if (!RunOnce(command, stdout_path, &result)) {
            return 1;
        }
        if (run >= warmup) {
            walls.push_back(result.wall_s);
            cpus.push_back(result.cpu_s);
            maxrss_kib = std::max(maxrss_kib, result.maxrss_kib);
        }
    }
    std::printf("%.6f %.6f %.6f %.6f %ld\n", Median(walls),
                *std::min_element(walls.begin(), walls.end()),
                *std::max_element(walls.begin(), walls.end()), Median(cpus), maxrss_kib);
    return 0;
}
