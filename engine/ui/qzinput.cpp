// The text input field.
#include "engine/ui/qzinput.h"

#include <algorithm>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t kEnter = 13, kBackspace = 8;
constexpr uint8_t kScanAltX = 45;

// DOS code page 437 codes of ä, ö, ü, Ä, Ö, Ü and ß, in that order.
bool is_umlaut(uint8_t c) {
  return c == 0x84 || c == 0x94 || c == 0x81 || c == 0x8E || c == 0x99 || c == 0x9A || c == 0xE1;
}

// The characters first_ to len_ - 1 are on the screen, vis_w_ is their width in pixels, and the
// caret stands right behind them. start() has to come first: it sets these fields and saves the
// background that the erase methods need.
class Field {
 public:
  Field(font& f, char* buffer, int16_t x, int16_t y, int16_t max_length, int16_t field_width, int16_t background)
      : f_(f), buf_(buffer), x_(x), y_(y), max_(max_length), fw_(field_width), bg_(background),
        h_(f.max_height), layout_(field_width - INPUT_CARET_WIDTH) {}

  void start() {
    if (bg_ < 0) have_saved_ = saved_.get(uint16_t(x_), uint16_t(y_), uint16_t(std::max<int>(fw_, 1)),
                                          uint16_t(h_ + 1), IMG_RAW) != 0;
    // A text as long as the buffer has no room for its end: it is cut like a longer one.
    len_ = int(strnlen(buf_, size_t(max_)));
    // Index max_ - 1 is kept for the terminator: with max_ 10 a text of 10 characters is cut to 9.
    if (len_ >= max_) len_ = max_ - 1;
    buf_[len_] = '\0';
    first_ = len_;
    // Walks back from the end, so a long text shows its last characters. A 100-pixel field has
    // layout_ 93: nine characters of 10 pixels (90) fit, a tenth (100) does not.
    vis_w_ = 0;
    while (first_ > 0 && vis_w_ + width(first_ - 1) < layout_) vis_w_ += width(--first_);
    draw_visible();
    draw_caret();
  }

  // Enter or the time-out.
  int16_t finish() {
    erase_caret();
    // type() stores characters without a terminator, so the end is written here.
    buf_[len_] = '\0';
    return int16_t(len_);
  }

  // A mouse button.
  int16_t cancel() {
    finish();
    return -1;
  }

  void blink() {
    const int16_t cx = int16_t(caret_x()), w = INPUT_CARET_WIDTH, h = int16_t(h_);
    mouse_hide_over(cx, y_, w, h);
    if (caret_on_) erase_caret();
    else draw_caret();
    mouse_unhide();
  }

  void type(uint8_t c) {
    if (len_ >= max_ - 1 || !f_.has_glyph(c)) return;
    const int cw = f_.char_width(c);
    buf_[len_++] = char(c);
    if (vis_w_ + cw < layout_) {
      erase_caret();
      f_.draw_char(caret_x(), y_, c);
      vis_w_ += cw;
    } else {
      // Drops characters on the left until the rest fits, but keeps the new one even if it alone
      // is too wide. With layout_ 93 and ten characters of 10 pixels, 100 goes down to 90 and
      // first_ moves up by one.
      vis_w_ += cw;
      while (first_ < len_ - 1 && vis_w_ >= layout_) vis_w_ -= width(first_++);
      erase_field();
      draw_visible();
    }
    draw_caret();
  }

  void backspace(bool first_key) {
    if (len_ == 0) return;
    // A backspace as the first key clears the whole preset text, so that it can be typed anew.
    if (first_key) {
      erase_field();
      len_ = first_ = vis_w_ = 0;
    } else if (len_ - 1 < first_) {
      // The last character was hidden: nothing of it is on the screen.
      first_ = --len_;
    } else if (first_ > 0 && width(first_ - 1) + vis_w_ < layout_) {
      erase_field();
      // Both widths are read through the old indices, so this comes before first_ and len_ change.
      // The hidden character enters on the left as the last one goes: eight visible ones of 10
      // pixels stay 80.
      vis_w_ += width(first_ - 1) - width(len_ - 1);
      --first_;
      --len_;
      draw_visible();
    } else {
      const int lw = width(len_ - 1);
      erase_caret();
      erase(caret_x() - lw, lw + INPUT_CARET_WIDTH);
      vis_w_ -= lw;
      --len_;
    }
    buf_[len_] = '\0';
    draw_caret();
  }

 private:
  int width(int i) const { return f_.char_width(uint8_t(buf_[i])); }
  int caret_x() const { return x_ + vis_w_; }

