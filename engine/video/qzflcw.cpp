// The FLC and CEL writer.
#include "engine/video/qzflcw.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "engine/core/qzfile.h"
#include "engine/video/qzflc.h"

namespace {

using bytes = std::vector<uint8_t>;

// Little-endian, low byte first: 0xF1FA goes out as FA F1. add32 builds on this by sending the low
// word before the high one.
void add16(bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void add32(bytes& b, uint32_t v) {
  add16(b, uint16_t(v));
  add16(b, uint16_t(v >> 16));
}

// Equal pixels from i on, at most limit.
int run_at(const uint8_t* row, int i, int end, int limit) {
  // The pixel at i counts itself, so i must be below end and the result is at least 1. Callers
  // pass a limit of 3 as a cheap test for whether a run worth coding starts at i.
  int n = 1;
  while (i + n < end && n < limit && row[i + n] == row[i]) ++n;
  return n;
}

// A byte-run line: packets of a run (count 1..127, then the byte) or of literals (256 - n, then n
// bytes, n 1..128) covering all w pixels. Returns the packet count.
int brun_line(const uint8_t* row, int w, bytes& out) {
  bytes body;
  int packets = 0;
  for (int i = 0; i < w;) {
    const int r = run_at(row, i, w, 127);
    // A run packet costs two bytes, so two equal pixels gain nothing over literals and could split
    // a literal packet in two. Coding as a run starts at three.
    if (r >= 3) {
      body.push_back(uint8_t(r));
      body.push_back(row[i]);
      i += r;
    } else {
      // Literals extend until a run of three begins, the line ends or 128 are gathered. The count
      // byte is 256 - n: one literal gives 255, 128 give 128, so values from 128 up mean literals
      // and those below mean a run.
      int j = i;
      while (j < w && j - i < 128 && run_at(row, j, w, 3) < 3) ++j;
      if (j == i) j = i + 1;
      body.push_back(uint8_t(256 - (j - i)));
      body.insert(body.end(), row + i, row + j);
      i = j;
    }
    ++packets;
  }
  // The packet count has to fit the single byte in front of the line. A 640-pixel line repeating
  // one odd pixel and three equal ones needs 2 packets per 4 pixels, 320 in all; recoded as
  // literals it takes 5.
  if (packets > 255) {
    // Literal packets only: at most ceil(w / 128).
    body.clear();
    packets = 0;
    for (int i = 0; i < w; i += 128, ++packets) {
      const int n = std::min(128, w - i);
      body.push_back(uint8_t(256 - n));
      body.insert(body.end(), row + i, row + i + n);
    }
  }
  out.push_back(uint8_t(packets));
  out.insert(out.end(), body.begin(), body.end());
  return packets;
}

// Spans [first, second) of changed pixels in a line, joined when they are close.
std::vector<std::pair<int, int>> changed_spans(const uint8_t* a, const uint8_t* b, int w, int join, int align) {
  std::vector<std::pair<int, int>> spans;
  for (int i = 0; i < w;) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j < w && a[j] != b[j]) ++j;
    int s = i, e = j;
    // Word deltas address pixel pairs, so a span is widened to even bounds: a change at pixel 3
    // alone becomes [2, 4). The widened part holds unchanged pixels, which the caller resends from
    // the new frame without visible effect.
    if (align == 2) {
      s &= ~1;
      e = std::min(w, (e + 1) & ~1);
    }
    // A separate packet costs a skip and a count byte, so resending a gap of up to join unchanged
    // pixels is no dearer when join is 2. Changes at pixels 4 and 7 give [4, 5) and [7, 8), a gap
    // of 2, and merge into [4, 8).
    if (!spans.empty() && s - spans.back().second <= join)
      spans.back().second = std::max(spans.back().second, e);
    else
      spans.push_back({s, e});
    i = j;
  }
  return spans;
}

