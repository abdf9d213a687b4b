/* Prints the log mel energies of a WAV file, one line of 20 values per 20 ms frame. */
#include <stdio.h>
#include <stdlib.h>
#include <voxsift.h>

/* Takes one WAV path, checks its format, loads the samples, sizes the result buffer from the data
   length and prints the values as comma-separated rows. Exit code 2 means wrong usage, 1 a file
   that was refused, unreadable or too short. */
int main(int argc, char** argv)
{
    const unsigned int features = 20, frame_ms = 20;
    unsigned int size = 0, written = 0, i;
    unsigned long long count;
    unsigned char* samples;
    double* values;
    int code;

    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE.wav\n", argv[0]);
        return 2;
    }
    code = check_wav_file(argv[1]);
    if (code != VOXSIFT_WAV_OK) {
        fprintf(stderr, "%s: not 8000 Hz mono 16-bit PCM (check code %d)\n", argv[1], code);
        return 1;
    }
    samples = load_wav_file_to_mem(argv[1], &size); /* ours until memory_free */
    if (!samples) {
        fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    count = voxsift_output_count(size, features, frame_ms); /* 0: not one whole frame */
    values = count ? malloc(count * sizeof *values) : NULL;
    /* A zero count leaves values null, so a too short file and a failed malloc share this branch;
       free accepts the null pointer. */
    if (!values || analyze_mem_to_mem(samples, size, features, frame_ms, values, &written) != 1) {
        fprintf(stderr, "%s: too short or out of memory\n", argv[1]);
        memory_free(samples);
        free(values);
        return 1;
    }
    memory_free(samples);
    for (i = 0; i < written; ++i)
        printf("%.17g%c", values[i], (i + 1) % features ? ',' : '\n');
    free(values);
    return 0;
}