  // Puts back the background of w pixels from x over the text height.
  void erase(int x, int w) {
    if (w <= 0) return;
    if (bg_ >= 0) {
      gfx_fill_rect(x, y_, w, h_, uint8_t(bg_));
      return;
    }
    if (!have_saved_) return;
    // The strip is cut to the saved picture, as the caret behind a single character wider than the
    // field would reach past it.
    const int sx = std::clamp(x - x_, 0, int(saved_.width)), sw = std::min(w, int(saved_.width) - sx);
    if (sw > 0) saved_.put_part(int16_t(x_ + sx), y_, int16_t(sx), 0, int16_t(sw), int16_t(h_), 0);
  }
  void erase_field() {
    if (bg_ >= 0) gfx_fill_rect(x_, y_, fw_, h_ + 1, uint8_t(bg_));
    else if (have_saved_) saved_.put(x_, y_, 0);
    caret_on_ = false;
  }
  void draw_visible() {
    int cx = x_;
    for (int i = first_; i < len_; ++i) cx += f_.draw_char(cx, y_, uint8_t(buf_[i]));
  }
  void draw_caret() {
    gfx_fill_rect(caret_x(), y_, INPUT_CARET_WIDTH, h_, f_.colours[0]);
    caret_on_ = true;
    // A keystroke that redraws the caret restarts the blink time, so the caret stays lit while
    // typing.
    stopwatch_start();
  }
  void erase_caret() {
    if (!caret_on_) return;
    erase(caret_x(), INPUT_CARET_WIDTH);
    caret_on_ = false;
    stopwatch_start();
  }

  font& f_;
  char* buf_;
  int16_t x_, y_, max_, fw_, bg_;
  int h_, layout_;
  image saved_;
  bool have_saved_ = false;
  int len_ = 0, first_ = 0, vis_w_ = 0;
  bool caret_on_ = false;
};

// The waiting key, taken out of the buffer; false when none waits.
bool take_key(uint16_t& key) {
  // BIOS keyboard service 16h: function 1 only looks and sets the zero flag when no key waits.
  // Function 0 takes the key out but would wait for one, so it is called second. The low byte is
  // the character, the high byte the scan code.
  pc::Regs r;
  r.set_ah(0x01);
  pc::int86(0x16, r);
  if (r.zflag) return false;
  r = pc::Regs{};
  r.set_ah(0x00);
  pc::int86(0x16, r);
  key = r.ax();
  return true;
}

}  // namespace

uint8_t input_filter_case(uint16_t flags, uint8_t c) {
  if (!(flags & INPUT_UPPER)) return c;
  if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
  switch (c) {
    case 0x84: return 0x8E;
    case 0x94: return 0x99;
    case 0x81: return 0x9A;
    default: return c;
  }
}

bool input_accepts(uint16_t flags, uint8_t c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c == ' ') return !(flags & INPUT_NO_SPACE);
  const bool digit = c >= '0' && c <= '9';
  if ((flags & INPUT_DIGITS) && digit) return true;
  if ((flags & INPUT_PUNCT) && c >= 0x21 && c <= 0x3F) return true;
  if ((flags & INPUT_GERMAN) && (is_umlaut(c) || c == '|')) return true;
  if ((flags & INPUT_LOWER) && c >= 'a' && c <= 'z') return true;
  if ((flags & INPUT_NUMBER) && (digit || c == '.')) return true;
  // All three flags must be set; INPUT_PATH alone adds nothing.
  constexpr uint16_t kPath = INPUT_PATH | INPUT_NO_SPACE | INPUT_LOWER;
  if ((flags & kPath) == kPath && (c == '\\' || c == ':' || c == '.' || c == '_')) return true;
  return false;
}

int16_t text_input(font& f, char* buffer, uint16_t flags, int16_t x, int16_t y, int16_t max_length,
                   int16_t field_width, int16_t background, int16_t timeout) {
  if (!buffer || max_length <= 0) return 0;
  const int16_t was_shown = mouse_shown();
  mouse_wait_release();
  input_field_active = 1;
  // The cursor goes before start() saves the background, or it would be saved with it.
  if (was_shown) mouse_hide();
  flush_keyboard();

  Field field(f, buffer, x, y, max_length, field_width, background);
  field.start();
  if (was_shown) mouse_show();

  // Drawing steps keep the cursor off the field while they draw.
  auto drawing = [was_shown](auto&& step) {
    if (was_shown) mouse_hide();
    step();
    if (was_shown) mouse_show();
  };

  const uint32_t limit = timeout > 0 ? uint32_t(timeout) * 100u : 0;
  uint32_t last_key = clock_hundredths();
  bool first_key = true;
  int16_t result = 0;
  for (;;) {
    if (stopwatch_seconds() >= INPUT_BLINK_SECONDS) field.blink();
    if (int16_t(poll_input()) != 0) {
      drawing([&] { result = field.cancel(); });
      break;
    }
    uint16_t key;
    if (take_key(key)) {
      const uint8_t c = uint8_t(key);
      if (c == kEnter) {
        drawing([&] { result = field.finish(); });
        break;
      }
      if (c == 0) {
        if ((key >> 8) == kScanAltX && !keyboard_taken) exit_with_message(0, "User abort");
      } else {
        // A character key counts as the first key and restarts the time-out even when the filter
        // refuses it.
        const bool was_first = first_key;
        first_key = false;
        last_key = clock_hundredths();
        if (c == kBackspace) {
          drawing([&] { field.backspace(was_first); });
        } else {
          const uint8_t t = input_filter_case(flags, c);
          if (input_accepts(flags, t)) drawing([&] { field.type(t); });
        }
      }
    }
    if (limit && clock_hundredths() - last_key >= limit) {
      drawing([&] { result = field.finish(); });
      break;
    }
  }
  input_field_active = 0;
  return result;
}
