/*
 * Blurs an image in place with a two-pass stack blur, every row and then every column, through
 * blurLine. blurLine keeps a ring buffer of 2 x radius + 1 samples and running sums, so each
 * output pixel costs the same work whatever the radius. The triangular weights are divided out
 * with a multiply and shift from the radius-indexed tables rather than a division. applyStackBlur
 * picks a 1, 3 or 4 channel version by image format; invalid images and radii outside 2 to 254 are
 * left as they are.
 */
#include "ui/StackBlur.h"

#include <array>
#include <cstdint>
#include <vector>

namespace
{
// The standard Stack Blur tables, indexed by radius: (sum x multiplier) >> shift divides the
// weighted sum by (radius + 1)^2.
constexpr std::array<std::uint16_t, 255> stackBlurMultiplier {
    512, 512, 456, 512, 328, 456, 335, 512, 405, 328, 271, 456, 388, 335, 292, 512, 454, 405, 364, 328, 298, 271, 496, 456,
    420, 388, 360, 335, 312, 292, 273, 512, 482, 454, 428, 405, 383, 364, 345, 328, 312, 298, 284, 271, 259, 496, 475, 456,
    437, 420, 404, 388, 374, 360, 347, 335, 323, 312, 302, 292, 282, 273, 265, 512, 497, 482, 468, 454, 441, 428, 417, 405,
    394, 383, 373, 364, 354, 345, 337, 328, 320, 312, 305, 298, 291, 284, 278, 271, 265, 259, 507, 496, 485, 475, 465, 456,
    446, 437, 428, 420, 412, 404, 396, 388, 381, 374, 367, 360, 354, 347, 341, 335, 329, 323, 318, 312, 307, 302, 297, 292,
    287, 282, 278, 273, 269, 265, 261, 512, 505, 497, 489, 482, 475, 468, 461, 454, 447, 441, 435, 428, 422, 417, 411, 405,
    399, 394, 389, 383, 378, 373, 368, 364, 359, 354, 350, 345, 341, 337, 332, 328, 324, 320, 316, 312, 309, 305, 301, 298,
    294, 291, 287, 284, 281, 278, 274, 271, 268, 265, 262, 259, 257, 507, 501, 496, 491, 485, 480, 475, 470, 465, 460, 456,
    451, 446, 442, 437, 433, 428, 424, 420, 416, 412, 408, 404, 400, 396, 392, 388, 385, 381, 377, 374, 370, 367, 363, 360,
    357, 354, 350, 347, 344, 341, 338, 335, 332, 329, 326, 323, 320, 318, 315, 312, 310, 307, 304, 302, 299, 297, 294, 292,
    289, 287, 285, 282, 280, 278, 275, 273, 271, 269, 267, 265, 263, 261, 259
};

constexpr std::array<std::uint8_t, 255> stackBlurShift {
     9, 11, 12, 13, 13, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 17, 17, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 18, 18,
    18, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
    20, 20, 20, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
    22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24
};

// One pass along `count` pixels of one line, `step` bytes apart, for each of `Channels` channels.
template <int Channels>
void blurLine (std::uint8_t* line, int count, int step, int radius, std::vector<std::uint8_t>& stack)
{
    // div is the ring length; radius 3 gives 7 slots.
    const auto div = 2 * radius + 1;
    const auto last = count - 1;
    // The weighted sum can reach 255 x (radius + 1)^2, and its product with a multiplier can pass
    // 32 bits, so the sums are 64-bit.
    const auto mul = static_cast<std::uint64_t> (stackBlurMultiplier[static_cast<size_t> (radius)]);
    const auto shr = stackBlurShift[static_cast<size_t> (radius)];

    for (int c = 0; c < Channels; ++c)
    {
        std::uint64_t sum = 0, sumIn = 0, sumOut = 0;
        // Channel c of each pixel lies c bytes in and pixels are step bytes apart, so the same
        // code walks a row or a column.
        const std::uint8_t* src = line + c;

        // Left half: src is not advanced, so the first pixel fills radius + 1 slots with weights 1
        // up to radius + 1, clamping the left edge.
        for (int i = 0; i <= radius; ++i)
        {
            stack[static_cast<size_t> (i)] = *src;
            sum += static_cast<std::uint64_t> (*src) * static_cast<std::uint64_t> (i + 1);
            sumOut += *src;
        }

        // Right half: the next radius pixels with weights radius down to 1; src stops at the last
        // pixel, so a short line repeats its final pixel, e.g. count 2 with radius 3 moves src
        // once.
        for (int i = 1; i <= radius; ++i)
        {
            if (i <= last)
                src += step;

            stack[static_cast<size_t> (i + radius)] = *src;
            sum += static_cast<std::uint64_t> (*src) * static_cast<std::uint64_t> (radius + 1 - i);
            sumIn += *src;
        }

        // sp marks the centre slot of the ring and xp the index of the newest pixel read, clamped
        // to the line.
        auto sp = radius;
        auto xp = std::min (radius, last);
        src = line + c + xp * step;
        std::uint8_t* dst = line + c;

        for (int x = 0; x < count; ++x)
        {
            *dst = static_cast<std::uint8_t> ((sum * mul) >> shr);
            dst += step;
            // Sliding one pixel takes one weight from each left-half sample, so sumOut comes off
            // the sum.
            sum -= sumOut;

            // The slot radius + 1 past the centre holds the oldest sample; it leaves the window
            // and is reused for the incoming pixel.
            auto stackStart = sp + div - radius;
            if (stackStart >= div)
                stackStart -= div;

            sumOut -= stack[static_cast<size_t> (stackStart)];

            // At the end of the line the last pixel keeps being fed in, clamping the right edge.
            if (xp < last)
            {
                src += step;
                ++xp;
            }

            stack[static_cast<size_t> (stackStart)] = *src;
            sumIn += *src;
            // The new pixel joins the right half, and adding sumIn gives each right-half sample
            // one more weight.
            sum += sumIn;

            // The centre moves on one slot, and the sample now at the centre passes from the right
            // half to the left.
            if (++sp >= div)
                sp = 0;

            const auto outgoing = stack[static_cast<size_t> (sp)];
            sumOut += outgoing;
            sumIn -= outgoing;
        }
    }
}

template <int Channels>
void stackBlur (juce::Image& image, int radius)
{
    if (! image.isValid() || radius < 2 || radius > 254)
        return;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // One ring buffer, sized for the radius, is reused for every line and channel.
    std::vector<std::uint8_t> stack (static_cast<size_t> (2 * radius + 1));

    // Rows are blurred first and columns then blur the row results; the stride passed in sets the
    // direction.
    for (int y = 0; y < data.height; ++y)
        blurLine<Channels> (data.getLinePointer (y), data.width, data.pixelStride, radius, stack);

    for (int x = 0; x < data.width; ++x)
        blurLine<Channels> (data.getPixelPointer (x, 0), data.height, data.lineStride, radius, stack);
}
} // namespace

void stackBlurSingleChannel (juce::Image& image, int radius) { stackBlur<1> (image, radius); }
void stackBlurRGB (juce::Image& image, int radius)           { stackBlur<3> (image, radius); }
void stackBlurARGB (juce::Image& image, int radius)          { stackBlur<4> (image, radius); }

void applyStackBlur (juce::Image& image, int radius)
{
    // Formats other than RGB, ARGB and single-channel are left unchanged.
    switch (image.getFormat())
    {
        case juce::Image::RGB:           stackBlurRGB (image, radius); break;
        // All four bytes of each pixel are blurred, alpha included.
        case juce::Image::ARGB:          stackBlurARGB (image, radius); break;
        case juce::Image::SingleChannel: stackBlurSingleChannel (image, radius); break;
        case juce::Image::UnknownFormat:
        default:                         break;
    }
}
