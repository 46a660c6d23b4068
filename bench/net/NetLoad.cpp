// The full load run: one million frames each way between the game connection and the test
// peer with the key set (testing/LoadRun.h). Prints the figures recorded in
// docs/performance.md; exits with 1 when a frame was lost, reordered or changed, or a check
// word was wrong.
//
//   net_load [--frames N] [--key-file PATH]

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/os/Console.h"
#include "testing/LoadRun.h"

int main(int argc, char** argv) {
    net_load::LoadOptions options;
    options.keyFile = NET_LOAD_KEY_FILE;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--frames") {
            options.frames = std::atoll(argv[i + 1]);
        } else if (name == "--key-file") {
            options.keyFile = argv[i + 1];
        } else {
            std::cerr << "usage: net_load [--frames N] [--key-file PATH]\n";
            return 2;
        }
    }
    platform::Console::SetSink([](const platform::ConsoleLine&) {});  // the connection's lines
    std::cout << "net_load: " << options.frames << " frames each way\n" << std::flush;
    const net_load::LoadReport report = net_load::RunLoad(options);
    std::cout << net_load::Describe(report);
    return report.Complete(options.frames) ? 0 : 1;
}
