/*
 * exports_probe.cpp - looks up function names in an executable's export
 * table the way a program that uses the engine from outside would: maps the
 * executable as a module (without starting it) and asks GetProcAddress for
 * each name read from standard input, one a line. Prints "missing NAME" for
 * each name not found, then "found N of M".
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    HMODULE m = LoadLibraryExA(argv[1], nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!m) {
        printf("cannot load %s\n", argv[1]);
        return 1;
    }
    int found = 0, total = 0;
    char name[256];
    while (fgets(name, sizeof name, stdin)) {
        name[strcspn(name, "\r\n")] = 0;
        if (!*name)
            continue;
        total++;
        if (GetProcAddress(m, name))
            found++;
        else
            printf("missing %s\n", name);
    }
    printf("found %d of %d\n", found, total);
    return found == total ? 0 : 1;
}
