// Stored records described once. A record lists its fields in file order in one function
//
//   template <class S> void sync(S& s, GameStatusNode& r) {
//     s.u16("mode", r.mode);
//     s.check(r.mode <= 3, "mode");
//     s.text("name", r.name, sizeof r.name);
//     s.pointer("next");
//   }
//
// and the same function reads it (record_reader), writes it (record_writer), prints it as
// "name=value" words (record_dumper), reads such words back (record_parser) and measures it
// (record_sizer). Everything is little-endian; pointer and padding bytes are written as 0 and ignored
// on reading. A record whose layout depends on more (a file version) takes it as further arguments
// of its sync function, which the helpers at the end pass on.
#pragma once

#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace qzrec {

// Reads fields from a byte span. The first failure (a short span, a check that does not hold, an
// unterminated text) is kept with the offset of the field; later fields then read as 0.
class record_reader {
 public:
  record_reader(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  static constexpr bool reading = true;
  static constexpr bool writing = false;
  static constexpr bool dumping = false;

  void u8(const char* n, uint8_t& v) { v = static_cast<uint8_t>(get(n, 1)); }
  void i8(const char* n, int8_t& v) { v = static_cast<int8_t>(get(n, 1)); }
  void u16(const char* n, uint16_t& v) { v = static_cast<uint16_t>(get(n, 2)); }
  void i16(const char* n, int16_t& v) { v = static_cast<int16_t>(get(n, 2)); }
  void u32(const char* n, uint32_t& v) { v = static_cast<uint32_t>(get(n, 4)); }
  void i32(const char* n, int32_t& v) { v = static_cast<int32_t>(static_cast<uint32_t>(get(n, 4))); }
  void f32(const char* name, float& v) {
    size_t at = pos_;
    uint32_t b = static_cast<uint32_t>(get(name, 4));
    std::memcpy(&v, &b, 4);
    if (!std::isfinite(v)) fail_at(name, "not a finite number", at);
  }
  void f64(const char* name, double& v) {
    size_t at = pos_;
    uint64_t b = get(name, 8);
    std::memcpy(&v, &b, 8);
    if (!std::isfinite(v)) fail_at(name, "not a finite number", at);
  }
  // A fixed-size text field that must hold its terminator.
  void text(const char* name, char* s, size_t size) {
    size_t at = pos_;
    bytes(name, reinterpret_cast<uint8_t*>(s), size);
    if (ok_ && size && !std::memchr(s, 0, size)) fail_at(name, "text not terminated", at);
    if (size) s[size - 1] = ok_ ? s[size - 1] : 0;
  }
  // A fixed-size name whose last byte is taken as its terminator: it is never refused.
  void name(const char* name, char* s, size_t size) {
    bytes(name, reinterpret_cast<uint8_t*>(s), size);
    if (size) s[size - 1] = 0;
  }
  void i16s(const char* name, int16_t* v, size_t n) {
    for (size_t i = 0; i < n; ++i) i16(name, v[i]);
  }
  // Runs of 16-bit and 32-bit words (tables of counters): one field each, read at once.
  void u16s(const char* name, uint16_t* v, size_t n) { words(name, v, n); }
  void u32s(const char* name, uint32_t* v, size_t n) { words(name, v, n); }
  void bytes(const char* name, uint8_t* v, size_t size) {
    if (!need(name, size)) {
      std::memset(v, 0, size);
      return;
    }
    std::memcpy(v, p_ + pos_, size);
    pos_ += size;
  }
  // A 32-bit pointer field of the original layout: its value means nothing here.
  void pointer(const char* name) { skip(name, 4); }
  void pad(const char* name, size_t size) { skip(name, size); }
  // A condition on the fields read so far; the record fails when it does not hold.
  void check(bool cond, const char* what) {
    if (!cond) fail(what, "out of range");
  }

  bool ok() const { return ok_; }
  size_t offset() const { return pos_; }
  // The offset of the failing field and why it failed.
  size_t error_offset() const { return err_at_; }
  const std::string& error() const { return err_; }
  void fail(const char* name, const char* why) { fail_at(name, why, pos_); }

 private:
  bool need(const char* name, size_t size) {
    if (!ok_) return false;
    if (size > n_ - pos_) {
      fail(name, "record cut short");
      return false;
    }
    return true;
  }
  template <class T>
  void words(const char* name, T* v, size_t n) {
    if (!need(name, n * sizeof(T))) {
      std::memset(v, 0, n * sizeof(T));
      return;
    }
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(v, p_ + pos_, n * sizeof(T));
    } else {
      for (size_t i = 0; i < n; ++i) {
        T w = 0;
        for (size_t b = 0; b < sizeof(T); ++b) w = T(w | T(p_[pos_ + i * sizeof(T) + b]) << (8 * b));
        v[i] = w;
      }
    }
    pos_ += n * sizeof(T);
  }
  uint64_t get(const char* name, size_t size) {
    if (!need(name, size)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= static_cast<uint64_t>(p_[pos_ + i]) << (8 * i);
    pos_ += size;
    return v;
  }
  void skip(const char* name, size_t size) {
    if (need(name, size)) pos_ += size;
  }
  void fail_at(const char* name, const char* why, size_t at) {
    if (!ok_) return;
    ok_ = false;
    err_at_ = at;
    err_ = std::string(name && *name ? name : "field") + ": " + why;
  }

  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
  size_t err_at_ = 0;
  std::string err_;
};

// Appends fields to a byte vector, or fills a span of the record's size (faster: no growth per
// byte; what would pass its end is dropped).
class record_writer {
 public:
  explicit record_writer(std::vector<uint8_t>& out) : vec_(&out) {}
  record_writer(uint8_t* out, size_t size) : p_(out), end_(out + size) {}
  static constexpr bool reading = false;
  static constexpr bool writing = true;
  static constexpr bool dumping = false;

