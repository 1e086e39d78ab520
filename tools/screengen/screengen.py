#!/usr/bin/env python3
"""screengen -- draws the issue's four screens and writes them in the .screen text form.

Run it by hand after changing the art, then commit the .screen files it writes:

    tools/screengen/screengen.py [issue folder]     (default: the repository's issue/)

The output depends on nothing but this file, so the same script always writes the same screens.
"""

import pathlib
import sys

# The 16 text colours by their attribute numbers.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, BRIGHT_BLUE, BRIGHT_GREEN, BRIGHT_CYAN = range(8, 12)
BRIGHT_RED, BRIGHT_MAGENTA, YELLOW, WHITE = range(12, 16)

WIDTH = 80
MAIN_ROWS = 25
FOOTER_FIRST_ROW = 22
FOOTER_ROWS = 3
BOX_ROWS = 7
BOX_FIRST_ROW = 15
BOX_COLUMNS = 16
LABEL_ROW = 23
LABEL_SPAN = 14
SECTIONS = 5

# Colours that the menu gives meaning to. Dark red (4) is never used on the main screen or the
# footer: the viewer marks its text cells with red on black.
LABEL_COLOUR = CYAN  # the menu raises the current label to bright cyan
FRAME_SHADED = BLUE  # left and bottom edges of the frame
FRAME_LIT = BRIGHT_BLUE  # top and right edges

ISSUE_NAME = "BLINK BIT"
ISSUE_NUMBER = "01"
ISSUE_DATE = "WINTER 2026"

SECTION_LABELS = ["FEATURES", "WORKSHOP", "REVIEWS", "FICTION", "INFO"]
ENTRY_NAMES = [
    ["Editorial", "Text Modes", "The Attribute", "Code Page 437", "Diskmags", "80 Columns",
     "Preservation"],
    ["Make an Issue", "Box Drawing", "ANSI by Hand", "Shade & Block", "Palettes", "Fixed Width",
     "Scan Codes"],
    ["FIGlet", "tmux", "Midnight Cmdr", "NetHack", "Lynx", "Chafa", "Terminals"],
    ["Sixteen", "Night Shift", "Carrier Lost", "The Blink Bit", "Cursor", "Last Upload",
     "Long Scroll"],
    # The info section opens no pages: its entries are labels, and the sixth is the way out.
    ["Issue 01", "Winter 2026", "\u2190\u2192 sections", "\u2191\u2193 entries", "Enter: read",
     "Quit", "Esc: leave"],
]
ENTRY_INDENT = 2  # columns between a box's left edge and its entry names


