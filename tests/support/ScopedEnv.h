#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vantorelli::test
{
// Sets an environment variable (or unsets it, for nullptr) for one scope, then puts back what
// was there before: the old value, or no variable at all when there was none.
class ScopedEnv
{
public:
    ScopedEnv (const char* nameToUse, const char* value) : name (nameToUse)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnv()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ScopedEnv (const ScopedEnv&) = delete;
    ScopedEnv& operator= (const ScopedEnv&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace vantorelli::test
