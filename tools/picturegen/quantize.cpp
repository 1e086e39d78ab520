// quantize.cpp -- median cut, k-means refinement and error diffusion onto 256 six-bit colours
#include "quantize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace picturegen {

namespace {

constexpr int CHANNELS = 3;
constexpr int REFINEMENT_ROUNDS = 8;
// Weights of red, green and blue when colours are compared: the eye tells greens apart best.
constexpr std::array<float, CHANNELS> CHANNEL_WEIGHT = {3, 4, 2};
// Error diffusion passes on a little less than the whole error, which keeps flat areas calm.
constexpr float DIFFUSION = 0.8F;

// One distinct six-bit colour and the number of canvas pixels that have it.
struct Bin {
    std::array<int, CHANNELS> c{};
    std::uint64_t count = 0;
};

// A half-open range of the bins. The boxes never overlap and together cover all bins, so sorting
// inside one box leaves the others intact.
struct Box {
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::array<float, CHANNELS> channels(DacColour d) {
    return {static_cast<float>(d.r), static_cast<float>(d.g), static_cast<float>(d.b)};
}

// A weighted square, without the root, because results are only compared with each other. Two
// levels of green cost 4 * 2 * 2 = 16, two of blue only 8.
float distance(const std::array<float, CHANNELS>& a, const std::array<float, CHANNELS>& b) {
    float sum = 0;
    for (int k = 0; k < CHANNELS; ++k) {
        const float d = a[k] - b[k];
        sum += CHANNEL_WEIGHT[k] * d * d;
    }
    return sum;
}

// Looks only at the first used entries, as the rest are still the default black. A tie goes to the
// lower index, so a fixed entry wins over an equal colour chosen later.
std::size_t nearest(const std::array<DacColour, PALETTE_SIZE>& palette, std::size_t used,
                    const std::array<float, CHANNELS>& colour) {
    std::size_t best = 0;
    float best_distance = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < used; ++i) {
        const float d = distance(channels(palette[i]), colour);
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

// Counts the canvas by six-bit colour, packed as red, green, blue into one key: (1, 1, 7) becomes
// 0x010107. The map is ordered, so the bins come out in the same order on each run.
std::vector<Bin> histogram(const Canvas& canvas) {
    std::map<std::uint32_t, std::uint64_t> counts;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const DacColour d = to_dac(canvas.get(x, y));
            ++counts[(std::uint32_t{d.r} << 16) | (std::uint32_t{d.g} << 8) | d.b];
        }
    }
    std::vector<Bin> bins;
    for (const auto& [key, count] : counts) {
        Bin bin;
        bin.c = {static_cast<int>(key >> 16), static_cast<int>((key >> 8) & 0xFF),
                 static_cast<int>(key & 0xFF)};
        bin.count = count;
        bins.push_back(bin);
    }
    return bins;
}

// The channel along which a box's colours spread most, and how far.
std::pair<int, int> widest_channel(const std::vector<Bin>& bins, Box box) {
    int best_channel = 0;
    int best_range = -1;
    for (int k = 0; k < CHANNELS; ++k) {
        int low = DAC_MAX;
        int high = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            low = std::min(low, bins[i].c[k]);
            high = std::max(high, bins[i].c[k]);
        }
        // The spread is in plain levels, without CHANNEL_WEIGHT. On a tie the earlier channel
        // stays.
        if (high - low > best_range) {
            best_range = high - low;
            best_channel = k;
        }
    }
    return {best_channel, best_range};
}

// Starts with one box around all bins and splits until there are enough. It reorders the bins, and
// the boxes are only valid for that new order. A canvas with fewer distinct colours than wanted
// gives fewer boxes.
std::vector<Box> median_cut(std::vector<Bin>& bins, std::size_t wanted) {
    std::vector<Box> boxes = {{0, bins.size()}};
    while (boxes.size() < wanted) {
        // Split the box whose colours spread furthest, weighted by how many pixels it holds.
        std::size_t chosen = boxes.size();
        double best_score = 0;
        for (std::size_t n = 0; n < boxes.size(); ++n) {
            // A single colour cannot be split. Two or more bins are distinct colours, so their
            // range is at least 1 and their score above zero.
            if (boxes[n].end - boxes[n].begin < 2) {
                continue;
            }
            std::uint64_t pixels = 0;
            for (std::size_t i = boxes[n].begin; i < boxes[n].end; ++i) {
                pixels += bins[i].count;
            }
            // The root keeps large flat areas from taking all the splits, yet lets size count: a
            // range of 10 over 10000 pixels scores 1000, a range of 30 over 400 pixels 600.
            const double score =
                widest_channel(bins, boxes[n]).second * std::sqrt(static_cast<double>(pixels));
            if (score > best_score) {
                best_score = score;
                chosen = n;
            }
        }
        if (chosen == boxes.size()) {
            break; // every box holds a single colour
        }
        // A copy, because the entry is overwritten with the first half before the second half is
        // made from box.end.
        const Box box = boxes[chosen];
        const int channel = widest_channel(bins, box).first;
        const auto first = bins.begin() + static_cast<std::ptrdiff_t>(box.begin);
        const auto last = bins.begin() + static_cast<std::ptrdiff_t>(box.end);
        // Ties on the channel fall back to the whole colour, which leaves no two bins equal and
        // makes the order independent of how std::sort treats equals.
        std::sort(first, last, [channel](const Bin& a, const Bin& b) {
            return a.c[channel] != b.c[channel] ? a.c[channel] < b.c[channel] : a.c < b.c;
        });
        std::uint64_t total = 0;
        for (auto it = first; it != last; ++it) {
            total += it->count;
        }
        std::uint64_t running = 0;
        std::size_t split = box.begin + 1;
        // Walks to the bin where half the pixels are reached. It stops one bin early, so the
        // second half is never empty: counts 1, 1, 8 split into 1, 1 and 8, though half is not
        // reached before the last bin.
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            running += bins[i].count;
            split = i + 1;
            if (2 * running >= total) {
                break;
            }
        }
        boxes[chosen] = {box.begin, split};
        boxes.push_back({split, box.end});
    }
    return boxes;
}

