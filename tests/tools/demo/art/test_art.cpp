// The art builders: repeatable bytes, one source changing one entry, the verifier's rules on damaged
// entries, the city's invariants, and what other programs read of the results (ffprobe, pngtopnm).
#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>

#include "engine/video/qzfnt.h"
#include "game/city/map.h"
#include "game/city/map5.h"
#include "tests/support/zemo_test.h"
#include "tools/demo/art/art.h"
#include "tools/demo/art/builders.h"
#include "tools/demo/art/citygen.h"
#include "tools/demo/art/tree.h"

namespace {

using namespace zemo_test;
using demo::ArtEntry;

// Creates the parent folders first and replaces a file already there. Binary mode keeps the bytes
// as given, so put and the library test also write FLC, map and library data through it.
void write_text(const fs::path& p, const std::string& t) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << t;
}

// Gathers the command's standard output. `status` receives what pclose returns, a wait status and
// not the plain exit code. When popen fails the result is empty and `status` is left untouched.
std::string run_text(const std::string& command, int* status = nullptr) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int s = pclose(p);
  if (status) *status = s;
  return out;
}

// A data folder of one small source of each kind, and the tree built from it.
class ArtTest : public ::testing::Test {
 public:
  // Public, like the helpers below, because the lambdas in VerifierRefusesDamagedEntries reach
  // them through an ArtTest&, which protected access would forbid.
  fs::path data, game;

  void SetUp() override {
    data = fresh_dir("artdata");
    game = fresh_dir("artgame");
    // The palette is the real one from the data folder; the other sources are small ones written
    // below.
    fs::copy_file(fs::path(ZEMO_DATA_DIR) / "palette.txt", data / "palette.txt");
    write_text(data / "pic.pic", "size 64 40\nvgrad 0 0 64 40 16 40\nbevel 4 4 20 10 78 62 49\n");
    write_text(data / "list.img", "image 8 8\nrect 0 0 8 8 70\nimage 4 4\nrect 0 0 2 2 253\n");
    write_text(data / "one.img", "image 6 6\ndisc 3 3 2 60 79\n");
    write_text(data / "font.txt", "face DejaVuSans.ttf\nsize 9\nplane 1 shadow\n");
    // The numbers after "film" are width, height, speed and frame count, in the order DataLibrary
    // reads them: 64 x 40, speed 50, 12 frames.
    write_text(data / "film.flm", "film 64 40 50 12\nvgrad 0 0 64 40 16 30\nrect 4*$f 10 8 8 70\n");
    // 17 frames here; FilmOfTooFewFrames asks for 18 of this same source, so the two numbers must
    // change together.
    write_text(data / "cel.flm", "film 16 24 60 17 cel 0 0\nfigure 8 23 20 $f 48 2\n");
    write_text(data / "anim.ani", "image 8 8\nrect 0 0 8 8 70\nimage 8 8\nrect 2 2 4 4 60\nseq 0 1\nseq 1:2,0\n");
  }
  void TearDown() override {
    // The error_code overload keeps a folder that can't be removed from throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::remove_all(game, ec);
  }

