// qzrtool run as a process on libraries laid out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using zemo_test::Bytes;
using zemo_test::le16;
using zemo_test::le32;
using zemo_test::Result;

// One entry for library(). Role 0 is a plain entry with its own data, role 1 a head whose data
// contains further objects, and role 2 a member inside the head before it, found at member_at
// bytes from the head's start. A member leaves data empty.
struct Raw {
  std::string name;
  int16_t id;
  Bytes data{};
  uint8_t role = 0;
  std::string chunk{};
  uint32_t member_at = 0;
};

// The library format from its layout alone: data blocks, "QZR1.0", base, count, 48-byte entries, offset.
Bytes library(int16_t base, const std::vector<Raw>& entries) {
  Bytes file;
  std::vector<uint32_t> offsets(entries.size());
  // Offset of the latest head. A member is placed relative to it, so it must come after its own
  // head in the list.
  uint32_t head = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].role == 2) {
      // In the fixture the picture fills bytes 0 to 299 and the head starts at 300, so the member
      // at 76 gets offset 376. It adds no bytes of its own.
      offsets[i] = head + entries[i].member_at;
      continue;
    }
    offsets[i] = uint32_t(file.size());
    if (entries[i].role == 1) head = offsets[i];
    file.insert(file.end(), entries[i].data.begin(), entries[i].data.end());
  }
  // The directory starts right behind the last data block.
  const uint32_t dir = uint32_t(file.size());
  for (char c : std::string("QZR1.0")) file.push_back(uint8_t(c));
  le16(file, uint16_t(base));
  le16(file, uint16_t(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    // Fourteen bytes with zeros behind the name; an 8.3 name takes twelve at most, so a zero
    // always ends it.
    Bytes e(14, 0);
    std::memcpy(e.data(), entries[i].name.data(), entries[i].name.size());
    le16(e, uint16_t(entries[i].id));
    le32(e, offsets[i]);
    le32(e, entries[i].role == 2 ? 0 : uint32_t(entries[i].data.size()));
    le32(e, 0);
    e.push_back(0);
    e.push_back(entries[i].role);
    // The last field: 14 + 2 + 4 + 4 + 4 + 1 + 1 + 18 gives the 48 bytes of an entry.
    Bytes chunk(18, 0);
    std::memcpy(chunk.data(), entries[i].chunk.data(), entries[i].chunk.size());
    e.insert(e.end(), chunk.begin(), chunk.end());
    file.insert(file.end(), e.begin(), e.end());
  }
  // The offset comes last because a reader starts from the end of the file to find the directory.
  le32(file, dir);
  return file;
}

// A version 96 text resource: version, size, count, the lines.
Bytes text96(const std::vector<std::string>& lines) {
  std::string all;
  // The stored size includes the newlines. The fixture's four lines take 6 + 5 + 1 + 11 = 23 bytes
  // and the header 7, hence the 30 in the listing.
  for (const std::string& l : lines) all += l + "\n";
  Bytes b{96};
  le32(b, uint32_t(all.size()));
  le16(b, uint16_t(lines.size()));
  b.insert(b.end(), all.begin(), all.end());
  return b;
}

