#include "tests/support/HangGuard.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

using namespace vantorelli::test;

// Slot switches and copies, host saves and restores, parameter changes from a host thread and
// the message-thread poll, all at once: nothing may deadlock, crash or produce a state that no
// sequence of these operations could have produced.
TEST (StateConcurrency, SlotsHostStateAndParameterChangesInterleaveSafely)
{
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
    auto& params = processor.parameters;

    const std::set<float> drives { 0.0f, 10.0f, 20.0f, 30.0f, 40.0f };
    std::atomic<int> running { 3 };

    std::thread slots ([&]
    {
        std::mt19937 rng (1);
        for (int i = 0; i < 400; ++i)
        {
            switch (rng() % 4)
            {
                case 0: processor.switchToStateA(); break;
                case 1: processor.switchToStateB(); break;
                case 2: processor.copyStateSlot (0, 1); break;
                default: processor.copyStateSlot (1, 0); break;
            }
        }
        --running;
    });

    std::thread host ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        }
        --running;
    });

    std::thread automation ([&]
    {
        std::mt19937 rng (2);
        for (int i = 0; i < 4000; ++i)
        {
            setRealValue (params, "Drive", static_cast<float> (10 * (1 + rng() % 4)));
            setRealValue (params, "Bypass", static_cast<float> (rng() % 2));
        }
        --running;
    });

    const HangGuard threadsFinish ("the slot, host and automation threads");
    while (running.load() > 0)
        processor.getPoller().timerCallback();

    slots.join();
    host.join();
    automation.join();

    EXPECT_TRUE (parametersAreValid (params));
    EXPECT_EQ (drives.count (realValue (params, "Drive")), 1u);

    for (int slot : { 0, 1 })
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (processor.getSlotState (slot, blob));
        EXPECT_EQ (drives.count (paramInTree (treeOfBlob (blob), "Drive")), 1u) << "slot " << slot;
        EXPECT_EQ (processor.isSlotDirty (slot), processor.getSlotDirtyMask (slot) != 0) << "slot " << slot;
    }

    // Whatever the interleaving, the final state survives a save and restore unchanged.
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    VantorelliAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    EXPECT_EQ (snapshot (restored.parameters), snapshot (params));
    EXPECT_EQ (restored.isStateALive(), processor.isStateALive());
}
