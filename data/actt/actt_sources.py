#!/usr/bin/env python3
# Writes the sources of the street fight's action library (this folder) from a few tables:
# python3 actt_sources.py
import os, math
OUT = os.path.dirname(os.path.abspath(__file__))
def w(name, text):
    open(os.path.join(OUT, name), 'w').write(text)

# ------------------------------------------------------------------ figures
W, H, FEET = 50, 56, 55
MUZZLE = {  # sequence: weapon 0, weapon 1 (x, y above the feet)
    8: ((33, -33), (33, -33)), 9: ((26, -8), (26, -8)), 10: ((-1, -27), (-1, -21)), 11: ((49, -27), (49, -21)),
    14: ((8, -34), (5, -31)), 15: ((40, -34), (43, -31)), 16: ((5, -15), (2, -13)), 17: ((48, -15), (48, -13))}
FACING = {8: 0, 9: 0, 10: -1, 11: 1, 14: -1, 15: 1, 16: -1, 17: 1}
def clamp(v, lo, hi): return max(lo, min(hi, v))

def body(phase, coat, hat, facing, back=False, h=50, feet=FEET, x=25):
    s = f"figure {x} {feet} {h} {phase} {coat} {hat} {facing}\n"
    if back:   # the back of the head under the hat
        s += f"disc {x} {feet - 46} 3 2 4\n"
    return s

def gun(weapon, seq, flash):
    (mx, my) = MUZZLE[seq][min(weapon, 1)]
    tx, ty = clamp(mx, 0, W - 1), clamp(FEET + my, 0, H - 1)
    f = FACING[seq]
    sx, sy = 25 + 6 * (f if f else 1), FEET - 38
    s = f"line {sx} {sy} {tx} {ty} 4\n"
    # the gun: a short dark barrel ending at the muzzle
    dx, dy = tx - sx, ty - sy
    d = max(1.0, math.hypot(dx, dy))
    bx, by = int(round(tx - dx / d * (6 if weapon == 0 else 11))), int(round(ty - dy / d * (6 if weapon == 0 else 11)))
    s += f"line {bx} {by} {tx} {ty} 1\n"
    s += f"line {bx} {by + 1} {tx} {ty + 1} 2\n"
    if weapon == 1:
        s += f"disc {(bx + tx) // 2} {(by + ty) // 2 + 3} 2 1 3\n"
    if flash:
        s += f"disc {tx} {ty} 2 52 58\n"
    return s

def grenade_arm(seq, thrown):
    f = FACING[seq]
    sx, sy = 25 + 6 * (f if f else 1), FEET - 38
    hx, hy = (sx + 4 * (f if f else 1), sy - 12) if not thrown else (sx + 12 * (f if f else 1), sy - 4)
    return f"line {sx} {sy} {hx} {hy} 4\ndisc {hx} {hy} 2 112 116\n" if not thrown else f"line {sx} {sy} {hx} {hy} 4\n"