// A head of 76 bytes with its name at 17, then one member of a 16-byte header and the body. The
// member's size field counts its header too: a body of 20 gives 36, and 112 for the whole block.
Bytes chunked(const char* head, const char* member, const Bytes& body) {
  Bytes b(76, 0);
  b[0] = 0xE7, b[1] = 0xF1;
  std::memcpy(&b[17], head, std::strlen(head));
  b.push_back(0xEF), b.push_back(0xF1);
  le32(b, uint32_t(body.size() + 16));
  Bytes name(10, 0);
  std::memcpy(name.data(), member, std::strlen(member));
  b.insert(b.end(), name.begin(), name.end());
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Each test gets a fresh library of four entries in lib, with id 1002 left free between the
// others, and a second directory for files that are added from outside.
class ToolTest : public ::testing::Test {
 protected:
  fs::path root;

  void SetUp() override {
    root = zemo_test::fresh_dir("eres-tool");
    fs::create_directories(root / "lib");
    fs::create_directories(root / "elsewhere");
    const Bytes anim = chunked("INTRO", "WALK", Bytes(20, 0x33));
    put("lib/ZEMOMAIN.QZR", library(1000, {
                                                {"TITLE.QZP", 1001, Bytes(300, 0x11)},
                                                {"ANIM.QZA", 1003, anim, 1, "INTRO"},
                                                {"", 1004, {}, 2, "WALK", 76},
                                                {"TEXTS.QZT", 1005, text96({"Hallo", "B\x81ro", "", "zwei \xFE weg"})},
                                            }));
  }
  void TearDown() override { fs::remove_all(root); }

  void put(const std::string& name, const Bytes& b) { zemo_test::write_bytes(root / name, b); }
  static std::string slurp(const fs::path& p) { return zemo_test::read_text(p); }
  Result run(const std::string& args) { return zemo_test::run_in(root, "'" QZRTOOL_PATH "' " + args); }
};

TEST_F(ToolTest, ListShowsEveryEntry) {
  const Result r = run("list lib/ZEMOMAIN.QZR");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "  1001  TITLE.QZP     picture         300\n"
            "  1003  ANIM.QZA      anim            112  INTRO\n"
            "  1004  -             member            0  WALK\n"
            "  1005  TEXTS.QZT     text             30\n");
  EXPECT_EQ(r.err, "");
  // Reading leaves nothing beside the library.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "lib"), {}), 1);
}

TEST_F(ToolTest, GetWritesTheEntryBytes) {
  Result r = run("get lib/ZEMOMAIN.QZR 1001");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(300, '\x11'));
  r = run("get lib/ZEMOMAIN.QZR 1004");   // a member: its object, header included
  ASSERT_EQ(r.status, 0) << r.err;
  // The directory gives this member a size of 0, so its length has to come from the object's own
  // header: 16 + 20.
  EXPECT_EQ(r.out.size(), 36u);
  EXPECT_EQ(r.out.substr(6, 4), "WALK");
  // The gap in the ids is an error with a message and not an empty entry.
  r = run("get lib/ZEMOMAIN.QZR 1002");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no entry with id 1002"), std::string::npos) << r.err;
}

TEST_F(ToolTest, AddTakesTheLowestFreeIdAndKeepsTheOtherEntries) {
  put("elsewhere/NEW.DAT", Bytes(5000, 0x5A));
  // The ids of this library start above its base of 1000, and 1001 is taken.
  Result r = run("add lib/ZEMOMAIN.QZR elsewhere/NEW.DAT");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1002\n");
  // Adding also puts a copy of the file beside the library and writes the header there.
  EXPECT_TRUE(fs::exists(root / "lib" / "NEW.DAT"));
  EXPECT_TRUE(fs::exists(root / "lib" / "ZEMOMAIN.H"));
  EXPECT_EQ(run("get lib/ZEMOMAIN.QZR 1002").out, std::string(5000, 'Z'));
  EXPECT_EQ(run("get lib/ZEMOMAIN.QZR 1001").out, std::string(300, '\x11'));
  // The member is found through an offset into its head's block, so it must still lead there after
  // the library has grown.
  EXPECT_EQ(run("get lib/ZEMOMAIN.QZR 1004").out.substr(6, 4), "WALK");

  // Replacing keeps the id.
  put("lib/NEW.DAT", Bytes(10, 0x41));
  r = run("add lib/ZEMOMAIN.QZR lib/NEW.DAT");
  EXPECT_EQ(r.out, "1002\n");
  EXPECT_EQ(run("get lib/ZEMOMAIN.QZR 1002").out, std::string(10, 'A'));

  // Eleven characters before the dot, where eight are allowed.
  put("elsewhere/TOOLONGNAME.DAT", Bytes(1, 0));
  r = run("add lib/ZEMOMAIN.QZR elsewhere/TOOLONGNAME.DAT");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("not an 8.3 file name"), std::string::npos) << r.err;
}

