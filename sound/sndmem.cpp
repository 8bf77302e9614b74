// Sound memory from the general heap.
#include "sound/sndmem.h"

#include <cstdlib>

void* SoundAlloc(uint32_t size) { return std::malloc(size ? size : 1); }

void* SoundRealloc(void* block, uint32_t size) { return std::realloc(block, size ? size : 1); }

void SoundFree(void* block) { std::free(block); }