// A line-delta line: packets of (skip, count, data); count 1..127 literals, -1..-128 a run.
// Skips above 255 become packets of skip 255 and no data.
int lc_line(const uint8_t* row, const std::vector<std::pair<int, int>>& spans, bool literal_only, bytes& out) {
  bytes body;
  int packets = 0, x = 0;
  // x is the pixel just after the last packet, which is where a decoder stands. Filler packets
  // move it on until the rest fits a byte: from 0 to 600 takes two fillers (510 pixels) and
  // returns 90. Fillers count as packets too, so they add to the line's total.
  auto skip_to = [&](int to) {
    while (to - x > 255) {
      body.push_back(255);
      body.push_back(0);
      x += 255;
      ++packets;
    }
    const int skip = to - x;
    x = to;
    return skip;
  };
  for (const auto& [s, e] : spans) {
    for (int i = s; i < e;) {
      const int skip = skip_to(i);
      // With literal_only the run length is forced to 1, which sends every piece of the span to
      // the literal branch and keeps the packet count low.
      const int r = literal_only ? 1 : run_at(row, i, e, 128);
      if (r >= 3) {
        body.push_back(uint8_t(skip));
        body.push_back(uint8_t(256 - r));
        body.push_back(row[i]);
        i += r;
      } else {
        int j = i;
        while (j < e && j - i < 127 && (literal_only || run_at(row, j, e, 3) < 3)) ++j;
        if (j == i) j = i + 1;
        body.push_back(uint8_t(skip));
        body.push_back(uint8_t(j - i));
        body.insert(body.end(), row + i, row + j);
        i = j;
      }
      // Must follow each packet, so that a further packet in the same span gets skip 0 and the
      // next span's skip is measured from here.
      x = i;
      ++packets;
    }
  }
  // The count is cut to a byte here even when it is too large. The caller has to test the returned
  // count and discard the line if it exceeds 255. With no spans the line is a single 0 byte.
  out.push_back(uint8_t(packets));
  out.insert(out.end(), body.begin(), body.end());
  return packets;
}

// A word-delta line: the packet count word, then packets of (skip, count, words); count 1..127
// literal words, -1..-128 a repeated word. Skips above 254 become packets of skip 254 and no words.
int ss2_line(const uint8_t* row, const std::vector<std::pair<int, int>>& spans, bool literal_only, bytes& out) {
  bytes body;
  int packets = 0, x = 0;
  // Same scheme as in lc_line, but with 254 as the largest step so that x stays even and packets
  // keep to word bounds. From 0 to 600 takes two fillers (508 pixels) and returns 92.
  auto skip_to = [&](int to) {
    while (to - x > 254) {
      body.push_back(254);
      body.push_back(0);
      x += 254;
      ++packets;
    }
    const int skip = to - x;
    x = to;
    return skip;
  };
  // Reads two bytes, so i + 1 must lie inside the row. Even span bounds and an even width
  // guarantee that.
  auto word = [&](int i) { return uint16_t(row[i] | row[i + 1] << 8); };
  for (const auto& [s, e] : spans) {
    for (int i = s; i < e;) {
      const int skip = skip_to(i);
      int r = 1;
      if (!literal_only)
        while (i + 2 * r < e && r < 128 && word(i + 2 * r) == word(i)) ++r;
      // Two equal words already pay: the run packet takes 4 bytes, as many as the two words alone
      // would as literals.
      if (r >= 2) {
        body.push_back(uint8_t(skip));
        body.push_back(uint8_t(256 - r));
        body.push_back(row[i]);
        body.push_back(row[i + 1]);
        i += 2 * r;
      } else {
        // Literals stop before a word that equals its successor, since a run starts there. The
        // test j + 2 >= e comes first so that the last word of the span is not compared with one
        // beyond it.
        int j = i;
        while (j < e && (j - i) / 2 < 127 && (literal_only || j + 2 >= e || word(j + 2) != word(j))) j += 2;
        if (j == i) j = i + 2;
        body.push_back(uint8_t(skip));
        body.push_back(uint8_t((j - i) / 2));
        body.insert(body.end(), row + i, row + j);
        i = j;
      }
      x = i;
      ++packets;
    }
  }
  // The count is a full word here, so no literal fallback is needed as for line deltas. A packet
  // covers at least one word, so for a width that fits the 16-bit header the count stays below
  // 0x8000 and cannot be taken for a negated skip word.
  add16(out, uint16_t(packets));
  out.insert(out.end(), body.begin(), body.end());
  return packets;
}

