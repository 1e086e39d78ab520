#!/usr/bin/env python3
"""make-fixture.py -- writes the small fixture issue that the tests build their readers from.

Usage: tools/press/make-fixture.py <folder>   (the committed copy lives in tests/support/fixture)

Only the standard library is used: the pictures are indexed PNGs written with zlib and struct.
Every article line says where it is ("1-1 line 007" at both ends), so tests can read positions
back from the screen or from an exported file.
"""

import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 80, 25

# Article line counts by (section, entry); the rest get 1 to 3 lines.
LINE_COUNTS = {(1, 1): 100, (1, 2): 30, (1, 3): 21, (1, 4): 10, (1, 5): 1, (1, 6): 2, (1, 7): 22}

FRAME = 0x09      # bright blue frame
FRAME_DIM = 0x01  # the frame cell at the left end of the label row
LABEL = 0x03      # section labels
TITLE = 0x0F
BLANK = 0x07
LABELS = ["ONE", "TWO", "THREE", "FOUR", "FIVE"]


def blank_rows(rows):
    return [[(" ", BLANK) for _ in range(WIDTH)] for _ in range(rows)]


def put(row, column, text, attr):
    for i, ch in enumerate(text):
        row[column + i] = (ch, attr)


def horizontal(left, fill, right):
    row = [(fill, FRAME) for _ in range(WIDTH)]
    row[0] = (left, FRAME)
    row[WIDTH - 1] = (right, FRAME)
    return row


def footer_rows():
    rows = [horizontal("╠", "═", "╣"), [(" ", BLANK) for _ in range(WIDTH)],
            horizontal("╚", "═", "╝")]
    rows[1][0] = ("║", FRAME_DIM)
    rows[1][WIDTH - 1] = ("║", FRAME)
    for s, label in enumerate(LABELS):
        put(rows[1], 16 * s + 1 + (14 - len(label)) // 2, label, LABEL)
    return rows


def main_rows():
    rows = [horizontal("╔", "═", "╗")]
    for r in range(1, 22):
        row = [(" ", BLANK) for _ in range(WIDTH)]
        row[0] = ("║", FRAME)
        row[WIDTH - 1] = ("║", FRAME)
        rows.append(row)
    put(rows[2], 30, "textzine fixture issue", TITLE)
    put(rows[4], 4, "Plain screens that keep every rule of the menu's contract.", BLANK)
    return rows + footer_rows()


def boxes_rows():
    rows = blank_rows(7)
    for s in range(1, 6):
        for k in range(7):
            put(rows[k], 16 * (s - 1) + 3, f"Entry {s}-{k + 1}", s)
    return rows


def hidden_rows():
    rows = blank_rows(HEIGHT)
    for r in range(HEIGHT):
        for c in range(WIDTH):
            rows[r][c] = ("░▒▓█"[(r + c) % 4], (r * 80 + c) % 256)
    for r in (11, 12, 13):
        put(rows[r], 20, " " * 40, 0x1F)
    put(rows[12], 26, "the hidden screen of the fixture", 0x1E)
    return rows


def screen_text(rows, comment):
    lines = [f"textzine-screen {WIDTH}x{len(rows)}", f"# {comment}", "[text]"]
    lines += ["".join(ch for ch, _ in row).rstrip(" ") for row in rows]
    lines.append("[fg]")
    lines += ["".join(f"{attr & 0x0F:X}" for _, attr in row) for row in rows]
    lines.append("[bg]")
    lines += ["".join(f"{attr >> 4:X}" for _, attr in row) for row in rows]
    return "\n".join(lines) + "\n"


def article_line(section, entry, n):
    label = f"{section}-{entry} line {n:03d}"
    return label.ljust(78 - len(label)) + label


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def indexed_png(palette, pixel):
    """A 320x200 8-bit palette PNG; palette is a list of (r, g, b), pixel(x, y) an index."""
    header = struct.pack(">IIBBBBB", 320, 200, 8, 3, 0, 0, 0)
    raw = bytearray()
    for y in range(200):
        raw.append(0)  # filter type none
        raw.extend(pixel(x, y) for x in range(320))
    plte = b"".join(bytes(entry) for entry in palette)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"PLTE", plte) +
            png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode, **({} if mode == "wb" else {"encoding": "utf-8", "newline": "\n"})) as f:
        f.write(data)


def main(folder):
    write(os.path.join(folder, "issue.ini"),
          "; the fixture issue that the tests build their readers from\n"
          "hidden_sequence = Q,W,E,R\nhidden_screen_xor = 0x5A\n"
          "name = textzine-fixture\ntitle = Fixture\nversion = 0.1\n"
          "; picture 1's index 0 is bright green on purpose: the tests watch the reveal grow on it\n"
          "bright_index0 = true\n"
          "; the hidden screen blinks on purpose: the tests watch its blink\n"
          "hidden_screen_ice = false\n")
    screens = {"main": (main_rows(), "the menu's background and the viewer's frame"),
               "footer": (footer_rows(), "rows 22-24 of the main screen"),
               "boxes": (boxes_rows(), "the five item boxes, 16 columns each"),
               "hidden": (hidden_rows(), "shown after Q W E R on the menu")}
    for name, (rows, comment) in screens.items():
        write(os.path.join(folder, "screens", name + ".screen"), screen_text(rows, comment))
    for section in range(1, 5):
        for entry in range(1, 8):
            count = LINE_COUNTS.get((section, entry), 1 + (section + entry) % 3)
            lines = [article_line(section, entry, n) for n in range(1, count + 1)]
            write(os.path.join(folder, "articles", f"{section}-{entry}.txt"),
                  "\n".join(lines) + "\n")
    # Picture 1: each 20x20 block holds its own block number, so the reveal order shows.
    ramp = [(i, 255 - i, (i * 7) % 256) for i in range(256)]
    write(os.path.join(folder, "pictures", "1.png"),
          indexed_png(ramp, lambda x, y: (y // 20) * 16 + x // 20))
    # Picture 2: diagonal stripes under a palette of its own.
    stripes = [((i * 3) % 256, (i * 5) % 256, 255 - (i * 11) % 256) for i in range(256)]
    write(os.path.join(folder, "pictures", "2.png"),
          indexed_png(stripes, lambda x, y: (x + 2 * y) % 256))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-fixture.py <folder>")
    main(sys.argv[1])
