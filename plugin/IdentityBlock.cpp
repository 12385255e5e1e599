// The identity block of this library file. It lives in a section of its own so that the branding
// tool can find it through the ELF section headers and overwrite it without a rebuild; the reader
// reads it from the file, never from memory, so a branded copy shows its new identity.

#include "IdentityRecord.h"

extern "C" __attribute__((section(".vornel_identity"), used, visibility("hidden")))
const std::array<char, identity::blockSize>
    vornelIdentityBlock = identity::makeBlock(VORNEL_DEFAULT_ID, VORNEL_DEFAULT_NAME, VORNEL_DEFAULT_VENDOR);
