// The UltraSound patch writer.
#include "sound/guspatw.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// Writes the low bytes of v, lowest first, over bytes that must already exist in b: 258 in two
// bytes becomes 02 01.
void put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

bool numbers(const std::string& text, int base, uint32_t* out, int n) {
  std::istringstream in(text);
  std::string part;
  int k = 0;
  while (std::getline(in, part, ',')) {
    // Demands exactly n values: an extra or empty part fails, and so does a part with characters
    // left over after the number. On failure out may already be partly filled.
    if (k >= n || part.empty()) return false;
    char* end = nullptr;
    out[k++] = uint32_t(std::strtoul(part.c_str(), &end, base));
    if (*end) return false;
  }
  return k == n;
}

// Builds one wave from the KEY=VALUE words after "wave". Keys may come in any order, so checks
// that involve two of them wait until the line is read. Each false return sets why, which is how
// GusPatchFromText notices the failure.
bool wave_from(std::istringstream& in, GusPatchWaveSpec& w, std::string& why) {
  std::string shape = "sine";
  uint32_t period = 100, length = 0, bits = 8, amplitude = 16000;
  bool loop_given = false;
  uint32_t loop[2] = {};
  std::string word;
  while (in >> word) {
    // A semicolon at the start of a word turns the rest of the line into a comment.
    if (word[0] == ';') break;
    const size_t eq = word.find('=');
    if (eq == std::string::npos) {
      why = "not KEY=VALUE: " + word;
      return false;
    }
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    uint32_t v[6];
    bool ok = true;
    if (key == "shape") shape = value, ok = shape == "sine" || shape == "square" || shape == "noise";
    else if (key == "period") ok = numbers(value, 10, &period, 1) && period >= 2;
    else if (key == "length") ok = numbers(value, 10, &length, 1);
    else if (key == "bits") ok = numbers(value, 10, &bits, 1) && (bits == 8 || bits == 16);
    else if (key == "amplitude") ok = numbers(value, 10, &amplitude, 1) && amplitude <= 32767;
    else if (key == "rate") ok = numbers(value, 10, &w.rate, 1) && w.rate > 0 && w.rate < 65536;
    else if (key == "root") ok = numbers(value, 10, &w.root, 1) && w.root > 0;
    else if (key == "low") ok = numbers(value, 10, &w.low, 1);
    else if (key == "high") ok = numbers(value, 10, &w.high, 1);
    else if (key == "loop") ok = numbers(value, 10, loop, 2) && loop[0] <= loop[1], loop_given = true;
    else if (key == "modes") ok = numbers(value, 16, v, 1) && v[0] < 256, w.modes = uint8_t(v[0]);
    else if (key == "rates" || key == "levels") {
      // Six hexadecimal values, each of which must fit a byte; the loop stops at the first that
      // does not.
      ok = numbers(value, 16, v, 6);
      for (int i = 0; ok && i < 6; ++i) {
        ok = v[i] < 256;
        (key == "rates" ? w.rates : w.levels)[i] = uint8_t(v[i]);
      }
    } else if (key == "balance") ok = numbers(value, 10, v, 1) && v[0] < 16, w.balance = uint8_t(v[0]);
    else if (key == "scale") {
      ok = numbers(value, 10, v, 2) && v[0] < 128 && v[1] < 65536;
      w.scale_frequency = uint16_t(v[0]);
      w.scale_factor = uint16_t(v[1]);
    } else if (key == "vibrato" || key == "tremolo") {
      ok = numbers(value, 10, v, 3) && v[0] < 256 && v[1] < 256 && v[2] < 256;
      for (int i = 0; ok && i < 3; ++i) (key == "vibrato" ? w.vibrato : w.tremolo)[i] = uint8_t(v[i]);
    } else {
      why = "unknown key " + key;
      return false;
    }
    if (!ok) {
      why = "bad value for " + key;
      return false;
    }
  }
  // Length and loop are counted in samples here. The default is one period, looped as a whole.
  if (!length) length = period;
  if (!loop_given) loop[0] = 0, loop[1] = length;
  if (loop[1] > length) {
    why = "loop past the wave's end";
    return false;
  }
  const uint32_t width = bits / 8;
  w.data.clear();
  // The fixed seed restarts for each wave, so the same text always gives the same noise bytes.
  uint32_t seed = 0x2545F491;
  for (uint32_t i = 0; i < length; ++i) {
    double s;
    // The phase restarts every period, so a loop of whole periods joins without a jump. With
    // period 100, sample 25 is the peak.
    if (shape == "sine") s = std::sin(2 * M_PI * double(i % period) / period);
    else if (shape == "square") s = (i % period) < period / 2 ? 1 : -1;
    else {
      seed = seed * 1103515245 + 12345;
      s = double(int32_t(seed >> 8 & 0xFFFF) - 32768) / 32768.0;
    }
    // The amplitude is on the 16-bit scale for both widths. An 8-bit wave keeps the high byte, so
    // 16000 becomes 62 and -16000 becomes -63.
    const int32_t x = int32_t(std::lround(s * amplitude));
    if (width == 1) {
      w.data.push_back(uint8_t(int8_t(x >> 8)));
    } else {
      w.data.push_back(uint8_t(x));
      w.data.push_back(uint8_t(x >> 8));
    }
  }
  // The file stores loop points in bytes: loop=10,50 with bits=16 becomes 20 and 100.
  w.loop_start = loop[0] * width;
  w.loop_end = loop[1] * width;
  // The bits key decides bit 0, whatever modes said, so modes=3 with bits=8 is stored as 2.
  w.modes = uint8_t((w.modes & ~1) | (width == 2 ? 1 : 0));
  return true;
}

}  // namespace