  // The fields in ArtEntry's order: library, id, kind, source, loader, requirements, source folder
  // and manifest line. The last is a plain 1, as these entries come from no manifest.
  ArtEntry entry(const std::string& lib, const std::string& id, const std::string& kind, const std::string& src,
                 std::map<std::string, std::string> req = {}) const {
    return ArtEntry{lib, id, kind, src, "test", req, data.string(), 1};
  }
  std::vector<ArtEntry> each_kind() const {
    // A source of "-" stands where no file of the data folder is named. list.img must stay the
    // source of one entry alone, since the first test expects a single build to change with it.
    return {entry("zemopics", "9", "picture", "pic.pic"),     entry("mapres", "260", "palette", "palette.txt"),
            entry("zemomain", "304", "images", "list.img"),   entry("zemomain", "175", "image", "one.img"),
            entry("zemomain", "21", "font", "font.txt"),      entry("zemoani3", "20", "flc", "film.flm"),
            entry("zemoanis", "52", "cel", "cel.flm"),        entry("zemoanis", "2", "anires", "anim.ani"),
            entry("mapres", "1", "mapres", "-"),              entry("file", "RES\\MAP11.DMP", "map", "-")};
  }
  // A failed build is recorded without stopping the test, so the caller goes on with whatever
  // bytes there are.
  std::vector<uint8_t> build(const ArtEntry& e) const {
    std::vector<uint8_t> bytes;
    std::string ext, err;
    EXPECT_TRUE(demo::build_art_entry(e, bytes, ext, err)) << err;
    return bytes;
  }
  // The entries into the tree: a library per name, files at their paths.
  void put(const std::vector<std::pair<ArtEntry, std::vector<uint8_t>>>& built) const {
    // Entries are gathered by library first because write_library takes the whole list of a
    // library in one call.
    std::map<std::string, std::vector<std::pair<int16_t, std::pair<std::string, std::vector<uint8_t>>>>> libs;
    for (const auto& [e, b] : built) {
      if (e.library == "file") {
        // The path is fixed, whatever the entry's id says, so one call can hold one "file" entry;
        // a second would overwrite the first.
        write_text(game / "RES" / "MAP11.DMP", std::string(b.begin(), b.end()));
        continue;
      }
      // The id must be a number that fits 16 bits: atoi turns a name into 0. Entry 304 gets the
      // name "R304.X".
      libs[e.library].push_back({int16_t(std::atoi(e.id.c_str())), {"R" + e.id + ".X", b}});
    }
    for (const auto& [lib, list] : libs) {
      std::string up = lib;
      for (char& c : up) c = char(std::toupper(uint8_t(c)));
      fs::create_directories(game / "RES");
      // ASSERT leaves put alone, not the test that called it; the test goes on and its later
      // checks run on an incomplete tree.
      ASSERT_TRUE(demo::write_library((game / "RES" / (up + ".QZR")).string(), list));
    }
  }
  // Every resource of the map, as the verifier of the map file reads them.
  void put_mapres(std::vector<std::pair<ArtEntry, std::vector<uint8_t>>>& built) const {
    // A group whose resource number is 0 has none and is passed over. The entries are appended to
    // `built`, so this has to run before put for the map to verify.
    for (int g = 0; g < MAP_GROUPS; ++g)
      if (map_group_resources[g]) {
        const ArtEntry e = entry("mapres", std::to_string(map_group_resources[g]), "mapres", "-");
        built.push_back({e, build(e)});
      }
  }
};

TEST_F(ArtTest, EachKindBuildsTheSameBytesTwiceAndOneSourceChangesOnlyItsEntry) {
  std::vector<std::vector<uint8_t>> first;
  for (const ArtEntry& e : each_kind()) {
    first.push_back(build(e));
    EXPECT_FALSE(first.back().empty()) << e.kind;
    EXPECT_EQ(build(e), first.back()) << e.kind << " differs between two builds";
  }
  // One colour changes, 70 to 71, in the first image. The loop then compares two truths for each
  // entry: its bytes changed, and its source is list.img. A change that fails to show is caught as
  // well as one that spreads to another entry.
  write_text(data / "list.img", "image 8 8\nrect 0 0 8 8 71\nimage 4 4\nrect 0 0 2 2 253\n");
  const auto kinds = each_kind();
  for (size_t i = 0; i < kinds.size(); ++i)
    EXPECT_EQ(build(kinds[i]) != first[i], kinds[i].source == "list.img") << kinds[i].kind;
}