  void u8(const char*, const uint8_t& v) { put(v, 1); }
  void i8(const char*, const int8_t& v) { put(static_cast<uint8_t>(v), 1); }
  void u16(const char*, const uint16_t& v) { put(v, 2); }
  void i16(const char*, const int16_t& v) { put(static_cast<uint16_t>(v), 2); }
  void u32(const char*, const uint32_t& v) { put(v, 4); }
  void i32(const char*, const int32_t& v) { put(static_cast<uint32_t>(v), 4); }
  void f32(const char*, const float& v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    put(b, 4);
  }
  void f64(const char*, const double& v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    put(b, 8);
  }
  // Bytes after the terminator are written as 0, so no stale memory reaches the file.
  void text(const char*, const char* s, size_t size) {
    size_t len = strnlen(s, size);
    if (size && len == size) len = size - 1;
    raw(s, len);
    zeros(size - len);
  }
  void name(const char* n, const char* s, size_t size) { text(n, s, size); }
  void i16s(const char* n, const int16_t* v, size_t count) {
    for (size_t i = 0; i < count; ++i) i16(n, v[i]);
  }
  void bytes(const char*, const uint8_t* v, size_t size) { raw(v, size); }
  void u16s(const char*, const uint16_t* v, size_t n) { words(v, n); }
  void u32s(const char*, const uint32_t* v, size_t n) { words(v, n); }
  void pointer(const char*) { zeros(4); }
  void pad(const char*, size_t size) { zeros(size); }
  void check(bool, const char*) {}
  bool ok() const { return true; }

 private:
  void put(uint64_t v, size_t size) {
    if (vec_) {
      for (size_t i = 0; i < size; ++i) vec_->push_back(static_cast<uint8_t>(v >> (8 * i)));
      return;
    }
    if (size > size_t(end_ - p_)) size = size_t(end_ - p_);
    for (size_t i = 0; i < size; ++i) p_[i] = static_cast<uint8_t>(v >> (8 * i));
    p_ += size;
  }
  void raw(const void* s, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(s);
    if (vec_) {
      vec_->insert(vec_->end(), b, b + n);
      return;
    }
    if (n > size_t(end_ - p_)) n = size_t(end_ - p_);
    if (n) std::memcpy(p_, b, n);
    p_ += n;
  }
  template <class T>
  void words(const T* v, size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
      raw(v, n * sizeof(T));
    } else {
      for (size_t i = 0; i < n; ++i) put(v[i], sizeof(T));
    }
  }
  void zeros(size_t n) {
    if (vec_) {
      vec_->insert(vec_->end(), n, 0);
      return;
    }
    if (n > size_t(end_ - p_)) n = size_t(end_ - p_);
    if (n) std::memset(p_, 0, n);
    p_ += n;
  }
  std::vector<uint8_t>* vec_ = nullptr;
  uint8_t* p_ = nullptr;
  uint8_t* end_ = nullptr;
};

