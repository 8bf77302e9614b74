// Image and sprite drawing on the current surface (draw_state): grabbing a rectangle into raw or
// planar storage, encoding packed sprites, and drawing images opaque, with colour 0 transparent, in
// parts, as masks and scaled, one loop per frame-buffer model and storage mode. Coordinates are
// frame-buffer coordinates of the current surface; nothing clips. A combination of model and
// storage without a loop of its own draws (or grabs) nothing.
//
// Damaged image data never leads to a write outside the image's rectangle: the size of the data is
// passed with it, and a packed sprite's runs are checked against it and against the image's width
// while they are drawn; a damaged sprite ends the drawing with a coded error of class 3 ("image"),
// fatal at the severe exit level. A rectangle outside the surface ends the program in checked
// builds (ZEMO_CHECKED) as the primitives do; other builds draw nothing of it.
#pragma once

#include <cstdint>

class image;

// Storage modes: IMG_PLANAR, IMG_RAW and IMG_SPRITE of qzimg.h.

// ---------------------------------------------------------------- grabbing
// The w x h rectangle at (x, y) into dst: raw (w x h bytes) on mode X, linear and banked surfaces,
// planar (w x h + 4 bytes) on mode X and linear ones. false, with nothing written, otherwise.
bool gfx_get_image(uint8_t* dst, int x, int y, int w, int h, uint8_t storage);
// Mode X only: the packed-sprite encoding of the rectangle. write 0: the bytes it needs, nothing
// written; write 1: the encoding into dst, which holds the counted size, and 0. 0 on other surfaces.
uint32_t gfx_encode_sprite(uint8_t* dst, int x, int y, int w, int h, int write);

// ---------------------------------------------------------------- drawing
// An image of w x h in a storage mode whose data holds size bytes, top-left corner at (x, y).
// Opaque: mode X planar, raw and sprite; linear planar and raw; banked raw and planar (a sprite's
// transparent runs are written as colour 0).
void gfx_put_image(const uint8_t* data, int x, int y, int w, int h, uint8_t storage, uint32_t size);
// Colour 0 leaves the surface as it is: mode X planar, raw and sprite; linear planar and raw; banked
// planar and raw; four plane buffers planar.
void gfx_put_transparent(const uint8_t* data, int x, int y, int w, int h, uint8_t storage, uint32_t size);
// Raw sources on mode X and banked surfaces: w pixels per row from src, then skip bytes passed
// (the image's width - w, for a part of a wider image).
void gfx_put_part(const uint8_t* src, int x, int y, int w, int h, int skip);
void gfx_put_part_transparent(const uint8_t* src, int x, int y, int w, int h, int skip);
// Masks: colour 0 at every surface pixel whose source pixel is non-zero. The whole raw image on
// linear surfaces; a part of a raw source on mode X, linear and banked surfaces.
void gfx_erase(const uint8_t* data, int x, int y, int w, int h, uint8_t storage, uint32_t size);
void gfx_erase_part(const uint8_t* src, int x, int y, int w, int h, int skip);
// A raw image scaled over round(w x fx) x round(h x fy) pixels, colour 0 transparent, on every
// drawable model; each destination pixel shows the source pixel under its centre.
void gfx_put_scaled(int x, int y, const image& img, float fx, float fy);
