#pragma once

#include <csignal>
#include <cstdlib>

// What every test, tool and benchmark program that may open a window sets up for its process, before
// anything else runs. Included by each program's main file only: each inclusion runs it once more.
namespace vantorelli::test::detail
{
// Runs ahead of every static initialiser of default priority, since some of those connect to the
// X server already (ensureWindowManagerAtoms):
// - A write to a socket whose other end has gone, such as an X connection that a resetting
//   server drops or JUCE's message queue torn down at exit, must be an error its caller sees,
//   not a process killed before it has printed a line.
// - JUCE asks the desktop settings (a gsettings child process) for the display's scale factor.
//   With the desktop's own store that child writes its cache into the user's home; held in
//   memory it writes nothing, and every run sees the same default scale.
[[gnu::constructor (101)]] static void setUpProcess()
{
    std::signal (SIGPIPE, SIG_IGN);
    ::setenv ("GSETTINGS_BACKEND", "memory", 1);
}
} // namespace vantorelli::test::detail
