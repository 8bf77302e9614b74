// Resource libraries: reading libraries laid out by hand, building, id allocation, rebuilds, the
// header file and damaged directories.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using zemo_test::Bytes;
using zemo_test::exit_status;

// Fills n bytes that tell one stretch of data from another. Since 31 is odd, i * 31 alone would
// repeat after 256 bytes; adding i >> 8 shifts each further block by one. With seed 1, byte 0 is 1
// and byte 256 is 2, so data read from 256 bytes further on does not compare equal.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 31 + (i >> 8));
  return b;
}

// A chunked file: a FileHeader named head, then one object per name (ObjectHeader + body).
Bytes chunked_file(const char* head, const std::vector<std::pair<std::string, Bytes>>& objects) {
  // Of these 76 header bytes, the signature takes the first two, the length starts at 2 and the
  // name at 17. The name is copied without its terminator and relies on the zeros already there.
  Bytes b(76, 0);
  b[0] = 0xE7, b[1] = 0xF1;
  std::memcpy(&b[6 + 11], head, std::strlen(head));
  for (const auto& [name, body] : objects) {
    Bytes h(16, 0);
    h[0] = 0xEF, h[1] = 0xF1;
    // An object's length counts its own 16-byte header: a 40-byte body is written as 56. Added to
    // the object's position, it leads to the next object.
    put_le32(&h[2], uint32_t(body.size() + 16));
    // The field has 10 bytes. A longer name is cut there, and one of exactly 10 has no terminator.
    std::memcpy(&h[6], name.data(), std::min<size_t>(name.size(), 10));
    b.insert(b.end(), h.begin(), h.end());
    b.insert(b.end(), body.begin(), body.end());
  }
  // Filled in last, when the total is known: 76 + 56 + 41 = 173 for the sample animation. Bytes a
  // test inserts afterwards are not counted.
  put_le32(&b[2], uint32_t(b.size()));
  return b;
}

// One entry of a library laid out from the file format alone, without the engine's code.
struct Raw {
  std::string name;
  int16_t id;
  Bytes data{};              // plain and head entries
  // 0 is a plain file, 1 a head, whose data is a chunked file, and 2 a member, which lies inside
  // the data of the head before it.
  uint8_t role = 0;
  std::string chunk{};
  uint32_t member_at = 0;    // members: their ObjectHeader's position inside the head's data
};

struct Layout {
  Bytes file;
  // One position per entry, in directory order even when the blocks are stored reversed. A
  // member's points at its ObjectHeader.
  std::vector<int32_t> offsets;
  // Where the "QZR1.0" magic starts, which equals the length of the data blocks together.
  int32_t dir_offset = 0;
};

// Data blocks (in directory order, or reversed), then "QZR1.0", base, count, 48-byte entries, offset.
Layout lay_out(int16_t base, const std::vector<Raw>& entries, bool reversed = false) {
  // The blocks are placed first, because a member's position is derived from its head's. The
  // sample entries put TITLE at 0, ANIM at 300, TEXTS at 473, NOTES at 550 and the directory at
  // 555; reversed, NOTES is at 0, TEXTS at 5, ANIM at 82 and TITLE at 255.
  Layout l;
  l.offsets.assign(entries.size(), 0);
  std::vector<size_t> order;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].role != 2) order.push_back(i);
  if (reversed) std::reverse(order.begin(), order.end());
  for (size_t i : order) {
    l.offsets[i] = int32_t(l.file.size());
    l.file.insert(l.file.end(), entries[i].data.begin(), entries[i].data.end());
  }
  // Holds the latest head met in directory order, so a member has to follow its own head and
  // precede the next one. With ANIM at 300, RUN gets 300 + 132 = 432.
  int32_t head = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].role == 1) head = l.offsets[i];
    if (entries[i].role == 2) l.offsets[i] = head + int32_t(entries[i].member_at);
  }
  l.dir_offset = int32_t(l.file.size());
  const char magic[] = "QZR1.0";
  // Six characters without the terminator, so that base and count follow at bytes 6 and 8 of the
  // directory.
  l.file.insert(l.file.end(), magic, magic + 6);
  uint8_t w[4];
  put_le16(w, uint16_t(base));
  l.file.insert(l.file.end(), w, w + 2);
  put_le16(w, uint16_t(entries.size()));
  l.file.insert(l.file.end(), w, w + 2);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Raw& r = entries[i];
    // The zeros terminate both names, which limits a file name to 13 characters and a chunk name
    // to 17, and leave byte 28, the state, at 0.
    Bytes e(48, 0);
    std::memcpy(&e[0], r.name.data(), r.name.size());
    put_le16(&e[14], uint16_t(r.id));
    put_le32(&e[16], uint32_t(l.offsets[i]));
    put_le32(&e[20], uint32_t(r.role == 2 ? 0 : r.data.size()));
    put_le32(&e[24], 0x12345678);
    e[29] = r.role;
    std::memcpy(&e[30], r.chunk.data(), r.chunk.size());
    l.file.insert(l.file.end(), e.begin(), e.end());
  }
  // The directory's position closes the file, so a reader starts from the last four bytes.
  put_le32(w, uint32_t(l.dir_offset));
  l.file.insert(l.file.end(), w, w + 4);
  return l;
}