class Canvas:
    """A grid of cells, each a character with a foreground and a background colour."""

    def __init__(self, rows, columns=WIDTH, fg=GREY, bg=BLACK):
        self.rows = rows
        self.columns = columns
        self.cells = [[[" ", fg, bg] for _ in range(columns)] for _ in range(rows)]

    def put(self, row, column, text, fg=None, bg=None):
        """Writes text from (row, column); None keeps a cell's colour. Clips at the edges."""
        for i, ch in enumerate(text):
            c = column + i
            if 0 <= row < self.rows and 0 <= c < self.columns:
                cell = self.cells[row][c]
                cell[0] = ch
                if fg is not None:
                    cell[1] = fg
                if bg is not None:
                    cell[2] = bg

    def colour(self, row, column, fg=None, bg=None, count=1):
        for c in range(column, column + count):
            if fg is not None:
                self.cells[row][c][1] = fg
            if bg is not None:
                self.cells[row][c][2] = bg

    def char(self, row, column):
        return self.cells[row][column][0]

    def centre(self, row, text, fg=None, bg=None, left=0, width=None):
        width = self.columns if width is None else width
        self.put(row, left + (width - len(text)) // 2, text, fg, bg)

    def art(self, row, column, lines, fg=None, bg=None, transparent=" "):
        """Copies a drawing; its transparent character leaves the cell below as it is."""
        for r, line in enumerate(lines):
            for i, ch in enumerate(line):
                if ch != transparent:
                    self.put(row + r, column + i, ch, fg(r, i) if callable(fg) else fg, bg)

    def write(self, path, comment):
        lines = [f"textzine-screen {self.columns}x{self.rows}"]
        lines += [f"# {c}" for c in comment.splitlines()]
        lines.append("[text]")
        lines += ["".join(cell[0] for cell in row) for row in self.cells]
        lines.append("[fg]")
        lines += ["".join(f"{cell[1]:X}" for cell in row) for row in self.cells]
        lines.append("[bg]")
        lines += ["".join(f"{cell[2]:X}" for cell in row) for row in self.cells]
        path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def section_left(section):
    """Column of the first cell of section s's box; its label span starts one column later."""
    return BOX_COLUMNS * (section - 1)


# ---------------------------------------------------------------------------------------------
# The masthead's letters, drawn with the half and full blocks, five rows each.

LETTERS = {
    "B": ["██████▄",
          "██   ██",
          "██████▄",
          "██   ██",
          "██████▀"],
    "L": ["██    ",
          "██    ",
          "██    ",
          "██    ",
          "██████"],
    "I": ["██",
          "██",
          "██",
          "██",
          "██"],
    "N": ["███▄ ██",
          "██▀█▄██",
          "██ ▀███",
          "██  ▀██",
          "██   ██"],
    "K": ["██  ▄██",
          "██▄██▀ ",
          "████   ",
          "██ ▀██▄",
          "██   ██"],
    "T": ["██████",
          "  ██  ",
          "  ██  ",
          "  ██  ",
          "  ██  "],
    "S": ["▄██████",
          "██     ",
          "▀█████▄",
          "     ██",
          "██████▀"],
    "A": ["▄█████▄",
          "██   ██",
          "███████",
          "██   ██",
          "██   ██"],
    "F": ["██████",
          "██    ",
          "█████ ",
          "██    ",
          "██    "],
    "R": ["██████▄",
          "██   ██",
          "██████▀",
          "██ ▀█▄ ",
          "██   ██"],
    "O": ["▄█████▄",
          "██   ██",
          "██   ██",
          "██   ██",
          "▀█████▀"],
    "M": ["██▄ ▄██",
          "██▀█▀██",
          "██ ▀ ██",
          "██   ██",
          "██   ██"],
    " ": ["   "] * 5,
    "0": ["▄████▄",
          "██  ██",
          "██  ██",
          "██  ██",
          "▀████▀"],
    "1": [" ▄██",
          "  ██",
          "  ██",
          "  ██",
          " ▄██▄"],
}


def word_art(word, gap=1):
    lines = [""] * 5
    for i, letter in enumerate(word):
        for r in range(5):
            lines[r] += LETTERS[letter][r] + (" " * gap if i < len(word) - 1 else "")
    return lines


# ---------------------------------------------------------------------------------------------
# The main screen, the footer and the boxes.

def frame_colour(row, column):
    """Light falls on the frame from the top right: lit top and right, shaded left and bottom."""
    if column == WIDTH - 1 or row == 0:
        return FRAME_LIT
    return FRAME_SHADED


def draw_frame(screen):
    last = WIDTH - 1
    top = "╔" + "═" * (WIDTH - 2) + "╗"
    screen.put(0, 0, top)
    for row in range(1, MAIN_ROWS - 1):
        screen.put(row, 0, "║")
        screen.put(row, last, "║")
    screen.put(FOOTER_FIRST_ROW, 0, "╠" + "═" * (WIDTH - 2) + "╣")
    screen.put(MAIN_ROWS - 1, 0, "╚" + "═" * (WIDTH - 2) + "╝")
    for row in range(MAIN_ROWS):
        for column in range(WIDTH):
            if screen.char(row, column) != " ":
                screen.colour(row, column, frame_colour(row, column))
    # The running head, which stays above an article in the viewer.
    head = f"╡ {ISSUE_NAME} · ISSUE {ISSUE_NUMBER} · {ISSUE_DATE} ╞"
    start = (WIDTH - len(head)) // 2
    screen.put(0, start, head)
    screen.colour(0, start + 1, fg=BRIGHT_CYAN, count=len(head) - 2)


def draw_labels(screen):
    for s, label in enumerate(SECTION_LABELS, start=1):
        span = section_left(s) + 1
        screen.centre(LABEL_ROW, label, fg=LABEL_COLOUR, left=span, width=LABEL_SPAN)
    # The two cells between neighbouring spans are never re-coloured: a small divider.
    for s in range(1, SECTIONS):
        screen.put(LABEL_ROW, section_left(s + 1) - 1, "░░", fg=FRAME_SHADED)
    screen.colour(LABEL_ROW, 0, fg=FRAME_SHADED)
    screen.colour(LABEL_ROW, WIDTH - 1, fg=FRAME_LIT)


def logo_colour(row, _column):
    return [WHITE, BRIGHT_CYAN, CYAN, BRIGHT_BLUE, BLUE][row]


def draw_shadow(screen, row, column, logo):
    """A soft shadow one cell down and to the right of the letters."""
    for r, line in enumerate(logo):
        for i, ch in enumerate(line):
            below, right = row + r + 1, column + i + 1
            if ch != " " and screen.char(below, right) == " ":
                screen.put(below, right, "░", fg=DARK_GREY)


def draw_masthead(screen):
    logo = word_art(ISSUE_NAME)
    left = 3
    screen.art(2, left, logo, fg=logo_colour)
    draw_shadow(screen, 2, left, logo)
    # The issue number, in a stamp to the right of the name.
    stamp_left = 61
    stamp = ["┌───┤ ISSUE ├───┐",
             "│               │",
             "│               │",
             "│               │",
             "│               │",
             "│               │",
             "└┤ WINTER 2026 ├┘"]
    screen.art(1, stamp_left, stamp, fg=BRIGHT_BLUE)
    screen.colour(1, stamp_left + 6, fg=WHITE, count=5)
    screen.colour(7, stamp_left + 3, fg=WHITE, count=11)
    screen.art(2, stamp_left + 2, word_art(ISSUE_NUMBER, gap=2), fg=logo_colour)

    # A blank row between the captions and the item boxes, which start on row 15.
    screen.centre(8, "a magazine of text-mode culture, made in text mode", fg=GREY)
    draw_attribute_byte(screen, 10)


BIT_CELL = 6  # columns from one bit's left edge to the next


def draw_attribute_byte(screen, row):
    """The colour attribute of a cell, bit by bit, with the bit the magazine is named after."""
    inner = "─" * (BIT_CELL - 1)
    bits = ["┌" + "┬".join([inner] * 8) + "┐",
            "│" + "│".join(f"{b:^{BIT_CELL - 1}}" for b in range(7, -1, -1)) + "│",
            "└" + "┴".join([inner] * 8) + "┘"]
    left = (WIDTH - len(bits[0])) // 2
    screen.art(row, left, bits, fg=DARK_GREY)
    # Each field in its colour, with a caption under it: bit 7, bits 6-4, bits 3-0.
    for text, first_bit, last_bit, colour in (("blink", 7, 7, WHITE),
                                              ("background", 6, 4, BRIGHT_BLUE),
                                              ("foreground", 3, 0, CYAN)):
        start = left + BIT_CELL * (7 - first_bit) + 1
        end = left + BIT_CELL * (8 - last_bit) - 1
        for bit in range(first_bit, last_bit - 1, -1):
            screen.colour(row + 1, left + BIT_CELL * (7 - bit) + BIT_CELL // 2, fg=colour)
        screen.centre(row + 3, text, fg=colour, left=start, width=end - start + 1)


def main_screen():
    screen = Canvas(MAIN_ROWS)
    draw_frame(screen)
    draw_labels(screen)
    draw_masthead(screen)
    return screen


def footer(main):
    strip = Canvas(FOOTER_ROWS)
    strip.cells = [[list(cell) for cell in main.cells[FOOTER_FIRST_ROW + r]]
                   for r in range(FOOTER_ROWS)]
    return strip


def boxes():
    screen = Canvas(BOX_ROWS)
    for s, names in enumerate(ENTRY_NAMES, start=1):
        left = section_left(s)
        for row, name in enumerate(names):
            screen.colour(row, left, fg=s, count=BOX_COLUMNS)
            screen.put(row, left + ENTRY_INDENT, name)
    # The first box's column 0 and the last box's column 79 replace the frame while those boxes
    # are shown, so they carry the frame's side, in its colours.
    for row in range(BOX_ROWS):
        for column in (0, WIDTH - 1):
            screen.put(row, column, "║", fg=frame_colour(BOX_FIRST_ROW + row, column))
    return screen


# ---------------------------------------------------------------------------------------------
# The hidden screen.

STAFF = [
    ("LOWBYTE", "editor", "Counts every byte twice and every comma three times."),
    ("NIBBLE", "features", "Writes the history, four bits at a time."),
    ("HALFBLOCK", "workshop", "Draws with the upper and the lower half, never a mouse."),
    ("SCANLINE", "reviews", "Tried every tool in this issue in a real terminal."),
    ("INKWELL", "fiction", "Keeps each story to one cup of coffee, and the novella to a pot."),
    ("DITHER", "art", "Made the screens, the two pictures and this page."),
]
CARD_WIDTH = 37
CARD_ROWS = 4


def draw_card(screen, row, column, name, role, line):
    inner = CARD_WIDTH - 2
    top = f"┌─ {name} " + "─" * (inner - len(name) - len(role) - 6) + f" {role} ─┐"
    screen.put(row, column, top, fg=BROWN)
    screen.put(row, column + 3, name, fg=YELLOW)
    screen.put(row, column + CARD_WIDTH - 3 - len(role), role, fg=BRIGHT_RED)
    words, lines = line.split(), [""]
    for word in words:
        if len(lines[-1]) + len(word) + 1 > inner - 2:
            lines.append("")
        lines[-1] = (lines[-1] + " " + word).strip()
    for k in range(CARD_ROWS - 2):
        text = lines[k] if k < len(lines) else ""
        screen.put(row + 1 + k, column, "│", fg=BROWN)
        screen.put(row + 1 + k, column + 2, text, fg=GREY)
        screen.put(row + 1 + k, column + CARD_WIDTH - 1, "│", fg=BROWN)
    screen.put(row + CARD_ROWS - 1, column, "└" + "─" * inner + "┘", fg=BROWN)


def hidden_sequence(folder):
    """The four letters of hidden_sequence in the folder's issue.ini, which the staff room names."""
    for line in (folder / "issue.ini").read_text(encoding="utf-8").splitlines():
        key, _, value = line.partition("=")
        if key.strip() == "hidden_sequence":
            return [k.strip().upper() for k in value.split(",")]
    raise SystemExit(f"screengen: {folder / 'issue.ini'} has no hidden_sequence")


def hidden_screen(keys):
    screen = Canvas(MAIN_ROWS)
    title = word_art("STAFF ROOM")
    left = (WIDTH - len(title[0])) // 2
    screen.art(0, left, title, fg=lambda r, _c: [WHITE, YELLOW, YELLOW, BROWN, BROWN][r])
    draw_shadow(screen, 0, left, title)
    screen.centre(6, f"the people behind {ISSUE_NAME} {ISSUE_NUMBER}, under the names they sign with",
                  fg=GREY)
    for n, (name, role, line) in enumerate(STAFF):
        row, column = 8 + CARD_ROWS * (n // 2), 2 + (CARD_WIDTH + 2) * (n % 2)
        draw_card(screen, row, column, name, role, line)
    screen.centre(21, f"You found this room by typing {' '.join(keys)} on the menu. No entry leads here:",
                  fg=GREY)
    screen.centre(22, "pass the word on, the way these things have always traveled.", fg=GREY)
    screen.centre(24, "░▒▓ any key takes you back to the menu ▓▒░", fg=BROWN)
    return screen


def main(argv):
    root = pathlib.Path(__file__).resolve().parents[2]
    folder = pathlib.Path(argv[1]) if len(argv) > 1 else root / "issue"
    screens = folder / "screens"
    screens.mkdir(parents=True, exist_ok=True)
    menu = main_screen()
    menu.write(screens / "main.screen", "the menu's background and the viewer's frame")
    footer(menu).write(screens / "footer.screen", "rows 22-24 of the main screen")
    boxes().write(screens / "boxes.screen", "the five item boxes, 16 columns each")
    keys = hidden_sequence(folder)
    hidden_screen(keys).write(screens / "hidden.screen",
                              f"the staff room, shown after {', '.join(keys)} on the menu")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
