// Playing the TV news without a sound card: nothing for an empty queue, every item paced at ten
// frames a second, a right click ending the show and a left click only the item, the screen back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/video/qzdraw.h"
#include "engine/video/qzflcw.h"
#include "engine/video/qzmode.h"
#include "game/media/zeereig.h"
#include "game/media/zetvplay.h"
#include "tests/game/media/paper_fixture.h"

namespace {

using zemo_test::Bytes;

// Films of the TV library: the intro (2 frames), the presenter (3), a clip of 20 frames (45) and two
// of 4 (47, 33).
Bytes film(uint16_t w, uint16_t h, int frames) {
  flcw_options o;
  o.width = w;
  o.height = h;
  o.speed = 70;
  std::vector<flcw_frame> f(static_cast<size_t>(frames));
  for (int k = 0; k < frames; ++k) f[size_t(k)].pixels.assign(size_t(w) * h, uint8_t(16 + k));
  Bytes out;
  std::string error;
  EXPECT_TRUE(flc_encode(o, f, out, error)) << error;
  return out;
}

class TvTest : public paper_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::vector<std::pair<int16_t, Bytes>> entries = {{1, film(320, 200, 2)}, {2, film(120, 200, 3)}};
    entries.emplace_back(45, film(140, 96, 20));
    for (int16_t id : {47, 33}) entries.emplace_back(id, film(140, 96, 4));
    open_res(ResAni4, "TV", entries, ".FLC");
    make_clock(1);
    Events = new EreignisNode;
  }
  void TearDown() override {
    delete Events;
    Events = nullptr;
    ResAni4.close();
    ScreenTest::TearDown();
  }
  void queue(std::initializer_list<std::pair<uint8_t, int16_t>> items) {
    for (auto [kind, value] : items) {
      const uint16_t n = Events->tv_count++;
      Events->tv_kind[n] = kind;
      Events->tv_value[n] = value;
      Events->tv_date[n] = GameStatus->date;
    }
  }
  static uint64_t ms() { return pc::clocks_to_ms(pc::now()); }
};

TEST_F(TvTest, EmptyQueueChangesNothing) {
  set_display_origin(0, 200);
  const uint64_t t0 = ms();
  PlayTvNews(Events);
  PlayTvNews(nullptr);
  EXPECT_EQ(video_mode.current_mode, 1);
  EXPECT_EQ(draw_state.origin_y, 200);
  EXPECT_EQ(Events->tv_seen[0], 0);
  EXPECT_LT(ms() - t0, 20u);
}

TEST_F(TvTest, ItemsPacedAndCutShort) {
  // Clips of 20, 4 and 4 frames without sound, at ten frames a second: 1.9 s and 300 ms each at
  // least. A right click in the first clip ends the show; a left click cuts only that clip short.
  const struct {
    const char* what;
    const char* button;   // none: no input
  } cases[] = {{"whole show", nullptr}, {"right click", "right"}, {"left click", "left"}};
  uint64_t took[3] = {};
  for (int i = 0; i < 3; ++i) {
    Events->tv_count = 0;
    Events->tv_seen[0] = 0;
    queue({{7, 0}, {12, 3}, {10, 1}});
    if (cases[i].button) clicks({{cases[i].button, 160, 100}}, 600);   // in the first clip
    const uint64_t t0 = ms();
    PlayTvNews(Events);
    took[i] = ms() - t0;
    EXPECT_TRUE(pc::input::finished()) << cases[i].what;
    EXPECT_EQ(Events->tv_seen[0], 1) << cases[i].what;
    EXPECT_EQ(Events->tv_count, 3) << cases[i].what;   // watching removes nothing
    EXPECT_EQ(video_mode.current_mode, 1) << cases[i].what;
  }
  EXPECT_GE(took[0], 2500u);
  EXPECT_LT(took[1] + 1500, took[0]);   // the first clip cut short, the others not shown
  EXPECT_LT(took[2] + 1000, took[0]);   // the first clip cut short
  EXPECT_GE(took[2], took[1] + 400);    // the other two shown, 300 ms each
}

}  // namespace
