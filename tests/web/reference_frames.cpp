// reference_frames.cpp -- the frames the window would show, for the page's tests to compare with
//
// Runs the fixture issue on the scripted back end with keys typed ahead and writes, through the
// window's own raster, the frame of every screen the magazine waits on for a key, in order: the
// first before any key, the last when the keys have run out or the magazine has quit. With
// --retraces N it writes instead the frames of the first N retrace waits of the intro. The
// export, if the keys make one, is written natively into the current directory.
//
//   textzine-web-reference --tail <n> [--retraces <n>] <output> [scan code (hex)...]
//
// Each frame in the output: width and height as 32-bit little-endian numbers, then its pixels
// as R, G, B bytes, row by row from the top.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "content/issue.h"
#include "menu/startup.h"
#include "platform/raster/raster.h"
#include "platform/scripted/scripted_platform.h"

namespace textzine::issues {
extern const IssueAssets fixture; // NOLINT(readability-identifier-naming): named by the press
}

namespace {

using namespace textzine;

void append_u32(std::vector<std::uint8_t>& out, std::size_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void append_frame(std::vector<std::uint8_t>& out, const Frame& frame) {
    append_u32(out, frame.width);
    append_u32(out, frame.height);
    for (const PackedRgb pixel : frame.pixels) {
        const Rgb rgb = unpack_rgb(pixel);
        out.insert(out.end(), {rgb.r, rgb.g, rgb.b});
    }
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "textzine-web-reference: %s\nusage: textzine-web-reference --tail <n> "
                 "[--retraces <n>] <output> [scan code (hex)...]\n",
                 why);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t tail = 0;
    std::size_t retraces = 0;
    const char* output = nullptr;
    std::vector<ScanCode> codes;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--tail" || arg == "--retraces") && i + 1 < argc) {
            (arg == "--tail" ? tail : retraces) = std::stoul(argv[++i]);
        } else if (output == nullptr) {
            output = argv[i];
        } else {
            codes.push_back(static_cast<ScanCode>(std::stoul(argv[i], nullptr, 16)));
        }
    }
    if (output == nullptr) {
        usage("no output file");
    }

    std::vector<std::uint8_t> frames;
    Frame frame;
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead(codes), tail);
    platform.record_graphics_snapshots(retraces > 0);
    platform.before_each_key = [&](const ScriptedPlatform& p) {
        render_frame(p.video(), true, frame);
        append_frame(frames, frame);
    };
    try {
        start_up(platform, issues::fixture);
    } catch (const KeysExhausted&) {
        // The last frame is the screen that waits for the next key.
    } catch (const ProcessEnded&) {
        // Quitting clears the screen without waiting again: the last frame stays the one shown.
    }
    if (retraces > 0) {
        frames.clear();
        const auto& snapshots = platform.snapshots();
        for (std::size_t i = 0; i < retraces && i < snapshots.size(); ++i) {
            VideoMemory video;
            video.mode = VideoMode::graphics;
            video.pixels = snapshots[i].pixels;
            video.palette = snapshots[i].palette;
            video.display_on = snapshots[i].display_on;
            render_frame(video, true, frame);
            append_frame(frames, frame);
        }
    }

    std::FILE* file = std::fopen(output, "wb");
    if (file == nullptr || std::fwrite(frames.data(), 1, frames.size(), file) != frames.size() ||
        std::fclose(file) != 0) {
        std::perror(output);
        return 1;
    }
    return 0;
}
