// Built against the installed core only: headers of several subsystems by the paths the core's
// own code uses (the generated catalog among them), calls into the shared library, and a
// value shared with it (the console sink, the logger's switch).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Debuger.h"
#include "net/MsgPacket.h"
#include "platform/os/Console.h"
#include "protocol/Catalog.h"
#include "protocol/CatalogDescriptor.h"

using clientcore::Text;

#ifdef CONSUMER_JAVA
bool JavaBridgeLinks();
#endif

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "consumer: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main() {
    // The logger formats through the library and writes to the console sink installed here;
    // with its switch off it writes no log file.
    Debuger::OnOff = false;
    std::vector<platform::ConsoleLine> lines;
    platform::Console::SetSink(
        [&lines](const platform::ConsoleLine& line) { lines.push_back(line); });
    Debuger::LogErrorFormat("{0} needs {1:D2}", std::string("consumer"), 7);
    platform::Console::SetSink({});
    Expect(lines.size() == 1 && lines[0].level == platform::LogLevel::Error &&
               lines[0].text == "consumer needs 07",
           "the logger's console line");

    // A received short frame: 0x2F, category 5, id 1, length 14, an int and a two-byte text.
    const std::vector<uint8_t> frame = {0x2F, 5, 1, 0, 14, 0, 0x40, 0xE2, 0x01, 0, 2, 0, 'o', 'k'};
    MsgPacket packet(0, static_cast<int32_t>(frame.size()));
    packet.CopyData(frame, static_cast<int32_t>(frame.size()), false);
    Expect(packet.PopByte() == 5 && packet.PopShort() == 1, "the frame's category and id");
    packet.BeginReadData();
    Expect(packet.PopInt() == 123456, "the frame's int");
    Expect(packet.PopString() == Text("ok"), "the frame's text");

    // A generated catalog class agrees with the library's descriptor table.
    const CatalogMessage* entry = Catalog::FindMessage("MsgEnterServerRequest");
    Expect(entry != nullptr && entry->category == MsgEnterServerRequest::Category &&
               entry->id == MsgEnterServerRequest::Id,
           "the catalog entry of MsgEnterServerRequest");

#ifdef CONSUMER_JAVA
    // No VM was given or started: the bridge says it is unavailable.
    Expect(JavaBridgeLinks(), "the Java bridge without a VM");
#endif

    if (failures == 0) {
        std::puts("consumer: ok");
    }
    return failures == 0 ? 0 : 1;
}
