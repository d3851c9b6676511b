/*
 * exit_status.cpp - runs a Windows program and prints the status Windows
 * reports for it ("exit status N"). Under wine on a busy machine the Unix
 * side of a process that has already exited may be killed before it has
 * finished unwinding, so the status seen from Unix is not always the one the
 * program ended with; the status Windows keeps is.
 *   exit_status program.exe [arguments...]
 */
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::string line;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            line += ' ';
        line += '"';
        line += argv[i];
        line += '"';
    }
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES; /* the program writes where this one does */
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        printf("exit status none: cannot start %s\n", argv[1]);
        return 1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    printf("exit status %lu\n", (unsigned long)code);
    fflush(stdout);
    return 0;
}
