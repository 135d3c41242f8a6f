#ifndef RESOLVECAUSE_H
#define RESOLVECAUSE_H

#include <string>

// Why a host's addresses were or were not found, each cause told to a
// person in its own words.
enum class ResolveCause {
    Found,
    DoesNotExist,       // the name server says there is no such name
    NoAnswer,           // no name server could be reached, or none answered
    ForbiddenCharacter, // a character no host name can hold
    PortGiven,          // "host:port", which this setting cannot take
    SystemError,        // any other failure, in the system's words
    TimedOut,           // the lookup took longer than its bound
    NotStarted,         // the lookup's thread could not be started
};

// The cause in words, for the failure message; systemText is the system's
// own words where the cause has them (SystemError, NotStarted).
std::string resolveCauseText(ResolveCause cause, const std::string &systemText);

// The cause a Winsock resolver error (GetAddrInfoW's WSA* codes) stands for.
// Plain numbers, so that the mapping is the same, and tested, everywhere.
ResolveCause causeOfWinsockError(int code);

#endif // RESOLVECAUSE_H
