/*
 * Returns the single process-wide clipboard, a function-local static built on the first call.
 */
#include "editor/StateClipboard.h"

StateClipboard& StateClipboard::get()
{
    static StateClipboard clipboard;
    return clipboard;
}
