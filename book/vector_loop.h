#pragma once

// The inner loops of the blur and of the mark corrections are plain loops that the compiler
// vectorises; on x86-64 Linux a second copy for AVX2 machines is chosen at load time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__ANDROID__)
#define TILEBOOK_VECTOR_LOOP __attribute__((target_clones("arch=x86-64-v3", "default"), optimize("O3")))
#else
#define TILEBOOK_VECTOR_LOOP
#endif
