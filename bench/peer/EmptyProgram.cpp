// The peer of the start-up benchmarks: a C++ program that does nothing, built like the app.
//
// Given a command, it runs it instead and prints the command's peak resident memory in kB. A
// child's peak counts the memory of the process it was started from, so the benchmark (itself
// several MB) starts programs through this small one to measure them alone.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 0;
    pid_t child = fork();
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
    std::fprintf(stderr, "%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
