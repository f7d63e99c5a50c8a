#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace vantorelli::test
{
// How many times longer than in a plain build a step may take under the build's sanitizer.
inline constexpr int sanitizerSlowdown =
#if defined(__SANITIZE_THREAD__)
    10;
#elif defined(__SANITIZE_ADDRESS__)
    4;
#else
    1;
#endif

// Ends the test program with a "HUNG" failure when an armed watch is not disarmed in time: a hang
// on the message thread cannot be interrupted, and a run that never ends reports nothing. One
// thread per process, started with it, watches every armed watch; it sleeps until the earliest
// deadline, so arming and disarming cost a lock each, without allocating. It reports to the
// standard error the process started with, which a test capturing the output does not hide; no
// child process keeps that copy (see Watcher()).
class HangWatch
{
public:
    HangWatch() = default;
    HangWatch (const HangWatch&) = delete;
    HangWatch& operator= (const HangWatch&) = delete;
    ~HangWatch() { disarm(); }

    static void startWatching() { Watcher::get(); }

    // `what` must live until disarm(). The limit is stretched by the sanitizer's slowdown.
    void arm (const char* what, std::chrono::milliseconds limit)
    {
        limit *= sanitizerSlowdown;
        auto& w = Watcher::get();
        const std::lock_guard<std::mutex> lock (w.mutex);

        if (armed)
            w.unlink (*this);

        description = what;
        allowed = limit;
        deadline = std::chrono::steady_clock::now() + limit;
        w.link (*this);
        armed = true;

        // The watcher sleeps until the earliest deadline it knows: only an earlier one wakes it.
        if (deadline < w.wakeAt)
        {
            w.wakeAt = deadline;
            w.wake.notify_one();
        }
    }

    void disarm()
    {
        if (! armed)
            return;

        auto& w = Watcher::get();
        const std::lock_guard<std::mutex> lock (w.mutex);
        w.unlink (*this);
        armed = false;
    }

private:
    struct Watcher
    {
        // Never destroyed: the thread watches until the process ends.
        static Watcher& get()
        {
            static auto* watcher = new Watcher();
            return *watcher;
        }

        // The test runner reads a run's output until every copy of it is closed. A child the code
        // under test starts (JUCE asks gsettings for the desktop's theme), forked and stuck before
        // its exec or one that never ends, must not keep the report's copy, or the runner waits
        // on it after the run is over.
        Watcher()
        {
            report = ::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
            ::pthread_atfork (nullptr, nullptr, [] {
                ::close (report);
                report = -1;
            });
            std::thread ([this] { run(); }).detach();
        }

        void link (HangWatch& watch)
        {
            watch.previous = nullptr;
            watch.next = first;
            if (first != nullptr)
                first->previous = &watch;
            first = &watch;
        }

        void unlink (HangWatch& watch)
        {
            (watch.previous != nullptr ? watch.previous->next : first) = watch.next;
            if (watch.next != nullptr)
                watch.next->previous = watch.previous;
        }

        void run()
        {
            std::unique_lock<std::mutex> lock (mutex);

            for (;;)
            {
                const HangWatch* earliest = nullptr;
                for (auto* w = first; w != nullptr; w = w->next)
                    if (earliest == nullptr || w->deadline < earliest->deadline)
                        earliest = w;

                if (earliest == nullptr)
                {
                    wakeAt = std::chrono::steady_clock::time_point::max();
                    wake.wait (lock);
                    continue;
                }

                if (earliest->deadline <= std::chrono::steady_clock::now())
                {
                    dprintf (report, "HUNG: %s did not return within %lld ms\n", earliest->description,
                             static_cast<long long> (earliest->allowed.count()));
                    std::_Exit (1);
                }

                wakeAt = earliest->deadline;
                const auto until = wakeAt;
                wake.wait_until (lock, until);
            }
        }

        static inline int report = -1;
        std::mutex mutex;
        std::condition_variable wake;
        std::chrono::steady_clock::time_point wakeAt = std::chrono::steady_clock::time_point::max();
        HangWatch* first = nullptr;
    };

    const char* description = "";
    std::chrono::milliseconds allowed {};
    std::chrono::steady_clock::time_point deadline {};
    HangWatch* previous = nullptr;
    HangWatch* next = nullptr;
    bool armed = false;
};

inline const bool hangWatcherStarted = (HangWatch::startWatching(), true);

// A scope that must return within its limit.
class HangGuard
{
public:
    explicit HangGuard (std::string what, std::chrono::milliseconds limit = std::chrono::seconds (20))
        : description (std::move (what))
    {
        watch.arm (description.c_str(), limit);
    }

    explicit HangGuard (const char* what, std::chrono::milliseconds limit = std::chrono::seconds (20))
    {
        watch.arm (what, limit);
    }

private:
    std::string description;
    HangWatch watch;
};
} // namespace vantorelli::test
