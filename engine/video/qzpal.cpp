// Palettes: fixed colours, contrast and brightness, the palette chunk and QZC files, DAC uploads.
#include "engine/video/qzpal.h"

#include <algorithm>
#include <cstring>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzdpmi.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/video/qzgfx.h"
#include "platform/pc.h"

palette default_palette = palette::palette_fixed(0);
uint8_t palette_dac_buffer[PAL_BYTES];
const uint8_t* palette_upload_table = nullptr;

namespace {

// Colours 240..255 of a new palette: the menu colours.
constexpr uint8_t kFixed[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {63, 63, 21}, {21, 21, 63}, {63, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 63, 63}, {37, 37, 37}, {21, 21, 21},
};

void put_fixed(palette& p) { std::memcpy(p.colours + PAL_FIXED_FIRST * 3, kFixed, sizeof kFixed); }

// The legacy chunk's runs are read through a buffer of this size.
constexpr size_t kLegacyBuffer = 2048;

// Legacy runs: n < 128 is followed by n literal bytes, n >= 128 by one byte repeated n - 128 times;
// packed_size bytes in all, run bytes included. A run cut short by the packed size ends there.
// At most 768 bytes are stored. False on a short read.
bool read_legacy_runs(std::FILE* f, uint8_t* colours) {
  uint16_t packed = 0;
  if (!read_le16(f, packed)) return false;
  uint8_t buf[kLegacyBuffer];
  size_t left = packed;   // bytes of the chunk not yet read from the stream
  size_t have = 0, pos = 0;
  auto next = [&](int& c) {
    if (pos == have) {
      if (left == 0) return false;
      const size_t want = std::min(left, sizeof buf);
      have = std::fread(buf, 1, want, f);
      left -= have;
      pos = 0;
      if (have < want) return false;   // short read
    }
    c = buf[pos++];
    return true;
  };
  size_t out = 0;
  bool short_read = false;
  auto more = [&]() { return pos < have || left > 0; };
  while (more()) {
    int n;
    if (!next(n)) {
      short_read = true;
      break;
    }
    if (n < 128) {
      for (int i = 0; i < n && more(); ++i) {
        int c;
        if (!next(c)) return false;
        if (out < PAL_BYTES) colours[out++] = uint8_t(c);
      }
    } else if (more()) {
      int c;
      if (!next(c)) return false;
      for (int i = 0; i < n - 128 && out < PAL_BYTES; ++i) colours[out++] = uint8_t(c);
    }
  }
  return !short_read;
}

// Clamps a range of colours to the 256 of a table: false when nothing is left.
bool clamp_range(int16_t first, int16_t& count, int limit) {
  if (count <= 0 || first < 0 || first >= PAL_COLOURS) return false;
  count = int16_t(std::min<int>(count, limit));
  return count > 0;
}

}  // namespace

palette::palette() { put_fixed(*this); }

palette palette::palette_fixed(int16_t fixed) {
  palette p;
  std::memset(p.colours, 0, sizeof p.colours);
  if (fixed == 1) {
    put_fixed(p);
    p.count = PAL_FIXED_FIRST;
  }
  return p;
}

void palette::copy(const palette& source) {
  copy_range(source, 0, PAL_COLOURS, 0);
  contrast = source.contrast;
  brightness = source.brightness;
}

void palette::copy_range(const palette& source, int16_t source_first, int16_t n, int16_t first) {
  if (source_first < 0 || first < 0) return;
  n = int16_t(std::min<int>(n, int(count) - first));
  if (source_first + n > PAL_COLOURS) return;
  set_rgb(source.colours, source_first, n, first);
}

void palette::set_rgb(const uint8_t* table, int16_t table_first, int16_t n, int16_t first) {
  if (first < 0 || table_first < 0) return;
  n = int16_t(std::min<int>(n, int(count) - first));
  if (n <= 0 || first + n > PAL_COLOURS) return;
  std::memmove(colours + first * 3, table + table_first * 3, size_t(n) * 3);
}

void palette::set_range_fields(int16_t first, int16_t n) {
  if (!clamp_range(first, n, PAL_COLOURS - first)) return;
  range[0] = uint16_t(first);
  range[1] = uint16_t(n);
  range[2] = 0;
}

void palette::set_range_bytes(int16_t first, int16_t n) {
  if (!clamp_range(first, n, PAL_COLOURS - first)) return;
  range[3] = uint16_t(first * 3);
  range[4] = uint16_t(n * 3);
}

void palette::from_dac() {
  const uint16_t n = std::min<uint16_t>(count, PAL_COLOURS);
  if (n == 0) return;
  uint16_t selector = 0, segment = 0;
  const uint32_t linear = real_alloc(selector, segment, PAL_BYTES);
  pc::RealModeRegs r;
  r.eax = 0x1017;
  r.ebx = 0;
  r.ecx = n;
  r.edx = 0;
  r.es = segment;
  real_interrupt(0x10, r);
  std::memcpy(colours, pc::low(linear, uint32_t(n) * 3), size_t(n) * 3);
  real_free(selector);
}