// One sub-chunk: size (with its header and the pad byte), type, data, pad to an even size.
void subchunk(bytes& out, int16_t type, const bytes& data) {
  // The pad byte is included in the size, so a reader that steps by size lands on the next
  // sub-chunk. Five data bytes give 6 + 5 + 1 = 12.
  const uint32_t size = uint32_t(FLC_SUBCHUNK_HEADER + data.size() + (data.size() & 1));
  add32(out, size);
  add16(out, uint16_t(type));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
}

// Wraps finished sub-chunks, headers included, in a 16-byte frame header. An empty list is valid
// and yields a bare 16-byte chunk: a frame that changes neither picture nor palette.
void frame_chunk(bytes& out, const std::vector<bytes>& subs) {
  uint32_t size = FLC_CHUNK_HEADER;
  for (const bytes& s : subs) size += uint32_t(s.size());
  add32(out, size);
  add16(out, FLC_FRAME_CHUNK);
  add16(out, uint16_t(subs.size()));
  out.insert(out.end(), 8, 0);
  for (const bytes& s : subs) out.insert(out.end(), s.begin(), s.end());
}

// Builds the frames of one film. It holds references to the caller's options and error string, so
// both must outlive it. It keeps no picture or palette between calls; flc_encode passes in what
// was shown before.
struct encoder {
  const flcw_options& o;
  std::string& error;
  size_t pixels() const { return size_t(o.width) * o.height; }

