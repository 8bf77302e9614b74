// Sound memory: the drivers' allocations come from the program's general heap, so a block from
// SoundAlloc may also be given back with std::free.
#pragma once

#include <cstdint>

void* SoundAlloc(uint32_t size);
void* SoundRealloc(void* block, uint32_t size);
void SoundFree(void* block);
