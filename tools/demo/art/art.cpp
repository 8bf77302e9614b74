// The art entries of the manifest: building each kind, and checking the built tree's entries
// through the engine's own loaders.
#include "tools/demo/art/art.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "aniscr/aniobj.h"
#include "engine/core/qzres.h"
#include "engine/video/qzcel.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "game/city/map.h"
#include "platform/pc.h"
#include "tools/demo/art/builders.h"
#include "tools/demo/art/citygen.h"
#include "tools/demo/art/tree.h"

namespace demo {

namespace fs = std::filesystem;

namespace {

// Building picks a file extension from this table by kind, then runs that kind's builder; checking
// fetches the entry's bytes from the game tree, wraps them in a memory stream and runs the branch
// for the kind, which stops at the first broken rule. Both public calls start the engine first and
// turn a thrown ArtError into false with a message in err. A new kind needs a row here, a branch
// in build_art_entry and one in verify_bytes. The extension of mapres is empty here because its
// builder sets it per resource.
const char* const kKinds[][2] = {
    {"picture", "QZP"}, {"palette", "QZC"}, {"images", "QZI"}, {"image", "QZI"}, {"font", "QZF"},
    {"flc", "FLC"},     {"cel", "CEL"},     {"anires", "QZA"}, {"map", "DMP"},   {"mapres", ""},
};

std::string name_of(const ArtEntry& e) { return e.library + " " + e.id; }

// "WxH"
bool parse_size(const std::string& v, int& w, int& h) { return std::sscanf(v.c_str(), "%dx%d", &w, &h) == 2; }

// A requirement's bound: "N" for key=N, "N" for key>=N (the key then ends in '>').
struct Bound {
  bool present = false;
  int value = 0;
  char op = '=';
};
// The manifest word is cut at its first '=', so "height>=12" arrives as key "height>" with value
// "12", and the lookup finds it by adding the suffix to the plain key. If several forms of one key
// exist, the last suffix tried wins: '<' over '>' over the exact form.
Bound bound(const ArtEntry& e, const std::string& key) {
  Bound b;
  for (const char* suffix : {"", ">", "<"}) {
    auto it = e.req.find(key + suffix);
    if (it == e.req.end()) continue;
    b.present = true;
    b.op = *suffix ? *suffix : '=';
    b.value = std::atoi(it->second.c_str());
  }
  return b;
}
// An absent bound holds for any value, so callers can test a requirement without asking first
// whether the manifest gives it. Both inequalities include the bound itself: at least 12 accepts
// 12.
bool holds(const Bound& b, int v) {
  return !b.present || (b.op == '=' ? v == b.value : b.op == '>' ? v >= b.value : v <= b.value);
}
std::string said(const Bound& b) {
  return std::string(b.op == '=' ? "" : b.op == '>' ? "at least " : "at most ") + std::to_string(b.value);
}

// Carries the entry and the caller's err by reference, so it must not outlive either. fail()
// returns false for use directly in a return statement.
struct Check {
  const ArtEntry& e;
  std::string& err;
  bool fail(const std::string& rule, const std::string& detail) {
    err = name_of(e) + ": " + rule + ": " + detail;
    return false;
  }
};

// The colours every palette keeps alike, against the master palette.
bool shared_colours(Check& c, const uint8_t* colours, const std::string& what) {
  const Palette master = read_palette_file(c.e.data_dir + "/palette.txt");
  for (int i : kSharedIndices)
    if (std::memcmp(master.rgb + i * 3, colours + i * 3, 3) != 0)
      return c.fail("shared-colour", what + " index " + std::to_string(i) + " differs from the master palette");
  return true;
}

// The German letters, the section sign and the arrows every font carries besides ASCII.
const uint8_t kRequiredGlyphs[] = {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1, 0x15, 0x18, 0x19, 0x1A};

bool verify_bytes(const ArtEntry& e, const std::vector<uint8_t>& bytes, const std::string& game_dir, std::string& err) {
  Check c{e, err};
  // The deleter closes the stream on every return path below, early failures included.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(memory_stream(bytes), std::fclose);
  if (!f) return c.fail("load", "no stream");
  int rw = 0, rh = 0;
  // True only if the requirement is there and both numbers parse; otherwise the size checks below
  // are skipped.
  const bool sized = e.req.count("size") && parse_size(e.req.at("size"), rw, rh);

  if (e.kind == "picture") {
    palette p;
    p.read(f.get());
    skip_file_header(f.get());
    // The size is peeked from the body's first five bytes, then the stream goes back to this
    // position because SCR_read_pic_body has to read the same header itself.
    const long at = std::ftell(f.get());
    uint8_t head[5] = {};
    if (std::fread(head, 1, 5, f.get()) != 5) return c.fail("load", "no picture body");
    std::fseek(f.get(), at, SEEK_SET);
    // Width and height are little-endian 16-bit values after a leading byte: 0x40 0x01 gives 64 +
    // 256 = 320.
    const int w = head[1] | (head[2] << 8), h = head[3] | (head[4] << 8);
    // The limits are checked before the screen is generated, so a damaged header cannot ask for an
    // arbitrary size.
    if (w <= 0 || h <= 0 || w > 1280 || h > 1024) return c.fail("load", "body size " + std::to_string(w) + "x" + std::to_string(h));
    screenbase s;
    s.generate(uint16_t(w), uint16_t(h), SCREEN_LINEAR);
    // The screen is on only around the load and goes off before the result is tested, so a failed
    // load does not leave this local screen switched on.
    s.on();
    const int32_t ok = SCR_read_pic_body(0, 0, f.get());
    s.off();
    if (ok != 1) return c.fail("load", "the body does not load");
    if (sized && (w != rw || h != rh))
      return c.fail("size", std::to_string(w) + "x" + std::to_string(h) + ", not " + e.req.at("size"));
    return shared_colours(c, p.colours, "palette");
  }
  if (e.kind == "palette") {
    palette p;
    if (p.read(f.get()) != 1) return c.fail("load", "no palette chunk");
    return shared_colours(c, p.colours, "palette");
  }
  if (e.kind == "images" || e.kind == "image") {
    images list;
    if (e.kind == "images") {
      if (list.read(f.get()) != 1) return c.fail("load", "not an image list");
    } else {
      list.add(1);
      if (list.get(0)->read(f.get()) != 1) return c.fail("load", "not an image");
    }
    const Bound n = bound(e, "images");
    if (!holds(n, list.count()))
      return c.fail("images", std::to_string(list.count()) + " images, " + said(n) + " wanted");
    // Images are taken in blocks of eight: numbers 4 and 5 of each block need the minimum width, 6
    // and 7 the minimum height. A shorter block at the end is not checked; with 20 images the
    // blocks at 0 and 8 are, and 16 to 19 are not.
    if (e.req.count("edges")) {
      int ew = 0, eh = 0;
      parse_size(e.req.at("edges"), ew, eh);
      for (int base = 0; base + 8 <= list.count(); base += 8) {
        for (int k : {4, 5})
          if (list.get(int16_t(base + k))->width < ew)
            return c.fail("edges", "edge image " + std::to_string(base + k) + " is " +
                                       std::to_string(list.get(int16_t(base + k))->width) + " pixels wide, not " +
                                       std::to_string(ew));
        for (int k : {6, 7})
          if (list.get(int16_t(base + k))->height < eh)
            return c.fail("edges", "edge image " + std::to_string(base + k) + " is " +
                                       std::to_string(list.get(int16_t(base + k))->height) + " pixels high, not " +
                                       std::to_string(eh));
      }
    }
    if (sized)
      for (int i = 0; i < list.count(); ++i)
        if (list.get(int16_t(i))->width != rw || list.get(int16_t(i))->height != rh)
          return c.fail("size", "image " + std::to_string(i) + " is not " + e.req.at("size"));
    return true;
  }
  if (e.kind == "font") {
    // Static, so one font object is shared by successive calls, which therefore must not overlap.
    static font ft;
    if (ft.read(f.get()) <= 0) return c.fail("load", "not a font");
    for (int code = 32; code < 127; ++code)
      if (!ft.has_glyph(uint8_t(code))) return c.fail("glyph", "no glyph for code " + std::to_string(code));
    for (uint8_t code : kRequiredGlyphs)
      if (!ft.has_glyph(code)) return c.fail("glyph", "no glyph for code " + std::to_string(code));
    const Bound h = bound(e, "height");
    if (!holds(h, ft.max_height)) return c.fail("height", std::to_string(ft.max_height) + " pixels, " + said(h));
    // Each digit 0 to 7 sets one bit of the wanted mask and other characters are ignored: "02"
    // gives 1 + 4 = 5. Glyph A stands for the whole font and may have further planes.
    if (e.req.count("planes")) {
      int want = 0;
      for (char ch : e.req.at("planes"))
        if (ch >= '0' && ch <= '7') want |= 1 << (ch - '0');
      if ((ft.glyphs['A'].mask & want) != want)
        return c.fail("planes", "glyph A has planes mask " + std::to_string(ft.glyphs['A'].mask));
    }
    return true;
  }
  if (e.kind == "flc" || e.kind == "cel") {
    palcel film;
    if (film.load(f.get()) <= 0) return c.fail("load", "not a film");
    screenbase s;
    s.generate(film.width(), film.height(), SCREEN_LINEAR);
    s.on();
    // Every frame is drawn in order, so the whole film passes through the decoder and not just its
    // header. The palette check at the end of this branch runs after the last frame.
    for (int k = 0; k < film.frame_count(); ++k) film.draw(0, 0, int16_t(k));
    s.off();
    const Bound n = bound(e, "frames");
    if (!holds(n, film.frame_count()))
      return c.fail("frames", std::to_string(film.frame_count()) + " frames, " + said(n) + " wanted");
    if (sized && (film.width() != rw || film.height() != rh))
      return c.fail("size", std::to_string(film.width()) + "x" + std::to_string(film.height()));
    // The running time is the header's speed times the number of frames: 70 with 10 frames gives
    // 700 ms.
    const Bound ms = bound(e, "ms");
    if (!holds(ms, int(film.header.speed * uint32_t(film.frame_count()))))
      return c.fail("ms", "runs " + std::to_string(film.header.speed * uint32_t(film.frame_count())) + " ms");
    // A cel is exempt from the shared colours; an flc must keep them.
    return e.kind == "cel" || shared_colours(c, film.pal.colours, "film palette");
  }
  if (e.kind == "anires") {
    anires a;
    if (a.read(f.get()) != 1) return c.fail("load", "not an anim resource");
    const Bound n = bound(e, "sequences");
    if (!holds(n, a.count)) return c.fail("sequences", std::to_string(a.count) + " sequences, " + said(n) + " wanted");
    const Bound im = bound(e, "images");
    // The image bound applies only if the resource brings its own image list.
    if (a.imgs && !holds(im, a.imgs->count()))
      return c.fail("images", std::to_string(a.imgs->count()) + " images, " + said(im) + " wanted");
    return true;
  }
  // The city check gets the raw bytes because it opens its own stream, and the game folder because
  // it also reads the map's image groups from the mapres library.
  if (e.kind == "map") return verify_city_map(e, bytes, game_dir, err);
  // A mapres entry only has to be present. The image lists among them are loaded when a map entry
  // is verified.
  if (e.kind == "mapres") return true;
  return c.fail("kind", "unknown kind " + e.kind);
}

}  // namespace

bool is_art_kind(const std::string& kind) {
  for (const auto& k : kKinds)
    if (kind == k[0]) return true;
  return false;
}

bool build_art_entry(const ArtEntry& e, std::vector<uint8_t>& bytes, std::string& ext, std::string& err) {
  engine_start();
  // A source of "-" means the entry has no source file, and the builder gets an empty path.
  const std::string src = e.source == "-" ? std::string() : e.data_dir + "/" + e.source;
  ext.clear();
  // Set before building, since build_city_resource may replace ext or clear it.
  for (const auto& k : kKinds)
    if (e.kind == k[0]) ext = k[1];
  try {
    if (e.kind == "picture") bytes = build_picture(src, e.data_dir);
    else if (e.kind == "palette") bytes = build_palette(src);
    else if (e.kind == "images") bytes = build_images(src, e.data_dir);
    else if (e.kind == "image") bytes = build_image(src, e.data_dir);
    else if (e.kind == "font") bytes = build_font(src);
    else if (e.kind == "flc") bytes = build_film(src, e.data_dir, false);
    else if (e.kind == "cel") bytes = build_film(src, e.data_dir, true);
    else if (e.kind == "anires") bytes = build_anires(src, e.data_dir);
    else if (e.kind == "map") bytes = build_city_map(e);
    else if (e.kind == "mapres") bytes = build_city_resource(e, ext);
    else {
      err = name_of(e) + ": not an art kind: " + e.kind;
      return false;
    }
  } catch (const ArtError& x) {
    // The message is passed on as thrown, without the entry's name in front.
    err = x.text;
    return false;
  }
  return true;
}

bool verify_art_entry(const ArtEntry& e, const std::string& game_dir, std::string& err) {
  engine_start();
  std::vector<uint8_t> bytes;
  // The reader's own message lands in err first and is then wrapped under the rule "present", so a
  // missing entry reads like any other failed rule.
  if (!read_tree_entry(game_dir, e.library, e.id, bytes, err)) {
    err = name_of(e) + ": present: " + err;
    return false;
  }
  try {
    return verify_bytes(e, bytes, game_dir, err);
  } catch (const ArtError& x) {
    err = name_of(e) + ": source: " + x.text;
    return false;
  }
}

}  // namespace demo
