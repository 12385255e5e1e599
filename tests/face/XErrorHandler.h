#pragma once

// Programs that open windows outlive the X errors a bare X server (no window manager, missing
// atoms) raises: Xlib's default handler would end the process.
void installXErrorHandler();