int32_t palette::read(std::FILE* stream) {
  set_error_class(ERR_VERSION);
  const int kind = peek_type_byte(stream);
  if (kind != PAL_CHUNK_PACKED && kind != PAL_CHUNK_LEGACY) return 0;
  std::fgetc(stream);
  uint8_t levels[2];
  bool ok = std::fread(levels, 1, 2, stream) == 2;
  if (ok) {
    brightness = int8_t(levels[0]);
    contrast = int8_t(levels[1]);
    set_error_class(ERR_PACK);
    if (kind == PAL_CHUNK_PACKED)
      ok = CMP_unpack(CMP_RLE, stream, colours, 0, sizeof colours) == 1;
    else
      ok = read_legacy_runs(stream, colours);
  }
  if (!ok) {
    SET_ERROR_LOCATION();
    return fail_on_error();
  }
  return 1;
}

int32_t palette::write(std::FILE* stream) {
  set_error_class(ERR_READWRITE);
  const uint8_t head[3] = {PAL_CHUNK_PACKED, uint8_t(brightness), uint8_t(contrast)};
  bool ok = std::fwrite(head, 1, 1, stream) == 1;
  if (ok) ok = std::fwrite(head + 1, 1, 2, stream) == 2;
  if (ok) {
    set_error_class(ERR_PACK);
    ok = CMP_pack(CMP_RLE, stream, colours, PAL_BYTES) == 1;
  }
  if (!ok) {
    SET_ERROR_LOCATION();
    return fail_on_error();
  }
  return 1;
}

int32_t palette::load(int16_t id) {
  SET_ERROR_LOCATION();
  return load_library_entry(id, "palette", [this](std::FILE* f) { return read(f); }) ? 1 : 0;
}

int32_t palette::load_file(const char* name) {
  SET_ERROR_LOCATION();
  file_stream f(open_file_ext(name, "QZC", "rb"));
  if (!f) return 0;
  const int32_t ok = read(f);
  f.close();
  if (!ok) {
    // Below the severe exit level a damaged file is a failure like a missing one.
    SET_ERROR_LOCATION();
    if (vexil_lib.exit_level == SEVERE_EXIT_LEVEL) fatal_error("Palette %s.QZC could not be loaded", name ? name : "");
    return 0;
  }
  return 1;
}

int32_t palette::save_file(const char* name) {
  SET_ERROR_LOCATION();
  file_stream f(open_file_ext(name, "QZC", "wb"));
  if (!f) return 0;
  int32_t ok = write(f);
  if (!f.close() && ok) {
    // Data still buffered when the file is closed may fail to reach the disk.
    set_error_class(ERR_READWRITE);
    SET_ERROR_LOCATION();
    ok = fail_on_error();
  }
  return ok;
}

void palette::apply_levels(int16_t first, int16_t n) const {
  if (!clamp_range(first, n, PAL_COLOURS - first)) return;
  for (int i = first; i < first + n; ++i) {
    const uint8_t* c = colours + i * 3;
    int a = 0;
    if (contrast != 0) {
      const int dark = (c[0] < 32) + (c[1] < 32) + (c[2] < 32);
      a = dark < 2 ? contrast : -contrast;   // bright colours move up, dark ones down
    }
    for (int k = 0; k < 3; ++k) palette_dac_buffer[i * 3 + k] = uint8_t(std::clamp(c[k] + a + brightness, 0, 63));
  }
}

namespace {

// The table an upload of colours first..first + n - 1 reads: the palette's own, or the DAC buffer
// with those colours adjusted.
const uint8_t* upload_table(const palette& p, int16_t first, int16_t n) {
  palette_upload_table = p.colours;
  if (p.contrast != 0 || p.brightness != 0) {
    p.apply_levels(first, n);
    palette_upload_table = palette_dac_buffer;
  }
  return palette_upload_table;
}

}  // namespace

void palette::set() { gfx_set_dac(0, PAL_COLOURS, upload_table(*this, 0, PAL_COLOURS), 0); }

void palette::set_entry(int16_t index) {
  if (index < 0 || index >= PAL_COLOURS) return;
  gfx_set_dac(index, 1, upload_table(*this, index, 1), index);
}

void palette::set_range(int16_t first, int16_t n) {
  if (!clamp_range(first, n, PAL_COLOURS - first)) return;
  gfx_set_dac(first, n, upload_table(*this, first, n), first);
}

void palette::set_range_at(int16_t first, int16_t n, int16_t dac_start) {
  if (dac_start < 0 || !clamp_range(first, n, std::min(PAL_COLOURS - dac_start, PAL_COLOURS - first))) return;
  gfx_set_dac(first, n, upload_table(*this, first, n), dac_start);
}

void palette::set_range_nowait(int16_t first, int16_t n, int16_t dac_start) {
  if (dac_start < 0 || !clamp_range(first, n, std::min(PAL_COLOURS - dac_start, PAL_COLOURS - first))) return;
  gfx_set_dac_nowait(first, n, upload_table(*this, first, n), dac_start);
}