TEST_F(ArtTest, SourceFaultsNameFileAndLine) {
  write_text(data / "bad.pic", "size 64 40\nrect 0 0 8 8 70\nrect 0 0 8 x 70\n");
  write_text(data / "badpal.txt", "0 0 0 0\n1-15 2 2 3 58 99 60\n");
  write_text(data / "keys.img", "image 4 2\npixels 0 0\n.Q..\n....\nend\n");
  const std::pair<ArtEntry, std::string> cases[] = {
      {entry("zemopics", "9", "picture", "bad.pic"), "/bad.pic:3: not a number: x"},
      {entry("mapres", "260", "palette", "badpal.txt"), "/badpal.txt:2: levels are 0..63"},
      {entry("zemomain", "1", "images", "keys.img"), "/keys.img:3: no key for 'Q'"},
  };
  for (const auto& [e, text] : cases) {
    std::vector<uint8_t> bytes;
    std::string ext, err;
    EXPECT_FALSE(demo::build_art_entry(e, bytes, ext, err));
    // A search and not an equality, since the folder made for this run comes before the file name
    // in the message.
    EXPECT_NE(err.find(text), std::string::npos) << err;
  }
}

TEST_F(ArtTest, BuiltTreeVerifies) {
  std::vector<std::pair<ArtEntry, std::vector<uint8_t>>> built;
  for (const ArtEntry& e : each_kind()) built.push_back({e, build(e)});
  // The whole tree is written before the first check, because verifying the map reads the mapres
  // resources as well as its own file.
  put_mapres(built);
  put(built);
  for (const ArtEntry& e : each_kind()) {
    std::string err;
    EXPECT_TRUE(demo::verify_art_entry(e, game.string(), err)) << err;
  }
}

// The tree's library reader finds entries by id and by name in any case, and refuses a library whose
// directory lies past its end or names data beyond the directory.
TEST_F(ArtTest, TreeReaderFindsEntriesAndRefusesDamagedLibraries) {
  const fs::path lib = game / "RES" / "ZEMOMAIN.QZR";
  fs::create_directories(lib.parent_path());
  // Also called before each damage below, so that every case starts from an intact library of 5
  // data bytes and two entries.
  auto write = [&] {
    ASSERT_TRUE(demo::write_library(lib.string(), {{7, {"R7.QZI", {1, 2, 3}}}, {30000, {"24X24B01.QZI", {9, 8}}}}));
  };
  write();
  std::vector<uint8_t> bytes;
  std::string err;
  ASSERT_TRUE(demo::read_tree_entry(game.string(), "zemomain", "7", bytes, err)) << err;
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
  // Asked for in lower case, stored in upper case.
  ASSERT_TRUE(demo::read_tree_entry(game.string(), "zemomain", "24x24b01.qzi", bytes, err)) << err;
  EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 8}));
  EXPECT_FALSE(demo::read_tree_entry(game.string(), "zemomain", "8", bytes, err));
  EXPECT_EQ(err, "no entry 8 in zemomain");
  EXPECT_FALSE(demo::read_tree_entry(game.string(), "zemopics", "7", bytes, err));
  EXPECT_EQ(err, "no library zemopics");

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // The file ends with the directory's offset in four little-endian bytes. Setting the third of
  // them turns offset 5 into 0x7F0005, or 8323077. The second case removes the 26 bytes before
  // that offset while the entry count stays at two. The third skips 5 data bytes and 10 of
  // signature, base and count to reach the first entry.
  const Case cases[] = {
      {"directory offset past the end", [](std::string& b) { b[b.size() - 2] = 0x7f; }},
      {"cut in the directory", [](std::string& b) { b.erase(b.size() - 30, 26); }},
      {"entry data beyond the directory", [](std::string& b) { b[5 + 10 + 20] = 0x7f; }},   // the first entry's size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write();
    std::string b;
    {
      // The inner block closes the reader before the damaged bytes are written over the same file.
      std::ifstream in(lib, std::ios::binary);
      b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    c.damage(b);
    write_text(lib, b);
    EXPECT_FALSE(demo::read_tree_entry(game.string(), "zemomain", "7", bytes, err));
    EXPECT_EQ(err, "library zemomain is damaged");
  }
}

