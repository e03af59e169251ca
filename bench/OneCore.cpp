/*
 * Narrows the calling thread's affinity mask to one permitted CPU; threads it starts later inherit
 * that mask.
 */
#include "OneCore.h"

#include <sched.h>

int PinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        // With CPUs 2 and 3 allowed, only 2 is tried; a refusal gives -1.
        return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
    }
    return -1;
}
