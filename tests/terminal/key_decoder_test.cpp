// key_decoder_test.cpp -- every key sequence a terminal sends, and the wait that tells Esc apart
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace textzine::terminal {

// Feeds byte strings to a fresh KeyDecoder and compares the key events that come out with tables
// of expected ones. CASES gives all its bytes the same instant and then lets a second pass, so it
// checks meaning alone; TIMING_CASES gives each byte its own time and checks what has been decided
// at a chosen moment. Times are offsets from a zero time point handed to the decoder, so no test
// here has to sleep. Expected events are built with key and BREAK, and PrintTo and printable make
// a mismatch readable.
void PrintTo(const KeyEvent& event, std::ostream* os) {
    // The kind's numeric value is the index, so these names must stand in the order of the
    // enumerators, and a new kind needs a name here or the lookup runs past the array.
    static constexpr const char* KINDS[] = {"key", "break"};
    *os << KINDS[static_cast<int>(event.kind)];
    // A break has no scan code, only the filler 0 in BREAK, so the code is printed for keys alone:
    // F1 comes out as "key 0x3b". Hex is sticky on a stream, hence the return to decimal.
    if (event.kind == KeyEvent::Kind::key) {
        *os << " 0x" << std::hex << static_cast<int>(event.code) << std::dec;
    }
}

namespace {

using namespace std::chrono_literals;

const KeyEvent BREAK{KeyEvent::Kind::break_key, 0};
KeyEvent key(ScanCode code) {
    return {KeyEvent::Kind::key, code};
}

// The scan codes the tests expect, written out from the PC's key table rather than taken from
// the reader's own, so that a wrong code there shows here.
constexpr ScanCode INS = 0x52, DEL = 0x53, TAB = 0x0F, BACKSPACE = 0x0E, SPACE = 0x39;
// The keypad's star, minus and plus have codes of their own, but its slash and equals sign do not
// in these tests: those cases expect SLASH and EQUALS, the codes of the main block.
constexpr ScanCode KEYPAD_5 = 0x4C, KEYPAD_STAR = 0x37, KEYPAD_MINUS = 0x4A, KEYPAD_PLUS = 0x4E;
// F1 to F10 run without a gap from 0x3B to 0x44, but F11 jumps to 0x57, so a code cannot be worked
// out as F1 plus an offset for all twelve.
constexpr ScanCode F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                   F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x57, F12 = 0x58;
// Codes follow the position on the keyboard, not the alphabet or the digit's value: Q is 0x10
// while A is 0x1E, and the digit 1 is 0x02 while 0 comes last in its row at 0x0B.
constexpr ScanCode KEY_A = 0x1E, KEY_B = 0x30, KEY_C = 0x2E, KEY_Q = 0x10, KEY_X = 0x2D,
                   KEY_Z = 0x2C, KEY_1 = 0x02, KEY_2 = 0x03, KEY_0 = 0x0B, OPEN_BRACKET = 0x1A,
                   KEY_O = 0x18, TILDE = 0x29, BACKSLASH = 0x2B, SLASH = 0x35, EQUALS = 0x0D;

struct DecodeCase {
    const char* what;
    // A string carries its own length, so a case can hold a NUL byte. A plain literal would end at
    // the NUL, which is why Ctrl+Space is built with a count.
    std::string bytes;
    // An empty list is a real expectation: the bytes must be swallowed without leaving an event
    // behind.
    std::vector<KeyEvent> events;
};

// Everything arrives at once; then enough time passes for anything pending to be decided.
std::vector<KeyEvent> decode(const std::string& bytes) {
    KeyDecoder decoder;
    std::vector<KeyEvent> out;
    // The zero time point serves as "now", because only differences between times matter to these
    // tests.
    const DecoderClock::time_point start{};
    for (const char c : bytes) {
        // Every byte gets the same time, so no wait can run out between two of them and an ESC
        // stays joined to what follows it.
        decoder.feed(static_cast<std::uint8_t>(c), start, out);
    }
    // One second has to exceed both LONE_ESC_WAIT and BROKEN_SEQUENCE_WAIT. With a shorter step a
    // lone Esc or a cut-off sequence could still be undecided when the events are compared.
    decoder.expire(start + 1s, out);
    EXPECT_FALSE(decoder.pending());
    return out;
}

std::string printable(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xC3 is negative; without this conversion it would
        // fail the range tests below and give a negative index into the digit table.
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1B) {
            out += "ESC ";
        } else if (b < 0x20 || b >= 0x7F) {
            // The high four bits give the first digit and the low four the second, so 0xC3 prints
            // as \xc3. The first digit is wrapped in a string because adding a char to a literal
            // would move a pointer instead of joining text.
            out += "\\x" + std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// A hex escape takes in every hex digit after it, so a byte followed by a letter from a to f needs
// its literal split, as in "\x80" "a". In the CSI u forms the first number is the character and
// the second is one plus the modifier bits: 97;5 is a with Ctrl (1 + 4) and must give KEY_A. For
// c, 99;5 and 99;6 both contain Ctrl and must give BREAK, while 99;3 is Alt alone and gives KEY_C.
// ESC before a character is absorbed, but ESC before a whole arrow sequence is expected as a key
// of its own.
const std::vector<DecodeCase> CASES = {
    // Arrows: CSI, SS3 (application cursor keys), with modifiers, rxvt's Shift and Ctrl forms,
    // and old xterm's modifier between SS3 and the letter.
    {"up, CSI", "\x1b[A", {key(scan::UP)}},
    {"down, CSI", "\x1b[B", {key(scan::DOWN)}},
    {"right, CSI", "\x1b[C", {key(scan::RIGHT)}},
    {"left, CSI", "\x1b[D", {key(scan::LEFT)}},
    {"up, SS3", "\x1bOA", {key(scan::UP)}},
    {"down, SS3", "\x1bOB", {key(scan::DOWN)}},
    {"right, SS3", "\x1bOC", {key(scan::RIGHT)}},
    {"left, SS3", "\x1bOD", {key(scan::LEFT)}},
    {"Ctrl+Up", "\x1b[1;5A", {key(scan::UP)}},
    {"Shift+Left", "\x1b[1;2D", {key(scan::LEFT)}},
    {"Alt+Down", "\x1b[1;3B", {key(scan::DOWN)}},
    {"rxvt Shift+Up", "\x1b[a", {key(scan::UP)}},
    {"rxvt Shift+Right", "\x1b[c", {key(scan::RIGHT)}},
    {"rxvt Ctrl+Down", "\x1bOb", {key(scan::DOWN)}},
    {"rxvt Ctrl+Left", "\x1bOd", {key(scan::LEFT)}},
    {"old xterm Ctrl+Up", "\x1bO5A", {key(scan::UP)}},
    {"Alt+Up as ESC prefix", "\x1b\x1b[A", {key(scan::ESC), key(scan::UP)}},

    // Home and End in every spelling, and the editing and paging keys.
    {"Home, CSI H", "\x1b[H", {key(scan::HOME)}},
    {"Home, SS3 H", "\x1bOH", {key(scan::HOME)}},
    {"Home, tmux and Linux", "\x1b[1~", {key(scan::HOME)}},
    {"Home, rxvt", "\x1b[7~", {key(scan::HOME)}},
    {"Shift+Home", "\x1b[1;2H", {key(scan::HOME)}},
    {"End, CSI F", "\x1b[F", {key(scan::END)}},
    {"End, SS3 F", "\x1bOF", {key(scan::END)}},
    {"End, tmux and Linux", "\x1b[4~", {key(scan::END)}},
    {"End, rxvt", "\x1b[8~", {key(scan::END)}},
    {"Ins", "\x1b[2~", {key(INS)}},
    {"Del", "\x1b[3~", {key(DEL)}},
    {"PgUp", "\x1b[5~", {key(scan::PGUP)}},
    {"PgDn", "\x1b[6~", {key(scan::PGDN)}},
    {"Ctrl+PgUp", "\x1b[5;5~", {key(scan::PGUP)}},
    {"Shift+Del", "\x1b[3;2~", {key(DEL)}},
    {"rxvt Shift+PgDn", "\x1b[6$", {key(scan::PGDN)}},
    {"rxvt Ctrl+PgUp", "\x1b[5^", {key(scan::PGUP)}},
    {"rxvt Ctrl+Shift+Ins", "\x1b[2@", {key(INS)}},
    {"rxvt Shift+Home", "\x1b[7$", {key(scan::HOME)}},
    {"keypad 5, xterm", "\x1b[E", {key(KEYPAD_5)}},
    {"keypad 5, Linux", "\x1b[G", {key(KEYPAD_5)}},

    // Function keys.
    {"F1, SS3", "\x1bOP", {key(F1)}},
    {"F2, SS3", "\x1bOQ", {key(F2)}},
    {"F3, SS3", "\x1bOR", {key(F3)}},
    {"F4, SS3", "\x1bOS", {key(F4)}},
    {"F1, rxvt", "\x1b[11~", {key(F1)}},
    {"F2, rxvt", "\x1b[12~", {key(F2)}},
    {"F3, rxvt", "\x1b[13~", {key(F3)}},
    {"F4, rxvt", "\x1b[14~", {key(F4)}},
    {"F1, Linux", "\x1b[[A", {key(F1)}},
    {"F2, Linux", "\x1b[[B", {key(F2)}},
    {"F3, Linux", "\x1b[[C", {key(F3)}},
    {"F4, Linux", "\x1b[[D", {key(F4)}},
    {"F5, Linux", "\x1b[[E", {key(F5)}},
    {"Shift+F1", "\x1b[1;2P", {key(F1)}},
    {"Ctrl+F4", "\x1b[1;5S", {key(F4)}},
    {"F1, kitty", "\x1b[P", {key(F1)}},
    {"F5", "\x1b[15~", {key(F5)}},
    {"F6", "\x1b[17~", {key(F6)}},
    {"F7", "\x1b[18~", {key(F7)}},
    {"F8", "\x1b[19~", {key(F8)}},
    {"F9", "\x1b[20~", {key(F9)}},
    {"F10", "\x1b[21~", {key(F10)}},
    {"F11", "\x1b[23~", {key(F11)}},
    {"F12", "\x1b[24~", {key(F12)}},
    {"Ctrl+F12", "\x1b[24;5~", {key(F12)}},

    // Enter, Tab, Backspace, Esc.
    {"Enter, CR", "\r", {key(scan::ENTER)}},
    {"Enter, LF", "\n", {key(scan::ENTER)}},
    {"keypad Enter, SS3", "\x1bOM", {key(scan::ENTER)}},
    {"Tab", "\t", {key(TAB)}},
    {"Shift+Tab", "\x1b[Z", {key(TAB)}},
    {"Backspace, DEL", "\x7f", {key(BACKSPACE)}},
    {"Backspace, BS", "\x08", {key(BACKSPACE)}},
    {"lone Esc", "\x1b", {key(scan::ESC)}},
    {"Esc twice", "\x1b\x1b", {key(scan::ESC), key(scan::ESC)}},

    // Characters by key, in either case; shifted symbols give their key.
    {"a", "a", {key(KEY_A)}},
    {"A", "A", {key(KEY_A)}},
    {"q and Q", "qQ", {key(KEY_Q), key(KEY_Q)}},
    {"p and P", "pP", {key(scan::P), key(scan::P)}},
    {"digits", "120", {key(KEY_1), key(KEY_2), key(KEY_0)}},
    {"! @ )", "!@)", {key(KEY_1), key(KEY_2), key(KEY_0)}},
    {"` and ~", "`~", {key(TILDE), key(TILDE)}},
    {"\\ and |", "\\|", {key(BACKSLASH), key(BACKSLASH)}},
    {"/ and ?", "/?", {key(SLASH), key(SLASH)}},
    {"[ and {", "[{", {key(OPEN_BRACKET), key(OPEN_BRACKET)}},
    {"space", " ", {key(SPACE)}},

    // Ctrl+letter gives the letter; Ctrl+C is the break key.
    {"Ctrl+A", "\x01", {key(KEY_A)}},
    {"Ctrl+Q", "\x11", {key(KEY_Q)}},
    {"Ctrl+Z", "\x1a", {key(KEY_Z)}},
    {"Ctrl+Space", std::string(1, '\0'), {key(SPACE)}},
    {"Ctrl+\\", "\x1c", {key(BACKSLASH)}},
    {"Ctrl+C", "\x03", {BREAK}},

    // Alt+key, as an ESC prefix, gives the key's own code.
    {"Alt+x", "\x1bx", {key(KEY_X)}},
    {"Alt+Shift+P", "\x1bP", {key(scan::P)}},
    {"Alt+Enter", "\x1b\r", {key(scan::ENTER)}},
    {"Alt+Ctrl+C", "\x1b\x03", {BREAK}},

    // The kitty keyboard protocol: Esc needs no wait, modifiers never change a code, the
    // keypad gives the grey keys' codes, a release is no key, Ctrl+C still breaks.
    {"kitty Esc", "\x1b[27u", {key(scan::ESC)}},
    {"kitty a", "\x1b[97u", {key(KEY_A)}},
    {"kitty Ctrl+a", "\x1b[97;5u", {key(KEY_A)}},
    {"kitty Alt+b", "\x1b[98;3u", {key(KEY_B)}},
    {"kitty Shift+Enter", "\x1b[13;2u", {key(scan::ENTER)}},
    {"kitty Ctrl+Tab", "\x1b[9;5u", {key(TAB)}},
    {"kitty Ctrl+Backspace", "\x1b[127;5u", {key(BACKSPACE)}},
    {"kitty Ctrl+C", "\x1b[99;5u", {BREAK}},
    {"kitty Ctrl+Shift+C", "\x1b[99;6u", {BREAK}},
    {"kitty Alt+c", "\x1b[99;3u", {key(KEY_C)}},
    {"kitty release", "\x1b[97;1:3u", {}},
    {"kitty repeat", "\x1b[97;1:2u", {key(KEY_A)}},
    {"kitty keypad 0", "\x1b[57399u", {key(INS)}},
    {"kitty keypad 8", "\x1b[57407u", {key(scan::UP)}},
    {"kitty keypad *", "\x1b[57411u", {key(KEYPAD_STAR)}},
    {"kitty keypad Enter", "\x1b[57414u", {key(scan::ENTER)}},
    {"kitty keypad Left", "\x1b[57417u", {key(scan::LEFT)}},
    {"kitty keypad PgDn", "\x1b[57422u", {key(scan::PGDN)}},
    {"kitty keypad begin", "\x1b[57427u", {key(KEYPAD_5)}},
    {"kitty F13: no PC key", "\x1b[57376u", {}},
    {"kitty protocol level report", "\x1b[?1u", {}},

    // xterm's modifyOtherKeys.
    {"modifyOtherKeys Alt+a", "\x1b[27;3;97~", {key(KEY_A)}},
    {"modifyOtherKeys Ctrl+c", "\x1b[27;5;99~", {BREAK}},

    // The keypad in application mode gives its grey twins' codes.
    {"keypad 0 as Ins", "\x1bOp", {key(INS)}},
    {"keypad 8 as Up", "\x1bOx", {key(scan::UP)}},
    {"keypad 3 as PgDn", "\x1bOs", {key(scan::PGDN)}},
    {"keypad . as Del", "\x1bOn", {key(DEL)}},
    {"keypad *", "\x1bOj", {key(KEYPAD_STAR)}},
    {"keypad +", "\x1bOk", {key(KEYPAD_PLUS)}},
    {"keypad -", "\x1bOm", {key(KEYPAD_MINUS)}},
    {"keypad /", "\x1bOo", {key(SLASH)}},
    {"keypad =", "\x1bOX", {key(EQUALS)}},

    // Whatever is not a key is swallowed whole, and what follows still counts.
    {"bracketed paste marker", "\x1b[200~a", {key(KEY_A)}},
    {"device attributes answer", "\x1b[?62;22cb", {key(KEY_B)}},
    {"cursor position report", "\x1b[12;40R", {}},
    {"a cursor move, not a key", "\x1b[2A", {}},
    {"unknown final", "\x1b[99X", {}},
    {"unknown tilde number", "\x1b[99~", {}},
    {"too many parameters", "\x1b[1;2;3;4;5A", {}},
    {"intermediate byte", "\x1b[1 q", {}},
    {"marker in the middle", "\x1b[1?2A", {}},
    {"unknown SS3", "\x1bOz", {}},
    {"unknown Linux console key", "\x1b[[Z", {}},
    {"an overlong sequence", "\x1b[" + std::string(100, '1') + "A" + "a", {key(KEY_A)}},
    {"a huge number", "\x1b[99999999999999999999~", {}},
    {"two characters beyond ASCII", "\xc3\xa9\xe2\x82\xac", {}},
    {"a four-byte character, then a",
     "\xf0\x9f\x98\x80"
     "a",
     {key(KEY_A)}},
    {"Alt with a character beyond ASCII", "\x1b\xc3\xa9", {}},
    {"a stray continuation byte",
     "\x80"
     "a",
     {key(KEY_A)}},
    {"an invalid lead byte",
     "\xff"
     "a",
     {key(KEY_A)}},
    {"a character cut short",
     "\xe2\x82"
     "a",
     {key(KEY_A)}},

    // Streams: sequences back to back, and sequences cut short by the next byte.
    {"two sequences", "\x1b[A\x1b[B", {key(scan::UP), key(scan::DOWN)}},
    {"between characters", "a\x1bOBb", {key(KEY_A), key(scan::DOWN), key(KEY_B)}},
    {"cut short by ESC", "\x1b[1\x1b[B", {key(scan::DOWN)}},
    {"cut short by CR", "\x1b[1\rx", {key(scan::ENTER), key(KEY_X)}},
    {"SS3 cut short by CR", "\x1bO\r", {key(scan::ENTER)}},
    {"Ctrl+C inside a sequence", "\x1b[1\x03", {BREAK}},
};

TEST(KeyDecoder, DecodesEveryVariant) {
    for (const DecodeCase& c : CASES) {
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists every
        // failing case with its label and bytes.
        EXPECT_EQ(decode(c.bytes), c.events) << c.what << ": " << printable(c.bytes);
    }
}

TEST(KeyDecoder, EveryPrintableCharacterIsAKey) {
    // The range stops at 0x7E, since 0x7F is Backspace and has its own case in the table. Only the
    // number and kind of events are checked, not which code each character gives.
    for (int c = 0x20; c < 0x7F; ++c) {
        const std::vector<KeyEvent> events = decode(std::string(1, static_cast<char>(c)));
        // This must stop the test on failure, because the next line reads the first element and
        // the list could be empty.
        ASSERT_EQ(events.size(), 1u) << "character " << static_cast<char>(c);
        EXPECT_EQ(events[0].kind, KeyEvent::Kind::key);
    }
}

TEST(KeyDecoder, KeysArriveInOrderAcrossManyBytes) {
    std::string bytes;
    std::vector<KeyEvent> expected;
    for (int n = 0; n < 1000; ++n) {
        // Three forms of different length take turns: a CSI sequence, an SS3 sequence and a bare
        // character. Each must leave the decoder ready for the next, so 2334 bytes have to give
        // exactly 1000 events.
        bytes += n % 3 == 0 ? "\x1b[B" : (n % 3 == 1 ? "\x1bOA" : "q");
        // The remainders are mapped in the same order as above; changing one line without the
        // other breaks the expected list.
        expected.push_back(key(n % 3 == 0 ? scan::DOWN : (n % 3 == 1 ? scan::UP : KEY_Q)));
    }
    EXPECT_EQ(decode(bytes), expected);
}

// The lone Esc and its neighbours: what is decided when.
struct TimedByte {
    // Counted from the start of the case, not from the previous byte, so the values must not
    // decrease within a list.
    std::chrono::milliseconds at;
    char byte;
};
struct TimingCase {
    const char* what;
    std::vector<TimedByte> bytes;
    // The moment expire is called, also counted from the start. It must not lie before the last
    // byte's time.
    std::chrono::milliseconds checked_at;
    std::vector<KeyEvent> events;
};

// The literal times tie these cases to the decoder's constants. LONE_ESC_WAIT must be more than 29
// ms and at most 40 ms, and reaching it exactly already counts as over. BROKEN_SEQUENCE_WAIT must
// be more than 40 ms, since ESC [ 5 is still undecided then, and at most 600 ms, since the a that
// arrives at that point is a key of its own.
const std::vector<TimingCase> TIMING_CASES = {
    {"Esc waits", {{0ms, '\x1b'}}, 29ms, {}},
    {"Esc is decided after the wait", {{0ms, '\x1b'}}, LONE_ESC_WAIT, {key(scan::ESC)}},
    {"a key soon after Esc is Alt+key", {{0ms, '\x1b'}, {10ms, 'x'}}, 10ms, {key(KEY_X)}},
    {"a key after the wait is a key of its own",
     {{0ms, '\x1b'}, {40ms, 'x'}},
     40ms,
     {key(scan::ESC), key(KEY_X)}},
    {"[ after the wait starts no sequence",
     {{0ms, '\x1b'}, {40ms, '['}, {41ms, 'A'}},
     41ms,
     {key(scan::ESC), key(OPEN_BRACKET), key(KEY_A)}},
    {"ESC [ alone is Alt+[", {{0ms, '\x1b'}, {1ms, '['}}, 40ms, {key(OPEN_BRACKET)}},
    {"ESC O alone is Alt+Shift+O", {{0ms, '\x1b'}, {1ms, 'O'}}, 40ms, {key(KEY_O)}},
    {"a broken sequence waits longer", {{0ms, '\x1b'}, {0ms, '['}, {0ms, '5'}}, 40ms, {}},
    {"a broken sequence is swallowed",
     {{0ms, '\x1b'}, {0ms, '['}, {0ms, '5'}, {600ms, 'a'}},
     600ms,
     {key(KEY_A)}},
    {"a sequence split across reads",
     {{0ms, '\x1b'}, {0ms, '['}, {5ms, 'B'}},
     5ms,
     {key(scan::DOWN)}},
};

TEST(KeyDecoder, TellsALoneEscFromASequenceByTime) {
    for (const TimingCase& c : TIMING_CASES) {
        KeyDecoder decoder;
        std::vector<KeyEvent> out;
        const DecoderClock::time_point start{};
        for (const TimedByte& b : c.bytes) {
            // Nothing calls expire between bytes, so feed itself has to settle a wait that ran out
            // before the new byte came. With ESC at 0 ms and x at 40 ms, it must give out Esc
            // first and then x, not Alt+x.
            decoder.feed(static_cast<std::uint8_t>(b.byte), start + b.at, out);
        }
        decoder.expire(start + c.checked_at, out);
        EXPECT_EQ(out, c.events) << c.what;
    }
}

TEST(KeyDecoder, SaysWhenItNeedsToLookAgain) {
    KeyDecoder decoder;
    std::vector<KeyEvent> out;
    const DecoderClock::time_point start{};
    // With nothing pending there is no deadline at all, which tells a caller that it need not wake
    // up for the decoder.
    EXPECT_FALSE(decoder.deadline());
    decoder.feed(0x1B, start, out);
    EXPECT_EQ(decoder.deadline(), start + LONE_ESC_WAIT);
    decoder.feed('[', start, out);
    decoder.feed('1', start, out);
    // All bytes so far carry the same time, so the longer deadline can only come from the state:
    // ESC [ 1 has become a sequence under way and is no longer a possible lone Esc.
    EXPECT_EQ(decoder.deadline(), start + BROKEN_SEQUENCE_WAIT);
    decoder.feed('~', start, out);
    EXPECT_FALSE(decoder.deadline());
    // The final byte settles the sequence at once and clears the deadline. Home must be the only
    // event, with no Esc left over from the first byte.
    EXPECT_EQ(out, std::vector<KeyEvent>{key(scan::HOME)});
}

} // namespace
} // namespace textzine::terminal
