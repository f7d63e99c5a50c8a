#pragma once

namespace vantorelli::host
{
// The host's message loop, run by hand from the main thread. A hosted plug-in reports latency and
// parameter changes asynchronously; they reach the host only while its loop runs.
void dispatchPendingMessages();

// Runs the loop for the given wall-clock time, long enough for a plug-in's timers to fire a few times.
void pumpMessagesFor (int milliseconds);

// Told of each step of the loop the two functions above take, when set (the tests time them: one
// step runs every message posted meanwhile, so a plug-in message that keeps posting itself never
// lets it return). Called on the message thread.
class DispatchWatch
{
public:
    virtual ~DispatchWatch() = default;
    virtual void dispatchStarts() = 0;
    virtual void dispatchEnded() = 0;
};

// Sets the watch, or none with nullptr.
void setDispatchWatch (DispatchWatch* watch) noexcept;
} // namespace vantorelli::host
