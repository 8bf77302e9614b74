// File envelopes and file utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using zemo_test::Bytes;
using zemo_test::exit_status;

// Fixture for the file layer. put and get reach the files directly under root, while the code
// under test uses DOS names for the same files: C:\SUB\DATA.QZT is SUB/DATA.QZT here.
class FileTest : public zemo_test::MachineTest {
 protected:
  FileTest() : MachineTest("eres-file") {}

  void put(const std::string& name, const Bytes& b) { zemo_test::write_bytes(root / name, b); }
  Bytes get(const std::string& name) { return zemo_test::read_bytes(root / name); }
  // A stream on the bytes, through the DOS layer.
  std::FILE* stream(const Bytes& b) {
    // The same file is overwritten on each call, so close the previous stream before asking for a
    // new one. The caller owns the stream returned.
    put("DATA.BIN", b);
    return pc::dos::fopen("DATA.BIN", "rb");
  }
};

// Lays out a 76-byte header by hand: magic at 0, length at 2, counter at 6 and name at 17, numbers
// with the low byte first. The name is copied without its terminator and relies on the zero fill,
// so it must be shorter than the 59 bytes left.
Bytes file_header_bytes(uint32_t length, uint16_t counter, const char* name) {
  Bytes b(76, 0);
  b[0] = 0xE7, b[1] = 0xF1;
  put_le32(&b[2], length);
  put_le16(&b[6], counter);
  std::memcpy(&b[6 + 11], name, std::strlen(name));
  b[6 + 5] = 0x5A;   // a byte between counter and name, carried as it is
  return b;
}

TEST_F(FileTest, FileHeaderReadsTheLaidOutBytesAndWritesThemBack) {
  Bytes b = file_header_bytes(1234, 7, "ZEMOMAIN");
  // One byte beyond the header, so that a reader taking too much would not stop at 76.
  b.push_back(0x42);
  std::FILE* f = stream(b);
  FileHeader h;
  ASSERT_EQ(FileHeader::read(f, h), 1);
  EXPECT_EQ(std::ftell(f), 76);
  EXPECT_EQ(h.magic, 0xF1E7);
  EXPECT_EQ(h.length, 1234u);
  EXPECT_EQ(h.stamp_count(), 7);
  EXPECT_STREQ(h.name(), "ZEMOMAIN");
  std::fclose(f);

  std::FILE* out = pc::dos::fopen("OUT.BIN", "wb");
  ASSERT_EQ(FileHeader::write(out, h), 1);
  std::fclose(out);
  // The comparison covers the whole header, including the 0x5A that no accessor reads, so a read
  // followed by a write must not lose bytes it doesn't know.
  EXPECT_EQ(get("OUT.BIN"), Bytes(b.begin(), b.begin() + 76));

  const int hd = pc::dos::open("DATA.BIN", false);
  FileHeader h2;
  ASSERT_EQ(FileHeader::read_handle(hd, h2), 1);
  // Seeking by 0 from the current position moves nothing and returns the offset.
  EXPECT_EQ(pc::dos::seek(hd, 0, SEEK_CUR), 76);
  EXPECT_STREQ(h2.name(), "ZEMOMAIN");
  pc::dos::close(hd);
}