// A damaged entry fails with its rule.
struct Damage {
  const char* name;
  // Fills in the entry to verify, along with its requirements, and returns the bytes to store for
  // it. Both come from one function because most cases write a source of their own first.
  std::function<std::vector<uint8_t>(ArtTest&, ArtEntry&)> make;
  // The complete error text, compared for equality, so the numbers in it depend on the sources
  // made in the case.
  const char* message;
};

TEST_F(ArtTest, VerifierRefusesDamagedEntries) {
  const Damage cases[] = {
      {"ListOfElevenImages",
       [](ArtTest& t, ArtEntry& e) {
         // The source builds without fault; it is the requirement of 12 images, set with the
         // entry, that the list of eleven breaks.
         std::string src;
         for (int i = 0; i < 11; ++i) src += "image 4 4\nrect 0 0 4 4 70\n";
         write_text(t.data / "l144.img", src);
         e = t.entry("zemomain", "144", "images", "l144.img", {{"images", "12"}});
         return t.build(e);
       },
       "zemomain 144: images: 11 images, 12 wanted"},
      {"FontWithoutSharpS",
       [](ArtTest& t, ArtEntry& e) {
         e = t.entry("zemomain", "21", "font", "font.txt");
         std::vector<uint8_t> b = t.build(e);
         // The good font is read from its own bytes, loses one glyph and is written again, so that
         // nothing else is missing. 0xE1 is the 225 of the message, the sharp s in code page 437.
         static font f;
         std::FILE* s = stream_of(b);
         f.read(s);
         std::fclose(s);
         f.delete_glyph(0xE1);
         s = std::tmpfile();
         f.write(s, FONT_TYPE_BLOCK_SPARE);
         // contents flushes and rewinds the stream itself, so no rewind is needed after the write.
         b = contents(s);
         std::fclose(s);
         return b;
       },
       "zemomain 21: glyph: no glyph for code 225"},
      {"EdgeImageOfAHundredPixels",
       [](ArtTest& t, ArtEntry& e) {
         // Images 0 to 3 are 3 x 3, 4 and 5 are the horizontal edges and 6 and 7 the vertical
         // ones, 3 x 200. Image 4 is 100 wide where 5 has the 320 that the "edges" requirement
         // asks for.
         std::string src;
         for (int k = 0; k < 8; ++k)
           src += k < 4 ? "image 3 3\nrect 0 0 3 3 70\n" : k < 6 ? (k == 4 ? "image 100 3\n" : "image 320 3\n") : "image 3 200\n";
         write_text(t.data / "frame.img", src);
         e = t.entry("zemomain", "304", "images", "frame.img", {{"images", "8"}, {"edges", "320x200"}});
         return t.build(e);
       },
       "zemomain 304: edges: edge image 4 is 100 pixels wide, not 320"},
      {"Index253DiffersInOnePalette",
       [](ArtTest& t, ArtEntry& e) {
         std::ifstream in(t.data / "palette.txt");
         std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // The master palette's text with one more line for index 253, so the picture's palette
         // departs from it at that index alone.
         write_text(t.data / "other.txt", text + "253 60 60 60\n");
         write_text(t.data / "other.pic", "size 64 40\npalette other.txt\nrect 0 0 64 40 253\n");
         e = t.entry("zemopics", "9", "picture", "other.pic");
         return t.build(e);
       },
       "zemopics 9: shared-colour: palette index 253 differs from the master palette"},
      {"DialogBackgroundWithAnOwnColour",
       [](ArtTest& t, ArtEntry& e) {
         // The fill colour 240 passes; the single pixel of colour 100 at (10, 5) is what the
         // message must locate.
         write_text(t.data / "dialog.pic", "size 64 40\nrect 0 0 64 40 240\nrect 10 5 1 1 100\n");
         e = t.entry("zemopics", "9", "picture", "dialog.pic", {{"colours", "shared"}});
         return t.build(e);
       },
       "zemopics 9: colours: colour 100 at (10, 5) is not one every palette shares"},
      {"FilmOfTooFewFrames",
       [](ArtTest& t, ArtEntry& e) {
         // The key really is "frames>": a manifest word such as "frames>=18" is split at its "=",
         // which leaves the ">" on the key and makes 18 a minimum.
         e = t.entry("zemoanis", "56", "cel", "cel.flm", {{"frames>", "18"}});
         return t.build(e);
       },
       "zemoanis 56: frames: 17 frames, at least 18 wanted"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    ArtEntry e;
    // make assigns `e`, so it has to run before put and the verifier use the entry.
    const std::vector<uint8_t> bytes = d.make(*this, e);
    put({{e, bytes}});
    std::string err;
    EXPECT_FALSE(demo::verify_art_entry(e, game.string(), err));
    EXPECT_EQ(err, d.message);
  }
}

// The generated city with its house images, as the map's loader sees it.
std::unique_ptr<map> city(demo::City* out = nullptr) {
  auto m = std::make_unique<map>();
  demo::City c = demo::generate_city(*m, 1935);
  // Groups 10 to 16 get blank images of the right size, a house's cells times MAP_CELL, in the
  // order the city lists them. The house types go along as extras, so that a group and image
  // number in a cell lead to a type.
  for (int g = 10; g <= 16; ++g) {
    demo::ImageSource s;
    for (const demo::HouseImage& h : c.houses)
      if (h.group == g) s.images.push_back(demo::Canvas(h.w * MAP_CELL, h.h * MAP_CELL, 1)), s.extras.push_back(h.type);
    auto* list = new images;
    demo::fill_list(s, *list);
    m->set_group(g, list);
  }
  if (out) *out = c;
  return m;
}

// The first lot header whose house has a type in the set.
house_cell* find_house(map& m, std::initializer_list<int> types, int& hx, int& hy) {
  // The result points to this one static copy, not into the map: a later call overwrites it, and a
  // change to it reaches the map only through set_house. Callers copy it at once. Without a match
  // the result is nullptr and hx and hy keep their values.
  static house_cell found;
  for (int y = 1; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= MAP_WIDTH; ++x) {
      const house_cell h = m.house(x, y);
      // An image byte of 128 or more is negative as int8_t, 0xFF being -1; such a cell is no lot
      // header.
      if (int8_t(h.image) < 0) continue;
      for (int t : types)
        if (m.house_type_of(h.group, h.image) == t) {
          hx = x, hy = y, found = h;
          return &found;
        }
    }
  return nullptr;
}

TEST_F(ArtTest, GeneratedCityReadsBackAndKeepsItsInvariants) {
  auto m = city();
  // Closes the stream also when an ASSERT below leaves the test early.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), std::fclose);
  ASSERT_EQ(m->write(f.get()), 1);
  std::rewind(f.get());
  // The layers are read into a second city and not an empty map, so the house images that their
  // cells refer to are in place.
  auto back = city();
  ASSERT_TRUE(back->read_layers(f.get(), false));
  std::string err;
  ASSERT_TRUE(demo::check_city(*back, err)) << err;
  EXPECT_LE(back->get_block_count(), 48);
  int lots = 0, runs = 0;
  map_location loc;
  // An argument of 1 starts the walk over the lots, 0 goes on with it, and an id of 0 ends it.
  for (int16_t id = back->next_location(1, loc); id; id = back->next_location(0, loc)) {
    ++lots;
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 1199);
    EXPECT_GT(loc.street, 0);
    EXPECT_GT(loc.block, 0);
    EXPECT_GE(loc.house_type, 1);
    EXPECT_LE(loc.house_type, 46);
    // The warehouse types, held to 13 cells; WarehouseOfSize14 breaks this same rule with 7 x 2.
    if (loc.house_type == 12 || loc.house_type == 19 || loc.house_type == 28) {
      EXPECT_LE(loc.house_size, 13);
    }
  }
  // `runs` ends as the largest value in the grid, not a sum; 255 is the most that one byte holds.
  for (int x = 0; x < MAP_GRID_W; ++x)
    for (int y = 0; y < MAP_BLOCK_H; ++y) runs = std::max<int>(runs, back->run_at(x, y));
  EXPECT_GT(lots, 300);
  EXPECT_LE(runs, 255);
  // Each quarter has lots of its own.
  std::array<int, 9> per_quarter{};
  for (int16_t id = back->next_location(1, loc); id; id = back->next_location(0, loc)) ++per_quarter[size_t(loc.quarter)];
  for (int q = 0; q < 9; ++q) EXPECT_GT(per_quarter[size_t(q)], 20) << q;
}

