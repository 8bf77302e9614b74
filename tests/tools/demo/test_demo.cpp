// The demo data set's builder and verifier: code page 437, the manifest's refusals, a fixture tree
// built twice, the verifier on a table of damaged trees, and the tools no one here wrote reading the
// built files back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/qzfile.h"
#include "tests/support/zemo_test.h"
#include "tools/demo/build.h"
#include "tools/demo/cp437.h"
#include "tools/demo/manifest.h"
#include "tools/demo/verify.h"

namespace fs = std::filesystem;

namespace {

using zemo_test::Bytes;
using zemo_test::Result;

// DemoTest copies this tree for each test and damages only the copy; the tests also read it again
// to put single files back, so it has to build and verify without a complaint.
const fs::path kTree = fs::path(ZEMO_TEST_DATA) / "tree";

// Every regular file below root by its relative path.
std::map<std::string, Bytes> files_below(const fs::path& root) {
  // The map sorts by path, so two trees compare equal whatever order the directory iterator gives.
  // Directories themselves leave no key, which is why empty ones need a check of their own.
  std::map<std::string, Bytes> out;
  for (const auto& f : fs::recursive_directory_iterator(root))
    if (f.is_regular_file()) out[fs::relative(f.path(), root).string()] = zemo_test::read_bytes(f.path());
  return out;
}

// id -> (name, stamp) of a library file, read from its directory bytes.
struct Dir {
  // Signed, as the 16 bits are read from the directory entry; the tests use the ids as map keys.
  int16_t id;
  std::string name;
  uint32_t stamp;
};
// Walks the library from its end: the last four bytes give the directory's offset, there the count
// stands at +8, behind six bytes of signature and two of base, and the 48-byte entries begin at
// +10. Offsets are taken as they come, so pass only a whole library that the builder has written.
std::vector<Dir> directory_of(const Bytes& lib) {
  std::vector<Dir> out;
  const uint32_t at = get_le32(&lib[lib.size() - 4]);
  const int n = int(get_le16(&lib[at + 8]));
  for (int i = 0; i < n; ++i) {
    // Entry 2, for example, begins at + 10 + 96 = at + 106.
    const uint8_t* e = &lib[at + 10 + size_t(i) * 48];
    // The name is read up to its first zero byte, the id stands at +14 and the stamp at +24, after
    // the four-byte offset and size.
    out.push_back({int16_t(get_le16(e + 14)), std::string(reinterpret_cast<const char*>(e)), get_le32(e + 24)});
  }
  return out;
}

// Gives each test a scratch root with its own copy of the sources in root/data. The tools run as
// processes with root as working directory, so the tests pass them short relative names such as
// "A" for a built tree, and build, verify and entry all mean the same tree by it.
class DemoTest : public ::testing::Test {
 protected:
  fs::path root, data;

