// SoundFont 1.0 bank files from a description or from text.
#include "sound/sfbankw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// Counted in 16-bit words. sample_offsets and SoundFontBytes both apply it and must agree, or the
// offsets in shdr drift away from the data in smpl.
constexpr uint32_t kSampleGap = 46;   // silent words behind each sample

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Copies exactly four bytes, so id must point at four readable ones.
void put_id(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }
// Fills exactly width bytes: at most width - 1 characters, then zeros, so the field ends in a zero
// even when the name is cut. At width 20 a 25-character name keeps 19.
void put_name(std::vector<uint8_t>& b, const std::string& name, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < name.size() && i + 1 < width ? uint8_t(name[i]) : 0);
}
void chunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& data) {
  put_id(b, id);
  put32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  // The pad byte keeps the next chunk on an even offset and is not counted in the size field: 3
  // data bytes give size 3 but 12 bytes written.
  if (data.size() & 1) b.push_back(0);
}

// Bank samples' word offsets in smpl, in the order given.
std::vector<uint32_t> sample_offsets(const SoundFontSpec& s, uint32_t& words) {
  std::vector<uint32_t> at;
  words = 0;
  for (const SoundFontSample& x : s.samples) {
    at.push_back(words);
    // A ROM sample has no words in smpl, yet still gets an entry, so the result stays parallel to
    // s.samples. Samples of 100 and 50 words start at 0 and 146, and the total is 242 before the
    // extra words.
    if (!x.rom) words += uint32_t(x.data.size()) + kSampleGap;
  }
  words += s.extra_words;
  return at;
}

// Zones' generators and bags, closing records included.
void zones_out(const std::vector<const std::vector<SoundFontZone>*>& owners, std::vector<uint8_t>& bag,
               std::vector<uint8_t>& gen) {
  // Runs on across all owners, because every zone indexes one shared generator list.
  uint16_t gi = 0;
  for (const auto* zones : owners)
    for (const SoundFontZone& z : *zones) {
      // A zone stores only its first generator; its end is where the next record begins. Zones
      // with 2 and 3 generators give 0 and 2, and the closing record 5.
      put16(bag, gi);
      put16(bag, 0);
      for (const SoundFontGen& g : z.gens) {
        put16(gen, g.number);
        put16(gen, uint16_t(g.value));
        ++gi;
      }
    }
  put16(bag, gi);
  put16(bag, 0);
  put32(gen, 0);
}

}  // namespace

// Writes the nine sub-chunks without the enclosing LIST, which SoundFontBytes adds. Header records
// refer to zones by running index, so zones_out must receive the zone lists in the same order as
// the headers were written.
std::vector<uint8_t> SoundFontPresetData(const SoundFontSpec& s) {
  std::vector<uint8_t> phdr, pbag, pgen, inst, ibag, igen, shdr, out;
  uint16_t zone = 0;
  std::vector<const std::vector<SoundFontZone>*> preset_zones, instrument_zones;
  for (const SoundFontPreset& p : s.presets) {
    put_name(phdr, p.name, 20);
    put16(phdr, p.program);
    put16(phdr, p.bank);
    // Index of the preset's first zone. Presets with 2 and 1 zones store 0 and 2, and the closing
    // EOP record stores 3, which bounds the last preset.
    put16(phdr, zone);
    for (int i = 0; i < 3; ++i) put32(phdr, 0);
    zone = uint16_t(zone + p.zones.size());
    preset_zones.push_back(&p.zones);
  }
  put_name(phdr, "EOP", 20);
  put16(phdr, 0);
  put16(phdr, 0);
  put16(phdr, zone);
  for (int i = 0; i < 3; ++i) put32(phdr, 0);
  zones_out(preset_zones, pbag, pgen);
  // Instrument zones live in ibag, which is numbered separately from pbag.
  zone = 0;
  for (const SoundFontInstrument& i : s.instruments) {
    put_name(inst, i.name, 20);
    put16(inst, zone);
    zone = uint16_t(zone + i.zones.size());
    instrument_zones.push_back(&i.zones);
  }
  put_name(inst, "EOI", 20);
  put16(inst, zone);
  zones_out(instrument_zones, ibag, igen);
  uint32_t words = 0;
  const std::vector<uint32_t> at = sample_offsets(s, words);
  for (size_t k = 0; k < s.samples.size(); ++k) {
    const SoundFontSample& x = s.samples[k];
    if (x.rom) {
      for (uint32_t a : {x.start, x.end, x.loop_start, x.loop_end}) put32(shdr, a);
    } else {
      const uint32_t n = uint32_t(x.data.size());
      // The end is the last word itself, not one past it: 100 words at offset 146 run from 146 to
      // 245. An empty sample gets end equal to start. Loop points are relative to the sample and
      // are moved to its place in smpl.
      for (uint32_t a : {at[k], at[k] + (n ? n - 1 : 0), at[k] + x.loop_from, at[k] + x.loop_to}) put32(shdr, a);
    }
  }
  for (int i = 0; i < 4; ++i) put32(shdr, 0);
  chunk(out, "phdr", phdr);
  chunk(out, "pbag", pbag);
  // There are no modulators, but the chunk is still written with size 0 to keep the sequence
  // complete.
  chunk(out, "pmod", {});
  chunk(out, "pgen", pgen);
  chunk(out, "inst", inst);
  chunk(out, "ibag", ibag);
  chunk(out, "imod", {});
  chunk(out, "igen", igen);
  chunk(out, "shdr", shdr);
  return out;
}