// Every envelope reader refuses a wrong magic or a short file and leaves the position where it was.
TEST_F(FileTest, EnvelopeReadersRefuseWrongMagicAndShortFiles) {
  const Bytes whole = file_header_bytes(0, 0, "X");
  // The two cut inputs start with a correct magic, so they must be refused for their length alone:
  // 40 bytes of 76 for the file header, 7 of 16 for the object header.
  const Bytes cut_header(whole.begin(), whole.begin() + 40);
  const Bytes cut_object = {0xEF, 0xF1, 0x20, 0, 0, 0, 'A'};
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"one byte", {0xE7}},
      {"wrong magic", {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"file header cut short", cut_header},
      {"object header cut short", cut_object},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    Bytes b = {0xAA, 0xBB};   // read from offset 2: a move back must stop at the start of the envelope
    b.insert(b.end(), bytes.begin(), bytes.end());
    std::FILE* f = stream(b);
    std::fseek(f, 2, SEEK_SET);
    FileHeader fh;
    // An old name shows whether a refused read leaves stale data behind: once two bytes could be
    // read, the name must be empty afterwards. For the two shorter inputs the test leaves the name
    // open.
    fh.set_name("OLD");
    EXPECT_EQ(FileHeader::read(f, fh), 0);
    if (bytes.size() >= 2) {
      EXPECT_STREQ(fh.name(), "");
    }
    EXPECT_EQ(std::ftell(f), 2);
    ObjectHeader oh;
    // The readers run one after another on the same stream, so each depends on the one before
    // having moved back to offset 2.
    EXPECT_EQ(ObjectHeader::read(f, oh), 0);
    EXPECT_EQ(std::ftell(f), 2);
    EXPECT_EQ(VersionMarker::check(f), 0);
    EXPECT_EQ(std::ftell(f), 2);
    EXPECT_EQ(skip_file_header(f), 0);
    EXPECT_EQ(std::ftell(f), 2);
    std::fclose(f);

    const int hd = pc::dos::open("DATA.BIN", false);
    pc::dos::seek(hd, 2, SEEK_SET);
    EXPECT_EQ(FileHeader::read_handle(hd, fh), 0);
    EXPECT_EQ(ObjectHeader::read_handle(hd, oh), 0);
    // Checked once after both handle readers: the second could not start in the right place if the
    // first had moved.
    EXPECT_EQ(pc::dos::seek(hd, 0, SEEK_CUR), 2);
    pc::dos::close(hd);
  }
}

TEST_F(FileTest, ObjectHeaderSkipsAnExtensionBlock) {
  // An extension block is a magic, a 16-bit length and that many bytes: 4 + 3 = 7 bytes to skip
  // before the object header.
  const Bytes block = {0xDF, 0xF1, 3, 0, 'x', 'y', 'z'};
  Bytes with_header = block;
  const Bytes header = {0xEF, 0xF1, 20, 0, 0, 0, 'W', 'A', 'L', 'K', 0, 0, 0, 0, 0, 0};
  with_header.insert(with_header.end(), header.begin(), header.end());
  std::FILE* f = stream(with_header);
  ObjectHeader h;
  ASSERT_EQ(ObjectHeader::read(f, h), 1);
  EXPECT_EQ(h.length, 20u);
  // The field holds up to 10 characters without a terminator, so the string needs 11 bytes.
  char name[11];
  h.name_string(name);
  EXPECT_STREQ(name, "WALK");
  // 7 bytes of block and 16 of header.
  EXPECT_EQ(std::ftell(f), 23);
  std::fclose(f);

  Bytes other = block;
  other.insert(other.end(), {1, 2, 3, 4});
  f = stream(other);
  // What follows the block has no object magic. Unlike the refusals in the test before, this one
  // goes back only to the end of the block, so a caller can't count on being where it started.
  EXPECT_EQ(ObjectHeader::read(f, h), 0);
  EXPECT_EQ(std::ftell(f), 7);   // the block stays consumed
  std::fclose(f);
}

TEST_F(FileTest, ObjectHeaderWriteAddsItsOwnLength) {
  std::FILE* f = pc::dos::fopen("OBJ.BIN", "wb");
  ObjectHeader h;
  h.set_name("LONGERNAME12");   // cut to 10 bytes, no terminator on disk
  ASSERT_EQ(ObjectHeader::write(f, h, 100), 1);
  std::fclose(f);
  // The length on disk covers header and data: 100 + 16 = 116. The name fills its 10 bytes
  // completely, so a reader must not expect a terminator.
  EXPECT_EQ(get("OBJ.BIN"), (Bytes{0xEF, 0xF1, 116, 0, 0, 0, 'L', 'O', 'N', 'G', 'E', 'R', 'N', 'A', 'M', 'E'}));
}

