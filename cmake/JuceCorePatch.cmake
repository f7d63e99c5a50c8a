# Debian's JUCE 7.0.5 core module, mended where a host's process would otherwise suffer. JUCE's core
# source is compiled from a mended copy in the overlay (cmake/JucePatching.cmake) in place of
# JUCE's, by every target that compiles the module: the plug-in's shared code (and with it the
# VST3, the unit tests, the tools and the benchmarks) and the host library of the render tool and
# the hosting tests.
include(JucePatching)

#---------------------------------------------------------------------------------------------------
# juce_posix_SharedCode.h: ChildProcess forks the process that starts it and, in the child, builds
# the program's arguments (allocating) before the exec. In a plug-in that process is the host's: a
# fork copies the page tables of a large process with many threads and runs its fork handlers,
# and the forked child inherits every lock as it was at that moment, so an allocation there waits
# for ever on a lock that another thread held (a sanitizer's allocator spins on it). JUCE asks
# gsettings for the desktop's theme and scale through ChildProcess when a window looks at the
# desktop, and never ends a child it started. The child is started with posix_spawnp instead, its
# arguments built beforehand: no fork of the host's process, no code of ours or JUCE's between
# starting the child and its exec. A program that cannot be started (not found, not executable)
# now makes start() return false, as on Windows; the forked child used to exit with code 255.
set(core_shared_code_path "${JUCE_MODULES_DIR}/juce_core/native/juce_posix_SharedCode.h")
vantorelli_read_juce_file("${core_shared_code_path}" core_shared_code)
vantorelli_mend(core_shared_code juce_posix_SharedCode.h "the child process's start"
[==[
        int pipeHandles[2] = {};

        if (pipe (pipeHandles) == 0)
        {
            auto result = fork();

            if (result < 0)
            {
                close (pipeHandles[0]);
                close (pipeHandles[1]);
            }
            else if (result == 0)
            {
                // we're the child process..
                close (pipeHandles[0]);   // close the read handle

                if ((streamFlags & wantStdOut) != 0)
                    dup2 (pipeHandles[1], STDOUT_FILENO); // turns the pipe into stdout
                else
                    dup2 (open ("/dev/null", O_WRONLY), STDOUT_FILENO);

                if ((streamFlags & wantStdErr) != 0)
                    dup2 (pipeHandles[1], STDERR_FILENO);
                else
                    dup2 (open ("/dev/null", O_WRONLY), STDERR_FILENO);

                close (pipeHandles[1]);

                Array<char*> argv;

                for (auto& arg : arguments)
                    if (arg.isNotEmpty())
                        argv.add (const_cast<char*> (arg.toRawUTF8()));

                argv.add (nullptr);

                execvp (exe.toRawUTF8(), argv.getRawDataPointer());
                _exit (-1);
            }
            else
            {
                // we're the parent process..
                childPID = result;
                pipeHandle = pipeHandles[0];
                close (pipeHandles[1]); // close the write handle
            }
        }]==]
[==[
        // The arguments are made ready here, in this process, and the child is started with
        // posix_spawnp rather than by a fork of this process: the child runs no code of JUCE's or
        // the host's before the program, and so needs none of the locks (the allocator's, say)
        // that another thread may hold at that moment and that would never be released in a
        // forked copy.
        Array<char*> argv;

        for (auto& arg : arguments)
            if (arg.isNotEmpty())
                argv.add (const_cast<char*> (arg.toRawUTF8()));

        argv.add (nullptr);

        int pipeHandles[2] = {};

        // Both ends close in the child as it runs the program, which keeps only the copies made
        // for its stdout and stderr.
        if (pipe2 (pipeHandles, O_CLOEXEC) == 0)
        {
            posix_spawn_file_actions_t actions;
            pid_t pid = 0;
            bool started = false;

            if (posix_spawn_file_actions_init (&actions) == 0)
            {
                const auto redirect = [&] (int stream, bool wanted)
                {
                    return wanted ? posix_spawn_file_actions_adddup2 (&actions, pipeHandles[1], stream) == 0
                                  : posix_spawn_file_actions_addopen (&actions, stream, "/dev/null", O_WRONLY, 0) == 0;
                };

                started = redirect (STDOUT_FILENO, (streamFlags & wantStdOut) != 0)
                       && redirect (STDERR_FILENO, (streamFlags & wantStdErr) != 0)
                       && posix_spawnp (&pid, exe.toRawUTF8(), &actions, nullptr, argv.getRawDataPointer(), environ) == 0;

                posix_spawn_file_actions_destroy (&actions);
            }

            close (pipeHandles[1]); // close the write handle

            if (started)
            {
                childPID = pid;
                pipeHandle = pipeHandles[0];
            }
            else
            {
                close (pipeHandles[0]);
            }
        }]==])
vantorelli_write_overlay_file(juce_core/native/juce_posix_SharedCode.h "${core_shared_code}")

#---------------------------------------------------------------------------------------------------
# juce_core.cpp: includes JUCE's files by paths relative to its own folder, which become JUCE's
# absolute paths here, all but the mended one; and the declarations of posix_spawnp.
vantorelli_read_juce_file("${JUCE_MODULES_DIR}/juce_core/juce_core.cpp" core_source)
string(REPLACE "#include \"" "#include \"${JUCE_MODULES_DIR}/juce_core/" core_source "${core_source}")
vantorelli_mend(core_source juce_core.cpp "the shared POSIX code"
    "#include \"${JUCE_MODULES_DIR}/juce_core/native/juce_posix_SharedCode.h\""
    "#include \"${VANTORELLI_PATCHED_JUCE}/juce_core/native/juce_posix_SharedCode.h\"")
vantorelli_mend(core_source juce_core.cpp "the POSIX headers"
    " #include <fcntl.h>\n"
    " #include <fcntl.h>\n #include <spawn.h>\n")
set(VANTORELLI_JUCE_CORE_SOURCE "${VANTORELLI_PATCHED_JUCE}/juce_core/juce_core.cpp")
vantorelli_write_overlay_file(juce_core/juce_core.cpp "${core_source}")

# The mended source is compiled in place of JUCE's wherever the core module is.
vantorelli_compile_mended_source(juce_core "${JUCE_MODULES_DIR}/juce_core/juce_core.cpp" "${VANTORELLI_JUCE_CORE_SOURCE}")
