// qzawrite: builds an animation resource (QZA) from an image list and a readable list of sequences.
//   qzawrite LIST.QZI SEQUENCES.TXT OUT.QZA [NAME]
// SEQUENCES.TXT holds one sequence a line: its steps as IMAGE or IMAGE:DX,DY, separated by blanks;
// '#' starts a comment, "*" alone makes one step per image. Paths are host paths.
// Errors go to standard error, status 1; a usage error has status 2.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "aniscr/aniobj.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzimg.h"
#include "platform/pc.h"
#include "tools/tool_common.h"

namespace {

// Turns each sequence line of a text file into an animation sequence over one image list and
// writes both as a single resource. The image list is read first, because every step's index is
// checked against its count and every step points at one of its images. The sequences are held by
// unique pointers and passed to the writer as a table of raw ones, so they and the list must live
// until the write is done.
const char* tool_name() { return "qzawrite"; }

// One step: "12" or "12:-3,4".
asq_step parse_step(const std::string& word, int line) {
  asq_step s;
  int used = 0;
  // %n stores the characters consumed but is not counted in the result, so 3 means all three
  // numbers were read. Comparing it with the word's length refuses trailing text: "12:-3,4x"
  // consumes 7 of 8.
  if (std::sscanf(word.c_str(), "%hd:%hd,%hd%n", &s.index, &s.dx, &s.dy, &used) == 3 && used == int(word.size()))
    return s;
  s.dx = s.dy = 0;
  if (std::sscanf(word.c_str(), "%hd%n", &s.index, &used) == 1 && used == int(word.size())) return s;
  fail("line %d: not a step: %s", line, word.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const char* const usage =
      "usage: qzawrite LIST.QZI SEQUENCES.TXT OUT.QZA [NAME]   an animation resource from an image list\n"
      "                                                        and a list of sequences\n"
      "       qzawrite --help\n"
      "SEQUENCES.TXT: one sequence a line, its steps as IMAGE or IMAGE:DX,DY; '*' alone makes one\n"
      "step per image; '#' starts a comment.\n";
  if (argc == 2 && is_help(argv[1])) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc < 4 || argc > 5) {
    std::fputs(usage, stderr);
    return 2;
  }
  check_output_path(argv[3]);
  pc::boot();
  console_to_stderr();
  vexil_lib_init(0, nullptr, nullptr);
  vexil_lib.debug_mode = DEBUG_OFF;

  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) fail("%s: cannot be opened", argv[1]);
  images list;
  const int32_t read_ok = list.read(in);
  std::fclose(in);
  if (!read_ok) fail("%s: not an image list", argv[1]);

  std::ifstream text(argv[2]);
  if (!text) fail("%s: cannot be opened", argv[2]);
  std::vector<std::unique_ptr<asq>> seqs;
  std::string line_text;
  for (int line = 1; std::getline(text, line_text); ++line) {
    // A line with only a comment becomes empty here and gives no sequence, yet still counts in the
    // line number that errors report.
    if (const auto hash = line_text.find('#'); hash != std::string::npos) line_text.erase(hash);
    std::istringstream words(line_text);
    std::vector<asq_step> steps;
    std::string w;
    bool all = false;
    while (words >> w) {
      if (w == "*") all = true;
      else steps.push_back(parse_step(w, line));
    }
    if (!all && steps.empty()) continue;
    auto s = std::make_unique<asq>();
    if (all) {
      // Only steps beside the '*' are refused: "* 3" fails, while "* *" just sets the flag twice.
      if (!steps.empty()) fail("line %d: '*' stands alone", line);
      s->from_images(&list);
    } else {
      s->count = int16_t(steps.size());
      s->steps = new asq_step[steps.size()];
      for (size_t i = 0; i < steps.size(); ++i) {
        // parse_step accepts negative numbers and knows no upper limit, so the range is checked
        // here before the image is fetched; with 12 images, 11 is the last valid index.
        if (steps[i].index < 0 || steps[i].index >= list.count())
          fail("line %d: no image %d", line, int(steps[i].index));
        s->steps[i] = steps[i];
        s->steps[i].img = list.get(steps[i].index);
      }
    }
    seqs.push_back(std::move(s));
  }
  if (seqs.empty()) fail("%s: no sequence", argv[2]);

  std::vector<asq*> table;
  for (auto& s : seqs) table.push_back(s.get());
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) fail("%s: cannot be written", argv[3]);
  const int32_t ok = qza_write(out, list, table.data(), uint16_t(table.size()), argc == 5 ? argv[4] : nullptr);
  // Closing comes first so that it happens even after a failed write; it also flushes buffered
  // data, so a full disk may show only here.
  if (std::fclose(out) != 0 || !ok) fail("%s: write failed", argv[3]);
  std::printf("%zu sequences, %d images\n", table.size(), list.count());
  return 0;
}