  // The image sub-chunk for `after` shown over `before` (null for the first frame); false on a
  // refused chunk. type FLCW_NONE writes nothing.
  bool image(const uint8_t* before, const uint8_t* after, int16_t type, bytes& out) {
    const int w = o.width, h = o.height;
    // Tested before anything touches after, because a frame without an image may come with no
    // pixels at all.
    if (type == FLCW_NONE) return true;
    if (type == FLCW_AUTO) {
      if (o.black && std::all_of(after, after + pixels(), [](uint8_t v) { return v == 0; })) {
        subchunk(out, FLC_BLACK, {});
        return true;
      }
      // Every encoding the frame allows is built in full and the smallest data wins. On a tie
      // min_element takes the earliest, so full frames win over deltas. For an unchanged 320 x 200
      // frame the word delta wins with 2 bytes, against 4 for the line delta.
      std::vector<std::pair<int16_t, bytes>> options;
      options.push_back({FLC_BRUN, flcw_brun(after, w, h)});
      options.push_back({FLC_COPY, bytes(after, after + pixels())});
      if (before) {
        options.push_back({FLC_LC, flcw_lc(before, after, w, h)});
        if (w % 2 == 0) options.push_back({FLC_SS2, flcw_ss2(before, after, w, h)});
      }
      const auto best = std::min_element(options.begin(), options.end(),
                                         [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
      subchunk(out, best->first, best->second);
      return true;
    }
    switch (type) {
      case FLC_BRUN: subchunk(out, type, flcw_brun(after, w, h)); return true;
      case FLC_COPY: subchunk(out, type, bytes(after, after + pixels())); return true;
      case FLC_BLACK: subchunk(out, type, {}); return true;
      case FLC_LC:
      case FLC_SS2:
        if (!before) {
          error = "a delta chunk needs a frame before it";
          return false;
        }
        if (type == FLC_SS2 && w % 2) {
          error = "a word delta needs an even width";
          return false;
        }
        subchunk(out, type, type == FLC_LC ? flcw_lc(before, after, w, h) : flcw_ss2(before, after, w, h));
        return true;
      default:
        error = "unknown image chunk " + std::to_string(type);
        return false;
    }
  }

  // Returns the complete palette sub-chunk, or nothing when no colour changed, in which case the
  // frame gets no palette chunk.
  bytes colour_chunk(const uint8_t* before, const uint8_t* after) {
    bytes p = flcw_palette(before, after);
    if (p.empty()) return p;
    if (o.colour_chunk == FLC_COLOR_256) {
      // Levels follow the packet heads: shift them to 8 bits.
      size_t i = 2;
      // i stands on a packet's skip byte, with the count at i + 1 and the levels from i + 2. A
      // count of 0 means 256 colours, hence 768 levels. Only levels are shifted (63 becomes 252);
      // shifting a skip or count would corrupt the packet chain.
      for (int packets = get_le16(p.data()); packets > 0; --packets) {
        const size_t n = size_t(p[i + 1] ? p[i + 1] : 256) * 3;
        for (size_t k = 0; k < n; ++k) p[i + 2 + k] = uint8_t(p[i + 2 + k] << 2);
        i += 2 + n;
      }
    }
    bytes out;
    subchunk(out, o.colour_chunk, p);
    return out;
  }

  bool frame(const uint8_t* colours_before, const uint8_t* colours, const uint8_t* before, const uint8_t* after,
             int16_t type, bytes& out) {
    // The palette goes in ahead of the image because the reader's film mode ends a frame at its
    // first image sub-chunk and would miss a palette after it. Sub-chunks are gathered here first,
    // so a refused image leaves out unchanged.
    std::vector<bytes> subs;
    if (colours) {
      bytes c = colour_chunk(colours_before, colours);
      if (!c.empty()) subs.push_back(std::move(c));
    }
    bytes img;
    if (!image(before, after, type, img)) return false;
    if (!img.empty()) subs.push_back(std::move(img));
    frame_chunk(out, subs);
    return true;
  }
};

}  // namespace

std::vector<uint8_t> flcw_brun(const uint8_t* pixels, int width, int height) {
  bytes out;
  for (int y = 0; y < height; ++y) brun_line(pixels + size_t(y) * width, width, out);
  return out;
}

// Finds the first and last changed lines, then codes every line between them. Unchanged lines
// inside that range still need their 0 packet count, as the format has no line skip here.
// Identical frames give four zero bytes.
std::vector<uint8_t> flcw_lc(const uint8_t* before, const uint8_t* after, int width, int height) {
  int first = -1, last = -1;
  for (int y = 0; y < height; ++y)
    if (std::memcmp(before + size_t(y) * width, after + size_t(y) * width, size_t(width)) != 0) {
      if (first < 0) first = y;
      last = y;
    }
  bytes out;
  if (first < 0) {
    add16(out, 0);
    add16(out, 0);
    return out;
  }
  add16(out, uint16_t(first));
  add16(out, uint16_t(last - first + 1));
  for (int y = first; y <= last; ++y) {
    const uint8_t* a = before + size_t(y) * width;
    const uint8_t* b = after + size_t(y) * width;
    const auto spans = changed_spans(a, b, width, 2, 1);
    // Coded into its own buffer so that a line with too many packets can be thrown away and
    // redone. The retry resends the unchanged pixels between the changes, which is harmless as
    // they are equal in both frames; a 640-pixel span then takes 6 packets.
    bytes line;
    if (lc_line(b, spans, false, line) > 255) {
      // One span from the first change to the last, literals only.
      line.clear();
      lc_line(b, {{spans.front().first, spans.back().second}}, true, line);
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

// Lines are collected first because the count in front is known only at the end. It covers lines
// with packets, not skip words. Both bounds of a span must be even, so width has to be even.
std::vector<uint8_t> flcw_ss2(const uint8_t* before, const uint8_t* after, int width, int height) {
  bytes lines;
  int coded = 0, skipped = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = before + size_t(y) * width;
    const uint8_t* b = after + size_t(y) * width;
    const auto spans = changed_spans(a, b, width, 2, 2);
    if (spans.empty()) {
      ++skipped;
      continue;
    }
    // Written just before the next changed line, so unchanged lines at the bottom cost nothing.
    // Ten unchanged lines before a change give 0xFFF6.
    if (skipped) add16(lines, uint16_t(-skipped));   // a skip word: the negated line count
    skipped = 0;
    ss2_line(b, spans, false, lines);
    ++coded;
  }
  bytes out;
  add16(out, uint16_t(coded));
  out.insert(out.end(), lines.begin(), lines.end());
  return out;
}

// Gives packets with 6-bit levels, the full palette when before is null and otherwise the changed
// colours. An empty result means no change.
std::vector<uint8_t> flcw_palette(const uint8_t* before, const uint8_t* after) {
  bytes body;
  int packets = 0;
  if (!before) {
    body.push_back(0);
    body.push_back(0);   // 256 colours
    body.insert(body.end(), after, after + PAL_BYTES);
    packets = 1;
  } else {
    int next = 0;   // the first colour the next packet's skip counts from
    for (int i = 0; i < PAL_COLOURS;) {
      if (std::memcmp(before + 3 * i, after + 3 * i, 3) == 0) {
        ++i;
        continue;
      }
      // A packet stops at 255 colours so that its count never wraps to 0, which would mean 256. If
      // all 256 change, the packets are (skip 0, count 255) and (skip 0, count 1).
      int j = i;
      while (j < PAL_COLOURS && j - i < 255 && std::memcmp(before + 3 * j, after + 3 * j, 3) != 0) ++j;
      body.push_back(uint8_t(i - next));
      body.push_back(uint8_t(j - i));
      body.insert(body.end(), after + 3 * i, after + 3 * j);
      ++packets;
      // Skips count from the end of the previous packet. With colours 5, 9 and 10 changed, the
      // packets are (skip 5, count 1) and (skip 3, count 2).
      next = i = j;
    }
  }
  if (!packets) return {};
  bytes out;
  add16(out, uint16_t(packets));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool flc_encode(const flcw_options& o, const std::vector<flcw_frame>& frames, std::vector<uint8_t>& out,
                std::string& error) {
  out.clear();
  error.clear();
  // The upper bound comes from the 16-bit frame count in the header.
  if (frames.empty() || frames.size() > 0xFFFF) {
    error = "a film has 1 to 65535 frames";
    return false;
  }
  if (o.width == 0 || o.height == 0) {
    error = "a film needs a size";
    return false;
  }
  if (o.colour_chunk != FLC_COLOR_256 && o.colour_chunk != FLC_COLOR_64) {
    error = "the colour chunk is 4 or 11";
    return false;
  }
  encoder enc{o, error};
  const size_t n = enc.pixels();
  // All frames are checked before any is coded, since the encoders read width x height pixels
  // without testing. Levels above 63 are refused because the shift to 8 bits would overflow: 64
  // would become 0.
  for (size_t i = 0; i < frames.size(); ++i) {
    const flcw_frame& f = frames[i];
    if (f.chunk != FLCW_NONE && f.pixels.size() != n) {
      error = "frame " + std::to_string(i) + " is not " + std::to_string(o.width) + " x " + std::to_string(o.height);
      return false;
    }
    if (!f.colours.empty() && (f.colours.size() != PAL_BYTES ||
                               std::any_of(f.colours.begin(), f.colours.end(), [](uint8_t v) { return v > 63; }))) {
      error = "frame " + std::to_string(i) + " has colours other than 256 of 6-bit levels";
      return false;
    }
  }
  // Later deltas are taken against the picture shown so far, so the first frame has to supply one.
  if (frames[0].chunk == FLCW_NONE) {
    error = "the first frame needs an image chunk";
    return false;
  }

  // Only reserves the header: its size and frame offsets are known after the last chunk is
  // written, and are filled in at the end.
  out.assign(FLC_HEADER_SIZE, 0);
  if (o.cel) {
    // The prefix chunk: the centre x in the last two bytes of its header, the centre y after it.
    add32(out, 18);
    add16(out, FLC_PREFIX_CHUNK);
    add16(out, 0);
    out.insert(out.end(), 6, 0);
    add16(out, o.centre_x);
    add16(out, o.centre_y);
  }
  // 128 for a plain film, 146 when the 18-byte prefix chunk comes first.
  const uint32_t first_offset = uint32_t(out.size());
  uint32_t second_offset = 0;

  bytes screen;                  // what a decoder shows after the frame
  bytes colours;                 // the colours in effect, empty before the first colour chunk
  bytes first_screen, first_colours;
  for (size_t i = 0; i < frames.size(); ++i) {
    const flcw_frame& f = frames[i];
    if (i == 1) second_offset = uint32_t(out.size());
    const uint8_t* cb = colours.empty() ? nullptr : colours.data();
    const uint8_t* ca = f.colours.empty() ? nullptr : f.colours.data();
    if (!enc.frame(cb, ca, i ? screen.data() : nullptr, f.pixels.data(), f.chunk, out)) {
      error = "frame " + std::to_string(i) + ": " + error;
      return false;
    }
    // Updated after the frame is coded, because cb and the screen pointer passed above refer to
    // these buffers as the old state. A frame without colours or image leaves the matching buffer
    // as it was, so the next delta compares with what is still shown.
    if (ca) colours = f.colours;
    if (f.chunk != FLCW_NONE) screen = f.pixels;
    if (i == 0) {
      first_screen = screen;
      first_colours = colours;
    }
  }
  // Adds a closing frame that turns the last picture back into the first, so playback can loop
  // without redrawing from scratch. It is not included in the header's frame count. In a one-frame
  // film it is the second frame chunk, hence the offset.
  if (o.ring) {
    if (frames.size() == 1) second_offset = uint32_t(out.size());
    const uint8_t* cb = colours.empty() ? nullptr : colours.data();
    const uint8_t* ca = first_colours.empty() ? nullptr : first_colours.data();
    if (ca && cb && std::equal(colours.begin(), colours.end(), first_colours.begin())) ca = nullptr;
    if (!enc.frame(cb, ca, screen.data(), first_screen.data(), FLCW_AUTO, out)) return false;
  }

  flc_header h;
  h.size = uint32_t(out.size());
  h.magic = FLC_MAGIC;
  h.frames = uint16_t(frames.size());
  h.width = o.width;
  h.height = o.height;
  h.depth = 8;
  h.flags = 3;
  h.speed = o.speed;
  // Fills the first 20 bytes; the fields below are set one by one and the rest of the 128 stays
  // zero. The second offset stays 0 for a single frame without a ring.
  h.to_bytes(out.data());
  put_le16(out.data() + 40, 1);   // aspect ratio 1:1
  put_le16(out.data() + 42, 1);
  put_le32(out.data() + 80, first_offset);
  put_le32(out.data() + 84, second_offset);
  return true;
}

bool flc_write_file(const std::string& path, const flcw_options& o, const std::vector<flcw_frame>& frames,
                    std::string& error) {
  std::vector<uint8_t> data;
  // Encoding comes before the file is opened, so a refused film does not truncate an existing
  // file.
  if (!flc_encode(o, frames, data, error)) return false;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  // Writing to a stream that failed to open fails as well, so this one test covers both cases.
  if (!f) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}