def figure(rid, weapon, coat, hat, who):
    imgs, seqs = [], {}
    def img(src):
        imgs.append(f"image {W} {H}\n" + src)
        return len(imgs) - 1
    walk = {0: (0, True), 1: (0, False), 2: (-1, False), 3: (1, False)}
    for sq, (f, back) in walk.items():
        seqs[sq] = [img(body(p, coat, hat, f, back)) for p in (0, 2, 4, 6)]
    for sq, walk_seq in zip((4, 5, 6, 7), (1, 0, 2, 3)):
        seqs[sq] = [seqs[walk_seq][0]]
    for sq in (8, 9, 10, 11, 14, 15, 16, 17):
        f = FACING[sq]
        b = body(0, coat, hat, f, sq in (8, 14, 15))
        if weapon == 2:
            a = img(b + grenade_arm(sq, False))
            t = img(b + grenade_arm(sq, True))
            seqs[sq] = [a, a, t, t]
        else:
            a = img(b + gun(weapon, sq, False))
            fl = img(b + gun(weapon, sq, True))
            seqs[sq] = [a, fl, a]
    # dying: hit, kneeling, falling, lying
    d0 = img(body(1, coat, hat, 1) + "disc 27 24 2 208 208\nrect 24 28 3 2 208\n")
    d1 = img(body(3, coat, hat, 1, h=40) + "disc 27 30 2 208 208\n")
    d2 = img(body(5, coat, hat, 1, h=26) + "rect 22 40 5 2 208\n")
    lie = (f"rect 6 49 30 6 {coat + 2}\nrect 6 49 30 1 {coat + 6}\nrect 2 53 6 2 1\n"
           f"disc 41 51 4 160 175\nrect 42 44 10 2 {hat}\nrect 44 41 6 3 {hat}\nrect 20 55 14 1 208\n")
    d3 = img(lie)
    seqs[12] = [d0, d1, d2, d3, d3]
    # selected: facing the player, a hand raised
    s0 = img(body(0, coat, hat, 0) + "line 31 17 35 8 4\ndisc 35 7 2 160 175\n")
    seqs[13] = [s0, seqs[1][0], s0]
    seqs[18] = [img(body(2, coat, hat, 0) + "disc 22 26 2 208 208\ndisc 28 22 1 208 208\n"), seqs[1][0]]
    head = (f"# Anim resource {rid}: {who}. Sequences: 0-3 walking up, down, left, right; 4-7 standing;\n"
            f"# 8-11 and 14-17 aiming up, down, left, right, up-left, up-right, down-left, down-right; 12 dying;\n"
            f"# 13 selected; 18 hit. The feet are the image's bottom row, the man stands at x 25.\n")
    text = head + "".join(imgs)
    for k in range(19):
        text += "seq " + " ".join(str(i) for i in seqs[k]) + "\n"
    return text

KINDS = {0: "a revolver", 1: "a tommy gun", 2: "hand grenades"}
for rid, wpn, coat, hat in ((541, 0, 128, 1), (542, 1, 213, 2), (543, 2, 96, 4)):
    w(f"a{rid}-own{wpn}.ani", figure(rid, wpn, coat, hat, f"one of the player's men with {KINDS[wpn]}, in a coat and hat"))
for rid, wpn, coat, hat in ((736, 0, 16, 2), (737, 1, 192, 1), (738, 2, 1, 16)):
    w(f"a{rid}-enemy{wpn}.ani", figure(rid, wpn, coat, hat, f"an enemy with {KINDS[wpn]}"))

w("a371-bullet.ani", "# Anim resource 371: a bullet (or a thrown grenade) in flight.\nimage 4 4\ndisc 1 1 1 52 60\nseq 0\n")
ex = "# Anim resource 1036: a grenade's explosion: the flash, the fireball and the smoke.\n"
for k in range(7):
    r = 4 + 3 * k
    ex += "image 40 40\n"
    if k < 5:
        ex += f"disc 20 22 {r} 208 210\ndisc 20 22 {max(2, r - 4)} 52 62\n"
    ex += f"noise {360 + k} {20 - r} {22 - r} {2 * r} {2 * r} 130 136 {10 + 8 * k}\n"
ex += "seq * \n".replace("* ", "*")
w("a1036-explosion.ani", ex)

# ------------------------------------------------------------------ status bar
bar = """# Image 78: the fight's status bar: a dark wooden panel with brass fittings, the counter boxes of the
# own men by weapon (x 141, y 8, 25, 42) and of the enemies (292, 21), the places of the loss marks.
image 320 60
vgrad 0 0 320 60 216 213
noise 7801 0 0 320 60 214 217 12
bevel 0 0 320 60 222 215 213 2
inset 2 1 22 16 213 212 212 1
inset 138 6 26 18 213 212 212 1
inset 138 23 26 18 213 212 212 1
inset 138 40 26 18 213 212 212 1
inset 289 19 26 18 213 212 212 1
inset 266 13 24 24 213 212 212 1
inset 4 36 82 20 219 216 214 1
inset 243 36 76 20 219 216 214 1
text DejaVuSans-Bold.ttf 7 30 4 247 1 "ZEMO-CITY"
text DejaVuSans.ttf 7 104 10 253 1 "MP"
text DejaVuSans.ttf 7 94 27 253 1 "Revolver"
text DejaVuSans.ttf 7 92 44 253 1 "Granaten"
text DejaVuSans.ttf 7 190 24 253 1 "Gegner"
text DejaVuSans.ttf 7 30 22 253 1 "Verluste"
"""
w("i078-bar.img", bar)
icons = {79: ("a revolver", "rect 3 5 12 3 2\nrect 3 8 4 5 3\nrect 14 4 3 2 4\n"),
         353: ("a tommy gun", "rect 1 5 17 3 2\nrect 2 8 4 4 3\ndisc 10 10 3 1 4\n"),
         355: ("a hand grenade", "disc 10 8 5 112 118\nrect 9 1 3 3 4\nline 7 6 13 6 113\nline 7 9 13 9 113\n")}
