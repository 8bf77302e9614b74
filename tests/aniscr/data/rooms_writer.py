#!/usr/bin/env python3
"""Writes the rooms-file fixtures of the sprite-layer tests from the byte layout alone.

Layout (little-endian signed 16-bit throughout): n rooms, n x (x0, y0, x1, y1, h); m items,
m x (x0, y0, x1, y1, image x, image y, image index); k exits, k x (room a, room b, xa, ya, xb, yb).
Run from this folder: python3 rooms_writer.py
"""
import struct


def i16(*values):
    return struct.pack("<%dh" % len(values), *values)


def rooms_file(rooms, items, exits):
    out = i16(len(rooms)) + b"".join(i16(*r) for r in rooms)
    out += i16(len(items)) + b"".join(i16(*i) for i in items)
    out += i16(len(exits)) + b"".join(i16(*e) for e in exits)
    return out


ROOMS = [(0, 60, 320, 200, 100), (320, 60, 640, 200, 120), (0, 200, 640, 400, 150)]
ITEMS = [
    (100, 150, 140, 170, 95, 120, 0),    # image 0, stands in room 0
    (400, 300, 460, 330, 395, 280, 5),   # image index beyond a two-image list
    (200, 250, 220, 260, 0, 0, -1),      # obstacle without image
    (320, 180, 360, 200, 318, 150, 1),   # its corner (320, 200) lies on the edge of all three rooms
]
# Room 0 gets six exits (five to room 1, one to room 2); the seventh is dropped on both sides.
EXITS = [(0, 1, 300 + i, 100, 330 + i, 100) for i in range(5)]
EXITS += [(0, 2, 150, 195, 150, 205), (0, 2, 160, 195, 160, 205), (1, 2, 500, 195, 500, 205)]

GOOD = rooms_file(ROOMS, ITEMS, EXITS)

FIXTURES = {
    "rooms_good.bin": GOOD,
    "rooms_eleven.bin": rooms_file([(0, 0, 64, 40, 10)] * 11, [], []),
    "rooms_ten.bin": rooms_file([(i * 64, 0, i * 64 + 64, 400, 300) for i in range(10)], [], []),
    "rooms_bad_exit.bin": rooms_file(ROOMS, [], [(0, 3, 1, 1, 1, 1)]),
    "rooms_negative_exit.bin": rooms_file(ROOMS, [], [(-1, 0, 1, 1, 1, 1)]),
    "rooms_negative_count.bin": i16(-1),
    # The counts promise more than the block holds.
    "rooms_items_beyond.bin": i16(1) + i16(*ROOMS[0]) + i16(1000) + i16(*ITEMS[0]),
    "rooms_exits_beyond.bin": rooms_file(ROOMS, ITEMS, [])[:-2] + i16(30000),
}
# Cuts inside the counts and inside each kind of record (the tests also cut the good file everywhere).
for n in (1, 2, 11, 32, 33, 47, 90, 187):
    FIXTURES["rooms_cut_%03d.bin" % n] = GOOD[:n]

for name, data in FIXTURES.items():
    with open(name, "wb") as f:
        f.write(data)