TEST_F(ToolTest, NewAndAddWithIdsBuildALibrary) {
  ASSERT_EQ(run("new lib/FRESH.QZR").status, 0);
  EXPECT_EQ(run("list lib/FRESH.QZR").out, "");
  EXPECT_NE(run("new lib/FRESH.QZR").status, 0);   // never over an existing file
  put("elsewhere/A.DAT", Bytes(3, 0x41));
  put("elsewhere/B.DAT", Bytes(4, 0x42));
  put("elsewhere/C.DAT", Bytes(5, 0x43));
  EXPECT_EQ(run("add lib/FRESH.QZR elsewhere/A.DAT 40").out, "40\n");
  EXPECT_EQ(run("add lib/FRESH.QZR elsewhere/B.DAT 7").out, "7\n");
  // The lowest free id counts from the start and not from the highest one in use, so 1 comes out
  // although 7 and 40 are taken.
  EXPECT_EQ(run("add lib/FRESH.QZR elsewhere/C.DAT").out, "1\n");
  EXPECT_EQ(run("get lib/FRESH.QZR 40").out, "AAA");
  EXPECT_EQ(run("get lib/FRESH.QZR 7").out, "BBBB");
  // A live id is refused, the library unchanged; a bad id is refused as well.
  put("elsewhere/D.DAT", Bytes(1, 0x44));
  // A taken id, zero, and something that is no number.
  for (const char* args : {"add lib/FRESH.QZR elsewhere/D.DAT 7", "add lib/FRESH.QZR elsewhere/D.DAT 0",
                           "add lib/FRESH.QZR elsewhere/D.DAT x"}) {
    const Result r = run(args);
    EXPECT_NE(r.status, 0) << args;
    EXPECT_NE(r.err, "") << args;
  }
  EXPECT_NE(run("add lib/FRESH.QZR elsewhere/D.DAT 7").err.find("id 7 is taken by B.DAT"), std::string::npos);
  // None of the refused calls may have left an entry behind.
  EXPECT_EQ(run("list lib/FRESH.QZR").out.find("D.DAT"), std::string::npos);
}

TEST_F(ToolTest, KillDeletesOneEntry) {
  Result r = run("kill lib/ZEMOMAIN.QZR 1001");
  ASSERT_EQ(r.status, 0) << r.err;
  // The listing is read again from the file, so the deletion must have been written and the other
  // entries kept.
  r = run("list lib/ZEMOMAIN.QZR");
  EXPECT_EQ(r.out.find("TITLE.QZP"), std::string::npos);
  EXPECT_NE(r.out.find("TEXTS.QZT"), std::string::npos);
  EXPECT_NE(run("kill lib/ZEMOMAIN.QZR 1004").status, 0);   // a member goes with its head only
}

TEST_F(ToolTest, HeaderAndText) {
  Result r = run("header lib/ZEMOMAIN.QZR");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("#ifndef __ZEMOMAIN_H\n#define __ZEMOMAIN_H\n", 0), 0u);
  // The member has no file name; its constant is made of the head's name and its own.
  EXPECT_NE(r.out.find("#define   r_INTRO_WALK                 (short)1004\n"), std::string::npos);
  r = run("text lib/ZEMOMAIN.QZR 1005");
  ASSERT_EQ(r.status, 0) << r.err;
  // The fourth line ends at the byte FE, so " weg" is not printed; the byte 81 comes out
  // unchanged, without conversion to UTF-8.
  EXPECT_EQ(r.out, "Hallo\nB\x81ro\n\nzwei \n");
}

TEST_F(ToolTest, RefusesFilesThatAreNoLibraries) {
  // A hundred spaces: long enough to hold a directory, but without the signature.
  put("lib/NOLIB.QZR", Bytes(100, 0x20));
  Bytes damaged = library(1000, {{"A.DAT", 1001, Bytes(10, 1)}});
  // From the end backwards lie the offset of 4 bytes, one entry of 48 and the count of 2, so this
  // is the count's low byte, raised from 1 to 9.
  damaged[damaged.size() - 4 - 48 - 2] = 9;   // the count: more entries than the file holds
  put("lib/DAMAGED.QZR", damaged);
  for (const char* args : {"list lib/NOLIB.QZR", "list lib/DAMAGED.QZR", "get lib/MISSING.QZR 1", "bogus x"}) {
    const Result r = run(args);
    EXPECT_NE(r.status, 0) << args;
    EXPECT_NE(r.err, "") << args;
    // The error goes to the error stream alone, so a caller that reads the output does not take it
    // for a result.
    EXPECT_EQ(r.out, "") << args;
  }
}

}  // namespace
