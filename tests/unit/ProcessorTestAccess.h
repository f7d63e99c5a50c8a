/*
 * Test-only access to the processor's private write-back request and quiet-window end.
 */
#pragma once

#include "processor/PluginProcessor.h"

// Reaches the processor's private hand-off state for tests.
struct VantorelliProcessorTestAccess
{
    static void requestOversamplingWriteBack (VantorelliAudioProcessor& p, int choice)
    {
        // Stores the choice before the request flag, and flags the poller so its next tick applies
        // it.
        p.oversamplingWriteBackChoice.store (choice);
        p.oversamplingWriteBackRequested.store (true);
        p.poller.setPending();
    }

    static std::uint32_t quietUntil (const VantorelliAudioProcessor& p) { return p.quietUntilMs.load(); }
};
