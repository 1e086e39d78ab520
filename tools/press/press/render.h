// render.h -- the screens the reader would show, drawn by the reader's own code from the folder
//
// The press builds the issue's assets in memory, as a reader built from the same folder carries
// them, runs the reader's start-up, menu, viewer and intro on the scripted back end with the keys
// that lead to the state asked for, and hands back the video memory as it stands then. Drawn
// through the reader's raster, it is the frame that the window shows and saves with Ctrl+F5.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/terminal/colour_depth.h"
#include "platform/video_memory.h"
#include "press/folder.h"

namespace textzine::press {

enum class RenderView { menu, article, hidden, intro, cover };

struct RenderRequest {
    RenderView view = RenderView::menu;
    std::size_t section = 1; // menu and article
    std::size_t entry = 1;
    std::size_t line = 1;   // article: the article's line at the top of the page, from 1
    std::size_t blocks = 0; // intro: the blocks of picture 1 revealed so far, 0-160
};

// Reads the words after the folder: "menu S E", "article S-E [LINE]", "hidden", "intro N",
// "cover". Nothing, with the reason in error, for anything else.
std::optional<RenderRequest> parse_render_request(const std::vector<std::string>& words,
                                                  std::string& error);

// The video memory as the reader leaves it in that state. Nothing, with the reason in error,
// when the issue cannot reach it (a line below the last page's top).
std::optional<VideoMemory> render_state(const Issue& issue, const RenderRequest& request,
                                        std::string& error);

// The raw frame of that video memory: 720x400 for text mode, 320x200 for the graphics mode, as
// the window shows and saves it. Cells that blink are drawn in their visible phase.
Frame render_raw_frame(const VideoMemory& video);

// The bytes that show the video memory in a terminal of that size and colour depth, as the
// reader's terminal back end writes a whole frame, then the colours reset and the cursor on the
// line below it.
std::string render_terminal(const VideoMemory& video, std::size_t columns, std::size_t rows,
                            terminal::ColourDepth depth);

} // namespace textzine::press