// A small library: a picture, a chunked animation with two members, a text and a plain data file.
std::vector<Raw> sample_entries() {
  // Tests rely on this order: the animation is entry 1, its members are 2 and 3, the texts 4. The
  // ids do not ascend, as 1010 stands before 1005. RUN begins at 76 + 16 + 40 = 132 within the
  // animation, past the file header and the whole of WALK.
  const Bytes anim = chunked_file("INTRO", {{"WALK", pattern(40, 3)}, {"RUN", pattern(25, 4)}});
  return {
      {"TITLE.QZP", 1001, pattern(300, 1)},
      {"ANIM.QZA", 1002, anim, 1, "INTRO"},
      {"", 1003, {}, 2, "WALK", 76},
      {"", 1004, {}, 2, "RUN", 76 + 16 + 40},
      {"TEXTS.QZT", 1010, pattern(77, 2)},
      {"NOTES.TXT", 1005, pattern(5, 9)},
  };
}

// The tests see root as C:\. Input files are put there and results fetched with the support
// helpers, so what a library wrote can be compared without reading it through qzres.
class ResTest : public zemo_test::MachineTest {
 protected:
  ResTest() : MachineTest("eres-res") {}

  void put(const std::string& name, const Bytes& b) { zemo_test::write_bytes(root / name, b); }
  Bytes get(const std::string& name) { return zemo_test::read_bytes(root / name); }
  static Bytes read_stream(std::FILE* f, size_t n) {
    Bytes b(n);
    // A short read shrinks the result, so a comparison with the expected bytes fails on the
    // length.
    b.resize(std::fread(b.data(), 1, n, f));
    return b;
  }
  // The entry's data through seek_id.
  static Bytes data_of(qzres& lib, int16_t id) {
    // The caller closes the stream. The length has to come from get_filesize, because the stream
    // itself runs on past the entry's data.
    std::FILE* f = lib.seek_id(id);
    Bytes b = read_stream(f, size_t(lib.get_filesize(id)));
    std::fclose(f);
    return b;
  }
  // The message of the last fatal error, from the deferred text "\r\nERROR: %s\r\n(File: ...".
  static std::string fatal_message() {
    const std::string d = error_state.deferred;
    const size_t a = d.find("ERROR: "), b = d.find("\r\n(File:");
    // "ERROR: " has 7 characters. In "\r\nERROR: bad\r\n(File:" a is 2 and b is 12, so substr(9,
    // 3) gives "bad". A coded error reads "ERROR (" and lacks the marker; its whole text comes
    // back and shows in the failed comparison.
    return a == std::string::npos || b == std::string::npos ? d : d.substr(a + 7, b - a - 7);
  }
  // Each entry's data starts where the one before it ends, the first at 0, the directory right after.
  void expect_contiguous(const qzres& lib, const Bytes& file) {
    int32_t at = 0;
    for (int i = 0; i < lib.count(); ++i) {
      const qzres_entry& e = lib.entry(i);
      // A member lies inside its head's data and has no block of its own, so it must not take part
      // in the running sum.
      if (e.role == QZR_MEMBER) continue;
      EXPECT_EQ(e.offset, at) << e.name;
      at += e.size;
    }
    EXPECT_EQ(int32_t(get_le32(&file[file.size() - 4])), at);
    // Magic, base and count take 10 bytes, each entry 48 with members counted, and the closing
    // position 4. Equality proves that no stray bytes are left in the file.
    EXPECT_EQ(file.size(), size_t(at) + 10 + size_t(lib.count()) * 48 + 4);
  }
};

