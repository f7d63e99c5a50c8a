#pragma once

namespace vantorelli::host
{
// The host's message loop, run by hand from the main thread. A hosted plug-in reports latency and
// parameter changes asynchronously; they reach the host only while its loop runs.
void dispatchPendingMessages();

// Runs the loop for the given wall-clock time, long enough for a plug-in's timers to fire a few times.
void pumpMessagesFor (int milliseconds);
} // namespace vantorelli::host
