#include "ProcessSecrets.h"

#include <sys/prctl.h>
#include <sys/resource.h>

bool keepSecretsOutOfDumps()
{
    const rlimit none{0, 0};
    const bool noCore = setrlimit(RLIMIT_CORE, &none) == 0;
    // Not dumpable: no core either way, and no ptrace or /proc/<pid>/mem by the same user.
    const bool notDumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCore && notDumpable;
}
