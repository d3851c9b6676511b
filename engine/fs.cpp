// STUB: replaced by the file system module (keep tv_fs_exec_path's behaviour).
#include "engine.h"
#include <cstdlib>
#include <unistd.h>
int32_t fsInit(const char *) { return 0; }
char *tv_fs_exec_path(void)
{
    char *buf = (char *)calloc(2048, 1);
    if (!buf)
        return nullptr;
    ssize_t n = readlink("/proc/self/exe", buf, 2047);
    buf[n > 0 ? n : 0] = 0;
    return buf;
}
