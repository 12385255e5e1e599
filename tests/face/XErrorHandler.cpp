/*
 * Replaces Xlib's error handler with one that returns zero, so X errors never end the process.
 */
#include "XErrorHandler.h"

#include <X11/Xlib.h>

namespace
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void installXErrorHandler()
{
    XSetErrorHandler(ignoreXError);
}
