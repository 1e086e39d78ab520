// key_decoder.cpp -- the tables of terminal key sequences and the state machine that reads them
#include "platform/terminal/key_decoder.h"

#include <array>
#include <string_view>

namespace textzine::terminal {

namespace {

// No PC key: the bytes are swallowed.
constexpr ScanCode NO_KEY = 0x00;

// The code of every byte a terminal sends for a key on its own: the characters of the layout,
// Space, and the control bytes. Ctrl+letter arrives as the letter's position in the alphabet;
// Ctrl+H, I, J and M are indistinguishable from Backspace, Tab, LF and CR, so they count as
// those. 0x00 is what Ctrl+Space sends; 0x1C-0x1F come from Ctrl with \ ] ^ _.
constexpr std::array<ScanCode, 128> make_byte_codes() {
    std::array<ScanCode, 128> codes{};
    for (const KeyCharacters& key : US_LAYOUT) {
        for (const char c : key.characters) {
            codes[static_cast<unsigned char>(c)] = key.code;
        }
    }
    for (unsigned letter = 'a'; letter <= 'z'; ++letter) {
        codes[letter - 'a' + 1] = codes[letter];
    }
    codes[0x00] = scan::SPACE;
    codes[' '] = scan::SPACE;
    codes[0x08] = scan::BACKSPACE;
    codes[0x7F] = scan::BACKSPACE;
    codes[0x09] = scan::TAB;
    codes[0x0A] = scan::ENTER;
    codes[0x0D] = scan::ENTER;
    codes[0x1B] = scan::ESC;
    codes[0x1C] = codes['\\'];
    codes[0x1D] = codes[']'];
    codes[0x1E] = codes['^'];
    codes[0x1F] = codes['_'];
    return codes;
}
constexpr std::array<ScanCode, 128> BYTE_CODES = make_byte_codes();

constexpr std::uint8_t ESC_BYTE = 0x1B;
constexpr std::uint8_t BREAK_BYTE = 0x03; // Ctrl+C

struct FinalCode {
    std::uint8_t final_byte;
    ScanCode code;
};

// CSI [1;m] X: the cursor and editing keys of xterm and its kin, F1-F4 in the modifier form,
// rxvt's Shift+arrows (lower case), the Linux console's keypad 5 (G) and Shift+Tab (Z).
constexpr std::array<FinalCode, 17> CSI_LETTERS = {{
    {'A', scan::UP},
    {'B', scan::DOWN},
    {'C', scan::RIGHT},
    {'D', scan::LEFT},
    {'H', scan::HOME},
    {'F', scan::END},
    {'E', scan::KEYPAD_5},
    {'G', scan::KEYPAD_5},
    {'P', function_key(1)},
    {'Q', function_key(2)},
    {'R', function_key(3)},
    {'S', function_key(4)},
    {'a', scan::UP},
    {'b', scan::DOWN},
    {'c', scan::RIGHT},
    {'d', scan::LEFT},
    {'Z', scan::TAB},
}};

// SS3 X: xterm's cursor keys in application mode and F1-F4, rxvt's Ctrl+arrows (lower case),
// and the keypad in application mode, whose digits give the codes of their grey twins.
constexpr std::array<FinalCode, 33> SS3_LETTERS = {{
    {'A', scan::UP},           {'B', scan::DOWN},        {'C', scan::RIGHT},
    {'D', scan::LEFT},         {'H', scan::HOME},        {'F', scan::END},
    {'E', scan::KEYPAD_5},     {'P', function_key(1)},   {'Q', function_key(2)},
    {'R', function_key(3)},    {'S', function_key(4)},   {'a', scan::UP},
    {'b', scan::DOWN},         {'c', scan::RIGHT},       {'d', scan::LEFT},
    {'M', scan::ENTER},        {'j', scan::KEYPAD_STAR}, {'k', scan::KEYPAD_PLUS},
    {'m', scan::KEYPAD_MINUS}, {'n', scan::DEL},         {'o', BYTE_CODES['/']},
    {'X', BYTE_CODES['=']},    {'p', scan::INS},         {'q', scan::END},
    {'r', scan::DOWN},         {'s', scan::PGDN},        {'t', scan::LEFT},
    {'u', scan::KEYPAD_5},     {'v', scan::RIGHT},       {'w', scan::HOME},
    {'x', scan::UP},           {'y', scan::PGUP},        {'l', NO_KEY},
}};

// CSI n ~ (and rxvt's n $, n ^, n @ for the same keys with Shift, Ctrl or both). Home and End
// come as 1 and 4 from tmux, screen and the Linux console, as 7 and 8 from rxvt.
struct NumberCode {
    unsigned number;
    ScanCode code;
};
constexpr std::array<NumberCode, 20> TILDE_NUMBERS = {{
    {1, scan::HOME},       {2, scan::INS},         {3, scan::DEL},         {4, scan::END},
    {5, scan::PGUP},       {6, scan::PGDN},        {7, scan::HOME},        {8, scan::END},
    {11, function_key(1)}, {12, function_key(2)},  {13, function_key(3)},  {14, function_key(4)},
    {15, function_key(5)}, {17, function_key(6)},  {18, function_key(7)},  {19, function_key(8)},
    {20, function_key(9)}, {21, function_key(10)}, {23, function_key(11)}, {24, function_key(12)},
}};

// The kitty keyboard protocol's codes for keys without a character of their own (its private
// use area), for the keypad, whose keys give their grey twins' codes.
constexpr unsigned KITTY_KEYPAD_FIRST = 57399;
constexpr std::array<ScanCode, 29> KITTY_KEYPAD = {{
    scan::INS,          scan::END,         scan::DOWN,
    scan::PGDN,         scan::LEFT, // 0-4
    scan::KEYPAD_5,     scan::RIGHT,       scan::HOME,
    scan::UP,           scan::PGUP, // 5-9
    scan::DEL,          BYTE_CODES['/'],   scan::KEYPAD_STAR,
    scan::KEYPAD_MINUS, scan::KEYPAD_PLUS,         // . / * - +
    scan::ENTER,        BYTE_CODES['='],   NO_KEY, // Enter = ,
    scan::LEFT,         scan::RIGHT,       scan::UP,
    scan::DOWN,         scan::PGUP, // arrows, paging
    scan::PGDN,         scan::HOME,        scan::END,
    scan::INS,          scan::DEL, // 57422-57426
    scan::KEYPAD_5,                // begin
}};

constexpr unsigned KITTY_ESCAPE = 27;
constexpr unsigned KITTY_ENTER = 13;
constexpr unsigned KITTY_TAB = 9;
constexpr unsigned KITTY_BACKSPACE = 127;
constexpr unsigned KITTY_RELEASE_EVENT = 3;
constexpr unsigned MODIFY_OTHER_KEYS = 27; // CSI 27;m;c ~
constexpr unsigned CTRL_MODIFIER_BIT = 4;  // in m - 1: Shift 1, Alt 2, Ctrl 4

template <typename Table> ScanCode find_code(const Table& table, std::uint8_t final_byte) {
    for (const FinalCode& entry : table) {
        if (entry.final_byte == final_byte) {
            return entry.code;
        }
    }
    return NO_KEY;
}

ScanCode tilde_code(unsigned number) {
    for (const NumberCode& entry : TILDE_NUMBERS) {
        if (entry.number == number) {
            return entry.code;
        }
    }
    return NO_KEY;
}

// A key given by its Unicode code point, as the kitty protocol and modifyOtherKeys give it.
ScanCode code_point_code(unsigned code_point) {
    switch (code_point) {
    case KITTY_ESCAPE:
        return scan::ESC;
    case KITTY_ENTER:
        return scan::ENTER;
    case KITTY_TAB:
        return scan::TAB;
    case KITTY_BACKSPACE:
        return scan::BACKSPACE;
    default:
        break;
    }
    if (code_point >= 0x20 && code_point < 0x7F) {
        return BYTE_CODES[code_point];
    }
    if (code_point >= KITTY_KEYPAD_FIRST && code_point < KITTY_KEYPAD_FIRST + KITTY_KEYPAD.size()) {
        return KITTY_KEYPAD[code_point - KITTY_KEYPAD_FIRST];
    }
    return NO_KEY;
}

// The parameters of a CSI sequence: numbers separated by ';', each with ':' sub-parameters of
// which only the first two matter.
struct CsiParameters {
    static constexpr std::size_t MAX = 4;
    std::array<unsigned, MAX> value{};
    std::array<unsigned, MAX> sub{}; // the second sub-parameter, 0 when absent
    std::array<bool, MAX> given{};
    std::size_t count = 0;
    char marker = 0; // a private marker: < = > ?
    bool valid = true;