TEST_F(FileTest, VersionMarkerPeeksAndSkip) {
  // The stream holds a marker of 4 bytes, a file header of 76 and one type byte at offset 80.
  Bytes b = {0xDF, 0xF1, 2, 0};
  const Bytes fh = file_header_bytes(80, 0, "A");
  b.insert(b.end(), fh.begin(), fh.end());
  b.push_back(0x60);
  std::FILE* f = stream(b);
  // Peeking answers without moving. check and skip_file_header, further down, move past what they
  // have recognised.
  EXPECT_EQ(peek_magic(f, 0xF1DF), 1);
  EXPECT_EQ(peek_magic(f, 0xF1E7), 0);
  EXPECT_EQ(std::ftell(f), 0);
  EXPECT_EQ(VersionMarker::check(f), 1);
  EXPECT_EQ(std::ftell(f), 4);
  EXPECT_EQ(skip_file_header(f), 1);
  EXPECT_EQ(std::ftell(f), 80);
  EXPECT_EQ(peek_type_byte(f), 0x60);
  EXPECT_EQ(std::ftell(f), 80);
  // peek_type_byte also records where it looked, and the error layer can show that position in a
  // message.
  EXPECT_EQ(error_state.read_position, 80);
  std::fgetc(f);
  // At the end of the file the result is -1, which no byte value can be mistaken for.
  EXPECT_EQ(peek_type_byte(f), -1);
  std::fclose(f);

  VersionMarker v;
  v.version = 2;
  f = pc::dos::fopen("VER.BIN", "wb");
  ASSERT_EQ(v.write(f), 1);
  std::fclose(f);
  EXPECT_EQ(get("VER.BIN"), (Bytes{0xDF, 0xF1, 2, 0}));
}

TEST_F(FileTest, BuildPathJoinsWithOneBackslashInFourRotatingBuffers) {
  EXPECT_STREQ(build_path("C:\\GAME\\", "out"), "C:\\GAME\\out");
  EXPECT_STREQ(build_path("C:\\GAME", "out"), "C:\\GAME\\out");
  EXPECT_STREQ(build_path("", "out"), "out");
  EXPECT_STREQ(build_path_ext("C:\\GAME", "ZEMO", "CFG"), "C:\\GAME\\ZEMO.CFG");
  EXPECT_STREQ(build_path_ext("", "ZEMO", "CFG"), "ZEMO.CFG");

  const char* first = build_path("A", "1");
  const char* kept[3] = {build_path("B", "2"), build_path("C", "3"), build_path("D", "4")};
  EXPECT_STREQ(first, "A\\1");
  build_path("E", "5");
  // The fifth call after four others reuses the first buffer, so the old pointer now shows the new
  // path. A path that must outlive three further calls has to be copied.
  EXPECT_STREQ(first, "E\\5");
  EXPECT_STREQ(kept[0], "B\\2");

  const std::string long_dir(300, 'X');
  // The result is cut at 127 characters. With a directory this long the file name is lost without
  // an error.
  EXPECT_EQ(std::strlen(build_path(long_dir.c_str(), "out")), 127u);
}

TEST_F(FileTest, StampFilePutsTheHeaderInFront) {
  Bytes body(1000);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 7);
  pc::dos::mkdir("C:\\SUB");
  put("SUB/DATA.QZT", body);
  FileHeader h;
  h.set_stamp_count(41);
  h.set_name("TEXTS");
  ASSERT_EQ(stamp_file("C:\\SUB\\DATA.QZT", h), 1);
  const Bytes got = get("SUB/DATA.QZT");
  ASSERT_EQ(got.size(), 1076u);
  EXPECT_EQ(get_le32(&got[2]), 1076u);
  // The counter is raised from 41 to 42 on the way to disk.
  EXPECT_EQ(get_le16(&got[6]), 42);
  // The caller's header is updated as well: 1000 bytes of body and 76 of header make 1076.
  EXPECT_EQ(h.length, 1076u);
  EXPECT_EQ(Bytes(got.begin() + 76, got.end()), body);
  // No file of this name may remain beside the stamped one.
  EXPECT_FALSE(fs::exists(root / "SUB" / "QZSQZSQZ.XYZ"));

  // A second stamp goes in front of the first.
  ASSERT_EQ(stamp_file_ext("C:\\SUB\\DATA", "QZT", h), 1);
  // 1076 + 76 = 1152. An existing header is treated as plain content and not replaced.
  EXPECT_EQ(get("SUB/DATA.QZT").size(), 1152u);
}

TEST_F(FileTest, StampingAMissingFileIsACodedErrorOfClassZero) {
  FileHeader h;
  EXPECT_EQ(exit_status([&] { stamp_file("NOFILE.DAT", h); }), 1);
  EXPECT_STREQ(error_state.deferred, "\r\nERROR ( 0:FILE COULD NOT BE OPENED.)\r\nNOFILE.DAT\r\n");
}

