#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vantorelli::test
{
// Ends the test program with a failure when the guarded scope does not return in time: a hang on
// the message thread cannot be interrupted, and a run that never ends reports nothing.
class HangGuard
{
public:
    explicit HangGuard (std::string what, std::chrono::milliseconds limit = std::chrono::seconds (20))
        : watcher ([this, what = std::move (what), limit]
                   {
                       std::unique_lock<std::mutex> lock (mutex);
                       if (! wake.wait_for (lock, limit, [this] { return finished; }))
                       {
                           std::fprintf (stderr, "HUNG: %s did not return within %lld ms\n", what.c_str(),
                                         static_cast<long long> (limit.count()));
                           std::fflush (stderr);
                           std::_Exit (1);
                       }
                   })
    {
    }

    ~HangGuard()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        wake.notify_all();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread watcher;
};
} // namespace vantorelli::test