    unsigned at(std::size_t n, unsigned fallback) const {
        return n < count && given[n] ? value[n] : fallback;
    }
};

CsiParameters parse_parameters(const std::uint8_t* bytes, std::size_t size) {
    constexpr unsigned LARGEST = 1'000'000;
    CsiParameters parameters{};
    std::size_t at = 0;
    if (size > 0 && bytes[0] >= '<' && bytes[0] <= '?') {
        parameters.marker = static_cast<char>(bytes[0]);
        at = 1;
    }
    parameters.count = 1;
    std::size_t sub_index = 0;
    for (; at < size; ++at) {
        const std::uint8_t b = bytes[at];
        const std::size_t n = parameters.count - 1;
        if (b >= '0' && b <= '9') {
            unsigned& target = sub_index == 0 ? parameters.value[n] : parameters.sub[n];
            if (sub_index <= 1 && target < LARGEST) {
                target = target * 10 + (b - '0');
            }
            if (sub_index == 0) {
                parameters.given[n] = true;
            }
        } else if (b == ':') {
            ++sub_index;
        } else if (b == ';') {
            if (parameters.count == CsiParameters::MAX) {
                parameters.valid = false;
                return parameters;
            }
            ++parameters.count;
            sub_index = 0;
        } else {
            parameters.valid = false; // a marker in the middle: nothing a key sends
            return parameters;
        }
    }
    return parameters;
}

bool is_ctrl(unsigned modifiers) {
    return modifiers >= 1 && ((modifiers - 1) & CTRL_MODIFIER_BIT) != 0;
}

void emit_key(ScanCode code, std::vector<KeyEvent>& out) {
    if (code != NO_KEY) {
        out.push_back({KeyEvent::Kind::key, code});
    }
}

// A key given by code point and modifiers: Ctrl+C is the break key in every encoding.
void emit_code_point(unsigned code_point, unsigned modifiers, std::vector<KeyEvent>& out) {
    if (is_ctrl(modifiers) && (code_point == 'c' || code_point == 'C')) {
        out.push_back({KeyEvent::Kind::break_key, 0});
        return;
    }
    emit_key(code_point_code(code_point), out);
}

std::size_t utf8_continuations(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 3;
    }
    return 0; // a stray continuation or an invalid lead: dropped on its own
}

} // namespace