TEST_F(ResTest, ReadsALibraryLaidOutByHand) {
  const std::vector<Raw> entries = sample_entries();
  const Layout l = lay_out(1000, entries);
  put("ZEMOMAIN.QZR", l.file);
  qzres lib;
  // The name comes in lower case and without an extension; the library then goes by the upper-case
  // path with .QZR.
  ASSERT_EQ(lib.open("C:\\zemomain"), 1);
  EXPECT_STREQ(lib.path(), "C:\\ZEMOMAIN.QZR");
  EXPECT_EQ(lib.is_open(), 1);
  ASSERT_EQ(lib.count(), 6);
  EXPECT_EQ(lib.id_base(), 1000);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].role == 2) continue;
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(data_of(lib, entries[i].id), entries[i].data);
    EXPECT_EQ(lib.offset_of(entries[i].name.c_str()), l.offsets[i]);
    std::FILE* f = lib.seek_file(entries[i].name.c_str());
    EXPECT_EQ(read_stream(f, entries[i].data.size()), entries[i].data);
    std::fclose(f);
  }
  EXPECT_EQ(lib.get_filesize("texts.qzt"), 77);
  // The size of an unknown entry is 0, while seeking to one is fatal, as the misuse test shows.
  EXPECT_EQ(lib.get_filesize("NONE.DAT"), 0);
  EXPECT_EQ(lib.get_filesize(int16_t(999)), 0);
  EXPECT_EQ(lib.exists("title.qzp", nullptr), 1);
  // With a null file name the search goes by the chunk name alone, again regardless of case.
  EXPECT_EQ(lib.exists(nullptr, "intro"), 1);
  EXPECT_EQ(lib.exists("X.QZP", "NOCHUNK"), 0);
  EXPECT_EQ(lib.exists_ext("TITLE", "QZP"), 1);
  EXPECT_EQ(lib.exists_ext("TITLE", "QZI"), 0);
  EXPECT_EQ(lib.chunk_id("INTRO", "RUN"), 1004);
  EXPECT_EQ(lib.chunk_id("AVERYLONGHEADNAME", "RUN"), 0);

  // The stream stands at the member's ObjectHeader; reading that moves it on to the 25-byte body.
  std::FILE* f = lib.chunk_seek("INTRO", "RUN");
  ObjectHeader oh;
  ASSERT_EQ(ObjectHeader::read(f, oh), 1);
  EXPECT_EQ(std::string(oh.name), "RUN");
  EXPECT_EQ(read_stream(f, 25), pattern(25, 4));
  std::fclose(f);

  // eof: the end of the entry's data, not of the file.
  f = lib.seek_file("TITLE.QZP");
  // TITLE.QZP has 300 bytes: after 299 the answer is still 0, and the last byte turns it to 1.
  EXPECT_EQ(lib.eof(f, "TITLE.QZP"), 0);
  read_stream(f, 299);
  EXPECT_EQ(lib.eof(f, "TITLE.QZP"), 0);
  read_stream(f, 1);
  EXPECT_EQ(lib.eof(f, "TITLE.QZP"), 1);
  std::fclose(f);
  EXPECT_EQ(lib.eof(nullptr, "TITLE.QZP"), 1);

  // Two streams of the same entry are independent.
  std::FILE* a = lib.seek_id(1001);
  std::FILE* b = lib.seek_id(1001);
  read_stream(a, 100);
  EXPECT_EQ(read_stream(b, 3), Bytes(entries[0].data.begin(), entries[0].data.begin() + 3));
  std::fclose(a);
  std::fclose(b);
}

TEST_F(ResTest, LookupByIdFindsTheFirstEntryOfAnId) {
  std::vector<Raw> entries;
  for (int i = 0; i < 5000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "E%04d.DAT", i);
    // Entry i gets the id 5000 - i, so an id's index is 5000 - id and a lookup that expects
    // ascending ids fails. The two data bytes hold i: id 1234 is entry 3766, with the bytes 0xB6
    // and 0x0E.
    entries.push_back({name, int16_t(5000 - i), Bytes{uint8_t(i), uint8_t(i >> 8)}});
  }
  entries.push_back({"DUP.DAT", 1234, Bytes{0xEE}});   // the same id as an earlier entry
  put("BIG.QZR", lay_out(0, entries).file);
  qzres lib;
  ASSERT_EQ(lib.open("C:\\BIG"), 1);
  for (int id : {1, 1234, 2500, 5000}) EXPECT_EQ(data_of(lib, int16_t(id)), entries[size_t(5000 - id)].data) << id;
  // 0 and 5001 lie just outside the ids in use. The answer for no entry is -1, since 0 is a valid
  // index.
  EXPECT_EQ(lib.find_id(0), -1);
  EXPECT_EQ(lib.find_id(5001), -1);
  EXPECT_EQ(lib.find_id(1234), 5000 - 1234);
}