  void SetUp() override {
    root = zemo_test::fresh_dir("demo");
    data = root / "data";
    // A copy, since the tests overwrite sources and the manifest with put().
    fs::copy(kTree, data, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(root); }

  // Builds data into root/out and returns exit status and both output streams. The tool's path is
  // quoted against spaces, the output name is not, so keep it to one plain word. The variable in
  // front of the command holds for that process only.
  Result build(const std::string& out) {
    return zemo_test::run_in(root, "ZEMO_HEADLESS=1 '" ZDEMO_PATH "' build data " + out);
  }
  // The rules come from the manifest in data, so a test that changes the manifest before build()
  // also changes what the tree is checked against here.
  Result verify(const std::string& tree) {
    return zemo_test::run_in(root, "ZEMO_HEADLESS=1 '" ZVERIFY_PATH "' " + tree + " data/MANIFEST");
  }
  // Replaces the whole file; to append, pass get(rel) plus the new text. The stream is a temporary
  // that closes at the end of the statement, so the bytes are on disk before a tool is started.
  // Binary mode keeps the line ends as given.
  void put(const std::string& rel, const std::string& text) { std::ofstream(data / rel, std::ios::binary) << text; }
  std::string get(const std::string& rel) { return zemo_test::read_text(data / rel); }
  // The bytes of entry id of a built library, through qzrtool.
  std::string entry(const std::string& lib, int id) {
    return zemo_test::run_in(root, "'" QZRTOOL_PATH "' get " + lib + " " + std::to_string(id)).out;
  }
};

TEST(Cp437, GermanLettersAndMarksHaveTheirCodes) {
  const struct {
    const char* utf8;
    const char* cp437;
  } cases[] = {{"ä", "\x84"}, {"ö", "\x94"}, {"ü", "\x81"}, {"Ä", "\x8E"}, {"Ö", "\x99"}, {"Ü", "\x9A"},
               {"ß", "\xE1"}, {"§", "\x15"}, {"«", "\xAE"}, {"»", "\xAF"}, {"é", "\x82"}, {"↑↓→", "\x18\x19\x1A"},
               {"Büro 1935", "B\x81ro 1935"}};
  // Each text goes to code page 437 and back, so a wrong code shows as well as a pair that differs
  // between the two directions. "Büro 1935" is ten bytes in UTF-8 and nine afterwards, since ü
  // shrinks from two bytes to one.
  for (const auto& c : cases) {
    std::string out, err;
    ASSERT_TRUE(demo::to_cp437(c.utf8, out, "x", err)) << c.utf8 << err;
    EXPECT_EQ(out, c.cp437) << c.utf8;
    EXPECT_EQ(demo::from_cp437(out), c.utf8);
  }
  // Low quotes and the euro sign are missing from the code page. The tab is refused too, although
  // it is a single ASCII byte: control characters do not count as text here.
  for (const char* bad : {"„Zitat“", "5 €", "\t"}) {
    std::string out, err;
    EXPECT_FALSE(demo::to_cp437(bad, out, "texts.txt:7", err)) << bad;
    // Only the start is compared, as the character itself follows. The place passed in by the
    // caller heads the message unchanged.
    EXPECT_EQ(err.rfind("texts.txt:7: no code page 437 code for ", 0), 0u) << err;
  }
  std::string out, err;
  // A lead byte that announces a second byte, with the string ending before it. This is told apart
  // from a sound character that merely has no code.
  EXPECT_FALSE(demo::to_cp437("\xC3", out, "a:1", err));
  EXPECT_EQ(err, "a:1: damaged UTF-8");
}

TEST(Cp437, ATextSourceNamesFileAndLineOfACharacterWithoutCode) {
  const fs::path dir = zemo_test::fresh_dir("cp437");
  std::ofstream(dir / "t.txt") << "# comment\n1\tGut\n\tauch gut\n5\tdas \xE2\x80\x9EZitat\xE2\x80\x9C\n";
  std::vector<std::string> lines;
  std::string err;
  // The path to open and the name to show are separate arguments; the message carries the second,
  // which keeps the scratch directory out of it.
  EXPECT_FALSE(demo::read_text_source((dir / "t.txt").string(), "zemomain/t.txt", lines, err));
  EXPECT_EQ(err.rfind("zemomain/t.txt:4: no code page 437 code for \xE2\x80\x9E", 0), 0u) << err;
  // The number before the tab sets the place of a text, and an empty number means the next place.
  // "Gut" goes to 1, "auch gut" to 2, "fünf" to 5, and places 3 and 4 are filled with empty
  // strings.
  std::ofstream(dir / "t.txt") << "1\tGut\n\tauch gut\n5\tf\xC3\xBCnf\n";
  ASSERT_TRUE(demo::read_text_source((dir / "t.txt").string(), "t.txt", lines, err)) << err;
  EXPECT_EQ(lines, (std::vector<std::string>{"Gut", "auch gut", "", "", "f\x81nf"}));
  // Numbers have to rise, as gaps are filled forward only: 2 after 3 is refused, with the file's
  // line and both numbers in the message.
  std::ofstream(dir / "t.txt") << "3\tdrei\n2\tzwei\n";
  EXPECT_FALSE(demo::read_text_source((dir / "t.txt").string(), "t.txt", lines, err));
  EXPECT_EQ(err, "t.txt:2: line 2 does not follow line 3");
  fs::remove_all(dir);
}

TEST(Manifest, RefusesPathsOutsideTheTreeAndBrokenLines) {
  const fs::path dir = zemo_test::fresh_dir("manifest");
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"file ..\\EVIL.CFG cfg a.txt x", "file path ..\\EVIL.CFG: \"..\" in it"},
      {"file SOUND\\..\\..\\X.WAV wav a.sox x", "file path SOUND\\..\\..\\X.WAV: \"..\" in it"},
      {"file C:\\ZEMO.CFG cfg a.txt x", "file path C:\\ZEMO.CFG: a drive"},
      {"file \\ZEMO.CFG cfg a.txt x", "file path \\ZEMO.CFG: not below the game root"},
      {"file SOUND/A.WAV wav a.sox x", "file path SOUND/A.WAV: DOS paths take backslashes"},
      {"zemomain 2 text ../secret.txt x", "source ../secret.txt: not a path below data/"},
      {"zemomain 2 text /etc/passwd x", "source /etc/passwd: not a path below data/"},
      {"zemomain 0 text a.txt x", "id 0: not from 1 to 32767"},
      {"zemomain 40000 text a.txt x", "id 40000: not from 1 to 32767"},
      {"zemomain LONGNAME12.QZT text a.txt x", "id LONGNAME12.QZT: neither a number nor an 8.3 name"},
      {"zemoextra 2 text a.txt x", "unknown library zemoextra"},
      {"zemomain 2 sculpture a.txt x", "unknown kind sculpture"},
      {"zemomain 2 text a.txt", "an entry needs library, id, kind, source and loader"},
      {"zemomain 2 text a.txt x lines", "requirement lines: not KEY=VALUE"},
  };
  // Each line is put behind a comment and an empty line, so the message has to say 3: both count
  // as lines although they yield no entry. The whole message is compared, so a line refused for
  // some other reason fails the test.
  for (const auto& c : cases) {
    std::ofstream(dir / "MANIFEST") << "# header\n\n" << c.line << "\n";
    demo::Manifest m;
    std::string err;
    EXPECT_FALSE(demo::read_manifest((dir / "MANIFEST").string(), m, err)) << c.line;
    EXPECT_EQ(err, (dir / "MANIFEST").string() + ":3: " + c.message);
  }
  std::ofstream(dir / "MANIFEST") << "zemomain 2 text a.txt x\nzemomain 3 text a.txt x\nzemomain 2 text b.txt y\n";
  demo::Manifest m;
  std::string err;
  EXPECT_FALSE(demo::read_manifest((dir / "MANIFEST").string(), m, err));
  EXPECT_EQ(err, (dir / "MANIFEST").string() + ":3: zemomain 2 listed twice");
  // A requirement's key keeps the comparison sign: "lines>=5" becomes key "lines>" with value "5",
  // while "fmt.3=s,u" splits at its only equals sign. The comment at the end of the line is
  // dropped.
  std::ofstream(dir / "MANIFEST") << "zemomain 2 text a.txt x lines>=5 fmt.3=s,u # comment\nfile SOUND\\A.WAV wav a.sox y\n";
  ASSERT_TRUE(demo::read_manifest((dir / "MANIFEST").string(), m, err)) << err;
  // m has been through the refused read above, so the count of 2 also demands that nothing of that
  // attempt is left in it.
  ASSERT_EQ(m.entries.size(), 2u);
  EXPECT_EQ(m.entries[0].req, (std::map<std::string, std::string>{{"lines>", "5"}, {"fmt.3", "s,u"}}));
  EXPECT_EQ(m.entries[0].line, 1);
  // A file entry has a DOS path as its id, and number() answers -1 for anything that is not a
  // library number.
  EXPECT_EQ(m.entries[1].number(), -1);
  fs::remove_all(dir);
}

