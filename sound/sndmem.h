// Sound memory: the drivers' allocations come from the program's general heap, so a block from
// SoundAlloc may also be given back with std::free. The stack lock keeps the main program's stack
// locked while the drivers run.
#pragma once

#include <cstdint>

void* SoundAlloc(uint32_t size);
void* SoundRealloc(void* block, uint32_t size);
void SoundFree(void* block);
// Locks the stack below the current frame; the unlock releases that range once.
void SoundStackLock();
void SoundStackUnlock();

struct sound_stack_lock_t {
  uintptr_t start = 0;
  uint32_t size = 0;
};
extern sound_stack_lock_t sound_stack_lock;
