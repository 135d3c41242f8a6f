/*
 * Turns Winsock resolver codes into a ResolveCause, and turns a ResolveCause into the words a
 * failure message quotes after "failed: ".
 */
#include "resolvecause.h"

// Codes are compared by number, so no Winsock header is needed. The Windows socket file asserts
// that these numbers match.
ResolveCause causeOfWinsockError(int code)
{
    switch (code) {
    case 11001: // WSAHOST_NOT_FOUND
    case 11004: // WSANO_DATA: the name exists without an address
        return ResolveCause::DoesNotExist;
    case 11002: // WSATRY_AGAIN
        return ResolveCause::NoAnswer;
    default:
        return ResolveCause::SystemError;
    }
}

// systemText appears only for NotStarted and for the generic text. Found, SystemError and any
// value outside the enum reach the generic text.
std::string resolveCauseText(ResolveCause cause, const std::string &systemText)
{
    switch (cause) {
    case ResolveCause::DoesNotExist:
        return "the host name does not exist";
    case ResolveCause::NoAnswer:
        return "the name server could not be reached or gave no answer (try again, or check the "
               "network connection)";
    case ResolveCause::ForbiddenCharacter:
        return "it is not a valid host name (it holds a character that cannot be in a host name)";
    case ResolveCause::PortGiven:
        return "it is not a valid host name (a port cannot be given here)";
    case ResolveCause::TimedOut:
        return "timed out while looking up the host name";
    case ResolveCause::NotStarted:
        return "could not start looking up the host name (" + systemText + ")";
    case ResolveCause::SystemError:
    case ResolveCause::Found:
        break;
    }
    return "could not look up the host name (" + systemText + ")";
}