// A rooms file from its text is the byte layout the sprite layer's fixtures were written in by hand;
// a line of another kind or with a number missing names its file and line.
TEST(Rooms, TheBuilderWritesTheLayoutOfTheHandWrittenFixture) {
  // The random part of the name keeps test runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("zemo-rooms-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  std::string text = "# the fixture rooms_good.bin\nroom 0 60 320 200 100\nroom 320 60 640 200 120\nroom 0 200 640 400 150\n"
                     "item 100 150 140 170 95 120 0\nitem 400 300 460 330 395 280 5\nitem 200 250 220 260 0 0 -1\n"
                     "item 320 180 360 200 318 150 1\n";
  // Five exits whose x values climb from 300 to 304 and from 330 to 334, so that a swapped or
  // dropped exit changes the bytes. Three more follow, which makes eight.
  for (int i = 0; i < 5; ++i)
    text += "exit 0 1 " + std::to_string(300 + i) + " 100 " + std::to_string(330 + i) + " 100\n";
  text += "exit 0 2 150 195 150 205\nexit 0 2 160 195 160 205\nexit 1 2 500 195 500 205\n";
  std::ofstream(dir / "good.rooms") << text;
  std::ofstream(dir / "bad.rooms") << "room 0 0 10 10 5\nitem 1 2 3\n";
  std::ofstream(dir / "odd.rooms") << "door 0 0 10 10 5 6\n";
  // Only data_dir is filled in: the entry's source is looked up below it.
  demo::BuildContext c;
  c.data_dir = dir.string();
  // Builds one entry without a manifest file, by filling in the fields that a manifest line would
  // give. Errors name the source as written in the entry and not its full path.
  const auto build = [&](const std::string& source, std::vector<demo::Output>& out, std::string& err) {
    demo::ManifestEntry e;
    e.library = "actt";
    e.id = "352";
    e.kind = "rooms";
    e.source = source;
    return demo::build_data_entry(e, c, out, err);
  };
  std::vector<demo::Output> out;
  std::string err;
  ASSERT_TRUE(build("good.rooms", out, err)) << err;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, 352);
  // Three steps up from this source file lead to tests/, where the sprite layer keeps its fixture.
  // Moving this file to another depth breaks the path.
  const fs::path fixture = fs::path(__FILE__).parent_path().parent_path().parent_path() / "aniscr/data/rooms_good.bin";
  // Compared byte for byte, so the order of the records and the width of each number are held
  // fixed as well as their values.
  EXPECT_EQ(out[0].bytes, zemo_test::read_bytes(fixture));
  EXPECT_FALSE(build("bad.rooms", out, err));
  EXPECT_EQ(err, "bad.rooms:2: item takes 7 numbers");
  EXPECT_FALSE(build("odd.rooms", out, err));
  EXPECT_EQ(err, "odd.rooms:1: expected room, item or exit");
  fs::remove_all(dir);
}