TEST_F(ResTest, ALibraryBuiltFromFilesReadsBackByteForByte) {
  put("EMPTY.QZR", lay_out(0, {}).file);
  const Bytes a = pattern(5000, 7), b = pattern(1, 8), c = chunked_file("FONTS", {{"SMALL", pattern(100, 1)}});
  put("A.QZT", a);
  put("B.DAT", b);
  put("C.QZF", c);
  {
    // add() records an entry, and close() rebuilds the library from the files. A new object then
    // reads the result, so nothing the first one held in memory can hide a mistake in the file.
    qzres lib;
    ASSERT_EQ(lib.open("C:\\EMPTY"), 1);
    EXPECT_EQ(lib.add("a.qzt")->id, 1);
    EXPECT_EQ(lib.add_ext("B", "DAT")->id, 2);
    EXPECT_EQ(lib.add("C.QZF")->id, 3);
    // Three additions are pending here, yet the expected answer follows the path: 1 for another
    // library, 0 for the open one.
    EXPECT_EQ(lib.has_changes("C:\\OTHER"), 1);
    EXPECT_EQ(lib.has_changes("C:\\EMPTY"), 0);
    // Before the rebuild the new entries come from their files.
    EXPECT_EQ(data_of(lib, 2).size(), 0u);   // no size known yet
    std::FILE* f = lib.seek_file("A.QZT");
    EXPECT_EQ(read_stream(f, 10), Bytes(a.begin(), a.begin() + 10));
    std::fclose(f);
    lib.close();
    EXPECT_EQ(lib.is_open(), 0);
    EXPECT_STREQ(lib.path(), "");
  }
  EXPECT_FALSE(fs::exists(root / "QZSQZSQZ.XYZ"));
  EXPECT_TRUE(fs::exists(root / "EMPTY.H"));
  const Bytes file = get("EMPTY.QZR");
  qzres lib;
  ASSERT_EQ(lib.open("C:\\EMPTY"), 1);
  // Three files were added, but the rebuild also gives the object SMALL an entry, with the next
  // free id 4.
  ASSERT_EQ(lib.count(), 4);
  EXPECT_EQ(data_of(lib, 1), a);
  EXPECT_EQ(data_of(lib, 2), b);
  EXPECT_EQ(data_of(lib, 3), c);
  EXPECT_STREQ(lib.entry(0).name, "A.QZT");
  EXPECT_NE(lib.entry(0).stamp, 0u);
  EXPECT_EQ(lib.entry(2).role, QZR_HEAD);
  EXPECT_STREQ(lib.entry(2).chunk, "FONTS");
  EXPECT_EQ(lib.entry(3).role, QZR_MEMBER);
  EXPECT_EQ(lib.entry(3).id, 4);
  EXPECT_EQ(lib.chunk_id("FONTS", "SMALL"), 4);
  expect_contiguous(lib, file);
  // Every entry is written as state 0.
  for (int i = 0; i < lib.count(); ++i) EXPECT_EQ(file[size_t(get_le32(&file[file.size() - 4])) + 10 + size_t(i) * 48 + 28], 0);
}

TEST_F(ResTest, NewIdsAreTheLowestFreeAboveTheBase) {
  put("GAPS.QZR", lay_out(1000, {{"ONE.DAT", 1001, pattern(10, 1)}, {"THREE.DAT", 1003, pattern(10, 3)}}).file);
  // The second letter of each name seeds its content ('W', 'O', 'N', 'I'), so the data shows later
  // which file an id belongs to.
  for (const char* n : {"TWO.DAT", "FOUR.DAT", "ONE.DAT", "FIVE.DAT"}) put(n, pattern(4, uint8_t(n[1])));
  qzres lib;
  ASSERT_EQ(lib.open("C:\\GAPS"), 1);
  // 1001 and 1003 are taken above the base 1000, so the first new file gets 1002 and the second
  // skips to 1004.
  EXPECT_EQ(lib.add("TWO.DAT")->id, 1002);
  EXPECT_EQ(lib.add("FOUR.DAT")->id, 1004);
  EXPECT_EQ(lib.add("ONE.DAT")->id, 1001);   // replaced: keeps its id
  lib.kill("TWO.DAT");                        // frees 1002 again
  EXPECT_EQ(lib.find_id(1002), -1);
  EXPECT_EQ(lib.add("FIVE.DAT")->id, 1002);
  lib.kill("NOSUCH.DAT");                     // changes nothing
  lib.close();
  ASSERT_EQ(lib.open("C:\\GAPS"), 1);
  // ONE, THREE, FOUR and FIVE remain. TWO was added and killed before the rebuild and leaves no
  // entry, although its file exists.
  ASSERT_EQ(lib.count(), 4);
  EXPECT_EQ(data_of(lib, 1001), pattern(4, 'N'));
  EXPECT_EQ(data_of(lib, 1002), pattern(4, 'I'));
  EXPECT_EQ(data_of(lib, 1003), pattern(10, 3));
  EXPECT_EQ(data_of(lib, 1004), pattern(4, 'O'));
  EXPECT_EQ(lib.exists("TWO.DAT", nullptr), 0);
}

TEST_F(ResTest, AddWithAnIdTakesItAndChunkMembersTakeTheFreeOnes) {
  ASSERT_EQ(qzres::create("C:\\NEW"), 1);
  // An empty library has 14 bytes: magic, base 0, count 0 and the directory position 0, as no data
  // stands before it.
  EXPECT_EQ(get("NEW.QZR"), Bytes({'Q', 'Z', 'R', '1', '.', '0', 0, 0, 0, 0, 0, 0, 0, 0}));
  const Bytes a = pattern(30, 1), b = pattern(7, 2);
  const Bytes c = chunked_file("FONTS", {{"SMALL", pattern(20, 3)}, {"BIG", pattern(20, 4)}});
  put("A.QZT", a);
  put("B.DAT", b);
  put("C.QZF", c);
  {
    qzres lib;
    ASSERT_EQ(lib.open("C:\\NEW"), 1);
    // SMALL and BIG must not receive ids yet. They would take 2 and 3, and adding B.DAT as 3 would
    // then be refused.
    EXPECT_EQ(lib.add("C.QZF", 1)->id, 1);
    EXPECT_EQ(lib.add("A.QZT", 5)->id, 5);
    EXPECT_EQ(lib.add("B.DAT", 3)->id, 3);
    EXPECT_EQ(lib.add("A.QZT", 5)->id, 5);   // its own id again: a replacement
    EXPECT_EQ(lib.add("B.DAT", 4)->id, 4);   // a replacement may move to a free id
    lib.close();
  }
  qzres lib;
  ASSERT_EQ(lib.open("C:\\NEW"), 1);
  ASSERT_EQ(lib.count(), 5);
  EXPECT_EQ(data_of(lib, 5), a);
  EXPECT_EQ(data_of(lib, 4), b);
  EXPECT_EQ(data_of(lib, 1), c);
  // The members fill the gaps below and between the given ids.
  EXPECT_EQ(lib.chunk_id("FONTS", "SMALL"), 2);
  EXPECT_EQ(lib.chunk_id("FONTS", "BIG"), 3);
  EXPECT_EQ(lib.find_id(6), -1);
}

