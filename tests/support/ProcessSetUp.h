#pragma once

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

#if defined(__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif

// What every test, tool and benchmark program that may open a window sets up for its process, before
// anything else runs. Included by each program's main file only: each inclusion runs it once more.
namespace vantorelli::test
{
// Set once the set-up has run; constant-initialised, so any initialiser can ask.
inline bool processSetUpDone = false;

namespace detail
{
    // Runs ahead of every static initialiser of default priority, since some of those connect to the
    // X server already (ensureWindowManagerAtoms):
    // - A write to a socket whose other end has gone, such as an X connection that a resetting
    //   server drops or JUCE's message queue torn down at exit, must be an error its caller sees,
    //   not a process killed before it has printed a line.
    // - JUCE asks the desktop settings (a gsettings child process) for the display's scale factor.
    //   With the desktop's own store that child writes its cache into the user's home; held in
    //   memory it writes nothing, and every run sees the same default scale.
    //
    // The first dlopen of a library that came with the program (the X libraries, in the programs
    // that call them directly, which JUCE opens again) makes glibc file that library's search list
    // where the leak checker never looks, so the list would be reported as leaked at exit, from
    // inside the loader where a stack without glibc's debug symbols names nothing. Every library
    // the program came with is opened here once, with leak checking off; each later dlopen of one
    // (the test support's, JUCE's) finds its list filed.
    static int nameLoadedLibrary (dl_phdr_info* info, size_t, void* names)
    {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/')
            static_cast<std::vector<std::string>*> (names)->emplace_back (info->dlpi_name);
        return 0;
    }

    [[gnu::constructor (101)]] static void setUpProcess()
    {
        std::signal (SIGPIPE, SIG_IGN);
        ::setenv ("GSETTINGS_BACKEND", "memory", 1);

        {
           #if defined(__SANITIZE_ADDRESS__)
            const __lsan::ScopedDisabler loaderBookkeeping;
           #endif
            // Named first and opened after: the walk holds a lock of the loader's.
            std::vector<std::string> libraries;
            ::dl_iterate_phdr (nameLoadedLibrary, &libraries);

            // Each is held for the whole process; RTLD_NOLOAD loads nothing new.
            for (const auto& library : libraries)
                (void) ::dlopen (library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        }

        processSetUpDone = true;
    }
} // namespace detail
} // namespace vantorelli::test