TEST(Formats, ConversionsOfAFormatLine) {
  const struct {
    const char* line;
    std::vector<std::string> convs;
  } cases[] = {{"%s, %d.%d.%d", {"s", "d", "d", "d"}},
               {"100%% sicher", {}},
               {"%2u:^0%u %s", {"u", "u", "s"}},
               {"%-12lu %7.3lf %hu", {"lu", "lf", "hu"}},
               {"%*d", {"*", "d"}},
               {"Ende %", {""}}};
  // Each entry stands for one argument that the caller has to pass. Flags, width and precision are
  // dropped but the length stays, so "%-12lu" gives "lu"; "%%" takes no argument and gives
  // nothing. The star in "%*d" takes one of its own and is listed before the d. A lone percent at
  // the end gives an empty string, so that it counts as a conversion and cannot match a line for
  // which none is expected.
  for (const auto& c : cases) EXPECT_EQ(demo::printf_conversions(c.line), c.convs) << c.line;
}

TEST_F(DemoTest, ATreeBuiltTwiceIsTheSameAndOneSourceChangesOnlyItsEntry) {
  Result r = build("A");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(build("B").status, 0);
  const auto a = files_below(root / "A"), b = files_below(root / "B");
  // Names and bytes of all files have to agree, so nothing such as the time of day or the order of
  // a directory listing may get into a built file.
  EXPECT_EQ(a, b);
  // These are checked on the disk because files_below() lists files only and would not notice a
  // missing empty directory.
  for (const char* d : {"SAVE", "MAP", "AKT"}) EXPECT_TRUE(fs::is_directory(root / "A" / d)) << d;
  EXPECT_FALSE(fs::exists(root / "A" / "STAGE.TMP"));
  // qzrtool's add leaves a header beside its library; a built tree must not contain one.
  EXPECT_EQ(a.count("RES/ZEMOMAIN.H"), 0u);

  // Ids from the manifest, the entry by name on the lowest one left free; one fixed stamp on all.
  const std::vector<Dir> dir = directory_of(a.at("RES/ZEMOMAIN.QZR"));
  // Ordered by id, so the comparison below does not depend on the order of entries in the library.
  std::map<int, std::string> ids;
  for (const Dir& d : dir) {
    ids[d.id] = d.name;
    EXPECT_EQ(d.stamp, demo::kEntryStamp) << d.name;
  }
  EXPECT_EQ(ids, (std::map<int, std::string>{{1, "NOTES.QZT"},    {2, "R00002.QZT"},   {8, "R00008.QZT"},
                                             {11, "R00011.QZT"},  {20, "R00020.QZF"},  {39, "R00039.QZM"},  {134, "R00134.QZT"},
                                             {135, "R00135.QZS"}, {136, "R00136.QZH"}, {137, "R00137.QZT"},
                                             {448, "R00448.QZT"}, {492, "R00492.QZT"}, {494, "R00494.QZT"}}));
  // DOS line ends in the configuration files.
  EXPECT_EQ(std::string(a.at("VEXILLIB.CFG").begin(), a.at("VEXILLIB.CFG").end()), "DEBUG = ON\r\n");

  // One changed source: its entry changes, every other entry and file stays as it was.
  std::string v = get("t/vehicles.txt");
  // Both words have seven letters, so no size or offset moves and the difference stays within the
  // text. Should the word be gone from the source, replace() throws and the test fails instead of
  // comparing two equal trees.
  v.replace(v.find("Fahrrad"), 7, "Tretrad");
  put("t/vehicles.txt", v);
  ASSERT_EQ(build("C").status, 0);
  const auto c = files_below(root / "C");
  // The library is left out because it holds the changed entry; the loop after this one compares
  // it entry by entry. at() throws when the new tree lacks a file.
  for (const auto& [name, bytes] : a) {
    if (name != "RES/ZEMOMAIN.QZR") {
      EXPECT_EQ(c.at(name), bytes) << name;
    }
  }
  for (const auto& [id, name] : ids) {
    const bool same = entry("A/RES/ZEMOMAIN.QZR", id) == entry("C/RES/ZEMOMAIN.QZR", id);
    // Checked both ways: entry 11 has to differ, and the others have to be equal.
    EXPECT_EQ(same, id != 11) << id;
  }
  EXPECT_EQ(zemo_test::run_in(root, "'" QZRTOOL_PATH "' text C/RES/ZEMOMAIN.QZR 11").out.substr(0, 8), "Tretrad ");
}

