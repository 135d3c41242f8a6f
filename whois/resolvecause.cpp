#include "resolvecause.h"

ResolveCause causeOfWinsockError(int code)
{
    switch (code) {
    case 11001: // WSAHOST_NOT_FOUND
    case 11004: // WSANO_DATA: the name exists without an address
        return ResolveCause::DoesNotExist;
    case 11002: // WSATRY_AGAIN
        return ResolveCause::NoAnswer;
    case 10022: // WSAEINVAL: a name that cannot be written in ASCII form
        return ResolveCause::ForbiddenCharacter;
    default:
        return ResolveCause::SystemError;
    }
}