TEST_F(ResTest, AddWithALiveOrLowIdIsFatal) {
  put("LIB.QZR", lay_out(1000, sample_entries()).file);
  put("NEW.DAT", pattern(4, 1));
  qzres lib;
  ASSERT_EQ(lib.open("C:\\LIB"), 1);
  // An id must be greater than the base, so the base itself is refused, and it must not belong to
  // another entry.
  const std::vector<std::pair<int16_t, std::string>> cases = {
      {1010, "qzres id 1010 in use (TEXTS.QZT)"},
      {1000, "qzres id 1000 not above the base 1000"},
      {-5, "qzres id -5 not above the base 1000"},
  };
  for (const auto& [id, message] : cases) {
    // Cleared for each case; otherwise a message left from the one before could pass for the new
    // one.
    error_state.deferred[0] = 0;
    // Before C++20 a structured binding cannot be captured directly, so id = id captures a copy.
    EXPECT_EQ(exit_status([&, id = id] { lib.add("NEW.DAT", id); }), 1) << id;
    EXPECT_EQ(fatal_message(), message);
  }
  // A refused add leaves no entry behind, so the same file can be added under a free id. The gap
  // up to 1500 is allowed.
  EXPECT_EQ(lib.find_name("NEW.DAT"), -1);
  EXPECT_EQ(lib.add("NEW.DAT", 1500)->id, 1500);
}

TEST_F(ResTest, ALibraryOnlyReadStaysByteIdentical) {
  put("READ.QZR", lay_out(1000, sample_entries()).file);
  const Bytes before = get("READ.QZR");
  // Equal bytes could also come from a rebuild with the same content; the time shows whether the
  // file was written at all.
  const auto mtime = fs::last_write_time(root / "READ.QZR");
  {
    qzres lib;
    ASSERT_EQ(lib.open("C:\\READ"), 1);
    std::fclose(lib.seek_id(1002));
    std::fclose(lib.seek_file("TEXTS.QZT"));
    EXPECT_EQ(lib.open("C:\\read.qzr"), 1);   // the open library: nothing happens
    lib.close();
    ASSERT_EQ(lib.open("C:\\READ"), 1);
  }   // the destructor flushes too
  EXPECT_EQ(get("READ.QZR"), before);
  EXPECT_EQ(fs::last_write_time(root / "READ.QZR"), mtime);
  EXPECT_FALSE(fs::exists(root / "READ.H"));
  EXPECT_FALSE(fs::exists(root / "QZSQZSQZ.XYZ"));
}

TEST_F(ResTest, HeaderFileListsEveryIdByKind) {
  // Entries are grouped by the kind of their extension, not in directory order: NOTES.TXT is other
  // data, while .QZT is a text. The dot of a name becomes an underscore, and a member appears
  // under its head's chunk name, as in r_INTRO_WALK.
  const char* golden =
      "#ifndef __ZEMOMAIN_H\n"
      "#define __ZEMOMAIN_H\n"
      "//---------------- Other Data ------------------\n"
      "#define r_NOTES_TXT                    (short)1005\n"
      "//----------------- Pictures -------------------\n"
      "#define r_TITLE_QZP                    (short)1001\n"
      "//---------------- Animations ------------------\n"
      "#define r_ANIM_QZA                     (short)1002\n"
      "#define   r_INTRO                      (short)1002\n"
      "#define   r_INTRO_WALK                 (short)1003\n"
      "#define   r_INTRO_RUN                  (short)1004\n"
      "//------------------- Texts --------------------\n"
      "#define r_TEXTS_QZT                    (short)1010\n"
      "//------------------- END ----------------------\n"
      "#endif\n";
  // The dot in the directory name must not be taken for the start of an extension, neither when
  // .QZR is appended nor when .H replaces it.
  pc::dos::mkdir("C:\\GAME.V2");
  put("GAME.V2/ZEMOMAIN.QZR", lay_out(1000, sample_entries()).file);
  qzres lib;
  ASSERT_EQ(lib.open("C:\\GAME.V2\\ZEMOMAIN"), 1);
  EXPECT_STREQ(lib.path(), "C:\\GAME.V2\\ZEMOMAIN.QZR");
  EXPECT_EQ(qzres::header_file_name(lib.path()), "C:\\GAME.V2\\ZEMOMAIN.H");
  EXPECT_EQ(lib.header_text(), golden);

  // A rebuild writes the same text beside the library.
  put("GAME.V2/NOTES.TXT", pattern(5, 9));
  // Replacing NOTES.TXT by the same five bytes keeps its id 1005. The header text stays the same,
  // but close() has a change to write.
  lib.add("NOTES.TXT");
  lib.close();
  const Bytes h = get("GAME.V2/ZEMOMAIN.H");
  EXPECT_EQ(std::string(h.begin(), h.end()), golden);
}