TEST_F(DemoTest, TheBuilderRefusesBadSourcesWithFileAndLine) {
  put("t/groups.txt", get("t/groups.txt") + "\tPreis 5 \xE2\x82\xAC\n");
  Result r = build("A");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("t/groups.txt:13: no code page 437 code for \xE2\x82\xAC"), std::string::npos) << r.err;
  // The good source goes back first, so that the next build can fail only on the manifest.
  fs::copy_file(kTree / "t/groups.txt", data / "t/groups.txt", fs::copy_options::overwrite_existing);
  put("MANIFEST", get("MANIFEST") + "file ..\\OUTSIDE.CFG cfg vexil.txt x\n");
  r = build("A");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"..\" in it"), std::string::npos) << r.err;
  // The path in the manifest would lead from root/A to root/OUTSIDE.CFG, so this is where a file
  // would have escaped to.
  EXPECT_FALSE(fs::exists(root / "OUTSIDE.CFG"));
  // The menu extras' texts on an id the manifest gives a text already: the library refuses it.
  fs::copy_file(kTree / "MANIFEST", data / "MANIFEST", fs::copy_options::overwrite_existing);
  // The manifest reader lets this line pass, as no other line lists zemomain 134. The clash
  // appears only once the entries of the library are put together, hence a different message from
  // "listed twice".
  put("MANIFEST", get("MANIFEST") + "zemomain 134 text t/groups.txt x\n");
  r = build("B");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zemomain 134: two entries with this id"), std::string::npos) << r.err;
}

