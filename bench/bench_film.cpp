// Film decoding per frame, in one process: the engine's FLC player drawing into a linear 320 x 200
// surface beside libavcodec's FLIC decoder on the same film in memory, so that neither side pays for
// starting a process or reading a file. The film: 200 frames of generated pictures (tiles, a moving
// box, a noise strip, shifting stripes), a byte-run frame every 50 frames and the smallest delta
// between. Each iteration decodes the next frame, going round the film. Target: the engine at most
// as slow as libavcodec. Both decoders' last frame is checked once against the picture it encodes.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/video/qzflc.h"
#include "engine/video/qzflcw.h"
#include "engine/video/qzscrn.h"

namespace {

constexpr int kW = 320, kH = 200, kFrames = 200, kKey = 50;

// Frame k: mostly small changes from the one before.
std::vector<uint8_t> picture(int k) {
  std::vector<uint8_t> p(size_t(kW) * kH);
  const int bw = kW / 6, bh = kH / 5;
  const int bx = (k * 3) % (kW - bw), by = (k * 2) % (kH - bh);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t c = uint8_t(((x / 20) + (y / 20)) % 8 + 1);
      if (x >= bx && x < bx + bw && y >= by && y < by + bh) c = uint8_t(64 + (x - bx + y - by) % 32);
      if (y >= kH - kH / 10 && ((x * 13 + y * 7 + k * 29) % 11) < 4) c = uint8_t(128 + (x + k) % 64);
      if (y >= kH / 2 && y < kH / 2 + 4 && (x + k) % 6 < 3) c = 200;
      p[size_t(y) * kW + x] = c;
    }
  return p;
}

const std::vector<uint8_t>& film_bytes() {
  static std::vector<uint8_t> out;
  if (!out.empty()) return out;
  std::vector<flcw_frame> frames(kFrames);
  for (int k = 0; k < kFrames; ++k) {
    frames[size_t(k)].pixels = picture(k);
    frames[size_t(k)].chunk = k && k % kKey == 0 ? int16_t(FLC_BRUN) : int16_t(FLCW_AUTO);
  }
  frames[0].colours.resize(768);
  for (int i = 0; i < 256; ++i) {
    frames[0].colours[size_t(3 * i)] = uint8_t((i * 3) % 64);
    frames[0].colours[size_t(3 * i + 1)] = uint8_t((i * 7 + 20) % 64);
    frames[0].colours[size_t(3 * i + 2)] = uint8_t((255 - i) % 64);
  }
  std::string error;
  if (!flc_encode(flcw_options{}, frames, out, error)) {
    std::fprintf(stderr, "bench_film: %s\n", error.c_str());
    std::abort();
  }
  return out;
}

// The frame chunks of the film: each one packet for libavcodec.
struct Packet {
  size_t at, size;
};
std::vector<Packet> frame_chunks(const std::vector<uint8_t>& film) {
  std::vector<Packet> out;
  for (size_t at = 128; at + 6 <= film.size();) {
    uint32_t size;
    std::memcpy(&size, film.data() + at, 4);
    if (size < 6 || size > film.size() - at) break;
    out.push_back({at, size});
    at += size;
  }
  return out;
}

void BM_Film_Engine(benchmark::State& state) {
  bench::machine();
  std::vector<uint8_t> film = film_bytes();
  std::FILE* f = fmemopen(film.data(), film.size(), "rb");
  flc player;
  if (!f || player.load(f) != kFrames) {
    state.SkipWithError("the film does not load");
    if (f) std::fclose(f);
    return;
  }
  std::fclose(f);
  screenbase surface;
  if (!surface.generate(kW, kH, SCREEN_LINEAR)) {
    state.SkipWithError("no surface");
    return;
  }
  surface.on();
  int n = 0;
  for (auto _ : state) {
    player.draw(0, 0, int16_t(n), FlcNoPalette());
    n = (n + 1) % kFrames;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  for (; n != 0; n = (n + 1) % kFrames) player.draw(0, 0, int16_t(n), FlcNoPalette());
  for (int k = 0; k < kFrames; ++k) player.draw(0, 0, int16_t(k), FlcNoPalette());
  surface.off();
  const std::vector<uint8_t> want = picture(kFrames - 1);
  bench::check_pixels(state, surface.planes[0], kW, kH, surface.bytes_per_line,
                      [&](int x, int y) { return want[size_t(y) * kW + x]; });
}
BENCHMARK(BM_Film_Engine);

void BM_Film_Libavcodec(benchmark::State& state) {
  const std::vector<uint8_t>& film = film_bytes();
  const std::vector<Packet> chunks = frame_chunks(film);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (!ctx || !pkt || !frame || chunks.size() != size_t(kFrames)) {
    state.SkipWithError("no FLIC decoder");
    return;
  }
  // The decoder takes the film's 128-byte header as its extra data.
  ctx->extradata = static_cast<uint8_t*>(av_mallocz(128 + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(ctx->extradata, film.data(), 128);
  ctx->extradata_size = 128;
  ctx->width = kW;
  ctx->height = kH;
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    state.SkipWithError("the FLIC decoder does not open");
    return;
  }
  // Each packet padded as libavcodec asks.
  std::vector<std::vector<uint8_t>> data;
  for (const Packet& c : chunks) {
    data.emplace_back(c.size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(data.back().data(), film.data() + c.at, c.size);
  }
  auto decode = [&](int n) {
    pkt->data = data[size_t(n)].data();
    pkt->size = int(chunks[size_t(n)].size);
    if (avcodec_send_packet(ctx, pkt) < 0 || avcodec_receive_frame(ctx, frame) < 0) return false;
    return true;
  };
  int n = 0;
  bool ok = true;
  for (auto _ : state) {
    ok = decode(n) && ok;
    benchmark::DoNotOptimize(frame->data[0]);
    av_frame_unref(frame);
    n = (n + 1) % kFrames;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  for (; ok && n != 0; n = (n + 1) % kFrames) {
    ok = decode(n);
    av_frame_unref(frame);
  }
  for (int k = 0; ok && k < kFrames; ++k) {
    ok = decode(k);
    if (k + 1 < kFrames) av_frame_unref(frame);
  }
  if (!ok) {
    state.SkipWithError("a frame does not decode");
  } else {
    const std::vector<uint8_t> want = picture(kFrames - 1);
    bench::check_pixels(state, frame->data[0], kW, kH, size_t(frame->linesize[0]),
                        [&](int x, int y) { return want[size_t(y) * kW + x]; });
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
}
BENCHMARK(BM_Film_Libavcodec);

}  // namespace