TEST_F(ResTest, RebuildKeepsEveryOtherEntryIntact) {
  // Data blocks in the reverse of directory order: a rebuild must seek to each entry it keeps.
  const std::vector<Raw> entries = sample_entries();
  put("KEEP.QZR", lay_out(1000, entries, true).file);
  const Bytes notes = pattern(999, 42), extra = pattern(3000, 43);
  put("NOTES.TXT", notes);
  put("EXTRA.DAT", extra);
  qzres lib;
  ASSERT_EQ(lib.open("C:\\KEEP"), 1);
  lib.kill("TITLE.QZP");
  lib.add("NOTES.TXT");
  // Killing TITLE.QZP freed 1001, the lowest id above the base.
  EXPECT_EQ(lib.add("EXTRA.DAT")->id, 1001);
  lib.close();
  EXPECT_FALSE(fs::exists(root / "QZSQZSQZ.XYZ"));

  ASSERT_EQ(lib.open("C:\\KEEP"), 1);
  expect_contiguous(lib, get("KEEP.QZR"));
  EXPECT_EQ(lib.exists("TITLE.QZP", nullptr), 0);
  EXPECT_EQ(data_of(lib, 1002), entries[1].data);
  EXPECT_EQ(data_of(lib, 1010), entries[4].data);
  EXPECT_EQ(data_of(lib, 1005), notes);
  EXPECT_EQ(data_of(lib, 1001), extra);
  // Member positions count from the start of the library, so they have to move along when the
  // head's data gets a new place.
  for (const auto& [member, body] : {std::pair{"WALK", pattern(40, 3)}, std::pair{"RUN", pattern(25, 4)}}) {
    std::FILE* f = lib.chunk_seek("INTRO", member);
    ObjectHeader oh;
    ASSERT_EQ(ObjectHeader::read(f, oh), 1);
    EXPECT_EQ(std::string(oh.name), member);
    EXPECT_EQ(read_stream(f, body.size()), body);
    std::fclose(f);
  }
  EXPECT_EQ(lib.chunk_id("INTRO", "WALK"), 1003);
}

TEST_F(ResTest, ReplacingAChunkedFileRegeneratesItsMembers) {
  put("REGEN.QZR", lay_out(1000, sample_entries()).file);
  // The new file: an extension block before one object, an object without a name, and a broken length
  // that ends the scan.
  Bytes anim = chunked_file("INTRO2", {{"JUMP", pattern(8, 1)}, {"", pattern(8, 2)}});
  const Bytes ext = {0xDF, 0xF1, 2, 0, 'x', 'y'};
  anim.insert(anim.begin() + 76 + 24, ext.begin(), ext.end());   // before the unnamed object
  // The length 4 is less than the 16-byte header it should include. BAD itself gets an entry, but
  // the scan cannot go on from there, so the well-formed NEVER gets none.
  const Bytes broken = {0xEF, 0xF1, 4, 0, 0, 0, 'B', 'A', 'D', 0, 0, 0, 0, 0, 0, 0};
  anim.insert(anim.end(), broken.begin(), broken.end());
  const Bytes never = {0xEF, 0xF1, 16, 0, 0, 0, 'N', 'E', 'V', 'E', 'R', 0, 0, 0, 0, 0};
  anim.insert(anim.end(), never.begin(), never.end());
  put("ANIM.QZA", anim);
  qzres lib;
  ASSERT_EQ(lib.open("C:\\REGEN"), 1);
  lib.add("ANIM.QZA");
  EXPECT_EQ(lib.find_id(1003), -1);   // the old members are dropped
  lib.close();
  ASSERT_EQ(lib.open("C:\\REGEN"), 1);
  EXPECT_EQ(data_of(lib, 1002), anim);
  EXPECT_STREQ(lib.entry(1).chunk, "INTRO2");
  EXPECT_EQ(lib.chunk_id("INTRO2", "JUMP"), 1003);   // the lowest free ids again
  // The unnamed object takes no id, so BAD comes directly after JUMP.
  EXPECT_EQ(lib.chunk_id("INTRO2", "BAD"), 1004);
  EXPECT_EQ(lib.exists(nullptr, "WALK"), 0);
  EXPECT_EQ(lib.exists(nullptr, "NEVER"), 0);
  EXPECT_EQ(lib.count(), 6);
  std::FILE* f = lib.chunk_seek("INTRO2", "BAD");
  ObjectHeader oh;
  ASSERT_EQ(ObjectHeader::read(f, oh), 1);
  EXPECT_EQ(std::string(oh.name), "BAD");
  std::fclose(f);
}

