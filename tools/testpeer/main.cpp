// `testpeer`: runs the test peer for the demo. It listens on a loopback address, prints the
// port it got, serves clients until --seconds have passed (or SIGINT/SIGTERM), then prints its
// counters. With --key-id every client is sent MsgConfirmEncrypt {2, key id} on connect.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "net/KeyFile.h"
#include "tools/testpeer/TestPeer.h"

namespace {

// Turns the command line into peer options, runs one peer until it stops by itself or a signal
// arrives, and reports the result through the exit status. Parsing finishes before the peer is
// built, so a bad argument ends with status 2 and nothing started. While the peer runs, the main
// thread only polls; a signal reaches it through a flag, and log lines share a mutex with its own
// printing.
constexpr const char* kUsage =
    "usage: testpeer [options]\n"
    "  --host ADDRESS    numeric loopback address to listen on (default 127.0.0.1; ::1 for "
    "IPv6)\n"
    "  --port N          port (default 0: any free port, printed on start)\n"
    "  --key-file PATH   key file, the same as the client's\n"
    "  --key-id N        send MsgConfirmEncrypt with EncryptID 2 and this KeyID to each client\n"
    "  --seconds N       stop after N seconds (default 60)\n";

// Written by the signal handler, so it has the type the language allows there. It is never reset.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// Accepts text only if all of it is a number within low..high. Empty text leaves end at text,
// "80x" stops at the x, and overflow shows only in errno, hence the clearing beforehand.
bool ParseInteger(const char* text, long long low, long long high, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && out >= low && out <= high;
}

bool Parse(int argc, char** argv, testpeer::PeerOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return false;
        }
        // Names are checked before values, so the last else below can only mean a bad value:
        // "--port 70000" parses but exceeds 65535 and lands there.
        if (arg != "--host" && arg != "--port" && arg != "--key-file" && arg != "--key-id" &&
            arg != "--seconds") {
            std::fprintf(stderr, "testpeer: unknown option %s\n", argv[i]);
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "testpeer: %s needs a value\n", argv[i]);
            return false;
        }
        // Steps past the value, which is why the error below names the option as argv[i - 1].
        const char* value = argv[++i];
        long long number = 0;
        if (arg == "--host") {
            options.host = value;
        } else if (arg == "--key-file") {
            KeyFile::SetPath(value);
        } else if (arg == "--port" && ParseInteger(value, 0, 65535, number)) {
            options.port = static_cast<uint16_t>(number);
        } else if (arg == "--key-id" && ParseInteger(value, INT32_MIN, INT32_MAX, number)) {
            options.keyIdOnAccept = static_cast<int32_t>(number);
        } else if (arg == "--seconds" && ParseInteger(value, 1, 86400, number)) {
            options.lifetime = std::chrono::seconds(number);
        } else {
            std::fprintf(stderr, "testpeer: bad value for %s: %s\n", argv[i - 1], value);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    testpeer::PeerOptions options;
    if (!Parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::mutex output;
    // Holds the mutex by reference, so output must outlive the peer; it is declared outside the
    // try block for that.
    options.log = [&output](const std::string& line) {
        std::lock_guard lock(output);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    try {
        testpeer::TestPeer peer(options);
        peer.Start();
        {
            std::lock_guard lock(output);
            // A colon marks an IPv6 address, which needs brackets to set off the port: ::1 with
            // port 4000 prints as [::1]:4000.
            const bool v6 = peer.host().find(':') != std::string::npos;
            std::printf("testpeer: listening on %s%s%s:%u\n", v6 ? "[" : "", peer.host().c_str(),
                        v6 ? "]" : "", static_cast<unsigned>(peer.port()));
            std::fflush(stdout);
        }
        // The short sleep bounds how long a signal goes unnoticed, about 20 ms.
        while (peer.Running() && g_stop == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        peer.Stop();
        const auto c = peer.Counters();
        std::lock_guard lock(output);
        std::printf(
            "testpeer: clients %d, refused %d, frames %zu, junk bytes %zu, check word "
            "mismatches %zu, pongs %zu, key failures %zu\n",
            c.clientsAccepted, c.clientsRefused, c.framesReceived, c.junkBytes,
            c.checkWordMismatches, c.pongsSent, c.keyFailures);
        // Only check word mismatches fail the run; refused clients or key failures still give 0.
        return c.checkWordMismatches == 0 ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