TEST_F(FileTest, CopiesMoveEveryByteAcrossBlockBoundaries) {
  Bytes b(5000);
  // The pattern repeats only after 256 bytes, so a byte lost or doubled shifts the rest and shows
  // in the comparison.
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 13 + 1);
  put("SRC.BIN", b);
  std::FILE* src = pc::dos::fopen("SRC.BIN", "rb");
  std::FILE* dst = pc::dos::fopen("DST.BIN", "wb");
  std::fseek(src, 10, SEEK_SET);
  EXPECT_EQ(copy_stream_block(dst, src, 4096), 4096);
  // 894 bytes are left, fewer than asked for. The return value is the number copied, so a short
  // count is no failure in itself.
  EXPECT_EQ(copy_stream_block(dst, src, 4096), 5000 - 10 - 4096);   // a short read shortens the copy
  std::fclose(dst);
  std::fclose(src);
  EXPECT_EQ(get("DST.BIN"), Bytes(b.begin() + 10, b.end()));

  const int hd = pc::dos::open("SRC.BIN", false);
  dst = pc::dos::fopen("DST2.BIN", "wb");
  EXPECT_EQ(copy_handle_to_stream(dst, hd), 5000);
  std::fclose(dst);
  pc::dos::close(hd);
  EXPECT_EQ(get("DST2.BIN"), b);
}

TEST_F(FileTest, BackupNamesLookOnlyAtTheFileNamePart) {
  // The name is put in capitals first. Extensions starting with QZ keep their last letter, so QZM
  // becomes BKM and QZS becomes BKS. The others, and names without one, get .bak in small letters.
  // The dot in the directory GAME.V2 must not be taken for an extension.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"MENU.QZM", "MENU.BKM"},
      {"menu.qzm", "MENU.BKM"},
      {"save.dat", "SAVE.bak"},
      {"C:\\GAME.V2\\MENU", "C:\\GAME.V2\\MENU.bak"},
      {"C:\\GAME.V2\\MENU.QZS", "C:\\GAME.V2\\MENU.BKS"},
      {"README", "README.bak"},
  };
  for (const auto& [name, backup] : cases) {
    char out[128];
    backup_name(name, out, sizeof out);
    EXPECT_STREQ(out, backup) << name;
  }
  put("MENU.QZM", {1, 2, 3});
  put("MENU.BKM", {9});
  // Making a backup moves the file: the source is gone afterwards and an older backup is replaced.
  // 0 means success.
  EXPECT_EQ(make_backup("MENU.QZM"), 0);
  EXPECT_FALSE(fs::exists(root / "MENU.QZM"));
  EXPECT_EQ(get("MENU.BKM"), (Bytes{1, 2, 3}));
  put("SAVE.DAT", {4});
  EXPECT_EQ(make_backup_ext("SAVE", "DAT"), 0);
  EXPECT_EQ(pc::dos::file_length("SAVE.bak"), 1);
  EXPECT_NE(make_backup("MISSING.DAT"), 0);
}

TEST_F(FileTest, MakeIdentifier) {
  // Letters become capitals, blanks and punctuation become underscores, and accented codes such as
  // 0x81 become a plain letter.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"B\x81ro-Men\x81 2", "BURO_MENU_2"},
      {"a.b,c-d+e!f\xA7g$h%i&j/k(l)m=n?o\xB4p`q'r#s~t<u>v;w:x@y|z", "A_B_C_D_E_F_G_H_I_J_K_L_M_N_O_P_Q_R_S_T_U_V_W_X_Y_Z"},
      {"\x84\x8E\x94\x99\x81\x9A\xE1", "AAOOUUS"},
      {"ZEMOMAIN_QZR", "ZEMOMAIN_QZR"},
  };
  for (const auto& [in, out] : cases) {
    std::string s = in;
    // The text is changed in place and the same pointer returned. Each character gives exactly
    // one, so the string keeps its length and needs no extra room.
    EXPECT_EQ(make_identifier(s.data()), s.data());
    EXPECT_EQ(s, out);
  }
}