TEST_F(ResTest, AFailedRebuildLeavesTheLibraryAsItWas) {
  put("FAIL.QZR", lay_out(1000, sample_entries()).file);
  const Bytes before = get("FAIL.QZR");
  qzres lib;
  ASSERT_EQ(lib.open("C:\\FAIL"), 1);
  lib.kill("TITLE.QZP");
  // Accepted although the file does not exist; its absence shows when a rebuild tries to read it.
  lib.add("MISSING.DAT");
  // Here the failure is returned as 0, while close() below ends the program for the same reason.
  EXPECT_EQ(lib.flush(0), 0);
  EXPECT_EQ(get("FAIL.QZR"), before);
  EXPECT_FALSE(fs::exists(root / "QZSQZSQZ.XYZ"));
  EXPECT_EQ(lib.is_open(), 1);
  EXPECT_EQ(lib.exists("TITLE.QZP", nullptr), 0);   // the changes are still pending
  // The killed entry keeps its place in the table and is only marked, which is why lookups miss it
  // while index 0 still shows it.
  EXPECT_EQ(lib.entry(0).state, QZR_DELETED_DATA);

  EXPECT_EQ(exit_status([&] { lib.close(); }), 1);
  EXPECT_STREQ(error_state.deferred, "\r\nERROR ( 0:FILE COULD NOT BE OPENED.)\r\nC:\\MISSING.DAT\r\n");
  EXPECT_EQ(get("FAIL.QZR"), before);
  put("MISSING.DAT", pattern(3, 3));   // now the destructor's flush succeeds
}

TEST_F(ResTest, OpenFindsTheLibraryByTheStartDirectoryOrAsWritten) {
  pc::dos::mkdir("C:\\RES");
  pc::dos::mkdir("C:\\GAME");
  // Both libraries use the id 1; the data byte tells which of them was opened.
  put("RES/ZEMOMAIN.QZR", lay_out(0, {{"A.DAT", 1, {1}}}).file);
  put("GAME/ZEMOMAIN.QZR", lay_out(0, {{"B.DAT", 1, {2}}}).file);
  qzres lib;
  ASSERT_EQ(lib.open("res\\zemomain"), 1);
  EXPECT_STREQ(lib.path(), "RES\\ZEMOMAIN.QZR");
  EXPECT_EQ(data_of(lib, 1), Bytes{1});
  // With a start directory set, the bare name is looked for there, and .dat gives way to .QZR.
  std::snprintf(vexil_lib.start_dir_copy, sizeof vexil_lib.start_dir_copy, "C:\\GAME");
  ASSERT_EQ(lib.open("zemomain.dat"), 1);
  EXPECT_STREQ(lib.path(), "C:\\GAME\\ZEMOMAIN.QZR");
  EXPECT_EQ(data_of(lib, 1), Bytes{2});
}

TEST_F(ResTest, AFileWithoutTheDirectoryMagicIsNoLibrary) {
  put("TEXT.QZR", pattern(200, 5));
  put("TINY.QZR", {1, 2, 3});
  // Neither level makes this fatal, unlike a damaged directory, which ends the program at level 1.
  for (int16_t level : {int16_t(0), int16_t(1)}) {
    vexil_lib.exit_level = level;
    qzres lib;
    EXPECT_EQ(lib.open("C:\\TEXT"), 0);
    EXPECT_EQ(lib.is_open(), 0);
    EXPECT_STREQ(lib.path(), "C:\\TEXT.QZR");
    EXPECT_EQ(lib.open("C:\\TINY"), 0);
  }
  qzres lib;
  EXPECT_EQ(exit_status([&] { lib.open("C:\\NOFILE"); }), 1);
  EXPECT_EQ(std::string(error_state.deferred), "\r\nERROR ( 0:FILE COULD NOT BE OPENED.)\r\nC:\\NOFILE.QZR\r\n");
}

