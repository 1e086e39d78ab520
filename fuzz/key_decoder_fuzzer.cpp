// key_decoder_fuzzer.cpp -- any bytes from a terminal, at any times, through the key decoder
//
// The input is pairs: a byte the terminal sends, then the silence before the next one, picked
// from a table of gaps around the decoder's two waits. The decoder must give only PC keys (a
// scan code 0x01-0x7F) or the break key; never sit on a deadline that has already passed, which
// would leave the back end's wait spinning; give at most two events for a byte; and hold
// nothing once the longest wait has gone by.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "platform/terminal/key_decoder.h"

using namespace textzine;
using namespace textzine::fuzzing;
using namespace textzine::terminal;

namespace {

using std::chrono::milliseconds;

constexpr std::array<DecoderClock::duration, 8> GAPS = {
    milliseconds(0),
    milliseconds(0),
    milliseconds(0),
    milliseconds(1),
    LONE_ESC_WAIT - milliseconds(1),
    LONE_ESC_WAIT + milliseconds(1),
    BROKEN_SEQUENCE_WAIT - milliseconds(1),
    BROKEN_SEQUENCE_WAIT + milliseconds(1),
};

void check_events(const std::vector<KeyEvent>& events, std::size_t from) {
    for (std::size_t i = from; i < events.size(); ++i) {
        const KeyEvent& e = events[i];
        if (e.kind == KeyEvent::Kind::key) {
            require(e.code >= 0x01 && e.code <= 0x7F, "a key event without a PC scan code");
        } else {
            require(e.kind == KeyEvent::Kind::break_key, "an event of no known kind");
            require(e.code == 0, "a break event carries a scan code");
        }
    }
}

void check_waiting(const KeyDecoder& decoder, DecoderClock::time_point now) {
    const auto due = decoder.deadline();
    require(decoder.pending() == due.has_value(),
            "pending bytes without a deadline, or the reverse");
    require(!due || *due > now, "a deadline that has already passed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    std::vector<KeyEvent> events;
    DecoderClock::time_point now{};
    std::size_t fed = 0;
    for (std::size_t i = 0; i < size; i += 2) {
        const std::size_t before = events.size();
        decoder.feed(data[i], now, events);
        ++fed;
        require(events.size() - before <= 2, "more than two events from one byte");
        check_events(events, before);
        check_waiting(decoder, now);
        if (i + 1 < size) {
            now += GAPS[data[i + 1] % GAPS.size()];
            const std::size_t waiting = events.size();
            decoder.expire(now, events);
            require(events.size() - waiting <= 1, "more than one event from a wait running out");
            check_events(events, waiting);
            check_waiting(decoder, now);
        }
    }
    const std::size_t before = events.size();
    now += BROKEN_SEQUENCE_WAIT + milliseconds(1);
    decoder.expire(now, events);
    check_events(events, before);
    require(!decoder.pending(), "bytes still held after the longest wait");
    require(events.size() <= 2 * fed, "more events than two for each byte");
    return 0;
}
