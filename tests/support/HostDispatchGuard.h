#pragma once

#include "tests/support/MessagePump.h"
#include "tools/render/host/MessagePump.h"

namespace vantorelli::test
{
// Puts each step of the hosting tests' message loop (the host's, tools/render/host) under a hang
// watch for as long as it lives, as the unit tests' own pump does.
class HostDispatchGuard final : private host::DispatchWatch
{
public:
    HostDispatchGuard() { host::setDispatchWatch (this); }
    ~HostDispatchGuard() override { host::setDispatchWatch (nullptr); }

    HostDispatchGuard (const HostDispatchGuard&) = delete;
    HostDispatchGuard& operator= (const HostDispatchGuard&) = delete;

private:
    void dispatchStarts() override
    {
        if (depth++ == 0)
            watch.arm ("one dispatch of the host's message loop", dispatchLimit);
    }

    void dispatchEnded() override
    {
        if (--depth == 0)
            watch.disarm();
    }

    HangWatch watch;
    int depth = 0;
};
} // namespace vantorelli::test