// Counts the bytes a record takes.
class record_sizer {
 public:
  static constexpr bool reading = false;
  static constexpr bool writing = true;
  static constexpr bool dumping = false;
  template <class T> void u8(const char*, const T&) { n_ += 1; }
  template <class T> void i8(const char*, const T&) { n_ += 1; }
  template <class T> void u16(const char*, const T&) { n_ += 2; }
  template <class T> void i16(const char*, const T&) { n_ += 2; }
  template <class T> void u32(const char*, const T&) { n_ += 4; }
  template <class T> void i32(const char*, const T&) { n_ += 4; }
  template <class T> void f32(const char*, const T&) { n_ += 4; }
  template <class T> void f64(const char*, const T&) { n_ += 8; }
  void text(const char*, const char*, size_t size) { n_ += size; }
  void name(const char*, const char*, size_t size) { n_ += size; }
  void i16s(const char*, const int16_t*, size_t count) { n_ += 2 * count; }
  void u16s(const char*, const uint16_t*, size_t n) { n_ += 2 * n; }
  void u32s(const char*, const uint32_t*, size_t n) { n_ += 4 * n; }
  void bytes(const char*, const uint8_t*, size_t size) { n_ += size; }
  void pointer(const char*) { n_ += 4; }
  void pad(const char*, size_t size) { n_ += size; }
  void check(bool, const char*) {}
  bool ok() const { return true; }
  size_t size() const { return n_; }

 private:
  size_t n_ = 0;
};

// Prints fields as " name=value" words; texts in double quotes, arrays as comma lists, byte runs as
// hex, padding, pointers and fields without a name left out. With escaped texts, '"', '\\' and bytes
// outside printable ASCII are written as \" \\ and \xNN, so that record_parser reads every text back.
class record_dumper {
 public:
  explicit record_dumper(bool escaped_texts = false) : escaped_(escaped_texts) {}
  static constexpr bool reading = false;
  static constexpr bool writing = true;
  // A sync function may show a group of fields as one word (a date as "1.1.1935") when dumping.
  static constexpr bool dumping = true;
  void value(const char* n, const std::string& v) { word(n, v); }
  void u8(const char* n, const uint8_t& v) { word(n, std::to_string(v)); }
  void i8(const char* n, const int8_t& v) { word(n, std::to_string(v)); }
  void u16(const char* n, const uint16_t& v) { word(n, std::to_string(v)); }
  void i16(const char* n, const int16_t& v) { word(n, std::to_string(v)); }
  void u32(const char* n, const uint32_t& v) { word(n, std::to_string(v)); }
  void i32(const char* n, const int32_t& v) { word(n, std::to_string(v)); }
  void f32(const char* n, const float& v) { word(n, number(v)); }
  void f64(const char* n, const double& v) { word(n, number(v)); }
  void text(const char* n, const char* s, size_t size) { word(n, quote(std::string(s, strnlen(s, size)))); }
  void name(const char* n, const char* s, size_t size) { text(n, s, size); }
  void i16s(const char* n, const int16_t* v, size_t count) { list(n, v, count); }
  void u16s(const char* n, const uint16_t* v, size_t count) { list(n, v, count); }
  void u32s(const char* n, const uint32_t* v, size_t count) { list(n, v, count); }
  void bytes(const char* n, const uint8_t* v, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string h;
    for (size_t i = 0; i < size; ++i) {
      h += kHex[v[i] >> 4];
      h += kHex[v[i] & 15];
    }
    word(n, h);
  }
  void pointer(const char*) {}
  void pad(const char*, size_t) {}
  void check(bool, const char*) {}
  bool ok() const { return true; }
  const std::string& str() const { return s_; }

