// The window's sound: an SDL2 audio device playing the mix from the lock-free ring that the
// interrupt thread fills. The callback never takes the processor lock or the devices' lock; what
// it finds missing counts as underrun. Headless runs open no device.
#include <SDL.h>

#include <atomic>
#include <cstdlib>

#include "platform/bus.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

// The callback starts (and starts again after running dry) once this much is waiting, so the
// 10 ms steps of the mix do not show as gaps.
constexpr size_t kPrimeFrames = 2048;

SDL_AudioDeviceID g_dev = 0;
std::atomic<bool> g_primed{false};

void callback(void*, Uint8* stream, int len) {
  auto* out = reinterpret_cast<int16_t*>(stream);
  const size_t frames = size_t(len) / 4;
  if (!g_primed.load(std::memory_order_relaxed)) {
    if (ring_frames() < kPrimeFrames) {
      SDL_memset(stream, 0, size_t(len));
      return;
    }
    g_primed.store(true, std::memory_order_relaxed);
  }
  if (ring_pull(out, frames) < frames) g_primed.store(false, std::memory_order_relaxed);
}

void close_audio() {
  if (!g_dev) return;
  ring_attach(false);
  SDL_CloseAudioDevice(g_dev);
  g_dev = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void open_audio() {
  if (bus::headless()) return;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{}, have{};
  want.freq = int(kOutRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = callback;
  g_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_dev) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;   // no sound device on this host: the machine runs silent
  }
  ring_attach(true);
  SDL_PauseAudioDevice(g_dev, 0);
  std::atexit(close_audio);
}
const bus::BootStep g_sdl_audio_step{"sdl_audio", 30, &open_audio};

}  // namespace
}  // namespace pc::sound
