#include "dsp/LookaheadGainSmoother.h"

namespace vantorelli
{
namespace
{
constexpr int minimumLookahead = 13;
}

LookaheadGainSmoother::LookaheadGainSmoother()
{
    prepare (minimumLookahead);
}

void LookaheadGainSmoother::prepare (int lookahead)
{
    const int l = std::max (minimumLookahead, lookahead);
    queue.assign (static_cast<std::size_t> (l - 10), QueueEntry { 0, 1.0f });
    window.assign (static_cast<std::size_t> (l - 11), 1.0f);
    reset();
}

void LookaheadGainSmoother::reset() noexcept
{
    gain = 1.0f;
    queueHead = 0;
    queueSize = 0;
    sampleCounter = 0;
    std::fill (window.begin(), window.end(), 1.0f);
    windowPosition = 0;
    windowSum = static_cast<double> (window.size());
}
} // namespace vantorelli
