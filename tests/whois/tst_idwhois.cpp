// The WHOIS client against servers started here on loopback, on Linux and
// on Windows alike; what needs a network of the test's own is in
// tst_idwhoisnetwork.cpp.
#include "hostconnect.h"
#include "idwhois.h"
#include "lookupoutcome.h"
#include "openhandles.h"
#include "resolvecause.h"
#include "socketexchange.h"
#include "stagebound.h"
#include "testsocketapi.h"
#include "whoiserror.h"
#include "whoistestserver.h"

#include <doctest/doctest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using Mode = WhoisTestServer::Mode;

namespace {

constexpr int NoServer = -1;

std::string whoisAt(const char *host, std::uint16_t port, const std::string &query,
                    bool asciiFilter = false)
{
    TIdWhois client;
    client.Host = host;
    client.Port = port;
    client.ASCIIFilter = asciiFilter;
    client.ReadTimeout = 5s;
    return client.WhoIs(query);
}

// text with each "%1" and then each "%2" replaced.
std::string filledIn(std::string text, const std::string &one, const std::string &two = {})
{
    for (const auto &[mark, value] : {std::pair{"%1"s, one}, std::pair{"%2"s, two}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

std::string prefixFor(const std::string &host, std::uint16_t port)
{
    return "WHOIS query to \"" + host + "\" port " + std::to_string(port) + " failed: ";
}

// The addresses of the literals, in order, as a host name would give them.
std::vector<SocketAddress> addressesOf(std::initializer_list<const char *> literals,
                                       std::uint16_t port)
{
    std::vector<SocketAddress> addresses;
    for (const char *literal : literals) {
        const ResolvedHost resolved = resolveHost(literal, port, 1s);
        addresses.insert(addresses.end(), resolved.addresses.begin(), resolved.addresses.end());
    }
    return addresses;
}

std::string peerOf(const SocketDescriptor &socket)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    char text[NI_MAXHOST] = {};
    if (getpeername(socket.get(), reinterpret_cast<sockaddr *>(&peer), &length) != 0
        || getnameinfo(reinterpret_cast<sockaddr *>(&peer), length, text, sizeof text, nullptr, 0,
                       NI_NUMERICHOST)
            != 0)
        return {};
    return text;
}

// Wine closes a socket gracefully even when told to reset it (SO_LINGER
// of zero), so a test server there cannot reset a connection.
bool serverCannotReset()
{
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The settings a client starts with are the bounds the program documents
// (TIdWhois::Default*, which the benchmarks and the manual page are held
// to), and they fit together: every stage can run out before the whole
// exchange does, and a longest line fits in a largest reply.
TEST_CASE("a client starts with the shipped settings, and they fit together")
{
    const TIdWhois client;
    CHECK(client.Host == TIdWhois::DefaultHost);
    CHECK(client.Port == TIdWhois::DefaultPort);
    CHECK_FALSE(client.ASCIIFilter);
    CHECK(client.ResolveTimeout == TIdWhois::DefaultResolveTimeout);
    CHECK(client.ConnectTimeout == TIdWhois::DefaultConnectTimeout);
    CHECK(client.ReadTimeout == TIdWhois::DefaultReadTimeout);
    CHECK(client.TotalTimeout == TIdWhois::DefaultTotalTimeout);
    CHECK(client.MaxReplySize == TIdWhois::DefaultMaxReplySize);
    CHECK(client.MaxReplyLines == TIdWhois::DefaultMaxReplyLines);
    CHECK(client.MaxLineLength == TIdWhois::DefaultMaxLineLength);

    for (const auto stage : {client.ResolveTimeout, client.ConnectTimeout, client.ReadTimeout}) {
        CHECK(stage > 0ms);
        CHECK(stage < client.TotalTimeout);
    }
    CHECK(client.MaxLineLength < client.MaxReplySize);
    CHECK(client.MaxReplyLines < client.MaxReplySize);
}

TEST_CASE("the query goes out as one line, ended by CR LF, on one connection")
{
    WhoisTestServer server("ok\r\n");
    REQUIRE(server.isListening());
    whoisAt("127.0.0.1", server.port(), "example.kr");
    CHECK(server.received() == "example.kr\r\n");
    CHECK(server.connectionCount() == 1);
}

TEST_CASE("the reply comes back byte for byte")
{
    const std::string larger = [] {
        std::string line(999, 'w');
        line += '\n';
        std::string all;
        for (int i = 0; i < 300; ++i)
            all += line;
        return all;
    }();
    for (const std::string &reply : {"Domain Name: example.kr\r\n\r\nRegistrant: X\r\n"s,
                                     "a\n\nb\n"s, ""s, "last line"s, larger}) {
        CAPTURE(reply.size());
        WhoisTestServer server(reply);
        REQUIRE(server.isListening());
        CHECK(whoisAt("127.0.0.1", server.port(), "example.kr") == reply);
    }
}

namespace {

struct ServerCase
{
    const char *name;
    std::string host;
    int mode; // a WhoisTestServer::Mode, or NoServer
    std::string reply;
    std::string expected;       // the reply returned, if no failure
    std::string failure;        // the message, %1 standing for the port, %2 for the host as shown
    std::string shownHost = {}; // the host as the message shows it, if not as typed
    std::string listenOn = {};  // the server's address, if not the host itself
};

std::string atTheCap()
{
    std::string reply;
    for (int i = 0; i < 1024; ++i)
        reply += std::string(63, 'c') + '\n';
    return reply;
}

} // namespace

TEST_CASE("against servers and hosts of every kind, the reply or the failure that says why")
{
    const std::string prefix = R"(WHOIS query to "%2" port %1 failed: )";
    const std::string doesNotExist = prefix + "the host name does not exist.";
    const std::string forbidden = prefix
        + "it is not a valid host name (it holds a character that cannot be in a host name).";
    const std::string portGiven =
        prefix + "it is not a valid host name (a port cannot be given here).";
    const std::string binary("a\0b\r\n\xff\xfe\x80 \xc3\xa9\n\0", 13);

    const ServerCase cases[] = {
        {"IPv4 reply", "127.0.0.1", int(Mode::Reply), "x\r\n", "x\r\n", ""},
        {"IPv6 reply", "::1", int(Mode::Reply), "y\n", "y\n", ""},
        {"IPv6 in brackets", "[::1]", int(Mode::Reply), "z", "z", ""},
        {"close without a reply", "127.0.0.1", int(Mode::CloseWithoutReply), "", "", ""},
        {"NUL and high bytes kept", "127.0.0.1", int(Mode::Reply), binary, binary, ""},
        {"refused", "127.0.0.1", int(Mode::Refuse), "", "", prefix + "the connection was refused."},
        {"refused on IPv6", "::1", int(Mode::Refuse), "", "",
         prefix + "the connection was refused."},
        {"connecting never completes", "127.0.0.1", int(Mode::Unanswered), "", "",
         prefix + "timed out while connecting."},
        {"connecting never completes on IPv6", "::1", int(Mode::Unanswered), "", "",
         prefix + "timed out while connecting."},
        {"accepts, stays silent", "127.0.0.1", int(Mode::Silent), "", "",
         prefix + "timed out waiting for the reply: nothing arrived for 0.4 s."},
        {"drips forever", "127.0.0.1", int(Mode::Drip), "drip", "",
         prefix + "timed out waiting for the reply: the whole exchange took longer than 1.5 s."},
        {"reset mid-reply", "127.0.0.1", int(Mode::ResetMidReply), "Domain Name: ex", "",
         prefix + "the connection was reset before the reply was complete."},
        {"endless stream", "::1", int(Mode::Endless), std::string(4096, 'e'), "",
         prefix + "the reply is too large (more than 65536 bytes)."},
        {"reply of exactly the byte cap", "127.0.0.1", int(Mode::Reply), atTheCap(), atTheCap(),
         ""},
        {"one byte past the cap", "127.0.0.1", int(Mode::Reply), atTheCap() + 'c', "",
         prefix + "the reply is too large (more than 65536 bytes)."},
        {"unresolvable", "whois.example.invalid", NoServer, "", "", doesNotExist},
        {"300-character name", std::string(292, 'a') + ".invalid", NoServer, "", "", doesNotExist},
        {"percent signs in the host", "a%1b%2.invalid", NoServer, "", "", doesNotExist},
        {"blanks around the host", " 127.0.0.1 ", NoServer, "", "", forbidden},
        // Should one reach the client: the server listens on the part before
        // the NUL, and the message names the host whole, the NUL made visible.
        {"NUL inside the host", "127.0.0.1\0x"s, int(Mode::Reply), "reached", "", forbidden,
         "127.0.0.1\u2400x", "127.0.0.1"},
        // Pasted with a mark of writing direction in front, unseen.
        {"U+200E in front", "\u200e127.0.0.1", int(Mode::Reply), "reached", "", forbidden,
         "<U+200E>127.0.0.1", "127.0.0.1"},
        {"a port after an IPv4 address", "127.0.0.1:43", int(Mode::Reply), "reached", "", portGiven,
         "", "127.0.0.1"},
        {"a port after an IPv6 address", "[::1]:43", int(Mode::Reply), "reached", "", portGiven, "",
         "::1"},
        {"a port after a name", "whois.example:43", NoServer, "", "", portGiven},
        {"a colon in a name", "whois:example", NoServer, "", "", forbidden},
        {"empty host", "", NoServer, "", "", prefix + "no WHOIS server host is set."},
    };

    for (const ServerCase &c : cases) {
        INFO(std::string(c.name));
        if (c.mode == int(Mode::ResetMidReply) && serverCannotReset()) {
            MESSAGE(std::string("skipped under Wine: ").append(c.name));
            continue;
        }
        std::string address = c.listenOn.empty() ? c.host : c.listenOn;
        if (address.size() > 2 && address.front() == '[')
            address = address.substr(1, address.size() - 2);
        const int handlesBefore = openHandles();
        std::unique_ptr<WhoisTestServer> server;
        std::uint16_t port = 43;
        if (c.mode != NoServer) {
            server = std::make_unique<WhoisTestServer>(c.reply, Mode(c.mode), address.c_str());
            REQUIRE(server->isListening());
            port = server->port();
        }

        TIdWhois client;
        client.Host = c.host;
        client.Port = port;
        client.ConnectTimeout = 300ms;
        client.ReadTimeout = 400ms;
        client.TotalTimeout = 1500ms;
        client.MaxReplySize = 64 * 1024;
        const std::string outcome = failureOf(client);
        // The port first: the host may hold a "%1" of its own.
        CHECK(outcome
              == (c.failure.empty() ? "returned: " + c.expected
                                    : filledIn(c.failure, std::to_string(port),
                                               c.shownHost.empty() ? c.host : c.shownHost)));
        // A host refused before any lookup is never connected to.
        if (server && !c.failure.empty() && c.failure.find("host name") != std::string::npos)
            CHECK(server->connectionCount() == 0);
        // Every socket of the attempt is closed, whichever way it ended (the
        // server's own go with it).
        server.reset();
        CHECK(openHandles() == handlesBefore);
        CHECK(heldAddressLists() == 0);
    }
}

// What each character no host name holds looks like in the message: seen,
// never a break, an end or nothing at all.
TEST_CASE("a host's unseen characters are shown in the message")
{
    const struct
    {
        const char *name;
        std::string host;
        std::string shown;
    } cases[] = {
        {"tab", "whois.example\t", "whois.example\u2409"},
        {"NUL", "whois\0.example"s, "whois\u2400.example"},
        {"line feed and CR", "a\r\nb", "a\u240d\u240ab"},
        {"DEL", "whois\x7f.example", "whois\u2421.example"},
        {"a blank stays a blank", "whois .example", "whois .example"},
        {"a C1 control", "a\u0085b", "a<U+0085>b"},
        {"no-break space", "a\u00a0b", "a<U+00A0>b"},
        {"soft hyphen", "who\u00adis.kr", "who<U+00AD>is.kr"},
        {"zero width space", "whois\u200b.kr", "whois<U+200B>.kr"},
        // (Put together, so that no literal holds the override itself.)
        {"right-to-left override", "\xe2\x80"s + "\xae" + "whois.kr", "<U+202E>whois.kr"},
        {"word joiner", "whois\u2060.kr", "whois<U+2060>.kr"},
        {"byte order mark", "\ufeffwhois.kr", "<U+FEFF>whois.kr"},
        {"ideographic space", "whois\u3000.kr", "whois<U+3000>.kr"},
        {"Hangul filler", "\u3164.kr", "<U+3164>.kr"},
        {"tag character", "whois\U000E0041.kr", "whois<U+E0041>.kr"},
        {"a byte that is not UTF-8", "caf\xe9.kr", "caf<0xE9>.kr"},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        TIdWhois client;
        client.Host = c.host;
        CHECK(failureOf(client)
              == prefixFor(c.shown, 43)
                  + "it is not a valid host name (it holds a character that cannot be in a host "
                    "name).");
    }
}

// GetAddrInfoW's errors, as the Windows client meets them, in the same
// words as the resolver's causes on Linux.
TEST_CASE("Winsock's resolver errors are told in the words of their causes")
{
    const struct
    {
        int code;
        const char *name;
        std::string words;
    } cases[] = {
        {11001, "WSAHOST_NOT_FOUND", "the host name does not exist"},
        {11004, "WSANO_DATA", "the host name does not exist"},
        {11002, "WSATRY_AGAIN",
         "the name server could not be reached or gave no answer (try again, or check the network "
         "connection)"},
        // The client writes a name's ASCII form itself, so an invalid
        // argument is no longer a name's fault: the system's words.
        {10022, "WSAEINVAL", "could not look up the host name (the system's text)"},
        {11003, "WSANO_RECOVERY", "could not look up the host name (the system's text)"},
        {8, "WSA_NOT_ENOUGH_MEMORY", "could not look up the host name (the system's text)"},
        {10047, "WSAEAFNOSUPPORT", "could not look up the host name (the system's text)"},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        CHECK(resolveCauseText(causeOfWinsockError(c.code), "the system's text") == c.words);
    }
}

// Lines as the results box shows them: blank ones, a run of line feeds,
// are not counted; a blank CR LF line is a row of one CR and is.
TEST_CASE("a reply past the line bounds fails, one at them comes back whole")
{
    const std::string tooMany = "the reply has too many lines to show (more than 100).";
    const std::string tooLong = "the reply has a line too long to show (more than 20000 bytes).";
    const std::string atLength(20000, 'x'); // longer than one read of the socket
    const auto repeated = [](const std::string &text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i)
            all += text;
        return all;
    };
    const struct
    {
        const char *name;
        Mode mode;
        std::string reply;
        std::string failure; // empty: the reply comes back whole
    } cases[] = {
        {"lines at the bound", Mode::Reply, repeated("line\r\n", 100), ""},
        {"one line past", Mode::Reply, repeated("line\r\n", 101), tooMany},
        {"last line without LF past", Mode::Reply, repeated("a\n", 100) + "b", tooMany},
        {"runs of LF make no lines", Mode::Reply, "\n\n" + repeated("a\n\n\n", 100), ""},
        {"blank CR LF lines count", Mode::Reply, repeated("a\r\n\r\n", 51), tooMany},
        {"endless short lines", Mode::Endless, "e\n", tooMany},
        {"a CR at the end counts", Mode::Reply, atLength + "\r", tooLong},
        {"lines at the length", Mode::Reply, repeated(atLength + "\n", 3) + atLength, ""},
        {"one byte past", Mode::Reply, "a\n" + atLength + "x\nb", tooLong},
        {"endless line", Mode::Endless, std::string(4096, 'e'), tooLong},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        WhoisTestServer server(c.reply, c.mode);
        REQUIRE(server.isListening());
        TIdWhois client;
        client.Host = "127.0.0.1";
        client.Port = server.port();
        client.ReadTimeout = 2s;
        client.MaxReplyLines = 100;
        client.MaxLineLength = 20000;
        CHECK(failureOf(client)
              == (c.failure.empty() ? "returned: " + c.reply
                                    : prefixFor("127.0.0.1", server.port()) + c.failure));
    }
}

// A size in a message is in MiB when it is a whole number of them, in
// bytes otherwise; the shipped bounds show one of each.
TEST_CASE("the bounds in messages, in the unit that reads best")
{
    const struct
    {
        const char *name;
        std::string endless; // what the server sends over and over
        std::size_t maxReplySize;
        std::size_t maxLineLength;
        std::string reason;
    } cases[] = {
        {"shipped reply size", std::string(60000, 'e') + '\n', TIdWhois::DefaultMaxReplySize,
         TIdWhois::DefaultMaxLineLength, "the reply is too large (more than 8 MiB)."},
        {"shipped line length", std::string(4096, 'e'), TIdWhois::DefaultMaxReplySize,
         TIdWhois::DefaultMaxLineLength,
         "the reply has a line too long to show (more than 65536 bytes)."},
        {"reply size of 1 MiB", std::string(4096, 'e') + '\n', 1024 * 1024,
         TIdWhois::DefaultMaxLineLength, "the reply is too large (more than 1 MiB)."},
        {"reply size of one byte past 1 MiB", std::string(4096, 'e') + '\n', 1024 * 1024 + 1,
         TIdWhois::DefaultMaxLineLength, "the reply is too large (more than 1048577 bytes)."},
        {"reply size of 1.5 MiB", std::string(4096, 'e') + '\n', 1536 * 1024,
         TIdWhois::DefaultMaxLineLength, "the reply is too large (more than 1572864 bytes)."},
        {"line length of 2 MiB", std::string(4096, 'e'), TIdWhois::DefaultMaxReplySize,
         2 * 1024 * 1024, "the reply has a line too long to show (more than 2 MiB)."},
        {"line length of 1000 bytes", std::string(4096, 'e'), TIdWhois::DefaultMaxReplySize, 1000,
         "the reply has a line too long to show (more than 1000 bytes)."},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        WhoisTestServer server(c.endless, Mode::Endless);
        REQUIRE(server.isListening());
        TIdWhois client;
        client.Host = "127.0.0.1";
        client.Port = server.port();
        client.MaxReplySize = c.maxReplySize;
        client.MaxLineLength = c.maxLineLength;
        CHECK(failureOf(client) == prefixFor("127.0.0.1", server.port()) + c.reason);
    }
    SUBCASE("the shipped count of lines")
    {
        WhoisTestServer server("e\r\n", Mode::Endless);
        REQUIRE(server.isListening());
        TIdWhois client;
        client.Host = "127.0.0.1";
        client.Port = server.port();
        CHECK(failureOf(client)
              == prefixFor("127.0.0.1", server.port())
                  + "the reply has too many lines to show (more than 100000).");
    }
}

// A server that never reads: the query stops going out once the buffers on
// the way are full, and the silence bound ends the wait.
TEST_CASE("sending is bounded")
{
    WhoisTestServer server({}, Mode::NeverReads);
    REQUIRE(server.isListening());
    TIdWhois client;
    client.Host = "127.0.0.1";
    client.Port = server.port();
    client.ReadTimeout = 400ms;
    std::string outcome;
    try {
        client.WhoIs(std::string(8 * 1024 * 1024, 'q'));
        outcome = "the query was sent whole";
    } catch (const EIdWhoisError &e) {
        outcome = e.what();
    }
    CHECK(outcome == prefixFor("127.0.0.1", server.port()) + "timed out while sending the query.");
}

TEST_CASE("a time-out of zero or below is refused, and nothing is sent")
{
    const std::string refused = "the time-out for %1 is %2 s, and a time-out must be above zero, "
                                "so nothing was sent.";
    const struct
    {
        const char *name;
        int setting; // resolution, connecting, silence, whole exchange
        std::int64_t ms;
        std::string failure; // empty: the reply comes back
    } cases[] = {
        {"resolution zero", 0, 0, filledIn(refused, "name resolution", "0")},
        {"connecting negative", 1, -1000, filledIn(refused, "connecting", "-1")},
        {"silence negative", 2, -1,
         filledIn(refused, "silence while sending or waiting", "-0.001")},
        {"whole exchange negative", 3, -1, filledIn(refused, "the whole exchange", "-0.001")},
        {"connecting of 1.25 s", 1, 1250, ""},
        // Too far off for the clock: the stages keep their own bounds.
        {"whole exchange of a thousand years", 3, std::int64_t(1000) * 365 * 24 * 3600 * 1000, ""},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        WhoisTestServer server("ok");
        REQUIRE(server.isListening());
        TIdWhois client;
        client.Host = "127.0.0.1";
        client.Port = server.port();
        std::chrono::milliseconds *const settings[] = {&client.ResolveTimeout,
                                                       &client.ConnectTimeout, &client.ReadTimeout,
                                                       &client.TotalTimeout};
        *settings[c.setting] = std::chrono::milliseconds(c.ms);
        CHECK(failureOf(client)
              == (c.failure.empty() ? "returned: ok"
                                    : prefixFor("127.0.0.1", server.port()) + c.failure));
        if (!c.failure.empty())
            CHECK(server.connectionCount() == 0);
    }
}

// A stage's wait as poll() takes it: never past what an int holds, and the
// stage's own bound where the whole exchange has no deadline.
TEST_CASE("a stage waits its own bound, cut short by the deadline")
{
    CHECK(stageWaitMs(5s, Deadline::unbounded()) == 5000);
    CHECK(stageWaitMs(std::chrono::milliseconds(3'000'000'000),
                      Deadline::after(std::chrono::milliseconds(4'000'000'000)))
          == std::numeric_limits<int>::max());
    CHECK(stageWaitMs(5s, Deadline::after(0ms)) == 0);
    CHECK(stageWaitMs(5s, Deadline::after(std::chrono::hours(24 * 365 * 1000))) == 5000);
}

// Each stage is ended by its own bound, not another's: bounds far apart,
// and the time taken shows which one ended the stage (to within seconds,
// so no machine is too slow for it).
TEST_CASE("connecting and waiting for the reply each keep their own bound")
{
    const struct
    {
        const char *name;
        Mode mode;
        std::chrono::milliseconds connect, read, total;
        std::string reason;
        double atLeast, below; // seconds the lookup takes
    } cases[] = {
        {"connecting ends at its own short bound", Mode::Unanswered, 300ms, 20s, 60s,
         "timed out while connecting.", 0.25, 5},
        {"connecting waits out its long bound, to the deadline", Mode::Unanswered, 20s, 300ms,
         2500ms, "timed out while connecting.", 2.0, 10},
        {"silence ends at its own short bound", Mode::Silent, 20s, 300ms, 60s,
         "timed out waiting for the reply: nothing arrived for 0.3 s.", 0.25, 5},
        {"silence waits out its long bound, to the deadline", Mode::Silent, 300ms, 20s, 2500ms,
         "timed out waiting for the reply: the whole exchange took longer than 2.5 s.", 2.0, 10},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        WhoisTestServer server({}, c.mode);
        REQUIRE(server.isListening());
        TIdWhois client;
        client.Host = "127.0.0.1";
        client.Port = server.port();
        client.ConnectTimeout = c.connect;
        client.ReadTimeout = c.read;
        client.TotalTimeout = c.total;
        const auto start = std::chrono::steady_clock::now();
        CHECK(failureOf(client) == prefixFor("127.0.0.1", server.port()) + c.reason);
        const double took = secondsSince(start);
        CHECK(took >= c.atLeast);
        CHECK(took < c.below);
    }
}

// A server that sends faster than the client can take it: the client
// never finds the socket empty, so only the deadline checked between reads
// ends the exchange. The byte cap is lifted far out of its way.
TEST_CASE("a server that never pauses is ended by the whole exchange's deadline")
{
    std::string lines;
    for (int i = 0; i < 32 * 1024; ++i)
        lines += "e\n";
    WhoisTestServer server(lines, Mode::Endless);
    REQUIRE(server.isListening());
    TIdWhois client;
    client.Host = "127.0.0.1";
    client.Port = server.port();
    client.TotalTimeout = 150ms;
    client.MaxReplySize = 256u * 1024u * 1024u;
    client.MaxReplyLines = std::numeric_limits<std::size_t>::max();
    CHECK(failureOf(client)
          == prefixFor("127.0.0.1", server.port())
              + "timed out waiting for the reply: the whole exchange took longer than 0.15 s.");
}

// Where the hosts file maps the name's ASCII form to loopback (as
// tools/test-windows-client.sh does for the suites under Wine, in a mount
// namespace of their own), the system's resolver finds the name in Hangul.
TEST_CASE("a host name in Hangul is looked up by its ASCII form, where the hosts file has it")
{
    if (!std::getenv("WHOIS_TEST_HOSTS_HAS_HANGUL_NAME")) {
        MESSAGE("skipped: the hosts file does not map xn--hu5b21bm4u.kr here");
        return;
    }
    WhoisTestServer server("found\n");
    REQUIRE(server.isListening());
    TIdWhois client;
    client.Host = "\ud6c4\uc774\uc988.kr"; // 후이즈.kr
    client.Port = server.port();
    CHECK(failureOf(client) == "returned: found\n");
}

TEST_CASE("connecting moves on from an address that fails to the next")
{
    const struct
    {
        const char *name;
        Mode firstMode;
        const char *first;
        const char *second;
    } cases[] = {
        {"IPv6 refuses, IPv4 answers", Mode::Refuse, "::1", "127.0.0.1"},
        {"IPv4 refuses, IPv6 answers", Mode::Refuse, "127.0.0.1", "::1"},
        {"IPv6 never completes, IPv4 answers", Mode::Unanswered, "::1", "127.0.0.1"},
        {"IPv4 never completes, IPv6 answers", Mode::Unanswered, "127.0.0.1", "::1"},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        const int handlesBefore = openHandles();
        auto good = std::make_unique<WhoisTestServer>("", Mode::NeverAccepts, c.second);
        REQUIRE(good->isListening());
        // The broken address on the same port, as one host's two addresses would be.
        auto broken =
            std::make_unique<WhoisTestServer>(std::string(), c.firstMode, c.first, good->port());
        if (!broken->isListening()) {
            MESSAGE("skipped: the same port is taken on the other address");
            continue;
        }
        const int handlesWithServers = openHandles();
        std::string failure;
        {
            const SocketDescriptor socket = connectToFirst(
                addressesOf({c.first, c.second}, good->port()), 5s, Deadline::after(10s), &failure);
            CHECK_MESSAGE(socket.isValid(), failure);
            CHECK(peerOf(socket) == c.second);
            // The attempt that lost is closed by the time the winner is handed over.
            CHECK(openHandles() == handlesWithServers + 1);
        }
        good.reset();
        broken.reset();
        CHECK(openHandles() == handlesBefore);
    }
}

// Addresses are tried the families taking turns, the first address's
// family first, each family in the resolver's order.
TEST_CASE("addresses are tried with their families interleaved")
{
    const struct
    {
        std::initializer_list<const char *> resolved;
        std::vector<std::string> tried;
    } cases[] = {
        {{}, {}},
        {{"::1"}, {"::1"}},
        {{"::1", "::2", "127.0.0.1", "127.0.0.2"}, {"::1", "127.0.0.1", "::2", "127.0.0.2"}},
        {{"127.0.0.1", "127.0.0.2", "::1"}, {"127.0.0.1", "::1", "127.0.0.2"}},
        {{"::1", "::2", "::3", "127.0.0.1"}, {"::1", "127.0.0.1", "::2", "::3"}},
        {{"127.0.0.1", "::1", "127.0.0.2", "::2"}, {"127.0.0.1", "::1", "127.0.0.2", "::2"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> tried;
        for (const SocketAddress &address : interleavedByFamily(addressesOf(c.resolved, 43))) {
            char text[NI_MAXHOST] = {};
            REQUIRE(getnameinfo(reinterpret_cast<const sockaddr *>(address.bytes.data()),
                                static_cast<socklen_t>(address.length), text, sizeof text, nullptr,
                                0, NI_NUMERICHOST)
                    == 0);
            tried.emplace_back(text);
        }
        CHECK(tried == c.tried);
    }
}

// Addresses that take every packet and never answer cost each the attempt
// delay, not their whole bound: the answering third is connected to after
// two delays, long before the 5 s the first two are each allowed. Attempts
// one after another would take 10 s.
TEST_CASE("an address that never answers holds the next one up by the attempt delay alone")
{
    WhoisTestServer firstDead({}, Mode::Unanswered, "::1");
    WhoisTestServer secondDead({}, Mode::Unanswered, "127.0.0.1");
    WhoisTestServer answering({}, Mode::NeverAccepts, "127.0.0.1");
    REQUIRE(firstDead.isListening());
    REQUIRE(secondDead.isListening());
    REQUIRE(answering.isListening());
    std::vector<SocketAddress> addresses = addressesOf({"::1"}, firstDead.port());
    for (const WhoisTestServer *server : {&secondDead, &answering}) {
        const auto more = addressesOf({"127.0.0.1"}, server->port());
        addresses.insert(addresses.end(), more.begin(), more.end());
    }
    REQUIRE(addresses.size() == 3);

    const int handlesBefore = openHandles();
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    {
        const SocketDescriptor socket =
            connectToFirst(addresses, 5s, Deadline::after(20s), &failure);
        const double took = secondsSince(start);
        REQUIRE_MESSAGE(socket.isValid(), failure);
        CHECK(took >= 2 * std::chrono::duration<double>(AttemptDelay).count() - 0.01);
        CHECK(took < 4);
        CHECK(openHandles() == handlesBefore + 1); // both dead attempts closed
    }
    CHECK(openHandles() == handlesBefore);
}

// An address that fails lets the next start at once, without the delay
// kept for one that may still answer: twenty refusals are passed in far
// less than the five seconds twenty delays would take.
TEST_CASE("an address that fails starts the next attempt at once")
{
    WhoisTestServer refusing({}, Mode::Refuse);
    WhoisTestServer answering("ok");
    REQUIRE(refusing.isListening());
    REQUIRE(answering.isListening());
    std::vector<SocketAddress> addresses;
    for (int i = 0; i < 20; ++i)
        addresses.push_back(addressesOf({"127.0.0.1"}, refusing.port()).at(0));
    addresses.push_back(addressesOf({"127.0.0.1"}, answering.port()).at(0));

    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    const SocketDescriptor socket = connectToFirst(addresses, 5s, Deadline::after(20s), &failure);
    CHECK_MESSAGE(socket.isValid(), failure);
    CHECK(secondsSince(start) < 2.5);
}

// An address of a family this system cannot open a socket for (as IPv6
// where it is turned off): the next address is still tried.
TEST_CASE("connecting moves on from an address whose socket cannot be made")
{
    WhoisTestServer server("ok");
    REQUIRE(server.isListening());
    std::vector<SocketAddress> addresses = addressesOf({"::1", "127.0.0.1"}, server.port());
    REQUIRE(addresses.size() == 2);
    addresses[0].family = 255; // no such family
    std::string failure;
    const SocketDescriptor socket = connectToFirst(addresses, 1s, Deadline::after(5s), &failure);
    CHECK_MESSAGE(socket.isValid(), failure);
    CHECK(peerOf(socket) == "127.0.0.1");

    addresses.pop_back();
    CHECK_FALSE(connectToFirst(addresses, 1s, Deadline::after(5s), &failure).isValid());
    CHECK(failure.rfind("could not connect (", 0) == 0);
}

// When no address connects, the message gives the failure that says most
// about the server, wherever it came in the order.
TEST_CASE("connecting reports the most telling of the addresses' failures")
{
    WhoisTestServer unanswered6({}, Mode::Unanswered, "::1");
    REQUIRE(unanswered6.isListening());
    WhoisTestServer unanswered4({}, Mode::Unanswered, "127.0.0.1");
    REQUIRE(unanswered4.isListening());
    WhoisTestServer refusing6({}, Mode::Refuse, "::1");
    REQUIRE(refusing6.isListening());
    WhoisTestServer refusing4({}, Mode::Refuse, "127.0.0.1");
    REQUIRE(refusing4.isListening());
    const auto at = [](const char *literal, const WhoisTestServer &server) {
        return addressesOf({literal}, server.port()).at(0);
    };
    SocketAddress noSocket = at("::1", refusing6);
    noSocket.family = 255; // no socket of this family can be made

    const struct
    {
        const char *name;
        std::vector<SocketAddress> addresses;
        std::string failure;
    } cases[] = {
        {"a refusal after a time-out",
         {at("::1", unanswered6), at("127.0.0.1", refusing4)},
         "the connection was refused"},
        {"a refusal before a time-out",
         {at("::1", refusing6), at("127.0.0.1", unanswered4)},
         "the connection was refused"},
        {"a time-out before a family not made",
         {at("127.0.0.1", unanswered4), noSocket},
         "timed out while connecting"},
        {"every address silent",
         {at("::1", unanswered6), at("127.0.0.1", unanswered4)},
         "timed out while connecting"},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        const int handlesBefore = openHandles();
        std::string failure;
        CHECK_FALSE(connectToFirst(c.addresses, 600ms, Deadline::after(10s), &failure).isValid());
        CHECK(failure == c.failure);
        CHECK(openHandles() == handlesBefore);
    }
}

// Every attempt is given its own bound from its start, and the whole
// exchange's deadline cuts them all short.
TEST_CASE("connecting to addresses that never answer ends at the bounds")
{
    WhoisTestServer first({}, Mode::Unanswered, "::1");
    WhoisTestServer second({}, Mode::Unanswered, "127.0.0.1");
    WhoisTestServer third({}, Mode::Unanswered, "127.0.0.1");
    REQUIRE(first.isListening());
    REQUIRE(second.isListening());
    REQUIRE(third.isListening());
    std::vector<SocketAddress> addresses = addressesOf({"::1"}, first.port());
    for (const WhoisTestServer *server : {&second, &third})
        addresses.push_back(addressesOf({"127.0.0.1"}, server->port()).at(0));

    const struct
    {
        const char *name;
        std::chrono::milliseconds perAddress, total;
        double atLeast, below; // seconds
    } cases[] = {
        // The last attempt starts two delays in and is given its whole bound.
        {"each attempt's own bound", 600ms, 20s, 1.1 - 0.01, 4},
        {"the whole exchange's deadline", 20s, 300ms, 0.3 - 0.01, 4},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        const int handlesBefore = openHandles();
        const auto start = std::chrono::steady_clock::now();
        std::string failure;
        CHECK_FALSE(
            connectToFirst(addresses, c.perAddress, Deadline::after(c.total), &failure).isValid());
        const double took = secondsSince(start);
        CHECK(failure == "timed out while connecting");
        CHECK(took >= c.atLeast);
        CHECK(took < c.below);
        CHECK(openHandles() == handlesBefore);
    }
}

TEST_CASE("queries are sent as they are")
{
    for (const std::string &query : {""s, std::string(64 * 1024, 'q'), " Example.KR "s}) {
        CAPTURE(query.size());
        WhoisTestServer server("ok");
        REQUIRE(server.isListening());
        CHECK(whoisAt("127.0.0.1", server.port(), query) == "ok");
        CHECK(server.received() == query + "\r\n");
    }
}

TEST_CASE("the ASCII filter leaves a reply of 7-bit characters")
{
    std::string reply = "Registrant: \xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99\r\nName: caf\xe9\r\n";
    for (int byte = 0; byte < 256; ++byte)
        reply.push_back(static_cast<char>(byte));
    WhoisTestServer server(reply);
    REQUIRE(server.isListening());
    const std::string filtered = whoisAt("127.0.0.1", server.port(), "example.kr", true);
    for (unsigned char c : filtered)
        CHECK(c < 128);
    CHECK(filtered.rfind("Registrant: ???\r\nName: caf?\r\n", 0) == 0);
}

TEST_CASE("a query holding a line break or a NUL is refused unsent")
{
    WhoisTestServer server("ok");
    REQUIRE(server.isListening());
    for (const std::string &query : {"a\r\nb"s, "a\0b"s, "a\n"s})
        CHECK_THROWS_AS(whoisAt("127.0.0.1", server.port(), query), EIdWhoisError);
    std::this_thread::sleep_for(50ms);
    CHECK(server.connectionCount() == 0);
}

// Names that cannot be written as international names (a character that
// stands for a full stop, a label too long once written in ASCII):
// the same words on Linux, where the resolver converts the name, and on
// Windows, where the client does, and no name server is asked.
TEST_CASE("a name that cannot be written as an international name is told so on every system")
{
    const std::string forbidden =
        "it is not a valid host name (it holds a character that cannot be in a host name).";
    const struct
    {
        const char *name;
        std::string host;
    } cases[] = {
        {"U+2488, \"1.\"", "a\u2488b.test"},
        {"U+2489, \"2.\", at a label's end", "a-\u2489.test"},
        {"U+2024, one dot leader", "a\u2024b.test"},
        {"U+FE52, small full stop", "a\ufe52b.test"},
        {"a label too long in ASCII", std::string(60, 'a') + "\u00e4\u00e4\u00e4\u00e4.test"},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        TIdWhois client;
        client.Host = c.host;
        CHECK(failureOf(client) == prefixFor(c.host, 43) + forbidden);
    }
}

// The literal-only lookup, which the client makes on the caller's thread
// before any lookup by name, never asks the resolver: "localhost", which
// every hosts file has, is no address literal.
TEST_CASE("a lookup of address literals only finds literals")
{
    const struct
    {
        const char *name;
        bool found;
        int family;
    } cases[] = {
        {"127.0.0.1", true, AF_INET},
        {"::1", true, AF_INET6},
        {"localhost", false, 0},
        {"127.0.0.1.nip.invalid", false, 0},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        const AddressLookup lookup = lookUpAddresses(c.name, 43, true);
        CHECK((lookup.cause == ResolveCause::Found) == c.found);
        REQUIRE(lookup.addresses.size() == (c.found ? 1u : 0u));
        if (c.found)
            CHECK(lookup.addresses[0].family == c.family);
    }
    CHECK(heldAddressLists() == 0);
}

// The resolver's lists of addresses are given back after each lookup, found
// or not (counted by the client, so that no leak checker is needed).
TEST_CASE("every list of addresses from the resolver is given back")
{
    for (const char *host : {"localhost", "127.0.0.1", "[::1]", "whois.example.invalid"}) {
        INFO(std::string(host));
        resolveHost(host, 43, 5s);
        CHECK(heldAddressLists() == 0);
    }
#ifndef _WIN32
    // A bare root (debootstrap's) has no hosts file to find localhost in.
    if (!std::filesystem::exists("/etc/hosts")) {
        MESSAGE("not checked that localhost is found: this system has no /etc/hosts");
        return;
    }
#endif
    CHECK(resolveHost("localhost", 43, 5s).cause == ResolveCause::Found);
}

namespace {

// A resolver that holds each lookup by name until released, then notes the
// name it was given.
struct HeldResolver
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool answered = false;
    std::string seen;
};

HeldResolver &heldResolver()
{
    static HeldResolver held;
    return held;
}

AddressLookup heldLookUp(const std::string &name, std::uint16_t port, bool literalOnly)
{
    if (literalOnly)
        return lookUpAddresses(name, port, true);
    HeldResolver &held = heldResolver();
    std::unique_lock<std::mutex> lock(held.mutex);
    held.changed.wait(lock, [&] { return held.released; });
    held.seen = name;
    held.answered = true;
    held.changed.notify_all();
    return {ResolveCause::DoesNotExist, {}, {}};
}

} // namespace

// A lookup abandoned at the resolution bound goes on with a name of its
// own: the caller's string may change or go meanwhile.
TEST_CASE("a lookup abandoned at its bound keeps its own copy of the name")
{
    auto host = std::make_unique<std::string>("slow.example");
    CHECK(resolveHost(*host, 43, 50ms, heldLookUp).cause == ResolveCause::TimedOut);
    *host = "changed.example";
    HeldResolver &held = heldResolver();
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        held.released = true;
        held.changed.notify_all();
        REQUIRE(held.changed.wait_for(lock, 10s, [&] { return held.answered; }));
        CHECK(held.seen == "slow.example");
    }
    host.reset();
}

// The premise of a server that never pauses, made certain: the socket
// already holds the whole reply and the deadline has already passed. Only
// the deadline checked before each read ends the exchange; nothing is read.
TEST_CASE("reading stops at a deadline passed even while the socket is never empty")
{
    WhoisTestServer server(std::string(200 * 1024, 'r'));
    REQUIRE(server.isListening());
    std::string failure;
    const SocketDescriptor socket = connectToFirst(addressesOf({"127.0.0.1"}, server.port()), 5s,
                                                   Deadline::after(10s), &failure);
    REQUIRE_MESSAGE(socket.isValid(), failure);
    const std::string query = "example.kr\r\n";
    SocketStatus status;
    REQUIRE(sendSome(socket.get(), query.data(), query.size(), &status)
            == static_cast<std::ptrdiff_t>(query.size()));
    REQUIRE(waitForSocket(socket.get(), false, 5000, &status) == Readiness::Ready);

    std::string reply;
    ReplyShape shape(std::numeric_limits<std::size_t>::max(),
                     std::numeric_limits<std::size_t>::max());
    const ExchangeResult result = exchangeQuery(socket.get(), std::string(), reply, 5s,
                                                Deadline::after(0ms), 256u * 1024u * 1024u, shape);
    CHECK(result.outcome == ExchangeResult::TimedOut);
    CHECK(reply.empty());
}

// The system's words for a socket error, as a message quotes them: one
// line, no full stop of their own (the message ends in its own), never
// empty. Winsock's come as "Invalid argument.\r\r\n" under Wine.
TEST_CASE("the system's words for a socket error read as part of a sentence")
{
    const struct
    {
        const char *name;
        int code;
    } cases[] = {
#ifdef _WIN32
        // Those whose text Wine 8 has.
        {"WSAEINVAL", 10022},         {"WSAECONNREFUSED", 10061}, {"WSAECONNRESET", 10054},
        {"WSAHOST_NOT_FOUND", 11001}, {"WSATRY_AGAIN", 11002},
#else
        {"EINVAL", EINVAL},
        {"ECONNREFUSED", ECONNREFUSED},
        {"ETIMEDOUT", ETIMEDOUT},
        {"ENETUNREACH", ENETUNREACH},
        {"EHOSTUNREACH", EHOSTUNREACH},
        {"ECONNRESET", ECONNRESET},
        {"EAFNOSUPPORT", EAFNOSUPPORT},
#endif
    };
    for (const auto &c : cases) {
        const std::string text = socketErrorText(c.code);
        const std::string shown = std::string(c.name) + ": \"" + text + "\"";
        INFO(shown);
        CHECK(text != "error " + std::to_string(c.code));
        REQUIRE_FALSE(text.empty());
        CHECK(std::isalpha(static_cast<unsigned char>(text.front())));
        CHECK(text.back() != '.');
        CHECK(text.back() != ' ');
        for (const char ch : text)
            CHECK(static_cast<unsigned char>(ch) >= 0x20);
    }
}

// Where only loopback is up (the suites under Wine, in a network namespace
// of their own), an address with no route fails at once, in the system's
// words; the same rows run on Linux in tst_idwhoisnetwork.
TEST_CASE("connecting where no route leads")
{
    if (!std::getenv("WHOIS_TEST_LOOPBACK_ONLY")) {
        MESSAGE("skipped: more than loopback may be up here");
        return;
    }
    for (const char *host : {"192.0.2.1", "[2001:db8::1]"}) {
        INFO(std::string(host));
        TIdWhois client;
        client.Host = host;
        client.Port = 4343;
        client.ConnectTimeout = 5s;
        const auto start = std::chrono::steady_clock::now();
        const std::string outcome = failureOf(client);
        CHECK(outcome.rfind(prefixFor(host, 4343) + "there is no route to the host (", 0) == 0);
        CHECK(outcome.find_first_of("\r\n") == std::string::npos);
        CHECK(secondsSince(start) < 4);
    }
}