for rid, (what, src) in icons.items():
    w(f"i{rid:03d}-icon.img", f"# Image {rid}: the weapon icon of {what}.\nimage 20 14\n" + src)
for d in range(10):
    w(f"i{356 + d}-digit.img", f"# Image {356 + d}: the digit {d} of the status bar.\nimage 10 14\n"
      f"text DejaVuSans-Bold.ttf 11 1 0 247 1 \"{d}\"\n")
w("i366-status.img", "# Image 366: the gang fight's status picture: a fedora over crossed revolvers.\nimage 22 20\n"
  "line 2 18 19 8 2\nline 2 8 19 18 2\nrect 4 7 14 2 1\nrect 7 2 8 5 1\nrect 7 4 8 1 208\n")
w("i367-status.img", "# Image 367: the raid's status picture: a police badge.\nimage 22 20\n"
  "disc 11 10 8 48 62\ndisc 11 10 4 16 24\nrect 10 2 2 16 52\n")
w("i369-loss.img", "# Image 369: a loss mark: a small black cross with a red rim.\nimage 10 10\n"
  "line 1 1 8 8 208\nline 8 1 1 8 208\nline 2 1 8 7 1\nline 7 1 1 7 1\n")
w("i372-marker.img", "# Image 372: the selection marker drawn above the selected man.\nimage 10 6\n"
  "rect 0 0 10 2 209\nrect 2 2 6 2 209\nrect 4 4 2 2 209\n")