std::vector<uint8_t> SoundFontBytes(const SoundFontSpec& s) {
  std::vector<uint8_t> info, sdta, pdta, out;
  put_id(info, "INFO");
  std::vector<uint8_t> ifil;
  put16(ifil, s.major);
  put16(ifil, s.minor);
  chunk(info, "ifil", ifil);
  if (!s.rom.empty()) {
    std::vector<uint8_t> rom(4, 0);
    // A shorter ROM id is filled with zeros, a longer one cut to four bytes.
    for (size_t i = 0; i < rom.size() && i < s.rom.size(); ++i) rom[i] = uint8_t(s.rom[i]);
    chunk(info, "irom", rom);
  }
  std::vector<uint8_t> name;
  // Room for the name and at least one zero, rounded to an even size: names of 4 and 5 characters
  // both take 6 bytes.
  put_name(name, s.name, (s.name.size() + 2) & ~size_t(1));
  chunk(info, "INAM", name);
  put_id(sdta, "sdta");
  std::vector<uint8_t> snam, smpl;
  for (const SoundFontSample& x : s.samples)
    if (!x.rom) put_name(snam, x.name, 20);
  chunk(sdta, "snam", snam);
  for (const SoundFontSample& x : s.samples) {
    if (x.rom) continue;
    for (int16_t v : x.data) put16(smpl, uint16_t(v));
    smpl.resize(smpl.size() + 2 * kSampleGap, 0);
  }
  smpl.resize(smpl.size() + 2 * size_t(s.extra_words), 0);
  chunk(sdta, "smpl", smpl);
  put_id(pdta, "pdta");
  const std::vector<uint8_t> presets = SoundFontPresetData(s);
  pdta.insert(pdta.end(), presets.begin(), presets.end());
  put_id(out, "RIFF");
  // Placeholder; the size is known only once the three lists are in place.
  put32(out, 0);
  put_id(out, s.form.c_str());
  chunk(out, "LIST", info);
  chunk(out, "LIST", sdta);
  chunk(out, "LIST", pdta);
  // The RIFF size leaves out the eight bytes of id and size. A nonzero riff_adjust makes the
  // stated size differ from the real one.
  const uint32_t riff = uint32_t(int32_t(out.size() - 8) + s.riff_adjust);
  for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = uint8_t(riff >> (8 * i));
  // Padding comes after the size is stored, so the header does not count it.
  if (out.size() < s.min_bytes) out.resize(s.min_bytes, 0);
  return out;
}

