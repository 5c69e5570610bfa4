#pragma once

// Compiles a function once for each width of vector that x86-64 processors have, and runs the widest the
// processor has: the baseline the program is built for allows SSE2's 16-byte vectors only. For loops the
// compiler vectorises; the result is the same in every width.
#if defined(__x86_64__) && defined(__GNUC__)
#define FRAMESMITH_FOR_EVERY_VECTOR_WIDTH __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define FRAMESMITH_FOR_EVERY_VECTOR_WIDTH
#endif