TEST_F(FileTest, WildcardMatchFollowsTheDosRules) {
  struct Case {
    const char* name;
    const char* pattern;
    int result;
  };
  // The pattern is put in capitals but the name is not, so names must arrive in capitals. A
  // pattern without a dot ignores the extension: MENU matches MENU.QZM. With a dot the extension
  // counts: MENU. wants none, and MENU.* wants at least one character. A single dot matches
  // everything.
  const Case cases[] = {
      {"ANYTHING.TXT", ".", 1},     {"MENU.QZM", "*.QZM", 1},      {"MENU.QZM", "*.qzm", 1},
      {"menu.qzm", "*.QZM", 0},     {"MENU.QZM", "M?NU.QZM", 1},   {"MENU.QZM", "MEN.QZM", 0},
      {"MENU.QZM", "MENUS.QZM", 0}, {"MENU.QZM", "MENU", 1},       {"MENU", "MENU", 1},
      {"MENU", "MEN?", 1},          {"MENU", "MEN", 0},            {"MENU", "MENU.", 1},
      {"MENU.QZM", "MENU.", 0},     {"MENU", "MENU.*", 0},         {"MENU.Q", "MENU.*", 1},
      {"MENU.QZM", "*.QZ", 0},      {"MENU.QZM", "*.QZ?", 1},      {"MENU.QZM", "*.Q*", 1},
      {"MENU.QZM", "ME*", 1},       {"MENU.QZM", "*.*", 1},        {"MENU.QZM", "*.QZMX", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.name, c.pattern), c.result) << c.name << " " << c.pattern;
}

TEST_F(FileTest, FileExistsAndLength) {
  put("GAME.DAT", Bytes(321, 1));
  EXPECT_EQ(file_exists("GAME.DAT"), 1);
  EXPECT_EQ(file_exists("game.dat"), 1);
  // Wildcards are allowed, so a result of 1 doesn't mean that a file of exactly this name exists.
  EXPECT_EQ(file_exists("*.DAT"), 1);
  EXPECT_EQ(file_exists("OTHER.DAT"), 0);
  pc::dos::mkdir("C:\\DIR.X");
  EXPECT_EQ(file_exists("DIR.X"), 0);   // a directory is no normal file
  EXPECT_EQ(file_length("GAME.DAT"), 321);
  // Unlike file_exists, asking for the length of a missing file ends the program at this exit
  // level.
  EXPECT_EQ(exit_status([] { file_length("OTHER.DAT"); }), 1);
  EXPECT_STREQ(error_state.deferred, "\r\nERROR ( 0:FILE COULD NOT BE OPENED.)\r\nOTHER.DAT\r\n");
}

TEST_F(FileTest, BytesLeftStopAtTheEndOrAtTheLimit) {
  struct Case {
    long pos, limit, left;
  } const cases[] = {
      {0, -1, 100}, {40, -1, 60}, {100, -1, 0},   // to the end
      {40, 70, 30}, {40, 40, 0},                  // to a limit before the end
      {40, 500, 60},                              // a limit past the end counts for nothing
      {50, 40, -1},                               // the position is past the limit
  };
  file_stream f(stream(Bytes(100, 7)));
  ASSERT_TRUE(f);
  for (const Case& c : cases) {
    std::fseek(f, c.pos, SEEK_SET);
    // -1 has two roles: as a limit it means none, as a result it means that the position lies past
    // the limit. Being exactly at the end or the limit gives 0.
    EXPECT_EQ(stream_bytes_left(f, c.limit), c.left) << c.pos << " " << c.limit;
    EXPECT_EQ(std::ftell(f), c.pos) << "the position stays";
  }
}

TEST_F(FileTest, FileStreamClosesItselfOrHandsTheStreamOn) {
  put("A.BIN", Bytes(3, 1));
  std::FILE* kept = nullptr;
  {
    file_stream a(pc::dos::fopen("A.BIN", "rb"));
    // Moving leaves the source empty, so the stream has one owner and is closed once.
    file_stream b(std::move(a));
    EXPECT_FALSE(a);
    ASSERT_TRUE(b);
    // After release the end of the block closes nothing, and the caller has to close the stream or
    // give it to a new owner, as happens below.
    kept = b.release();
    EXPECT_FALSE(b);
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::fgetc(kept), 1) << "a released stream stays open";
  file_stream c(kept);
  EXPECT_TRUE(c.close());
  EXPECT_FALSE(c);
  EXPECT_FALSE(c.close()) << "nothing left to close";
  EXPECT_FALSE(file_stream().close());
}

}  // namespace