 private:
  static std::string number(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
  }
  template <class T>
  void list(const char* n, const T* v, size_t count) {
    if (!n || !*n) return;
    std::string l;
    for (size_t i = 0; i < count; ++i) {
      if (i) l += ',';
      l += std::to_string(v[i]);
    }
    word(n, l);
  }
  std::string quote(const std::string& t) const {
    std::string q = "\"";
    for (const char ch : t) {
      const uint8_t c = uint8_t(ch);
      if (!escaped_ || (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')) {
        q += ch;
      } else if (c == '"' || c == '\\') {
        q += '\\';
        q += ch;
      } else {
        char h[5];
        std::snprintf(h, sizeof h, "\\x%02X", c);
        q += h;
      }
    }
    q += '"';
    return q;
  }
  void word(const char* n, const std::string& v) {
    if (!n || !*n) return;
    s_ += ' ';
    s_ += n;
    s_ += '=';
    s_ += v;
  }
  bool escaped_;
  std::string s_;
};

// Sets fields from "name=value" words as the dumper prints them. A field whose word is missing keeps
// its value; the first value that does not fit its field (a number out of the type's range, a text
// too long, a check that does not hold) is kept as the error, and later fields are left alone.
class record_parser {
 public:
  using words = std::vector<std::pair<std::string, std::string>>;
  static constexpr bool reading = true;
  static constexpr bool writing = false;
  static constexpr bool dumping = false;

  // Values already decoded (texts without their quotes and escapes).
  explicit record_parser(words w) : words_(std::move(w)), used_(words_.size(), false) {}
  // The dumper's words, escaped texts included.
  explicit record_parser(const std::string& line) {
    if (!split(line, words_, err_)) ok_ = false;
    used_.assign(words_.size(), false);
  }

  void u8(const char* n, uint8_t& v) { integer(n, v); }
  void i8(const char* n, int8_t& v) { integer(n, v); }
  void u16(const char* n, uint16_t& v) { integer(n, v); }
  void i16(const char* n, int16_t& v) { integer(n, v); }
  void u32(const char* n, uint32_t& v) { integer(n, v); }
  void i32(const char* n, int32_t& v) { integer(n, v); }
  void f32(const char* n, float& v) {
    double d = v;
    f64(n, d);
    if (ok_) v = float(d);
  }
  void f64(const char* n, double& v) {
    const std::string* s = find(n);
    if (!s) return;
    char* end = nullptr;
    const double d = std::strtod(s->c_str(), &end);
    if (end == s->c_str() || *end || !std::isfinite(d)) return fail(std::string(n) + "=" + *s + ": not a finite number");
    v = d;
  }
  void text(const char* n, char* s, size_t size) {
    const std::string* t = find(n);
    if (!t || !size) return;
    if (t->size() > size - 1 || std::memchr(t->data(), 0, t->size()))
      return fail(std::string(n) + ": at most " + std::to_string(size - 1) + " characters");
    std::memset(s, 0, size);
    std::memcpy(s, t->data(), t->size());
  }
  void name(const char* n, char* s, size_t size) { text(n, s, size); }
  void i16s(const char* n, int16_t* v, size_t count) { numbers(n, v, count); }
  void u16s(const char* n, uint16_t* v, size_t count) { numbers(n, v, count); }
  void u32s(const char* n, uint32_t* v, size_t count) { numbers(n, v, count); }
  void bytes(const char* n, uint8_t* v, size_t size) {
    const std::string* s = find(n);
    if (!s) return;
    if (s->size() != 2 * size || s->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return fail(std::string(n) + ": " + std::to_string(size) + " bytes in hex");
    for (size_t i = 0; i < size; ++i) v[i] = uint8_t(std::strtoul(s->substr(2 * i, 2).c_str(), nullptr, 16));
  }
  void pointer(const char*) {}
  void pad(const char*, size_t) {}
  void check(bool cond, const char* what) {
    if (!cond) fail(std::string(what) + ": out of range");
  }

  bool ok() const { return ok_; }
  const std::string& error() const { return err_; }
  // Whether word k was taken by a field; the first word no field took (nullptr: none).
  bool used(size_t k) const { return k < used_.size() && used_[k]; }
  const char* unused() const {
    for (size_t k = 0; k < words_.size(); ++k)
      if (!used_[k]) return words_[k].first.c_str();
    return nullptr;
  }

  // " name=value" words into pairs; a value may be a quoted text with \" \\ and \xNN.
  static bool split(const std::string& line, words& out, std::string& error) {
    size_t i = 0;
    for (;;) {
      while (i < line.size() && line[i] == ' ') ++i;
      if (i >= line.size()) return true;
      const size_t eq = line.find('=', i);
      if (eq == std::string::npos) {
        error = line.substr(i) + ": not a name=value word";
        return false;
      }
      std::string key = line.substr(i, eq - i), value;
      i = eq + 1;
      if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) {
          if (line[i] != '\\') {
            value += line[i];
          } else if (i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
            value += line[++i];
          } else if (i + 3 < line.size() && line[i + 1] == 'x' && std::isxdigit(uint8_t(line[i + 2])) &&
                     std::isxdigit(uint8_t(line[i + 3]))) {
            value += char(std::strtoul(line.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
          } else {
            error = key + ": unknown escape";
            return false;
          }
        }
        if (i >= line.size()) {
          error = key + ": unterminated text";
          return false;
        }
        ++i;
      } else {
        while (i < line.size() && line[i] != ' ') value += line[i++];
      }
      out.emplace_back(std::move(key), std::move(value));
    }
  }

 private:
  const std::string* find(const char* n) {
    if (!ok_ || !n || !*n) return nullptr;
    for (size_t k = 0; k < words_.size(); ++k)
      if (words_[k].first == n) {
        used_[k] = true;
        return &words_[k].second;
      }
    return nullptr;
  }
  void fail(std::string why) {
    if (!ok_) return;
    ok_ = false;
    err_ = std::move(why);
  }
  bool number(const char* n, const std::string& s, long long lo, long long hi, long& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || end == s.c_str() || *end || v < lo || v > hi) {
      fail(std::string(n) + "=" + s + ": not a number from " + std::to_string(lo) + " to " + std::to_string(hi));
      return false;
    }
    out = long(v);
    return true;
  }
  template <class T>
  void numbers(const char* n, T* v, size_t count) {
    const std::string* s = find(n);
    if (!s) return;
    size_t k = 0, at = 0;
    while (ok_ && at <= s->size()) {
      size_t comma = s->find(',', at);
      if (comma == std::string::npos) comma = s->size();
      if (k >= count) return fail(std::string(n) + ": at most " + std::to_string(count) + " values");
      long x = 0;
      if (!number(n, s->substr(at, comma - at), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), x))
        return;
      v[k++] = T(x);
      at = comma + 1;
    }
  }
  template <class T>
  void integer(const char* n, T& v) {
    const std::string* s = find(n);
    if (!s) return;
    long x = 0;
    if (number(n, *s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), x)) v = T(x);
  }

  words words_;
  std::vector<bool> used_;
  bool ok_ = true;
  std::string err_;
};

