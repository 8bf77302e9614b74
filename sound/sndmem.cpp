// Sound memory from the general heap, and the stack lock.
#include "sound/sndmem.h"

#include <cstdlib>

#include "engine/core/qzdpmi.h"

sound_stack_lock_t sound_stack_lock;

namespace {
// The host gives no lower stack limit: the lock covers this much below the current frame.
constexpr uint32_t kStackReach = 4096 + 256;
}  // namespace

void* SoundAlloc(uint32_t size) { return std::malloc(size ? size : 1); }

void* SoundRealloc(void* block, uint32_t size) { return std::realloc(block, size ? size : 1); }

void SoundFree(void* block) { std::free(block); }

void SoundStackLock() {
  if (sound_stack_lock.size) return;
  volatile uint8_t here = 0;
  const uintptr_t sp = reinterpret_cast<uintptr_t>(&here);
  sound_stack_lock.start = sp - kStackReach;
  sound_stack_lock.size = kStackReach;
  dpmi_lock_region(sound_stack_lock.start, sound_stack_lock.size);
}

void SoundStackUnlock() {
  if (!sound_stack_lock.size) return;
  dpmi_unlock_region(sound_stack_lock.start, sound_stack_lock.size);
  sound_stack_lock = sound_stack_lock_t{};
}
