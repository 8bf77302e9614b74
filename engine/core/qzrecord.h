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
// "name=value" words (record_dumper) and measures it (record_sizer). Everything is little-endian;
// pointer and padding bytes are written as 0 and ignored on reading.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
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
  void bytes(const char* name, uint8_t* v, size_t size) {
    if (!need(name, size)) {
      std::memset(v, 0, size);
      return;
    }
    std::memcpy(v, p_ + pos_, size);
    pos_ += size;
  }
  // Runs of 16-bit and 32-bit words (tables of counters): one field each, read at once.
  void u16s(const char* name, uint16_t* v, size_t n) { words(name, v, n); }
  void u32s(const char* name, uint32_t* v, size_t n) { words(name, v, n); }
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
  void bytes(const char*, const uint8_t*, size_t size) { n_ += size; }
  void u16s(const char*, const uint16_t*, size_t n) { n_ += 2 * n; }
  void u32s(const char*, const uint32_t*, size_t n) { n_ += 4 * n; }
  void pointer(const char*) { n_ += 4; }
  void pad(const char*, size_t size) { n_ += size; }
  void check(bool, const char*) {}
  bool ok() const { return true; }
  size_t size() const { return n_; }

 private:
  size_t n_ = 0;
};

// Prints fields as " name=value" words; texts in double quotes, byte runs as hex, padding and
// pointers left out.
class record_dumper {
 public:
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
  void text(const char* n, const char* s, size_t size) {
    std::string q(1, '"');
    q.append(s, strnlen(s, size));
    q += '"';
    word(n, q);
  }
  void bytes(const char* n, const uint8_t* v, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string h;
    for (size_t i = 0; i < size; ++i) {
      h += kHex[v[i] >> 4];
      h += kHex[v[i] & 15];
    }
    word(n, h);
  }
  // Word runs as comma-separated numbers.
  void u16s(const char* n, const uint16_t* v, size_t count) { list(n, v, count); }
  void u32s(const char* n, const uint32_t* v, size_t count) { list(n, v, count); }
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
  void word(const char* n, const std::string& v) {
    if (!n || !*n) return;
    s_ += ' ';
    s_ += n;
    s_ += '=';
    s_ += v;
  }
  std::string s_;
};

// The byte size of a record as its sync function describes it.
template <class R>
size_t record_size(R& r) {
  record_sizer s;
  sync(s, r);
  return s.size();
}

template <class R>
std::vector<uint8_t> record_bytes(R& r) {
  std::vector<uint8_t> out(record_size(r));
  record_writer w(out.data(), out.size());
  sync(w, r);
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

template <class R>
std::string record_dump(R& r) {
  record_dumper d;
  sync(d, r);
  return d.str();
}

}  // namespace qzrec
