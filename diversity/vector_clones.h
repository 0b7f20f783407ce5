#pragma once

// PARVEX_VECTOR_CLONES compiles a function twice, for processors with 256-bit vectors (AVX2)
// and for the architecture's baseline, which has only 128-bit ones, and the loader picks the
// version the processor runs. The kernels written with 32-byte vectors of the compiler's vector
// extensions then take one instruction per operation where they can, two elsewhere; both
// versions compute the same values in the same order.

#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define PARVEX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef PARVEX_VECTOR_CLONES
#define PARVEX_VECTOR_CLONES
#endif
