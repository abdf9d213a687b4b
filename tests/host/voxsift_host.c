/* A host of the analysis library in plain C: it compiles against voxsift.h as C89 with
   -pedantic-errors (and as C99 and C++, the same file), checks the version it compiled
   against and the helpers, and runs one analysis. Exit 0 when all holds. */
#include <stdio.h>
#include <string.h>

#include "voxsift.h"

static int fails(const char* what)
{
    fprintf(stderr, "voxsift_host: %s\n", what);
    return 1;
}

int main(void)
{
    static unsigned char samples[3 * 320 + 1]; /* three frames of silence and one byte */
    double values[3 * 20];
    unsigned int written = 0, i;

    if (strcmp(VOXSIFT_VERSION, EXPECTED_VERSION) != 0) return fails("VOXSIFT_VERSION is not the project's");
    if (VOXSIFT_VERSION_NUMBER != EXPECTED_VERSION_NUMBER) return fails("VOXSIFT_VERSION_NUMBER is not the project's");
    if (voxsift_frame_bytes(20) != 320) return fails("voxsift_frame_bytes");
    if (voxsift_frame_count(sizeof samples, 20) != 3 || voxsift_frame_count(320, 20) != 0) return fails("voxsift_frame_count");
    if (voxsift_output_count(sizeof samples, 20, 20) != 60) return fails("voxsift_output_count");
    if (voxsift_output_count(0xFFFFFFFFu, 1000, 1) / 1000 != 268435455u) return fails("voxsift_output_count is not 64 bits wide");
    if (analyze_mem_to_mem(samples, sizeof samples, 20, 20, values, &written) != 1 || written != 60)
        return fails("analyze_mem_to_mem");
    for (i = 0; i < written; ++i)
        if (values[i] != 0.0) return fails("silence gave a value other than 0");
    printf("%s %d\n", VOXSIFT_VERSION, VOXSIFT_VERSION_NUMBER);
    return 0;
}
