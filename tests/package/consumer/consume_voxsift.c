/* Half a second of a square wave: saved, checked, loaded and analysed through the C exports. */
#include <stdio.h>
#include <voxsift.h>

/* Sends a generated signal through a WAV file at the path given, compares the loaded bytes with
   the originals, then analyses them; a nonzero exit means a step failed. */
int main(int argc, char** argv)
{
    static unsigned char pcm[8000];
    /* 4000 samples span 25 times 20 ms at 8000 Hz, yet 24 rows of 20 values are expected. */
    static double features[24 * 20];
    unsigned int size = 0, written = 0, i;
    unsigned char* loaded;
    int same = 1;
    if (argc != 2) return 2;
    for (i = 0; i < sizeof pcm; i += 2) {
        /* Twenty samples high and twenty low make a 40-sample period. */
        short sample = (short)((i / 2) % 40 < 20 ? 8000 : -8000);
        pcm[i] = (unsigned char)(sample & 0xff);
        pcm[i + 1] = (unsigned char)((sample >> 8) & 0xff);
    }
    if (save_memory_to_wav(pcm, sizeof pcm, argv[1]) != 1) return 1;
    if (check_wav_file(argv[1]) != 0) return 1;
    loaded = (unsigned char*)load_wav_file_to_mem(argv[1], &size);
    if (!loaded || size != sizeof pcm) return 1;
    for (i = 0; i < size; ++i) same = same && loaded[i] == pcm[i];
    if (!same || analyze_mem_to_mem(loaded, size, 20, 20, features, &written) != 1 || written != 24 * 20) {
        memory_free(loaded);
        return 1;
    }
    memory_free(loaded);
    printf("%u values\n", written);
    return 0;
}