namespace {

// Accepts a decimal number only if it uses up the whole text, so "12x" and "" fail. out is
// overwritten even on failure.
bool number(const std::string& t, long lo, long hi, long& out) {
  char* end = nullptr;
  out = std::strtol(t.c_str(), &end, 10);
  return !t.empty() && *end == '\0' && out >= lo && out <= hi;
}

// The samples of a shape; false on a bad key.
bool generate(const std::map<std::string, std::string>& keys, SoundFontSample& x, std::string& why) {
  long period = 100, length = 0, amplitude = 16000, from = -1, to = -1;
  std::string shape = "sine";
  // The map is walked in key order, so with several bad keys the error names the alphabetically
  // first, not the first on the line.
  for (const auto& [k, v] : keys) {
    bool ok = true;
    if (k == "shape") shape = v, ok = v == "sine" || v == "square" || v == "noise";
    else if (k == "period") ok = number(v, 2, 65535, period);
    else if (k == "length") ok = number(v, 1, 1 << 22, length);
    else if (k == "amplitude") ok = number(v, 0, 32767, amplitude);
    else if (k == "loop") {
      const size_t comma = v.find(',');
      ok = comma != std::string::npos && number(v.substr(0, comma), 0, 1 << 22, from) &&
           number(v.substr(comma + 1), 0, 1 << 22, to);
    } else ok = false;
    if (!ok) {
      why = "bad " + k + "=" + v;
      return false;
    }
  }
  if (!length) {
    why = "a sample needs length=";
    return false;
  }
  // Checked after all keys are read, since it needs the final length. from stays -1 when no loop
  // was given.
  if (from >= 0 && !(from < to && to < length)) {
    why = "the loop lies outside the sample";
    return false;
  }
  // The fixed seed makes noise repeatable: the same text yields the same bytes.
  uint32_t seed = 12345;
  for (long i = 0; i < length; ++i) {
    double v;
    if (shape == "sine") v = std::sin(2 * M_PI * double(i % period) / double(period));
    else if (shape == "square") v = (i % period) < period / 2 ? 1 : -1;
    else v = double(int32_t((seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFF) - 32768) / 32768;
    // v stays within -1 to 1 and amplitude within 32767, so the product fits 16 bits.
    x.data.push_back(int16_t(std::lround(v * double(amplitude))));
  }
  if (from >= 0) {
    x.loop_from = uint32_t(from);
    x.loop_to = uint32_t(to);
  } else {
    // Without loop= the loop spans the whole sample.
    x.loop_to = uint32_t(length - 1);
  }
  return true;
}

}  // namespace

// Parses one statement per line into a SoundFontSpec and passes it to SoundFontBytes. It stops at
// the first error, and bytes is assigned only on success.
bool SoundFontFromText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
  SoundFontSpec s;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  enum { NONE, INSTRUMENT, PRESET } owner = NONE;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(n) + ": " + why;
    return false;
  };
  // The first entry wins when names repeat.
  auto index_of = [](const auto& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].name == name) return long(i);
    return -1L;
  };
  while (std::getline(in, line)) {
    ++n;
    if (const size_t c = line.find(';'); c != std::string::npos) line.erase(c);
    std::istringstream words(line);
    std::string op;
    if (!(words >> op)) continue;
    std::string rest;
    std::getline(words, rest);
    rest.erase(0, rest.find_first_not_of(" \t"));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
    std::istringstream args(rest);
    if (op == "name") {
      s.name = rest;
    } else if (op == "rom") {
      if (rest.size() != 4) return fail("a ROM id has 4 characters");
      s.rom = rest;
    } else if (op == "sample") {
      SoundFontSample x;
      std::map<std::string, std::string> keys;
      args >> x.name;
      if (x.name.empty() || x.name.size() > 19) return fail("a sample needs a name of up to 19 characters");
      for (std::string kv; args >> kv;) {
        const size_t eq = kv.find('=');
        if (eq == std::string::npos) return fail("expected KEY=VALUE, got " + kv);
        // A repeated key keeps its last value.
        keys[kv.substr(0, eq)] = kv.substr(eq + 1);
      }
      std::string why;
      if (!generate(keys, x, why)) return fail(why);
      s.samples.push_back(std::move(x));
    } else if (op == "instrument") {
      if (rest.empty() || rest.size() > 19) return fail("an instrument needs a name of up to 19 characters");
      s.instruments.push_back({rest, {}});
      // Following zone lines go to the newest instrument until a preset line takes over; sample
      // lines in between do not change the owner.
      owner = INSTRUMENT;
    } else if (op == "preset") {
      SoundFontPreset p;
      std::string program, bank;
      long pv = 0, bv = 0;
      args >> program >> bank >> p.name;
      if (!number(program, 0, 127, pv) || !number(bank, 0, 128, bv) || p.name.empty() || p.name.size() > 19)
        return fail("expected preset PROGRAM BANK NAME");
      p.program = uint16_t(pv);
      p.bank = uint16_t(bv);
      s.presets.push_back(std::move(p));
      owner = PRESET;
    } else if (op == "zone") {
      if (owner == NONE) return fail("a zone belongs to an instrument or preset");
      const bool preset_zones = owner == PRESET;
      SoundFontZone z;
      bool closed = false;
      for (std::string kv; args >> kv;) {
        const size_t eq = kv.find('=');
        // Nothing may follow the sample= or instrument= entry, which keeps that generator last in
        // its zone.
        if (eq == std::string::npos || closed) return fail("bad zone entry " + kv);
        const std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
        long g = 0, value = 0;
        if (k == "sample" || k == "instrument") {
          if ((k == "sample") == preset_zones) return fail(k + " in the wrong kind of zone");
          // Only names defined on earlier lines are found, so samples come before the instruments
          // that use them, and instruments before presets.
          const long i = k == "sample" ? index_of(s.samples, v) : index_of(s.instruments, v);
          if (i < 0) return fail("no " + k + " named " + v);
          z.gens.push_back({uint16_t(k == "sample" ? 53 : 41), int16_t(i)});
          closed = true;
          continue;
        }
        if (!number(k, 0, 65535, g)) return fail("bad generator " + k);
        // A dash at position 0 is a minus sign, not a range.
        if (const size_t dash = v.find('-'); g == 43 && dash != std::string::npos && dash > 0) {
          long lo = 0, hi = 0;
          if (!number(v.substr(0, dash), 0, 127, lo) || !number(v.substr(dash + 1), 0, 127, hi))
            return fail("bad key range " + v);
          // Low key in the low byte, high key in the high byte: 60-72 becomes 60 + 72 * 256 =
          // 18492.
          value = lo | hi << 8;
        } else if (!number(v, -32768, 65535, value)) {
          return fail("bad value " + v);
        }
        // Values may be written signed or unsigned; -1 and 65535 store the same 16 bits.
        z.gens.push_back({uint16_t(g), int16_t(uint16_t(value))});
      }
      if (!closed) return fail("a zone ends with sample= or instrument=");
      (preset_zones ? s.presets.back().zones : s.instruments.back().zones).push_back(std::move(z));
    } else {
      return fail("unknown statement " + op);
    }
  }
  if (s.presets.empty()) {
    n = 0;
    return fail("no preset");
  }
  bytes = SoundFontBytes(s);
  return true;
}
