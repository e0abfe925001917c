#pragma once

// The inner loops of the page blur and of the picture search are plain loops that the compiler
// vectorises; on x86-64 Linux a second copy for AVX2 machines is chosen at load time. Not in
// sanitizer builds: the chooser runs while the program is being loaded, before the sanitizer's
// run time is ready, and its instrumented code crashes there (seen with ThreadSanitizer).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__ANDROID__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define TILEBOOK_VECTOR_LOOP __attribute__((target_clones("arch=x86-64-v3", "default"), optimize("O3")))
#else
#define TILEBOOK_VECTOR_LOOP
#endif