// Writes the layout that walk and GusWaveFromHeader read back, so offsets must change on both
// sides together. The wave count is stored in one byte for the layer, so callers must keep it to
// 255 or fewer.
std::vector<uint8_t> GusPatchBytes(const std::vector<GusPatchWaveSpec>& waves, const std::string& description,
                                   const char* version) {
  // File header and single layer header, all zero at first. The zero at 192 also tells walk that
  // the layer is no duplicate.
  std::vector<uint8_t> b(192 + 47, 0);
  std::memcpy(b.data(), "GF1PATCH", 8);
  std::memcpy(b.data() + 8, version, std::min<size_t>(std::strlen(version), 3));
  std::memcpy(b.data() + 12, "ID#000002", 9);
  // At most 59 characters end at offset 80, which leaves a zero byte before the fields at 82.
  std::memcpy(b.data() + 22, description.data(), std::min<size_t>(description.size(), 59));
  uint32_t total = 0;
  for (const GusPatchWaveSpec& w : waves) total += uint32_t(w.data.size());
  b[82] = 1;    // instruments
  b[83] = 14;   // voices
  b[84] = 0;    // channels
  // GusPatchLoad sizes its wave array from this count.
  put(b, 85, uint32_t(waves.size()), 2);
  put(b, 87, 127, 2);
  put(b, 89, total, 4);
  put(b, 129, 0, 2);
  // Sample data plus a 96-byte header per wave: two waves of 100 bytes give 392. The layer header
  // repeats the figure.
  put(b, 147, total + uint32_t(waves.size()) * 96, 4);
  b[151] = 1;
  // The layer header.
  put(b, 194, total + uint32_t(waves.size()) * 96, 4);
  b[198] = uint8_t(waves.size());
  for (const GusPatchWaveSpec& w : waves) {
    std::vector<uint8_t> h(96, 0);
    std::memcpy(h.data(), "wave", 4);
    h[7] = w.fractions;
    put(h, 8, uint32_t(w.data.size()), 4);
    put(h, 12, w.loop_start, 4);
    put(h, 16, w.loop_end, 4);
    put(h, 20, w.rate, 2);
    put(h, 22, w.low, 4);
    put(h, 26, w.high, 4);
    put(h, 30, w.root, 4);
    put(h, 34, 512, 2);
    h[36] = w.balance;
    for (int i = 0; i < 6; ++i) {
      h[size_t(37 + i)] = w.rates[i];
      h[size_t(43 + i)] = w.levels[i];
    }
    for (int i = 0; i < 3; ++i) {
      h[size_t(49 + i)] = w.tremolo[i];
      h[size_t(52 + i)] = w.vibrato[i];
    }
    h[55] = w.modes;
    put(h, 56, w.scale_frequency, 2);
    put(h, 58, w.scale_factor, 2);
    // Each header is followed directly by its own samples, the order in which walk reads them.
    b.insert(b.end(), h.begin(), h.end());
    b.insert(b.end(), w.data.begin(), w.data.end());
  }
  return b;
}

// Reads one statement per line and stops at the first error, giving its line number counted from
// 1. bytes is written only on success.
bool GusPatchFromText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
  std::istringstream lines(text);
  std::string line, description;
  std::vector<GusPatchWaveSpec> waves;
  for (int n = 1; std::getline(lines, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == ';') continue;
    std::string why;
    if (word == "name") {
      // Takes the rest of the line, blanks and semicolons included; a later name replaces an
      // earlier one.
      std::getline(in >> std::ws, description);
      if (description.size() > 59) why = "name longer than 59 characters";
    } else if (word == "wave") {
      GusPatchWaveSpec w;
      if (wave_from(in, w, why)) waves.push_back(std::move(w));
    } else {
      why = "unknown statement " + word;
    }
    if (!why.empty()) {
      error = "line " + std::to_string(n) + ": " + why;
      return false;
    }
  }
  // The upper limit comes from the one-byte count in the layer header.
  if (waves.empty() || waves.size() > 255) {
    error = "a patch has 1 to 255 waves";
    return false;
  }
  bytes = GusPatchBytes(waves, description);
  return true;
}
