// Packed blocks: rectangular byte data stored as a 12-byte header (bytes per row, rows, packed size,
// each a 32-bit little-endian integer) and RLE (mode 0) or LZSS (mode 1) data. The mode is not stored:
// the file around the block says which one applies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

enum : int16_t { CMP_RLE = 0, CMP_LZSS = 1 };

// LZSS parameters: ring size, longest match, matches up to this length are sent as literals.
inline constexpr int CMP_RING = 4096;
inline constexpr int CMP_MAX_MATCH = 18;
inline constexpr int CMP_THRESHOLD = 2;
inline constexpr size_t CMP_HEADER_SIZE = 12;

// ---------------------------------------------------------------- writers
// Each returns 1, or 0 when a write (or a seek to patch the packed size) fails. The stream must be
// seekable. Modes other than 0 and 1 write nothing and return 1.

// One block of n bytes as a single row.
int32_t CMP_pack(int16_t mode, std::FILE* stream, const uint8_t* data, int32_t n);
// One block of `rows` rows of `bytes_per_row` bytes; the source advances by bytes_per_row + row_skip.
int32_t CMP_pack_rows(int16_t mode, std::FILE* stream, const uint8_t* data, int32_t bytes_per_row, int32_t rows,
                      int32_t row_skip);

// ---------------------------------------------------------------- decoders
// The stream is positioned at a block. Each returns 1, or 0 when the header or the packed data is
// short, a header field is negative, or the data ends before the block's rows are full. Modes other
// than 0 and 1 read nothing and return 1.
// Row i of the block goes to destination + i * (bytes per row + row_skip); every byte written lies in
// [destination, destination + capacity). Data that would go past a row, past the block's
// rows x bytes per row, or past the capacity is fatal: "Depack too long %ld" with the count of
// decoded bytes reached.
int32_t CMP_unpack(int16_t mode, std::FILE* stream, uint8_t* destination, int32_t row_skip, size_t capacity);
int32_t CMP_unpack_flat(int16_t mode, std::FILE* stream, uint8_t* destination, size_t capacity);

// In-memory block, kept by packed screens: `bytes` is the block's in-memory form, an i32 first word
// (LZSS: the packed size; RLE: the number of rows), the i32 bytes per row, then the packed data.
struct cmp_block {
  std::vector<uint8_t> bytes;
  int32_t rows = 0;   // the header's rows, which the LZSS form does not keep
  size_t packed_size() const { return bytes.size() < 8 ? 0 : bytes.size() - 8; }
};

// Reads one block into `old` (resized, its memory reused) or into a new block when `old` is null.
// Returns the block; on a short read or a bad header returns null and deletes `old`.
cmp_block* load_compress(int16_t mode, std::FILE* stream, cmp_block* old);
// Decodes an in-memory block like CMP_unpack (RLE: the block's rows; LZSS: until the packed data is
// consumed). `ring` is a CMP_RING-byte buffer of the caller's (null: the module's own).
int32_t CMP_unpack_memory(int16_t mode, const cmp_block* block, uint8_t* destination, int32_t row_skip,
                          uint8_t* ring, size_t capacity);

// For decoders into destinations this module does not know (video memory): reads one block and hands
// its rows, each decoded into a buffer, to row(context, y, data, bytes_per_row) in order. RLE decodes
// at most max_rows rows; LZSS decodes the whole block and hands on the rows below max_rows. A block
// with rows wider than max_bytes_per_row returns 0; otherwise the returns and the fatal "Depack too
// long" are CMP_unpack's.
using cmp_row_fn = void (*)(void* context, int32_t y, const uint8_t* row, int32_t bytes_per_row);
int32_t CMP_unpack_rows(int16_t mode, std::FILE* stream, int32_t max_rows, int32_t max_bytes_per_row, cmp_row_fn row,
                        void* context);

// The shared buffer that holds the packed data of every block read and the RLE writer's output.
// It only grows; this frees it. Called by the library's exit handler.
void CMP_free_buffer();
size_t CMP_buffer_capacity();