void KeyDecoder::start(State state, DecoderClock::time_point now) {
    state_ = state;
    since_ = now;
    parameter_count_ = 0;
    overflowed_ = false;
    intermediate_ = false;
}

std::optional<DecoderClock::time_point> KeyDecoder::deadline() const {
    switch (state_) {
    case State::ground:
        return std::nullopt;
    case State::escape:
        return since_ + LONE_ESC_WAIT;
    case State::csi:
        // "ESC [" alone may be Alt+[ typed by a person; with parameters it is a broken sequence.
        return since_ +
               (parameter_count_ == 0 && !overflowed_ ? LONE_ESC_WAIT : BROKEN_SEQUENCE_WAIT);
    case State::ss3:
        return since_ + (parameter_count_ == 0 ? LONE_ESC_WAIT : BROKEN_SEQUENCE_WAIT);
    case State::linux_console:
    case State::utf8:
        return since_ + BROKEN_SEQUENCE_WAIT;
    }
    return std::nullopt;
}

void KeyDecoder::expire(DecoderClock::time_point now, std::vector<KeyEvent>& out) {
    const std::optional<DecoderClock::time_point> due = deadline();
    if (!due || now < *due) {
        return;
    }
    switch (state_) {
    case State::escape:
        emit_key(scan::ESC, out);
        break;
    case State::csi:
        if (parameter_count_ == 0 && !overflowed_) {
            emit_key(BYTE_CODES['['], out); // Alt+[
        }
        break;
    case State::ss3:
        if (parameter_count_ == 0) {
            emit_key(BYTE_CODES['O'], out); // Alt+Shift+O
        }
        break;
    default:
        break; // a broken sequence: swallowed
    }
    state_ = State::ground;
}