TEST_F(ArtTest, GeneratedCityHasWalksSquaresParksAndWater) {
  demo::City c;
  auto m = city(&c);
  // Every quarter has pavements with walkers' pairs (two neighbours of one class 1 to 4 along it).
  std::array<int, 9> pairs{};
  // Both loops stop one short of the map's edge because the neighbour at x + 1 or y + 1 is read.
  for (int y = 1; y < MAP_HEIGHT; ++y)
    for (int x = 1; x < MAP_WIDTH; ++x) {
      const int16_t k = pedestrian_class(m->street(x, y));
      if (k < 1 || k > 4) continue;
      const bool along_x = k <= 2;
      // Classes 1 and 2 are paired along x, 3 and 4 along y. Cells count from 1, so 1 is taken off
      // before the division; a cell in the second row and second column of quarters gives 1 * 3 +
      // 1 = 4.
      if (pedestrian_class(m->street(along_x ? x + 1 : x, along_x ? y : y + 1)) == k)
        ++pairs[size_t(((y - 1) / MAP_QUARTER_H) * 3 + (x - 1) / MAP_QUARTER_W)];
    }
  for (int q = 0; q < 9; ++q) EXPECT_GT(pairs[size_t(q)], 100) << q;
  // Squares: the walk, the lane and the walk under their nine columns are the street's own; open
  // ground and water carry no lot, and water no traffic.
  int squares = 0, areas = 0, water = 0;
  for (int y = 1; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= MAP_WIDTH; ++x) {
      const street_cell s = m->street(x, y);
      // Water is stored as a road cell and told apart by its tile alone, so the kind is not enough
      // here.
      const bool wet = s.kind == STREET_ROAD && (s.tile == demo::TILE_WATER || s.tile == demo::TILE_WATER_QUAY);
      // One cell with this tile marks a whole square. From it the nine columns run to the right,
      // with the pavement, the lane and the other pavement 3, 4 and 5 rows below.
      if (s.kind == STREET_SQUARE && s.tile == demo::TILE_SQUARE) {
        ++squares;
        for (int k = 0; k < 9; ++k) {
          EXPECT_EQ(pedestrian_class(m->street(x + k, y + 3)), 1);
          EXPECT_EQ(vehicle_class(m->street(x + k, y + 4)), 1);
          EXPECT_EQ(pedestrian_class(m->street(x + k, y + 5)), 2);
        }
      }
      if (s.kind == STREET_PEDESTRIAN) ++areas;
      if (wet) {
        ++water;
        EXPECT_EQ(pedestrian_class(s) + vehicle_class(s), 0);
      }
      if (wet || s.kind == STREET_PEDESTRIAN || s.kind == STREET_SQUARE) {
        EXPECT_EQ(m->ground(x, y).id, 0) << x << "," << y;
      }
    }
  // The squares found in the cells must agree with the count the generator reports.
  EXPECT_EQ(squares, c.squares);
  EXPECT_GE(squares, 3);
  EXPECT_GE(c.parks, 2);
  EXPECT_GT(areas, 2 * 60);
  EXPECT_GT(water, 500);
  // FortyNinthBlock adds its 13 closed cells to this number; if it changes, that case must change
  // too.
  EXPECT_EQ(c.blocks, 36);
}