TEST_F(DemoTest, TheVerifierPassesTheTreeAndNamesTheRuleOfEachDamage) {
  ASSERT_EQ(build("A").status, 0);
  // The undamaged tree has to pass first; otherwise a report further down could have a cause other
  // than the damage of its case.
  Result r = verify("A");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ok: 11 entries in 1 libraries, 8 files\n");

  // Keeps the first lines of a text, each ended by a newline, or the whole text if it has fewer.
  auto cut_lines = [](const std::string& text, int keep) {
    std::stringstream in(text);
    std::string out, l;
    for (int n = 0; n < keep && std::getline(in, l); ++n) out += l + "\n";
    return out;
  };
  // Changes the first match only. If the text is missing, the expectation names it and replace()
  // then throws, so a changed fixture cannot quietly turn a case into an undamaged tree.
  auto replaced = [this](const std::string& rel, const std::string& from, const std::string& to) {
    std::string t = get(rel);
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  // The replaced texts are all made here from the untouched copy, before the loop puts any damage
  // into data. Limits are crossed by as little as the rule allows: 1250 characters where 1249 fit,
  // 15 records for 16. Lengths count characters in code page 437: "Größe und noch viel mehr als
  // das" is 34 bytes of UTF-8 but 32 characters, and ½ is reported by its code 171. With runs=12
  // the verifier asks for 13 lines, one more than the count.
  const struct {
    const char* what;
    std::string file, text;   // a source replaced before the build ("" : none)
    std::string removed;      // a file of the built tree removed after it ("" : none)
    // The beginning of the verifier's output, or a part of the builder's error text if the build
    // already fails.
    const char* report;
    // The default lets the other rows leave this field out.
    std::string copied = "";  // a file of the built tree copied over the removed one
  } cases[] = {
      {"text of 11 lines", "t/groups.txt", cut_lines(get("t/groups.txt"), 11), "", "zemomain 8: lines: 11 lines, 12 needed"},
      {"fewer lines than another entry's count", "MANIFEST", replaced("MANIFEST", "runs=11", "runs=12"), "",
       "zemomain 8: lines: 12 lines, runs of file ZEMO.CFG need 13"},
      {"one %s too many", "t/general.txt", replaced("t/general.txt", "%s!", "%s %s!"), "",
       "zemomain 2: format: line 5 \"Willkommen, %s %s!\" has conversions \"s,s\", its caller passes \"s\""},
      {"a name past its buffer", "t/general.txt", replaced("t/general.txt", "Größe", "Größe und noch viel mehr als das"), "",
       "zemomain 2: chars: line 1 has 32 characters, at most 30"},
      {"no conversion expected", "t/general.txt", replaced("t/general.txt", "nicht.", "nicht zu 100%."), "",
       "zemomain 2: format: line 7"},
      {"3 weapons with demand", "t/weapons.txt", replaced("t/weapons.txt", "120 § 4 §", "120 § 0 §"), "",
       "zemomain 492: weapon-demand: 3 weapons with demand, at least 4 needed"},
      {"speed 0", "t/vehicles.txt", replaced("t/vehicles.txt", "40 20 1", "40 0 1"), "",
       "zemomain 11: vehicle-speed: line 1: speed 0"},
      {"goods weight 0", "t/goods.txt", replaced("t/goods.txt", "12.00", "0.00"), "", "zemomain 448: goods-weight: line 1"},
      {"house type 0", "t/goods.txt", replaced("t/goods.txt", "1 11", "1 0"), "", "zemomain 448: goods-house-type: line 2"},
      {"a weapon line cut short", "t/weapons.txt", replaced("t/weapons.txt", " § 1\n", "\n"), "", "zemomain 492: scan: line 1"},
      {"zemo.cfg of 15 records", "cfg.txt", cut_lines(get("cfg.txt"), 15), "", "file ZEMO.CFG: records: 15 records, 16 needed"},
      {"a directory past its buffer", "cfg.txt", replaced("cfg.txt", "P3 = C:\\", "P3 = C:\\" + std::string(120, 'X')), "",
       "file ZEMO.CFG: record-length: record 3"},
      {"a missing TV sample", "", "", "SOUND/SPEECH/TVNEWS/TVINTRO.WAV", "file SOUND\\SPEECH\\TVNEWS\\TVINTRO.WAV: missing"},
      {"a missing click sound", "", "", "SOUND/SAMPLE/KLICK.WAV", "file SOUND\\SAMPLE\\ICONS.SRF: click-sound: KLICK.WAV missing"},
      {"a sample of another rate", "", "", "SOUND/SAMPLE/KLICK.WAV", "file SOUND\\SAMPLE\\KLICK.WAV: rate: 22050, 11025 needed",
       "SOUND/SPEECH/TVNEWS/TVINTRO.WAV"},
      {"a menu item missing", "MANIFEST", replaced("MANIFEST", "m.1=7:boxtext,8-9", "m.1=7:boxtext,8-10"), "",
       "zemomain 39: menu-item: menu 1 has no item 10"},
      {"an item of another kind", "MANIFEST", replaced("MANIFEST", "m.1=7:boxtext", "m.1=7:textlist"), "",
       "zemomain 39: menu-item-kind: menu 1 item 7 is a boxtext, not a textlist"},
      {"a glyph the font lacks", "t/general.txt", replaced("t/general.txt", "Ende", "Ende \xC2\xBD"), "",
       "zemomain 2: glyph: line 12: font 20 has no glyph for \"\xC2\xBD\" (171)"},
      {"a label wider than its item", "m/misc.zmenu", replaced("m/misc.zmenu", "Knöpfe", "Viel zu lange Knöpfe"), "",
       "zemomain 39: label-width: menu 1 item 7 \"Viel zu lange Kn\xC3\xB6pfe\" is"},
      {"a note left sounding", "s/song.csv", replaced("s/song.csv", "2, 1920, Note_off_c, 0, 64, 0\n", ""), "",
       "file SOUND\\MIDI\\SONG.MID: song-loop: a note still sounds at the end"},
      {"a song too short", "MANIFEST", replaced("MANIFEST", "PlaySongFile", "PlaySongFile seconds>=60"), "",
       "file SOUND\\MIDI\\SONG.MID: song-length: 2 seconds, at least 60 needed"},
      {"a bank without all programs", "s/bank.txt", replaced("s/bank.txt", "0-127", "0-126"), "", "s/bank.txt: program 127"},
      {"a placeholder of another set", "t/news.txt", replaced("t/news.txt", "§Ressort", "§Spieler"), "",
       "zemomain 494: news-placeholder: K35 at line 85: \"Spieler flos\" is no placeholder of its set"},
      {"a headline past the page", "t/news.txt", replaced("t/news.txt", "%1Meldung 8\n", std::string("%1Meldung ").append(45, 'W').append("\n")),
       "", "zemomain 494: news-width: K8 at line 10: part 1 is"},
      {"a body past its field", "t/news.txt", replaced("t/news.txt", "%3Text 9\n", std::string("%3").append(1250, 'x').append("\n")), "",
       "zemomain 494: news-length: K9 at line 13: part 3 can reach 1250 characters, at most 1249"},
      {"a thirteenth disaster", "t/news.txt", get("t/news.txt") + "\tK43\n\t%1Nebel\n", "",
       "zemomain 494: news-variants: K43 has 13 variants, 12 needed"},
  };
  for (const auto& c : cases) {
    // Puts the name of the case into each failure message below.
    SCOPED_TRACE(c.what);
    // Sources and built tree are made afresh for every case, so that one damage does not carry
    // over into the next.
    fs::remove_all(data);
    fs::copy(kTree, data, fs::copy_options::recursive);
    if (!c.file.empty()) put(c.file, c.text);
    fs::remove_all(root / "D");
    r = build("D");
    if (r.status != 0) {
      // Damage the builder itself refuses.
      EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
      // A refused build leaves nothing to verify, and the message has been checked.
      continue;
    }
    if (!c.removed.empty()) fs::remove(root / "D" / c.removed);
    // copy_file() throws if its target exists, so a case that copies has to name the same file as
    // removed. The rate case puts the 22050 Hz sample in the place of one that needs 11025.
    if (!c.copied.empty()) fs::copy_file(root / "D" / c.copied, root / "D" / c.removed);
    r = verify("D");
    EXPECT_EQ(r.status, 1);
    // The report has to open the output, so the damage must be the first thing the verifier finds.
    EXPECT_EQ(r.out.rfind(c.report, 0), 0u) << r.out << r.err;
  }
}

TEST_F(DemoTest, SoxiAndMidicsvReadTheBuiltSoundsBack) {
  ASSERT_EQ(build("A").status, 0);
  const struct {
    const char* file;
    const char* rate;
    const char* bits;
  } wavs[] = {{"A/SOUND/SAMPLE/KLICK.WAV", "11025", "8"}, {"A/SOUND/SPEECH/TVNEWS/TVINTRO.WAV", "22050", "16"}};
  for (const auto& w : wavs) {
    // soxi prints a single value and a newline: -r the rate, -b the bits per sample, -c the
    // channels. Both samples have to be mono.
    EXPECT_EQ(zemo_test::run_in(root, std::string("soxi -r ") + w.file).out, std::string(w.rate) + "\n") << w.file;
    EXPECT_EQ(zemo_test::run_in(root, std::string("soxi -b ") + w.file).out, std::string(w.bits) + "\n") << w.file;
    EXPECT_EQ(zemo_test::run_in(root, std::string("soxi -c ") + w.file).out, "1\n") << w.file;
  }
  const Result r = zemo_test::run_in(root, "midicsv A/SOUND/MIDI/SONG.MID");
  ASSERT_EQ(r.status, 0) << r.err;
  // The text has to match in every byte, so song.csv must be kept in the exact spacing and order
  // that midicsv prints.
  EXPECT_EQ(r.out, get("s/song.csv"));
}

// The fixture's one font gives one sheet.
TEST_F(DemoTest, ContactSheetsAreImagesPngtopnmReads) {
  ASSERT_EQ(build("A").status, 0);
  // The sheet command is given a built tree and an output directory; the sources are named through
  // the environment.
  const Result r = zemo_test::run_in(root, "ZEMO_HEADLESS=1 ZDEMO_DATA=data '" ZDEMO_PATH "' sheet A S");
  ASSERT_EQ(r.status, 0) << r.err;
  int sheets = 0;
  for (const auto& f : fs::directory_iterator(root / "S")) {
    const Result p = zemo_test::run_in(root, "pngtopnm '" + f.path().string() + "'");
    // P6 is the mark of a colour image in binary form. A greyscale sheet would give P5 and an
    // unreadable one no image at all.
    EXPECT_EQ(p.out.substr(0, 2), "P6") << f.path() << p.err;
    ++sheets;
  }
  // Without this, an empty directory would pass, as the loop would check nothing.
  EXPECT_GT(sheets, 0);
}

#ifdef ZEMO_GAME_DIR
// The game tree of the build: every song gives its source back through midicsv, every WAV has the
// format its manifest line lists.
TEST(GameTree, SongsAndSamplesReadBackAsListed) {
  const fs::path game = ZEMO_GAME_DIR, data = fs::path(ZEMO_SOURCE_DATA);
  // The tree is made by a separate step; ZEMO.CFG is taken as the sign that it has run, and
  // without it the test is skipped and does not fail.
  if (!fs::exists(game / "ZEMO.CFG")) GTEST_SKIP() << "no game tree built in " << game;
  demo::Manifest m;
  std::string err;
  ASSERT_TRUE(demo::read_manifest((data / "MANIFEST").string(), m, err)) << err;
  const fs::path work = zemo_test::fresh_dir("gametree");
  int songs = 0, wavs = 0;
  for (const demo::ManifestEntry& e : m.entries) {
    std::string file = "'";
    // The entry's id is a DOS path; the tools need it as a path of the host, in quotes for the
    // shell.
    file += demo::host_below(game.string(), e.id);
    file += '\'';
    if (e.kind == "song") {
      const Result r = zemo_test::run_in(work, "midicsv " + file);
      // The source itself is the expected output, so the songs too have to be written the way
      // midicsv prints them.
      EXPECT_EQ(r.out, zemo_test::read_text(data / e.source)) << e.id;
      ++songs;
    } else if (e.kind == "wav") {
      for (const char* key : {"rate", "bits", "channels"}) {
        const auto it = e.req.find(key);
        if (it == e.req.end()) continue;
        // The first letter of the key is also soxi's option: rate gives -r, bits -b and channels
        // -c. A further key works here only if its letter fits as well.
        const Result r = zemo_test::run_in(work, std::string("soxi -") + key[0] + " " + file);
        EXPECT_EQ(r.out, it->second + "\n") << e.id << " " << key;
      }
      ++wavs;
    }
  }
  // The counts show that the loop has met the entries at all; a song added to the manifest has to
  // be counted here.
  EXPECT_EQ(songs, 4);
  EXPECT_GT(wavs, 30);
  fs::remove_all(work);
}
#endif

}  // namespace