# ------------------------------------------------------------------ the three locations
def bricks(x, y, wd, ht, c1, c2, seed, mortar=213):
    s = f"vgrad {x} {y} {wd} {ht} {c1} {c2}\nnoise {seed} {x} {y} {wd} {ht} {c1} {c1 + 3} 14\n"
    for j in range(y, y + ht, 8):
        s += f"rect {x} {j} {wd} 1 {mortar}\n"
        off = 0 if ((j - y) // 8) % 2 == 0 else 8
        for i in range(x + off, x + wd, 16):
            s += f"rect {i} {j} 1 8 {mortar}\n"
    return s

def cobbles(x, y, wd, ht, c1, c2, seed, size=10):
    # rows of stones with dark joints, lighter towards the front, set off by half a stone per row
    s = f"vgrad {x} {y} {wd} {ht} {c1} {c2}\nnoise {seed} {x} {y} {wd} {ht} {c1} {c1 + 3} 30\n"
    j, row = y, 0
    while j < y + ht:
        hh = size // 2 + (j - y) * size // (2 * ht) + 2
        s += f"rect {x} {j} {wd} 1 {c1 - 2 if c1 > 129 else 1}\n"
        off = (row % 2) * size // 2
        for i in range(x + off, x + wd, size + 2):
            s += f"rect {i} {j} 1 {hh} {c1 - 2 if c1 > 129 else 1}\n"
        j += hh
        row += 1
    return s

YARGS = {"rect": [2], "vgrad": [2], "hgrad": [2], "bevel": [2], "inset": [2], "deco": [2], "checker": [2],
         "vdither": [2], "hdither": [2], "disc": [2], "ring": [2], "line": [2, 4], "light": [2], "text": [4],
         "noise": [3], "stars": [4], "skyline": [3], "window": [2]}
def shifted(src, d, tail):
    # The picture moved up by d lines (the wall's top leaves the picture), then the tail drawn.
    out = []
    for line in src.split("\n"):
        w_ = line.split(" ")
        if w_ and w_[0] in YARGS:
            for k in YARGS[w_[0]]:
                w_[k] = str(int(w_[k]) - d)
        out.append(" ".join(w_))
    return "\n".join(out) + tail

# kind 0: the warehouse yard at the docks
s = "# Picture 1038: the warehouse yard at the docks by night: the brick front with its loading doors and\n" \
    "# ramp, lamps over the doors, the cobbled yard with rails, and the quay with the black water.\nsize 640 400\n"
s += "vgrad 0 0 640 40 16 22\nstars 10381 40 0 0 640 30 29 247\n"
s += bricks(0, 20, 640, 110, 82, 90, 10382)
for dx in (60, 260, 460):
    s += f"bevel {dx} 50 120 80 215 214 213 2\n"
    for k in range(1, 6):
        s += f"rect {dx + 20 * k} 52 1 76 213\n"
    s += f"disc {dx + 60} 40 4 52 62\nlight {dx + 60} 44 90 50 90 52 58\n"
s += "rect 0 126 640 6 140\nbevel 40 118 560 14 136 134 132 1\n"
s += "rect 0 18 640 4 212\nbevel 206 24 228 20 2 4 1 1\n"
s += "text DejaVuSans-Bold.ttf 12 216 27 60 1 \"HAFENLAGER ZEMO & SÖHNE\"\n"
for x in range(20, 640, 40):
    if not any(dx - 10 < x < dx + 124 for dx in (60, 260, 460)):
        s += f"inset {x} 60 16 24 16 20 24 1\nrect {x + 7} 60 1 24 213\n"
s += "rect 596 34 3 96 1\nline 598 34 520 40 1\nline 520 40 520 70 2\nrect 516 70 8 6 4\n"
s += cobbles(0, 132, 640, 268, 130, 134, 10383)
for px, py, pw in ((120, 170, 60), (300, 280, 90), (520, 310, 50), (60, 320, 40)):
    for k in range(4):
        s += f"rect {px + k * 4} {py + k} {pw - k * 8} 1 {226 + k % 3}\n"
        s += f"rect {px + k * 4} {py + 7 - k} {pw - k * 8} 1 {226 + k % 3}\n"
s += "rect 0 220 640 3 140\nrect 0 232 640 3 140\n"
for i in range(0, 640, 14):
    s += f"rect {i} 219 6 17 214\n"
s += "vgrad 0 352 640 48 224 231\nrect 0 348 640 6 136\nnoise 10384 0 356 640 44 225 229 8\n"
for i in (80, 240, 400, 560):
    s += f"rect {i} 338 10 14 1\nrect {i - 2} 336 14 3 4\n"
s += "noise 10385 0 140 640 200 131 128 2\n"
w("p1038-docks.pic", shifted(s, 70, "vgrad 0 322 640 78 224 231\nnoise 10386 0 326 640 74 225 229 8\n"))
w("p1037-docksfront.pic", "# Picture 1037: the yard's foreground: the mooring posts and chains along the quay.\nsize 640 400\n" +
  "".join(f"rect {i} 298 12 32 2\nrect {i + 2} 298 3 32 4\nrect {i - 2} 296 16 3 5\nline {i + 12} 310 {i + 80} 314 3\n"
          for i in (20, 180, 340, 500)))

# kind 1: the alley behind the club
s = "# Picture 1039: the alley behind the club: brick walls, the back door under its lamp, fire escapes,\n" \
    "# the glow of the neon sign on the wet cobbles, rubbish by the walls.\nsize 640 400\n"
s += "vgrad 0 0 640 30 16 20\n"
s += bricks(0, 0, 640, 150, 80, 86, 10391)
for x in (40, 200, 420, 560):
    s += f"inset {x} 20 36 46 16 20 24 2\nrect {x + 17} 20 2 46 213\nrect {x} 42 36 2 213\n"
s += "bevel 300 60 52 92 215 214 213 2\nrect 344 108 4 4 212\ndisc 326 48 4 52 62\nlight 326 52 90 60 100 52 58\n"
for x in (90, 460):
    s += f"rect {x} 0 110 2 6\nrect {x} 40 110 2 6\nrect {x} 80 110 2 6\n"
    for k in range(0, 111, 10):
        s += f"rect {x + k} 0 1 82 5\n"
    for k in range(0, 68, 6):
        s += f"rect {x + 100} {84 + k} 7 1 5\n"
    s += f"line {x + 100} 82 {x + 100} 150 6\nline {x + 106} 82 {x + 106} 150 6\n"
s += "text DejaVuSans-Bold.ttf 14 150 100 208 2 \"BLUE MOON\"\nlight 200 110 90 80 140 176 182\n"
s += "rect 0 150 640 4 140\n" + cobbles(0, 154, 640, 246, 130, 132, 10392, 12)
s += "light 220 180 90 120 200 176 179\nlight 326 160 90 80 120 52 55\n"
s += "rect 560 150 30 10 1\nnoise 10393 556 100 40 50 132 136 8\n"
for px, py, pw, c in ((180, 230, 80, 178), (300, 300, 60, 52), (470, 350, 90, 129), (80, 330, 50, 129)):
    for k in range(4):
        s += f"rect {px + k * 5} {py + k} {pw - k * 10} 1 {c + k}\n"
        s += f"rect {px + k * 5} {py + 7 - k} {pw - k * 10} 1 {c + k}\n"
w("p1039-alley.pic", shifted(s, 80, cobbles(0, 320, 640, 80, 131, 132, 10394, 12)))
w("p1040-alleyfront.pic", "# Picture 1040: the alley's foreground: a low iron railing and a lamp post at the front.\nsize 640 400\n"
  + "rect 0 372 640 3 2\nrect 0 388 640 2 2\n" + "".join(f"rect {i} 372 3 28 2\n" for i in range(0, 640, 24))
  + "rect 470 250 6 150 2\nrect 466 396 14 4 1\ndisc 473 246 6 52 62\n")

# kind 2: the headquarters' hall
s = "# Picture 1041: the headquarters' hall: panelled walls with portraits, the staircase at the back,\n" \
    "# the safe, columns and a marble floor.\nsize 640 400\n"
s += "vgrad 0 0 640 140 215 219\nhdither 0 0 640 140 216 217 0.2 0.4\n"
for x in range(0, 640, 40):
    s += f"bevel {x + 4} 70 32 60 218 217 214 1\n"
s += "deco 0 0 640 10 212 215\n"
for x, c in ((60, 80), (180, 112), (420, 192), (540, 176)):
    s += f"bevel {x} 20 40 44 212 48 212 2\nvgrad {x + 4} 24 32 36 {c} {c + 6}\ndisc {x + 20} 36 6 160 172\n"
s += "bevel 270 10 100 130 222 219 214 2\n"
for k in range(10):
    s += f"rect {272 + 4 * k} {128 - 12 * k} {96 - 8 * k} 12 {220 - k % 3}\n"
s += "bevel 590 80 40 52 134 140 128 2\ndisc 610 106 6 128 140\n"
s += "checker 0 140 640 260 140 143 20\nnoise 10411 0 140 640 260 139 144 8\n"
for j in range(140, 400, 20):
    s += f"rect 0 {j} 640 1 136\n"
for i in range(0, 640, 20):
    s += f"rect {i} 140 1 260 137\n"
s += "bevel 176 216 288 98 60 52 48 2\nvgrad 182 222 276 86 82 86\ndeco 182 222 276 6 52 84\ndeco 182 302 276 6 52 84\n"
s += "disc 320 265 22 84 88\nring 320 265 22 52\nring 320 265 14 52\n"
for x in (120, 520):
    s += f"bevel {x} 24 30 126 146 142 134 2\nbevel {x - 4} 14 38 12 148 144 136 2\nbevel {x - 4} 144 38 8 148 144 136 2\n"
    for k in range(4):
        s += f"rect {x + 5 + 6 * k} 28 1 116 138\n"
s += "line 320 0 320 30 4\ndisc 320 34 8 52 62\nlight 320 40 90 120 200 52 56\n"
s += "line 270 138 370 10 222\nline 274 138 374 10 214\n"
w("p1041-hall.pic", shifted(s, 70, "checker 0 330 640 70 140 143 20\nnoise 10412 0 330 640 70 139 144 8\n" + "".join(f"rect {i} 330 1 70 137\n" for i in range(0, 640, 20)) + "rect 0 340 640 1 136\nrect 0 360 640 1 136\nrect 0 380 640 1 136\n"))
w("p1042-hallfront.pic", "# Picture 1042: the hall's foreground: the marble balustrade along the front.\nsize 640 400\n"
  + "bevel 0 374 640 8 144 140 134 1\nbevel 0 394 640 6 144 140 134 1\n"
  + "".join(f"bevel {i} 382 8 12 142 138 132 1\n" for i in range(4, 640, 20)))

# ------------------------------------------------------------------ items
items0 = """# Image list 538: the obstacles of the yard: 0 a stack of crates, 1 a barrel, 2 a lorry, 3 sacks,
# 4 a single crate.
image 56 48
bevel 0 16 28 32 218 216 214 2
bevel 28 16 28 32 218 216 214 2
bevel 10 0 30 18 219 217 214 2
line 0 16 28 48 214
line 28 16 56 48 214
image 24 32
vgrad 0 0 24 32 90 84
rect 0 4 24 2 3
rect 0 26 24 2 3
disc 12 2 3 86 90
image 130 64
bevel 0 14 90 40 18 16 16 2
bevel 90 24 40 30 20 18 16 2
inset 96 28 22 12 22 26 30 1
disc 22 56 8 1 4
disc 104 56 8 1 4
text DejaVuSans-Bold.ttf 8 10 26 48 1 "ZEMO TRANSPORT"
image 44 26
disc 10 16 10 52 56
disc 24 14 10 54 58
disc 36 17 8 52 56
image 30 28
bevel 0 0 30 28 218 216 214 2
line 0 0 30 28 214
line 30 0 0 28 214
"""
w("l538-dockitems.img", items0)
items1 = """# Image list 1029: the obstacles of the alley: 0 rubbish bins, 1 crates of empty bottles, 2 a parked
# sedan, 3 a heap of rubbish.
image 36 34
vgrad 0 4 16 30 130 136
vgrad 18 6 16 28 130 136
rect 0 2 16 3 138
rect 18 4 16 3 138
image 40 30
bevel 0 10 40 20 217 215 213 1
bevel 4 0 32 12 217 215 213 1
disc 10 14 2 112 118
disc 20 14 2 112 118
disc 30 14 2 112 118
image 120 54
bevel 10 4 70 22 1 2 1 1
bevel 0 20 120 26 2 4 1 2
inset 18 8 24 14 20 24 28 1
inset 48 8 24 14 20 24 28 1
disc 24 46 8 1 4
disc 96 46 8 1 4
rect 112 26 6 4 52
image 40 20
disc 12 14 8 128 134
disc 26 12 9 112 116
disc 34 15 5 80 86
"""
w("l1029-alleyitems.img", items1)
items2 = """# Image list 1033: the obstacles of the hall: 0 a desk, 1 a leather sofa, 2 a palm in its pot,
# 3 a column's foot.
image 60 36
bevel 0 8 60 28 219 217 214 2
rect 0 8 60 3 222
rect 6 0 14 8 253
disc 48 4 4 52 60
image 64 32
bevel 0 0 64 14 82 84 80 2
bevel 0 12 64 20 84 86 82 2
image 30 44
vgrad 6 30 18 14 84 80
line 15 30 4 6 112
line 15 30 26 4 114
line 15 30 10 0 116
line 15 30 22 2 118
line 15 30 2 16 112
line 15 30 28 14 114
image 34 24
bevel 0 0 34 24 142 138 132 2
"""
w("l1033-hallitems.img", items2)

# ------------------------------------------------------------------ rooms
SHIFT = {352: 70, 1030: 80, 1034: 70}
def rooms_text(title, rooms, items, exits):
    n = int(title.split()[1].rstrip(":"))
    d = SHIFT[n]
    if n == 352:   # the quay moves up with the yard, and the posts of the foreground with it
        rooms = [(a, b - d, c, e - d, h) for (a, b, c, e, h) in rooms]
    else:          # the front rooms reach down to the railing of the foreground
        rooms = [(a, b - d, c, e - d if e < 390 else e, h + d) for (a, b, c, e, h) in rooms]
    items = [(a, b - d, c, e - d, f, g - d, k) for (a, b, c, e, f, g, k) in items]
    exits = [(a, b, c, e - d, f, g - d) for (a, b, c, e, f, g) in exits]
    t = f"# {title}\n# room X0 Y0 X1 Y1 H (front = Y0 + H); item X0 Y0 X1 Y1 IMAGE-X IMAGE-Y IMAGE; exit A B XA YA XB YB\n"
    t += "".join("room %d %d %d %d %d\n" % r for r in rooms)
    t += "".join("item %d %d %d %d %d %d %d\n" % i for i in items)
    t += "".join("exit %d %d %d %d %d %d\n" % e for e in exits)
    return t

w("r352-docks.rooms", rooms_text("Rooms 352: the yard in front of the warehouse, the rails and the quay.",
    [(20, 132, 330, 218, 120), (330, 132, 620, 218, 120), (20, 236, 330, 396, 132), (330, 236, 620, 396, 132)],
    [(100, 180, 156, 196, 100, 148, 0), (400, 190, 424, 200, 400, 168, 1), (480, 166, 610, 182, 480, 118, 2),
     (160, 300, 204, 314, 160, 288, 3), (420, 320, 450, 332, 420, 304, 4), (250, 280, 274, 290, 250, 258, 1)],
    [(0, 1, 320, 170, 340, 170), (0, 2, 180, 214, 180, 240), (1, 3, 460, 214, 460, 240), (2, 3, 320, 320, 340, 320)]))
w("r1030-alley.rooms", rooms_text("Rooms 1030: the alley in front of the back door, its two ends and the pavement.",
    [(20, 154, 220, 262, 220), (220, 154, 420, 262, 220), (420, 154, 620, 262, 220), (20, 262, 320, 396, 110),
     (320, 262, 620, 396, 110)],
    [(40, 172, 76, 184, 40, 150, 0), (240, 168, 280, 180, 240, 150, 1), (470, 200, 590, 220, 470, 166, 2),
     (120, 320, 160, 330, 120, 310, 3), (520, 330, 556, 342, 520, 308, 0)],
    [(0, 1, 210, 200, 230, 200), (1, 2, 410, 200, 430, 200), (0, 3, 120, 258, 120, 266), (1, 3, 260, 258, 260, 266),
     (1, 4, 380, 258, 380, 266), (2, 4, 500, 258, 500, 266), (3, 4, 310, 330, 330, 330)]))
w("r1034-hall.rooms", rooms_text("Rooms 1034: the hall before the staircase, its two wings, the carpet and the front.",
    [(20, 140, 260, 220, 240), (260, 140, 380, 220, 240), (380, 140, 620, 220, 240), (20, 220, 620, 316, 160),
     (20, 316, 320, 396, 58), (320, 316, 620, 396, 58)],
    [(60, 190, 120, 204, 60, 168, 0), (460, 186, 524, 200, 460, 168, 1), (230, 250, 260, 262, 230, 218, 2),
     (120, 140, 150, 150, 120, 126, 3), (520, 140, 550, 150, 520, 126, 3), (400, 350, 460, 364, 400, 328, 0)],
    [(0, 1, 250, 180, 270, 180), (1, 2, 370, 180, 390, 180), (0, 3, 140, 216, 140, 224), (2, 3, 500, 216, 500, 224),
     (3, 4, 160, 312, 160, 320), (3, 5, 480, 312, 480, 320), (4, 5, 310, 356, 330, 356)]))
print("ok")
