// PCX and IFF picture files: 8-bit PCX with its runs and 256-colour palette (read and write), IFF
// ILBM and PBM with ByteRun1 bodies (read), and the information record of a picture file.
// The readers decode into a plain 8-bit buffer; the surface code puts that buffer on a surface.
// Palettes travel as 768 bytes of 6-bit red, green and blue (palette::colours, palette::set_rgb).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

class palette;

// Picture kinds; their file extensions "QZP", "PCX", "IFF", "LBM".
enum : int16_t { PIC_KIND_QZP = 0, PIC_KIND_PCX = 1, PIC_KIND_IFF = 2, PIC_KIND_LBM = 3 };
// The extension of a kind, nullptr for other kinds.
const char* PIC_extension(int16_t kind);

inline constexpr size_t PCX_HEADER_SIZE = 128;
inline constexpr size_t PIC_PALETTE_BYTES = 768;
// The longest IFF row the reader decodes.
inline constexpr uint16_t IFF_MAX_WIDTH = 2048;
inline constexpr uint8_t IFF_MAX_PLANES = 8;

// Where a reader puts a picture: a buffer of rows of stride bytes, width x height pixels, with the
// picture's top-left corner at (x, y). A picture that does not fit is refused. The palette, when
// given (768 bytes), receives the file's colours; a file without colours leaves it as it is.
struct pic_target {
  uint8_t* pixels = nullptr;
  uint32_t stride = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint8_t* palette = nullptr;
};

// A picture read whole: width x height pixels, rows top to bottom.
struct pic_bitmap {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> pixels;
  uint8_t palette[PIC_PALETTE_BYTES] = {};
  bool has_palette = false;
};

// The information record of a picture file, seven 16-bit values.
struct pic_info {
  int16_t kind = 0;          // PIC_KIND_QZP or PIC_KIND_PCX
  int16_t width = 0;
  int16_t height = 0;
  int16_t colours = 0;
  int16_t palette = 0;       // 1 when the file holds colours
  int16_t version = 0;       // QZP: the body type byte; PCX: the version byte
  int16_t compression = 0;   // QZP: 1 for body types 13 and 14; PCX: the encoding byte
};

// The readers return 1, or 0 with the error location and class set (3 WRONG FILE FORMAT for a
// damaged or truncated file or one that does not fit the target, 4 WRONG VERSION for a PCX file
// that is not 8-bit single-plane); a caller that must not go on calls fail_on_error. Every run and
// size is checked against the file and the target: nothing is written outside the target's rows.
//
// PCX: the picture is x max - x min + 1 wide; a row's further bytes (the pad up to the bytes per
// line) are dropped. A run may continue into the next row. The palette is read when the byte 769
// bytes before the end of the stream is 0Ch. The rest of the stream is the picture.
int PIC_read_pcx(std::FILE* stream, const pic_target& target);
int PIC_read_pcx(std::FILE* stream, pic_bitmap& out);
// IFF (FORM ILBM or PBM, BMHD, CMAP and BODY needed; other chunks skipped, every chunk of odd size
// followed by its pad byte): at most 8 planes and 2048 pixels a row, ByteRun1 bodies only
// (compression 0 is logged as "NOT COMPRESSED" and refused). An ILBM mask plane is passed over; a
// PBM body is chunky, one byte per pixel. The palette is always set, colours the CMAP does not cover
// to black. The chunk names are logged.
int PIC_read_iff(std::FILE* stream, const pic_target& target);
int PIC_read_iff(std::FILE* stream, pic_bitmap& out);

// The constant fields of a PCX header: manufacturer 10, version 5, encoding 1, 8 bits, 300 x 300
// dpi, one plane, palette information 1 and the maker's text at offset 70; the rest zero.
void PIC_pcx_header(uint8_t header[PCX_HEADER_SIZE]);
// One row of PCX runs into out (at least 2 x w bytes); the bytes written.
size_t PIC_pcx_encode_row(const uint8_t* row, uint16_t w, uint8_t* out);
// Gives row `row` of the picture, w pixels into out.
using pcx_row_source = std::function<void(uint16_t row, uint8_t* out)>;
// Writes a w x h PCX file (bytes per line w) and, when palette is given (768 6-bit values), the
// byte 0Ch and the colours times 4. 1, or 0 with error class 2 when a write fails (class 3 when w
// or h is 0).
int PIC_write_pcx(std::FILE* stream, uint16_t w, uint16_t h, const pcx_row_source& rows, const uint8_t* palette);
int PIC_write_pcx(std::FILE* stream, const uint8_t* pixels, uint32_t stride, uint16_t w, uint16_t h,
                  const uint8_t* palette);

// The information of a PCX file at the stream's position (the palette test looks at the stream's
// end). 1, or 0 when the header is short.
int PIC_info_pcx(std::FILE* stream, pic_info& info);
// The information of a QZP picture at the stream's position: envelope skipped, palette chunk
// tested, body type 9 320 x 200, others their stored size. 1, or 0 when the body is short.
int PIC_info_qzp(std::FILE* stream, pic_info& info);
// The information of the named file by its extension (the text after the first dot, any case):
// "QZP" or "PCX". No dot is fatal "Unknown pic %s", another extension fatal "Unknown pictype %s".
// 0 when the file does not open (below the severe exit level) or is short.
int PIC_info(const char* name, pic_info& info);
// PIC_info of "%s.%s".
int PIC_info_file(const char* base, const char* ext, pic_info& info);

// Pictures on the current surface (any model), by kind. PCX and IFF are read whole and put pixel by
// pixel at (x, y); a picture that reaches past the surface's frame buffer is refused (class 3). Their
// colours go into pal (256 from colour 0) when the file has them. QZP goes through
// SCR_load_pic_stream. Other kinds read nothing and give 1. 1, or 0 when the reader failed.
int PIC_load(int16_t x, int16_t y, std::FILE* stream, palette* pal, int16_t kind);
// "%s.%s" with the kind's extension; 0 when it does not open (below the severe exit level).
int PIC_load_file(int16_t x, int16_t y, const char* base, palette* pal, int16_t kind);
// The w x h rectangle at (x, y) of the current surface: PCX (with pal's colours when with_palette is
// set), or QZP (the palette chunk when asked, then SCR_save_pic with the compress mode). Other kinds
// write nothing and give 1. 1, or 0 when a write failed.
int PIC_save(int16_t x, int16_t y, int16_t w, int16_t h, std::FILE* stream, palette* pal, int16_t kind,
             int16_t compress, int16_t with_palette);
int PIC_save_file(int16_t x, int16_t y, int16_t w, int16_t h, const char* base, palette* pal, int16_t kind,
                  int16_t compress, int16_t with_palette);