TEST_F(ArtTest, CityRulesRefuseDamagedMaps) {
  struct Case {
    const char* name;
    std::function<void(map&)> damage;
    const char* rule;
  };
  const Case cases[] = {
      {"WarehouseOfSize14",
       [](map& m) {
         int x = 0, y = 0;
         // A copy of the header is changed and put back. 7 x 2 makes 14 cells, one more than a
         // warehouse may have.
         house_cell h = *find_house(m, {12, 19, 28}, x, y);
         h.w = 7, h.h = 2;
         m.set_house(x, y, h);
       },
       "warehouse: "},
      {"TwoHeadquartersOfType42",
       [](map& m) {
         int x42 = 0, y42 = 0, x43 = 0, y43 = 0;
         const house_cell h42 = *find_house(m, {42}, x42, y42);
         // A house's type follows from its group and image. Giving the house of type 43 those of
         // type 42 makes the second headquarters of type 42.
         house_cell h43 = *find_house(m, {43}, x43, y43);
         h43.group = h42.group, h43.image = h42.image;
         m.set_house(x43, y43, h43);
       },
       "headquarters: 2 headquarters of type 42"},
      {"LotWithoutStreet",
       [](map& m) {
         for (int y = 1; y <= MAP_HEIGHT; ++y)
           for (int x = 1; x <= MAP_WIDTH; ++x)
             if (m.street(x, y).kind == STREET_ROAD && m.street(x, y).tile > 3) m.set_street(x, y, street_cell{STREET_ROAD, 5});
       },
       "lots: House with no Street found 1"},
      {"FortyNinthBlock",
       [](map& m) {
         // 36 + 13 = 49, one above the limit of 48. The centres are three columns apart, x = 3, 6
         // and so on to 39, so the side cells of one never fall on those of the next.
         for (int k = 0; k < 13; ++k) {   // 13 closed cells on top of the city's 36 blocks
           const int x = 3 + k * 3, y = 3;
           m.set_street(x - 1, y, street_cell{STREET_ROAD, 9});
           m.set_street(x + 1, y, street_cell{STREET_ROAD, 9});
           m.set_street(x, y - 1, street_cell{STREET_ROAD, 9});
           m.set_street(x, y + 1, street_cell{STREET_ROAD, 0});
         }
       },
       "blocks: Too many Blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The damage is done in place, so each case needs a city of its own.
    auto m = city();
    c.damage(*m);
    std::string err;
    EXPECT_FALSE(demo::check_city(*m, err));
    // Matches the start of the message, as some cases give just the rule's name.
    EXPECT_EQ(err.rfind(c.rule, 0), 0u) << err;
  }
}

// pngtopnm reads every contact sheet.
TEST_F(ArtTest, ContactSheetsAreReadablePngs) {
  if (std::system("command -v pngtopnm > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pngtopnm";
  std::vector<std::pair<ArtEntry, std::vector<uint8_t>>> built;
  std::string manifest;
  for (const ArtEntry& e : each_kind()) {
    // Left out of the manifest, but put_mapres still adds the resources to the tree because the
    // map's sheet is drawn from it.
    if (e.kind == "mapres") continue;
    built.push_back({e, build(e)});
    manifest += e.library + " " + e.id + " " + e.kind + " " + e.source + " test\n";
  }
  put_mapres(built);
  put(built);
  write_text(data / "MANIFEST", manifest);
  // Inside the game folder, so TearDown removes the sheets too.
  const fs::path out = game / "sheets";
  ASSERT_EQ(demo::write_contact_sheets(game.string(), (data / "MANIFEST").string(), out.string()), 0);
  int sheets = 0;
  for (const auto& p : fs::directory_iterator(out)) {
    int status = -1;
    const std::string head = run_text("pngtopnm " + p.path().string() + " 2>/dev/null | head -c 2", &status);
    // "P6" opens a binary colour PPM, so two bytes show that pngtopnm accepted the sheet.
    EXPECT_EQ(head, "P6") << p.path();
    ++sheets;
  }
  EXPECT_GE(sheets, 5);   // pictures, images, fonts, a film, the cels, the city
}

// Every art entry of the data builds and passes its checks, library by library (the map with the
// resources it reads); ffprobe, which none of us wrote, counts each film's frames and size.
class DataLibrary : public ArtTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DataLibrary, BuildsAndVerifiesAndFfprobeReadsItsFilms) {
  const std::string library = GetParam();
  std::ifstream in(fs::path(ZEMO_DATA_DIR) / "MANIFEST");
  std::string line;
  std::vector<std::pair<ArtEntry, std::vector<uint8_t>>> built;
  // n goes up for skipped lines too, so each entry keeps its true line number in the manifest.
  for (int n = 1; std::getline(in, line); ++n) {
    std::istringstream w(line);
    std::string lib, id, kind, src, loader, word;
    w >> lib >> id >> kind >> src >> loader;
    if (lib.empty() || lib[0] == '#' || !demo::is_art_kind(kind)) continue;
    // The "file" run also takes the mapres entries, since the map is verified against them; no run
    // of their own is listed below.
    if (lib != library && !(library == "file" && lib == "mapres")) continue;
    ArtEntry e{lib, id, kind, src, loader, {}, ZEMO_DATA_DIR, n};
    while (w >> word) {
      // Split at the first "=": "images=12" gives "images" and "12". Words without one are
      // ignored.
      const size_t eq = word.find('=');
      if (eq != std::string::npos) e.req[word.substr(0, eq)] = word.substr(eq + 1);
    }
    built.push_back({e, build(e)});
  }
  // Without this a misspelt library or an unreadable manifest would pass with nothing checked.
  ASSERT_FALSE(built.empty());
  // Named entries take ids of their own here.
  int16_t named = 30000;
  // put converts ids with atoi, which would make every name 0. The ids are changed in `built`
  // itself, so that put and the verifier use the same number; "file" entries keep their path.
  for (auto& [e, b] : built)
    if (!std::all_of(e.id.begin(), e.id.end(), [](char c) { return std::isdigit(uint8_t(c)) != 0; }) &&
        e.library != "file")
      e.id = std::to_string(named++);
  put(built);
  for (const auto& [e, b] : built) {
    std::string err;
    EXPECT_TRUE(demo::verify_art_entry(e, game.string(), err)) << err;
  }

  // Skipping here loses only the film check; the builds and the verifier have already run.
  if (std::system("command -v ffprobe > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
  for (const auto& [e, bytes] : built) {
    if (e.kind != "flc" && e.kind != "cel") continue;
    // The size and the frames its source's "film" line asks for.
    std::ifstream source(fs::path(ZEMO_DATA_DIR) / e.source);
    std::string text, word;
    int fw = 0, fh = 0, speed = 0, count = 0;
    while (std::getline(source, text)) {
      std::istringstream l(text);
      // Stops at the first "film" line with four numbers and leaves words after them, such as "cel
      // 0 0", unread. If no line fits, the numbers can't match a real film and the comparison
      // fails.
      if (l >> word && word == "film" && (l >> fw >> fh >> speed >> count)) break;
    }
    const fs::path file = game / ("F" + e.id + ".FLC");
    write_text(file, std::string(bytes.begin(), bytes.end()));
    // -count_frames makes ffprobe decode the film and count what it gets instead of trusting the
    // header. The output is one line of width, height and frames, such as "64,40,12".
    const std::string got = run_text("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=width,height,nb_read_frames -of csv=p=0 " + file.string());
    EXPECT_EQ(got, std::to_string(fw) + "," + std::to_string(fh) + "," + std::to_string(count) + "\n")
        << e.library << " " << e.id;
  }
}

INSTANTIATE_TEST_SUITE_P(Data, DataLibrary,
                         ::testing::Values("zemomain", "zemopics", "zemoanis", "zemoani2", "zemoani3", "zemoani4", "file"));

}  // namespace
