#pragma once
// The load run: frames each way between the game connection and the test peer, with the key
// set, in mixed sizes up to the largest frame (32767 bytes). Every frame carries its sequence
// number and a body pattern made from it, so each side proves that nothing was lost, reordered
// or changed; the peer checks the check word of every frame it gets. Memory is sampled once the
// run is warm and at its end.
//
// The suite runs it with a small count (tests/net/LoadTest.cpp); bench/net_load runs the full
// million (bench/net/NetLoad.cpp). It makes its own engine, so no other engine may exist.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net_load {

struct LoadOptions {
    int64_t frames = 1'000'000;  // each way
    std::string keyFile;         // the key table of the client and the peer
    int32_t keyId = 7;
    size_t windowBytes = 1 << 20;  // frame bytes in flight each way
    double warmFraction = 0.1;     // the run counts as warm after this share of the frames
    // No frame delivered in either direction for this long ends the run with a problem.
    std::chrono::seconds stallLimit{30};
};

// What the process holds at one moment of the run.
struct MemorySample {
    int64_t framesEachWay = 0;  // frames delivered in both directions at the sample
    size_t residentBytes = 0;   // /proc/self/statm
    // Heap allocations so far: the client's main thread (sends, drain, dispatch), and every
    // thread of the process (the peer's and the peer-side feeder's included).
    uint64_t mainThreadAllocations = 0;
    uint64_t allAllocations = 0;
    int32_t sendPoolPackets = 0;     // pPacketMgr
    int32_t receivePoolPackets = 0;  // pSendPacketMgr
    int64_t engineSteps = 0;         // frames stepped so far
};

struct LoadReport {
    // Client to peer.
    int64_t sent = 0;
    int64_t verifiedAtPeer = 0;  // arrived in order, whole, with a valid check word
    uint64_t bytesToPeer = 0;
    // Peer to client.
    int64_t fed = 0;
    int64_t handledByClient = 0;  // arrived in order and whole
    uint64_t bytesToClient = 0;
    // Faults seen; all 0 in a good run.
    int64_t checkWordMismatches = 0;
    int64_t outOfOrder = 0;
    int64_t badBodies = 0;

    int32_t largestFrame = 0;
    double seconds = 0;
    // What one engine frame allocates on the main thread without traffic (the engine's own
    // frame work), measured before the run; the transport's share is what remains.
    double allocationsPerIdleStep = 0;
    MemorySample warm;
    MemorySample end;
    std::vector<std::string> problems;  // the first few, in words

    // Every frame delivered both ways without a fault.
    bool Complete(int64_t frames) const;
    // Main-thread allocations once warm, less the engine's own per-frame ones, per frame each
    // way: the connection's sends, drain and dispatch.
    double TransportAllocationsPerFrame() const;
};

LoadReport RunLoad(const LoadOptions& options);

// The length of frame `seq` of one direction: mostly small, some of several KiB, a few of the
// largest length, so every size class occurs from the first thousand frames on.
int32_t FrameLength(int64_t seq, uint32_t direction);

// The report as readable lines, for the program's output.
std::string Describe(const LoadReport& report);

}  // namespace net_load