// The byte size of a record as its sync function describes it.
template <class R, class... A>
size_t record_size(R& r, const A&... a) {
  record_sizer s;
  sync(s, r, a...);
  return s.size();
}

template <class R, class... A>
std::vector<uint8_t> record_bytes(R& r, const A&... a) {
  std::vector<uint8_t> out(record_size(r, a...));
  record_writer w(out.data(), out.size());
  sync(w, r, a...);
  return out;
}

// Reads a record from exactly its bytes; on failure the record is left as it was.
template <class R>
bool record_from_bytes(R& r, const uint8_t* data, size_t size, std::string* why = nullptr) {
  R tmp = r;
  record_reader rd(data, size);
  sync(rd, tmp);
  if (rd.ok() && rd.offset() != size) rd.fail("", "bytes left over");
  if (!rd.ok()) {
    if (why) *why = rd.error();
    return false;
  }
  r = tmp;
  return true;
}

template <class R, class... A>
std::string record_dump(R& r, const A&... a) {
  record_dumper d;
  sync(d, r, a...);
  return d.str();
}

// Sets a record from the dumper's words; on failure (a value that does not fit, a word no field
// takes) the record is left as it was.
template <class R, class... A>
bool record_from_words(R& r, const std::string& line, std::string* why, const A&... a) {
  R tmp = r;
  record_parser p(line);
  sync(p, tmp, a...);
  if (p.ok() && p.unused()) {
    if (why) *why = std::string(p.unused()) + ": no such field";
    return false;
  }
  if (!p.ok()) {
    if (why) *why = p.error();
    return false;
  }
  r = tmp;
  return true;
}

}  // namespace qzrec
