// Pictures, palettes, images, image lists, anim resources and films from their sources, written by
// the engine's own writers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "aniscr/aniobj.h"
#include "engine/video/qzflcw.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "tools/demo/art/builders.h"

namespace demo {

namespace {

// The whole word must be a number: *end catches "12x", and the empty word needs its own test
// because strtol stops at its terminator. Negative values pass, so callers check the range.
int to_int(const std::string& file, int line, const std::string& w) {
  char* end = nullptr;
  const long v = std::strtol(w.c_str(), &end, 10);
  if (w.empty() || *end) art_fail(file, line, "not a number: " + w);
  return int(v);
}

// Copies the levels unscaled, so the engine's palette holds the 0..63 levels that
// read_palette_file accepts.
palette engine_palette(const Palette& p) {
  palette e;
  std::memcpy(e.colours, p.rgb, PAL_BYTES);
  return e;
}

Palette palette_of(const std::string& data_dir, const std::string& name) {
  return read_palette_file(data_dir + "/" + name);
}

}  // namespace

std::vector<uint8_t> build_palette(const std::string& path) {
  const Palette p = read_palette_file(path);
  palette e = engine_palette(p);
  ScratchStream out;
  if (!out.f || e.write(out.f) != 1) art_fail(path, 0, "the palette cannot be written");
  return out.bytes();
}

// ---------------------------------------------------------------- pictures

PictureSource render_picture(const std::string& path, const std::string& data_dir) {
  const auto lines = read_lines(path);
  PictureSource s;
  std::string pal = "palette.txt";
  // Counts through the header and is left on the first line that is neither size nor palette;
  // drawing starts there. A size line after the first drawing command would therefore be read as a
  // command.
  size_t n = 0;
  int w = 0, h = 0;
  for (; n < lines.size(); ++n) {
    const auto words = split_words(lines[n]);
    if (words.empty()) continue;
    if (words[0] == "size" && words.size() == 3) {
      w = to_int(path, int(n + 1), words[1]);
      h = to_int(path, int(n + 1), words[2]);
    } else if (words[0] == "palette" && words.size() == 2) {
      pal = words[1];
    } else {
      break;
    }
  }
  // build_picture spreads the pixels over four planes of w / 4 bytes a row, which comes out even
  // for multiples of 4 alone.
  if (w <= 0 || h <= 0 || w > 1280 || h > 1024 || w % 4) art_fail(path, 1, "size W H (W a multiple of 4) first");
  s.canvas = Canvas(w, h);
  s.pal = palette_of(data_dir, pal);
  // Pictures define no variables, so a $name in their expressions is an error.
  std::map<std::string, double> vars;
  DrawContext ctx;
  ctx.file = path;
  ctx.vars = &vars;
  draw_lines(s.canvas, lines, n, lines.size(), ctx, 0);
  return s;
}

// Draws the source, copies it to a planar surface and lets the engine save palette and picture
// into one stream.
std::vector<uint8_t> build_picture(const std::string& path, const std::string& data_dir) {
  const PictureSource s = render_picture(path, data_dir);
  const int w = s.canvas.w, h = s.canvas.h;
  // Saved from a planar surface: the planar body every surface model can show.
  screenbase surface;
  if (surface.generate(uint16_t(w), uint16_t(h), SCREEN_PLANAR) != 1) art_fail(path, 0, "no surface");
  const int q = w / 4;
  // Column x lies in plane x & 3 at byte x >> 2 of its row. In a picture 320 wide, x = 5, y = 2
  // goes to plane 1, offset 2 * 80 + 1 = 161.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) surface.planes[x & 3][size_t(y) * q + size_t(x >> 2)] = s.canvas.px[size_t(y) * w + x];
  palette colours = engine_palette(s.pal);
  ScratchStream out;
  // SCR_save_pic is given no surface, so this one is switched on around the call. The failure is
  // raised after off(), which keeps the surface from staying on. The palette goes into the stream
  // before the picture.
  surface.on();
  const bool ok = out.f && colours.write(out.f) == 1 && SCR_save_pic(0, 0, int16_t(w), int16_t(h), out.f, 0) == 1;
  surface.off();
  if (!ok) art_fail(path, 0, "the picture cannot be written");
  return out.bytes();
}

// ---------------------------------------------------------------- images and anim resources

ImageSource render_images(const std::string& path, const std::string& /*data_dir*/) {
  const auto lines = read_lines(path);
  ImageSource s;
  std::map<std::string, double> vars;
  DrawContext ctx;
  ctx.file = path;
  ctx.vars = &vars;
  size_t n = 0;
  // One pass takes a seq line, a key line or an image line with its body, and moves n past it.
  while (n < lines.size()) {
    const auto words = split_words(lines[n]);
    if (words.empty()) {
      ++n;
      continue;
    }
    const int ln = int(n + 1);
    if (words[0] == "seq") {
      // The steps are kept as text because later images may still follow; build_anires checks them
      // against the finished list and uses the stored line number for its messages.
      s.sequences.push_back(std::vector<std::string>(words.begin() + 1, words.end()));
      s.sequence_lines.push_back(ln);
      ++n;
      continue;
    }
    if (words[0] == "key") {
      // A key line changes just ctx.keys, but draw_lines wants a canvas, so it gets a throwaway
      // one. The context is shared by the images of the source, so a key holds for those after it.
      Canvas keys_only(1, 1);
      draw_lines(keys_only, lines, n, n + 1, ctx, 0);
      ++n;
      continue;
    }
    if (words[0] != "image" || (words.size() != 3 && words.size() != 5))
      art_fail(path, ln, "expected image W H [extra N]");
    const int w = to_int(path, ln, words[1]), h = to_int(path, ln, words[2]);
    if (w <= 0 || h <= 0 || w > IMG_MAX_GROUPED_WIDTH || h > 1024) art_fail(path, ln, "image size out of range");
    int extra = 0;
    if (words.size() == 5) {
      if (words[3] != "extra") art_fail(path, ln, "expected extra N");
      extra = to_int(path, ln, words[4]);
    }
    // The body runs up to the next image or seq line. Pixel rows are jumped over up to their
    // "end", since a row could itself begin with such a word.
    size_t end = n + 1;
    while (end < lines.size()) {
      const auto wd = split_words(lines[end]);
      if (!wd.empty() && (wd[0] == "image" || wd[0] == "seq")) break;
      if (!wd.empty() && wd[0] == "pixels") {
        while (end < lines.size() && lines[end] != "end") ++end;
      }
      ++end;
    }
    Canvas c(w, h);
    // After an unfinished pixels block, end lies one past the last line; the min brings it back,
    // and draw_lines then reports the missing "end".
    draw_lines(c, lines, n + 1, std::min(end, lines.size()), ctx, 0);
    s.images.push_back(std::move(c));
    s.extras.push_back(extra);
    n = end;
  }
  if (s.images.empty()) art_fail(path, 0, "no image");
  return s;
}

// Image i of the source becomes image i of the list, so the indices in seq lines hold for the list
// too. Extras run parallel to the images.
void fill_list(const ImageSource& s, images& list) {
  list.clear();
  list.add(int16_t(s.images.size()));
  for (size_t i = 0; i < s.images.size(); ++i) {
    image* img = list.get(int16_t(i));
    img->set_data(s.images[i].px.data(), uint16_t(s.images[i].w), uint16_t(s.images[i].h), IMG_RAW);
    img->extra = uint16_t(s.extras[i]);
  }
}

std::vector<uint8_t> build_images(const std::string& path, const std::string& data_dir) {
  const ImageSource s = render_images(path, data_dir);
  // Tested here and not in render_images, because the limit belongs to the list file.
  if (s.images.size() > IMG_MAX_LIST_FILE) art_fail(path, 0, "more than 255 images");
  images list;
  fill_list(s, list);
  ScratchStream out;
  if (!out.f || list.write(out.f) != 1) art_fail(path, 0, "the image list cannot be written");
  return out.bytes();
}

std::vector<uint8_t> build_image(const std::string& path, const std::string& data_dir) {
  const ImageSource s = render_images(path, data_dir);
  if (s.images.size() != 1) art_fail(path, 0, "an image entry holds exactly one image");
  images list;
  fill_list(s, list);
  ScratchStream out;
  if (!out.f || list.get(0)->write(out.f) != 1) art_fail(path, 0, "the image cannot be written");
  return out.bytes();
}

// Turns the seq lines into step arrays over one image list and writes both. The steps point into
// the list, so it has to live until qza_write has returned.
std::vector<uint8_t> build_anires(const std::string& path, const std::string& data_dir) {
  const ImageSource s = render_images(path, data_dir);
  if (s.sequences.empty()) art_fail(path, 0, "no sequence");
  images list;
  fill_list(s, list);
  std::vector<std::unique_ptr<asq>> seqs;
  for (size_t k = 0; k < s.sequences.size(); ++k) {
    std::vector<asq_step> steps;
    for (const std::string& w : s.sequences[k]) {
      // A star stands for the images in order without offsets: with three images it adds steps 0,
      // 1 and 2. It can be mixed with single steps in one seq line.
      if (w == "*") {
        for (int i = 0; i < list.count(); ++i) steps.push_back(asq_step{0, 0, int16_t(i), nullptr});
        continue;
      }
      asq_step st;
      // %n stores how many characters were read, and comparing that with the word's length refuses
      // trailing text. "3:-2,5" is image 3 moved by -2, 5.
      int used = 0;
      if (std::sscanf(w.c_str(), "%hd:%hd,%hd%n", &st.index, &st.dx, &st.dy, &used) != 3 || used != int(w.size())) {
        // The first scan may have set dx before it failed, so the offsets are cleared. For "3:4"
        // the second scan then reads one character of three, and the word is refused.
        st.dx = st.dy = 0;
        if (std::sscanf(w.c_str(), "%hd%n", &st.index, &used) != 1 || used != int(w.size()))
          art_fail(path, s.sequence_lines[k], "not a step: " + w);
      }
      if (st.index < 0 || st.index >= list.count()) art_fail(path, s.sequence_lines[k], "no image " + w);
      steps.push_back(st);
    }
    if (steps.empty()) art_fail(path, s.sequence_lines[k], "an empty sequence");
    auto q = std::make_unique<asq>();
    q->count = int16_t(steps.size());
    q->steps = new asq_step[steps.size()];
    // Up to here a step knows its image by index; now it gets the pointer as well.
    for (size_t i = 0; i < steps.size(); ++i) {
      q->steps[i] = steps[i];
      q->steps[i].img = list.get(steps[i].index);
    }
    seqs.push_back(std::move(q));
  }
  // The writer takes plain pointers; seqs keeps ownership of the sequences and must outlive the
  // table.
  std::vector<asq*> table;
  for (auto& q : seqs) table.push_back(q.get());
  ScratchStream out;
  if (!out.f || qza_write(out.f, list, table.data(), uint16_t(table.size()), nullptr) != 1)
    art_fail(path, 0, "the anim resource cannot be written");
  return out.bytes();
}

// ---------------------------------------------------------------- films

std::vector<Canvas> render_film(const std::string& path, const std::string& data_dir, FilmSource& f, Palette& pal,
                                std::vector<std::vector<uint8_t>>* palettes) {
  const auto lines = read_lines(path);
  size_t n = 0;
  std::string pal_name = "palette.txt";
  int fade_in = 0, fade_out = 0;
  bool have = false;
  for (; n < lines.size(); ++n) {
    const auto w = split_words(lines[n]);
    const int ln = int(n + 1);
    if (w.empty()) continue;
    if (w[0] == "film") {
      if (w.size() < 5) art_fail(path, ln, "film W H SPEED FRAMES [cel X Y] [ring]");
      f.w = to_int(path, ln, w[1]);
      f.h = to_int(path, ln, w[2]);
      f.speed = to_int(path, ln, w[3]);
      f.frames = to_int(path, ln, w[4]);
      // The centre's two numbers follow the word cel and are skipped with it, so ring may stand
      // before or after them.
      for (size_t k = 5; k < w.size(); ++k) {
        if (w[k] == "ring") {
          f.ring = true;
        } else if (w[k] == "cel" && k + 2 < w.size()) {
          f.cel = true;
          f.centre_x = to_int(path, ln, w[k + 1]);
          f.centre_y = to_int(path, ln, w[k + 2]);
          k += 2;
        } else {
          art_fail(path, ln, "unknown film option " + w[k]);
        }
      }
      have = true;
    } else if (w[0] == "palette" && w.size() == 2) {
      pal_name = w[1];
    } else if (w[0] == "fade" && w.size() == 3) {
      fade_in = to_int(path, ln, w[1]);
      fade_out = to_int(path, ln, w[2]);
    } else {
      break;
    }
  }
  if (!have || f.w <= 0 || f.h <= 0 || f.w > 640 || f.h > 480 || f.frames < 1 || f.frames > 400 || f.speed < 1)
    art_fail(path, 1, "film W H SPEED FRAMES first");
  pal = palette_of(data_dir, pal_name);
  std::vector<Canvas> out;
  std::map<std::string, double> vars;
  for (int k = 0; k < f.frames; ++k) {
    // Time runs from 0 to 1 with both ends included: five frames get 0, 0.25, 0.5, 0.75 and 1. A
    // single frame gets 0, which avoids dividing by zero.
    vars["t"] = f.frames > 1 ? double(k) / (f.frames - 1) : 0.0;
    vars["f"] = k;
    // A fresh context for the frame: the source is run again from its first drawing line, so its
    // key lines are set anew too.
    DrawContext ctx;
    ctx.file = path;
    ctx.vars = &vars;
    Canvas c(f.w, f.h);
    draw_lines(c, lines, n, lines.size(), ctx, 0);
    out.push_back(std::move(c));
    // Fades change the palettes and leave the pixels alone. A caller that passes null gets the
    // frames without them, and pal keeps the full levels.
    if (palettes) {
      double level = 1.0;
      // Neither fade reaches black. With a fade-in of 3, frames 0 to 2 have levels 1/4, 2/4 and
      // 3/4; with a fade-out of 3 in ten frames, frames 7 to 9 have 3/4, 2/4 and 1/4. Where both
      // apply, the darker one counts.
      if (fade_in && k < fade_in) level = double(k + 1) / (fade_in + 1);
      if (fade_out && k >= f.frames - fade_out) level = std::min(level, double(f.frames - k) / (fade_out + 1));
      std::vector<uint8_t> p(pal.rgb, pal.rgb + 768);
      // There are three levels to a colour, so i / 3 is the palette index of level i.
      for (int i = 0; i < 768; ++i)
        // the colours every palette keeps alike do not fade
        if (std::find(kSharedIndices.begin(), kSharedIndices.end(), i / 3) == kSharedIndices.end())
          p[size_t(i)] = uint8_t(std::lround(p[size_t(i)] * level));
      palettes->push_back(p);
    }
  }
  return out;
}

std::vector<uint8_t> build_film(const std::string& path, const std::string& data_dir, bool cel) {
  FilmSource info;
  Palette pal;
  std::vector<std::vector<uint8_t>> palettes;
  const std::vector<Canvas> frames = render_film(path, data_dir, info, pal, &palettes);
  // Asking for a cel from a source without one is an error. The reverse is let through, and the
  // cel flag then follows the source.
  if (cel != info.cel && cel) art_fail(path, 1, "a CEL film names its centre: film W H SPEED FRAMES cel X Y");
  flcw_options o;
  o.width = uint16_t(info.w);
  o.height = uint16_t(info.h);
  o.speed = uint32_t(info.speed);
  o.colour_chunk = 11;
  o.ring = info.ring;
  o.cel = info.cel;
  o.centre_x = uint16_t(info.centre_x);
  o.centre_y = uint16_t(info.centre_y);
  std::vector<flcw_frame> fr;
  for (size_t k = 0; k < frames.size(); ++k) {
    flcw_frame x;
    x.pixels = frames[k].px;
    // A frame carries colours when they differ from the frame before, so outside the fades the
    // palette is not repeated. The first frame needs them in any case.
    if (k == 0 || palettes[k] != palettes[k - 1]) x.colours = palettes[k];
    fr.push_back(std::move(x));
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!flc_encode(o, fr, bytes, error)) art_fail(path, 0, error);
  return bytes;
}

}  // namespace demo