// The mean of a group, to the nearest level: a sum of 130 over 4 pixels is 32.5 and gives 33. The
// count must be above zero.
DacColour rounded(const std::array<double, CHANNELS>& sum, double count) {
    auto component = [&](int k) {
        return static_cast<std::uint8_t>(
            std::lround(std::clamp(sum[k] / count, 0.0, double{DAC_MAX})));
    };
    return {component(0), component(1), component(2)};
}

} // namespace

DacColour to_dac(Colour c) {
    auto component = [](float v) {
        return static_cast<std::uint8_t>(std::lround(clamp01(v) * DAC_MAX));
    };
    return {component(c.r), component(c.g), component(c.b)};
}

// fixed must leave room for at least one more entry, since median_cut returns at least one box.
// Entries past used stay black and no pixel points to them.
IndexedPicture quantize(const Canvas& canvas, const std::vector<DacColour>& fixed) {
    IndexedPicture picture;
    std::vector<Bin> bins = histogram(canvas);
    const std::vector<Box> boxes = median_cut(bins, PALETTE_SIZE - fixed.size());

    std::size_t used = 0;
    for (const DacColour& entry : fixed) {
        picture.palette[used++] = entry;
    }
    for (const Box& box : boxes) {
        std::array<double, CHANNELS> sum{};
        double count = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (int k = 0; k < CHANNELS; ++k) {
                sum[k] += static_cast<double>(bins[i].c[k]) * static_cast<double>(bins[i].count);
            }
            count += static_cast<double>(bins[i].count);
        }
        picture.palette[used++] = rounded(sum, count);
    }

    // Each round gives the bins to their nearest entry, then moves the entries to the mean of what
    // they got. Working on bins weighted by count gives the same means as going over all the
    // pixels.
    for (int round = 0; round < REFINEMENT_ROUNDS; ++round) {
        std::vector<std::array<double, CHANNELS>> sums(used);
        std::vector<double> counts(used, 0);
        for (const Bin& bin : bins) {
            const std::array<float, CHANNELS> colour = {static_cast<float>(bin.c[0]),
                                                        static_cast<float>(bin.c[1]),
                                                        static_cast<float>(bin.c[2])};
            const std::size_t n = nearest(picture.palette, used, colour);
            for (int k = 0; k < CHANNELS; ++k) {
                sums[n][k] += static_cast<double>(bin.c[k]) * static_cast<double>(bin.count);
            }
            counts[n] += static_cast<double>(bin.count);
        }
        // Starting past the fixed entries keeps them unmoved, although they do attract bins. An
        // entry that got no bins keeps its colour, which also avoids a division by zero.
        for (std::size_t n = fixed.size(); n < used; ++n) {
            if (counts[n] > 0) {
                picture.palette[n] = rounded(sums[n], counts[n]);
            }
        }
    }

    // Floyd-Steinberg, serpentine, in six-bit units.
    std::vector<std::array<float, CHANNELS>> work(PIXELS);
    // Unrounded levels, unlike those of the histogram: the fraction that rounding would lose is
    // what the diffusion turns into a pattern.
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const Colour c = canvas.get(x, y);
            work[pixel_index(x, y)] = {clamp01(c.r) * DAC_MAX, clamp01(c.g) * DAC_MAX,
                                       clamp01(c.b) * DAC_MAX};
        }
    }
    picture.pixels.assign(work.size(), 0);
    for (int y = 0; y < HEIGHT; ++y) {
        // Odd rows run from right to left, so that the error does not always drift the same way.
        // The step turns with them and points to a pixel not yet mapped.
        const bool forward = y % 2 == 0;
        const int step = forward ? 1 : -1;
        for (int i = 0; i < WIDTH; ++i) {
            const int x = forward ? i : WIDTH - 1 - i;
            const std::size_t at = pixel_index(x, y);
            std::array<float, CHANNELS> value = work[at];
            // Received error can push a level outside 0 to 63, where no entry could match it;
            // without the clamp the excess would be passed on and grow.
            for (float& v : value) {
                v = std::clamp(v, 0.0F, static_cast<float>(DAC_MAX));
            }
            const std::size_t n = nearest(picture.palette, used, value);
            picture.pixels[at] = static_cast<std::uint8_t>(n);
            if (canvas.sharp(x, y)) {
                continue;
            }
            const std::array<float, CHANNELS> chosen = channels(picture.palette[n]);
            // The four shares add up to 1 before DIFFUSION. An error of 2 levels sends 2 * 7 / 16
            // * 0.8 = 0.7 to the next pixel. A share aimed outside the canvas or at a sharp pixel
            // is dropped, not given to the others.
            auto spread = [&](int dx, int dy, float share) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (!Canvas::inside(nx, ny)) {
                    return;
                }
                if (canvas.sharp(nx, ny)) {
                    return;
                }
                const std::size_t to = pixel_index(nx, ny);
                for (int k = 0; k < CHANNELS; ++k) {
                    work[to][k] += (value[k] - chosen[k]) * share * DIFFUSION;
                }
            };
            spread(step, 0, 7.0F / 16);
            spread(-step, 1, 3.0F / 16);
            spread(0, 1, 5.0F / 16);
            spread(step, 1, 1.0F / 16);
        }
    }
    return picture;
}

} // namespace picturegen