void KeyDecoder::feed(std::uint8_t byte, DecoderClock::time_point now, std::vector<KeyEvent>& out) {
    expire(now, out);
    switch (state_) {
    case State::ground:
        ground_byte(byte, now, out);
        return;
    case State::escape:
        if (byte == '[') {
            start(State::csi, since_);
        } else if (byte == 'O') {
            start(State::ss3, since_);
        } else if (byte == ESC_BYTE) {
            // Esc typed twice: the first is a key, the second may start a sequence.
            emit_key(scan::ESC, out);
            start(State::escape, now);
        } else {
            state_ = State::ground;
            ground_byte(byte, now, out); // Alt+key gives the key's own code
        }
        return;
    case State::csi:
        csi_byte(byte, now, out);
        return;
    case State::linux_console:
        state_ = State::ground;
        if (byte >= 'A' && byte <= 'E') {
            emit_key(function_key(byte - 'A' + 1u), out);
        } else if (byte < 0x20 || byte >= 0x7F) {
            ground_byte(byte, now, out);
        }
        return;
    case State::ss3:
        ss3_byte(byte, out);
        if (state_ == State::ground && (byte < 0x20 || byte >= 0x7F)) {
            ground_byte(byte, now, out);
        }
        return;
    case State::utf8:
        if ((byte & 0xC0) == 0x80) {
            if (--utf8_left_ == 0) {
                state_ = State::ground;
            }
            return;
        }
        state_ = State::ground; // a broken character: the new byte counts on its own
        ground_byte(byte, now, out);
        return;
    }
}

void KeyDecoder::ground_byte(std::uint8_t byte, DecoderClock::time_point now,
                             std::vector<KeyEvent>& out) {
    if (byte == BREAK_BYTE) {
        out.push_back({KeyEvent::Kind::break_key, 0});
    } else if (byte == ESC_BYTE) {
        start(State::escape, now);
    } else if (byte < 0x80) {
        emit_key(BYTE_CODES[byte], out);
    } else if ((utf8_left_ = utf8_continuations(byte)) > 0) {
        // A character beyond ASCII (or Alt with one): no PC key types it, so it is swallowed.
        start(State::utf8, now);
    }
}

void KeyDecoder::csi_byte(std::uint8_t byte, DecoderClock::time_point now,
                          std::vector<KeyEvent>& out) {
    if (byte == '[' && parameter_count_ == 0 && !overflowed_) {
        state_ = State::linux_console;
        return;
    }
    if (byte == ESC_BYTE) {
        start(State::escape, now); // a sequence cut short by the next one
        return;
    }
    if (byte < 0x20 || byte >= 0x7F) {
        state_ = State::ground; // a control byte inside a sequence ends it; the byte counts
        ground_byte(byte, now, out);
        return;
    }
    const bool plain_number = parameter_count_ > 0 && !intermediate_ && !overflowed_ &&
                              parameters_[0] >= '0' && parameters_[0] <= '9';
    if (byte == '$' && plain_number) {
        finish_csi(byte, out); // rxvt: CSI n $ is Shift with key n
        return;
    }
    if (byte >= 0x40) {
        finish_csi(byte, out);
        return;
    }
    if (byte < 0x30) {
        intermediate_ = true;
    }
    if (parameter_count_ < MAX_PARAMETER_BYTES) {
        parameters_[parameter_count_++] = byte;
    } else {
        overflowed_ = true;
    }
}

void KeyDecoder::finish_csi(std::uint8_t final_byte, std::vector<KeyEvent>& out) {
    state_ = State::ground;
    if (overflowed_ || intermediate_) {
        return;
    }
    const CsiParameters parameters = parse_parameters(parameters_.data(), parameter_count_);
    if (!parameters.valid) {
        return;
    }
    if (parameters.marker != 0) {
        return; // answers of the terminal are not keys
    }
    const unsigned first = parameters.at(0, 1);
    const unsigned modifiers = parameters.at(1, 1);
    switch (final_byte) {
    case '~':
        if (first == MODIFY_OTHER_KEYS && parameters.count >= 3) {
            emit_code_point(parameters.at(2, 0), modifiers, out);
        } else {
            emit_key(tilde_code(first), out);
        }
        return;
    case '$':
    case '^':
    case '@':
        emit_key(tilde_code(first), out);
        return;
    case 'u':
        if (parameters.sub[1] != KITTY_RELEASE_EVENT) {
            emit_code_point(parameters.at(0, 0), modifiers, out);
        }
        return;
    default:
        break;
    }
    // Letter forms carry no count: CSI 2 A would move a cursor, it is not a key.
    if (first == 1) {
        emit_key(find_code(CSI_LETTERS, final_byte), out);
    }
}

void KeyDecoder::ss3_byte(std::uint8_t byte, std::vector<KeyEvent>& out) {
    if (byte >= '0' && byte <= '9') {
        // Old xterms put the modifier between SS3 and the letter: SS3 5 A.
        if (parameter_count_ < MAX_PARAMETER_BYTES) {
            parameters_[parameter_count_++] = byte;
        }
        return;
    }
    state_ = State::ground;
    if (byte >= 0x20 && byte < 0x7F) {
        emit_key(find_code(SS3_LETTERS, byte), out);
    }
}

} // namespace textzine::terminal
