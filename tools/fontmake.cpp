// fontmake: builds a font file (.QZF) from a readable glyph source through the engine's own font
// code, so that what it writes is what the engine reads.
//   fontmake SOURCE OUT [TYPE]
// SOURCE is a glyph source (the format is described in engine/video/qzfnt.h; tools/data/font8.txt is
// one); OUT the font file to write; TYPE 24, 25 or 26 overrides the source's type. Paths are host
// paths. Errors go to standard error, status 1; a usage error has status 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzfnt.h"
#include "platform/pc.h"
#include "tools/tool_common.h"

namespace {

const char* const kUsage =
    "usage: fontmake SOURCE OUT [TYPE]   the font file OUT (.QZF) from the glyph source SOURCE;\n"
    "                                    TYPE 24, 25 or 26 overrides the source's type\n"
    "       fontmake --help\n";

const char* tool_name() { return "fontmake"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && is_help(argv[1])) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3 || argc > 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (argc == 4 && std::string_view(argv[3]) != "24" && std::string_view(argv[3]) != "25" &&
      std::string_view(argv[3]) != "26")
    usage_fail("the type is 24, 25 or 26, not %s", argv[3]);
  check_output_path(argv[2]);
  pc::boot();
  console_to_stderr();
  vexil_lib.debug_mode = DEBUG_OFF;
  vexil_lib.exit_level = 0;

  std::ifstream in(argv[1], std::ios::binary);
  if (!in) fail("%s: cannot be read", argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();

  static font f;
  uint8_t type = 0;
  std::string error;
  if (!font_parse_source(source, f, type, error)) fail("%s: %s", argv[1], error.c_str());
  if (argc == 4) {
    type = uint8_t(std::atoi(argv[3]));
  }

  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) fail("%s: cannot be written", argv[2]);
  const bool written = f.write(out, type) == 1;
  if (std::fclose(out) != 0 || !written) {
    std::remove(argv[2]);
    fail("%s: writing failed", argv[2]);
  }
  std::printf("%s: type %d, %d glyphs, height %d\n", argv[2], int(type), f.glyph_count(), int(f.max_height));
  return 0;
}
