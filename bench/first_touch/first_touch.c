/* What memory costs the first time a process writes it, on this machine:
 * the price a first table copy pays for every page it touches fresh, and
 * the one that memory given back to the system brings again.
 *
 * Usage: first_touch [MIB] [ROUNDS]   (16 MiB, 5 rounds)
 * Each round maps MIB fresh anonymous memory, writes one byte to each 4 KiB
 * page (every write a page fault), then writes all of it again (no faults),
 * and unmaps it; the pages the kernel hands out in the next round may be
 * ones it had given this process before. Prints both times of each round
 * and the first touch per page. A measurement: it always exits 0 unless the
 * memory cannot be mapped.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    const long mib = argc > 1 ? strtol(argv[1], NULL, 10) : 16;
    const long rounds = argc > 2 ? strtol(argv[2], NULL, 10) : 5;
    if (mib < 1 || rounds < 1) {
        fprintf(stderr, "usage: first_touch [MIB] [ROUNDS]\n");
        return 2;
    }
    const size_t size = (size_t)mib << 20;
    const size_t page = 4096;
    for (long round = 1; round <= rounds; round++) {
        volatile char* bytes = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (bytes == MAP_FAILED) {
            perror("mmap");
            return 1;
        }
        const double start = now_ms();
        for (size_t at = 0; at < size; at += page) bytes[at] = 1;
        const double touched = now_ms();
        memset((void*)bytes, 2, size);
        const double written = now_ms();
        printf("round %ld: first touch of %ld MiB %.2f ms (%.2f us a page), written again %.2f ms\n", round, mib,
               touched - start, (touched - start) * 1e3 / (double)(size / page), written - touched);
        munmap((void*)bytes, size);
    }
    return 0;
}