// Damaged directories: every number and name is checked before use.
TEST_F(ResTest, DamagedDirectoriesAreRefused) {
  const Layout good = lay_out(1000, sample_entries());
  const size_t dir = size_t(good.dir_offset);
  const size_t first = dir + 10;   // the first entry
  // Each case changes a fresh copy of the good library, so a refusal can be put down to one kind
  // of damage.
  auto with = [&](const std::function<void(Bytes&)>& change) {
    Bytes b = good.file;
    change(b);
    return b;
  };
  // Byte 8 of the directory is the count. Within an entry the offset is at 16, the size at 20, the
  // state at 28, the role at 29 and the chunk name at 30. Setting 14 or 18 bytes fills a name
  // field to its end. The member case moves WALK to 0, into the title's data, while its head
  // covers 300 to 472.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"count too large", with([&](Bytes& b) { put_le16(&b[dir + 8], 7); })},
      {"negative count", with([&](Bytes& b) { put_le16(&b[dir + 8], 0xFFFF); })},
      {"directory cut before the count", [&] {
         // Keeps the magic and the base, then puts the closing position where the count belongs.
         // Without a check of the remaining length, 555 would be read as the count.
         Bytes b(good.file.begin(), good.file.begin() + long(dir) + 8);
         uint8_t w[4];
         put_le32(w, uint32_t(dir));
         b.insert(b.end(), w, w + 4);
         return b;
       }()},
      {"name without terminator", with([&](Bytes& b) { std::memset(&b[first], 'A', 14); })},
      {"chunk name without terminator", with([&](Bytes& b) { std::memset(&b[first + 48 + 30], 'C', 18); })},
      {"entry offset past the directory", with([&](Bytes& b) { put_le32(&b[first + 16], uint32_t(dir)); })},
      {"entry size past the directory", with([&](Bytes& b) { put_le32(&b[first + 20], 0x7FFFFFF0); })},
      {"negative entry offset", with([&](Bytes& b) { put_le32(&b[first + 16], 0xFFFFFFF0); })},
      {"member outside its head", with([&](Bytes& b) { put_le32(&b[first + 2 * 48 + 16], 0); })},
      {"member without a head", with([&](Bytes& b) { b[first + 29] = 2; })},
      {"unknown role", with([&](Bytes& b) { b[first + 29] = 4; })},
      {"entry not stored", with([&](Bytes& b) { b[first + 28] = 1; })},
  };
  vexil_lib.exit_level = 0;
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    put("BAD.QZR", bytes);
    qzres lib;
    EXPECT_EQ(lib.open("C:\\BAD"), 0);
    EXPECT_EQ(lib.is_open(), 0);
    EXPECT_EQ(lib.count(), 0);
  }
  // At the severe exit level a damaged directory is a coded error of the resource file class.
  vexil_lib.exit_level = 1;
  // BAD.QZR still holds the last case, the entry with state 1.
  qzres lib;
  EXPECT_EQ(exit_status([&] { lib.open("C:\\BAD"); }), 1);
  EXPECT_STREQ(error_state.deferred, "\r\nERROR ( 8:RESOURCE FILE ERROR)\r\nRes C:\\BAD.QZR damaged\r\n");
}

TEST_F(ResTest, MisuseIsFatalWithItsMessage) {
  put("LIB.QZR", lay_out(1000, sample_entries()).file);
  qzres lib;
  ASSERT_EQ(lib.open("C:\\LIB"), 1);
  qzres closed;
  // Names with nine characters before the extension are one over the DOS limit of eight. The size
  // of an unknown id is 0 in an open library, but asking a closed one is fatal.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { lib.seek_id(999); }, "Missing id 999 in C:\\LIB.QZR"},
      {[&] { lib.seek_file("NOPE.DAT"); }, "Missing file NOPE.DAT in C:\\LIB.QZR"},
      {[&] { lib.seek_file("TOOLONGNAME.DAT"); }, "Filename too long (TOOLONGNAME.DAT)"},
      {[&] { lib.offset_of("NOPE.DAT"); }, "Missing file NOPE.DAT in C:\\LIB.QZR"},
      {[&] { lib.chunk_id("INTRO", "FLY"); }, "Missing chunks INTRO, FLY in C:\\LIB.QZR"},
      {[&] { lib.chunk_seek("INTRO", "LONGNAME9"); }, "chunk_seek namechunk too long (LONGNAME9)"},
      {[&] { lib.exists_ext("LONGNAME9", "QZP"); }, "Filename too long qzres::exists"},
      {[&] { lib.add("ABCDEFGHI.QZP"); }, "qzres filename too long"},
      {[&] { lib.kill("ABCDEFGHI.QZP"); }, "Filename too long qzres::kill"},
      {[&] { lib.eof(stdin, "NOPE.DAT"); }, "Missing file NOPE.DAT in C:\\LIB.QZR"},
      {[&] { closed.seek_id(1); }, "seeklib not opened (ID: 1)"},
      {[&] { closed.seek_file("A.DAT"); }, "Seeklib not opened (FILE: A.DAT)"},
      {[&] { closed.kill("A.DAT"); }, "Seeklib not opened qzres::kill"},
      {[&] { closed.get_filesize(int16_t(7)); }, "get_filesize: Seeklib not opened (ID: 7)"},
  };
  for (const auto& [call, message] : cases) {
    error_state.deferred[0] = 0;
    EXPECT_EQ(exit_status(call), 1) << message;
    EXPECT_EQ(fatal_message(), message);
  }
  // A lookup by id records the entry as the error context.
  std::fclose(lib.seek_id(1010));
  EXPECT_EQ(error_state.res_kind, RESCTX_ID);
  EXPECT_STREQ(error_state.res_context, "TEXTS.QZT");
  EXPECT_EQ(error_state.res_id, 1010);
  EXPECT_EQ(error_state.res_library, &lib);
}

}  // namespace
