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

// Appends fields to a byte vector.
class record_writer {
 public:
  explicit record_writer(std::vector<uint8_t>& out) : out_(out) {}
  static constexpr bool reading = false;
  static constexpr bool writing = true;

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
    out_.insert(out_.end(), s, s + len);
    out_.insert(out_.end(), size - len, 0);
  }
  void bytes(const char*, const uint8_t* v, size_t size) { out_.insert(out_.end(), v, v + size); }
  void pointer(const char*) { out_.insert(out_.end(), 4, 0); }
  void pad(const char*, size_t size) { out_.insert(out_.end(), size, 0); }
  void check(bool, const char*) {}
  bool ok() const { return true; }

 private:
  void put(uint64_t v, size_t size) {
    for (size_t i = 0; i < size; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t>& out_;
};

// Counts the bytes a record takes.
class record_sizer {
 public:
  static constexpr bool reading = false;
  static constexpr bool writing = true;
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
  void u8(const char* n, const uint8_t& v) { word(n, std::to_string(v)); }
  void i8(const char* n, const int8_t& v) { word(n, std::to_string(v)); }
  void u16(const char* n, const uint16_t& v) { word(n, std::to_string(v)); }
  void i16(const char* n, const int16_t& v) { word(n, std::to_string(v)); }
  void u32(const char* n, const uint32_t& v) { word(n, std::to_string(v)); }
  void i32(const char* n, const int32_t& v) { word(n, std::to_string(v)); }
  void f32(const char* n, const float& v) { word(n, number(v)); }
  void f64(const char* n, const double& v) { word(n, number(v)); }
  void text(const char* n, const char* s, size_t size) {
    word(n, "\"" + std::string(s, strnlen(s, size)) + "\"");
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
  std::vector<uint8_t> out;
  record_writer w(out);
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
