/*
 * Tests a packet of typed slots through its public calls: setters append at a cursor, getters read
 * by position, and Clear rewinds the cursor while the slots stay. Many checks go through the
 * packet's text, which follows nested packets and must cope with cycles and deep chains. Chain
 * builds such nestings and Repeat the text expected of them. Allocation counts show when a packet
 * reuses what it already has, and a very long chain tests how packets are released.
 */
#include "events/DataPacket.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "testing/AllocationCounter.h"

using clientcore::Object;
using clientcore::Text;

namespace {

TEST(DataPacketTest, SettersAppendAndGettersReadTheirOwnKind) {
    DataPacket p;
    p.SetChar(u'A').SetInt(-7).SetString("abc").SetBool(true).SetLong(1LL << 40).SetFloat(0.5f);
    // nNonius is the write cursor and Count the number of slots. They agree on a fresh packet and
    // part after Clear, as a later test shows.
    EXPECT_EQ(p.nNonius(), 6);
    EXPECT_EQ(p.Count(), 6);
    EXPECT_EQ(p.GetChar(0), u'A');
    EXPECT_EQ(p.GetInt(0), 0) << "another kind reads its default";
    EXPECT_EQ(p.GetInt(1), -7);
    EXPECT_EQ(p.GetString(2), "abc");
    EXPECT_EQ(p.GetString(1), std::nullopt);
    EXPECT_TRUE(p.GetBool(3));
    EXPECT_EQ(p.GetLong(4), 1LL << 40);
    EXPECT_EQ(p.GetFloat(5), 0.5f);
}

TEST(DataPacketTest, PositionsOutsideTheSlotsGiveDefaults) {
    DataPacket p;
    p.SetInt(1).SetUInt(2).SetShort(3);
    // The slots are 0 to 2, so 3 is the first position past them and -1 the last before them; the
    // other two are the limits of int16_t.
    for (const int16_t idx : {int16_t{-1}, int16_t{3}, int16_t{32767}, int16_t{-32768}}) {
        EXPECT_EQ(p.GetInt(idx), 0);
        EXPECT_EQ(p.GetUInt(idx), 0u);
        EXPECT_EQ(p.GetString(idx), std::nullopt);
        EXPECT_FALSE(p.GetPacket(idx));
        EXPECT_FALSE(p.GetObject(idx).HasValue());
        EXPECT_EQ(p.GetPacketIndex(idx), 0);
    }
}

TEST(DataPacketTest, ClearResetsWrittenSlotsAndKeepsThem) {
    DataPacket p;
    p.SetPacketIndex(7).SetString("x");
    // The cursor goes back to 0, so the text reads as that of an empty packet although Count is
    // still 2.
    p.Clear();
    EXPECT_EQ(p.Count(), 2);
    EXPECT_EQ(p.nNonius(), 0);
    EXPECT_EQ(p.ToString(), "Data is null");
    EXPECT_EQ(p.GetString(1), std::nullopt) << "a cleared slot reads as default";
    // Writes slot 0 again instead of adding a third. The slot changes its kind, so the packet
    // index 7 it held must be gone.
    p.SetInt(1);
    EXPECT_EQ(p.GetPacketIndex(0), 0);
    EXPECT_EQ(p.GetInt(0), 1);
    EXPECT_EQ(p.Count(), 2);
}

TEST(DataPacketTest, Texts) {
    auto nested = std::make_shared<DataPacket>();
    nested->SetInt(9);
    // A slot reads as its position, a colon and its value, with a space between slots. False and 0
    // read as "null", while an empty text stays empty and differs from an absent one. A packet
    // index reads as "null" even when it is 3.
    const struct {
        std::function<void(DataPacket&)> fill;
        const char* text;
    } cases[] = {
        {[](DataPacket& p) { p.SetInt(5).SetString("abc"); }, "0:5 1:abc"},
        {[](DataPacket& p) { p.SetBool(false).SetInt(0).SetBool(true); }, "0:null 1:null 2:True"},
        {[](DataPacket& p) { p.SetString("").SetString(Text()); }, "0: 1:null"},
        {[](DataPacket& p) { p.SetChar(u'中').SetShort(-2).SetUInt(4000000000u); },
         "0:中 1:-2 2:4000000000"},
        {[](DataPacket& p) { p.SetFloat(1.25f).SetLong(-1).SetPacketIndex(3); },
         "0:1.25 1:-1 2:null"},
        {[&](DataPacket& p) { p.SetPacket(nested).SetObject(Object(true)).SetPacket(nullptr); },
         "0:0:9 1:True 2:null"},
        {[](DataPacket&) {}, "Data is null"},
    };
    for (const auto& c : cases) {
        DataPacket p;
        c.fill(p);
        EXPECT_EQ(p.ToString(), c.text);
    }
}

TEST(DataPacketTest, ReferencesConvertToTruth) {
    DataPacketRef missing;
    EXPECT_FALSE(missing);
    auto empty = std::make_shared<DataPacket>();
    EXPECT_TRUE(empty);
    // A packet counts as true even without slots; the missing reference above is what counts as
    // false.
    EXPECT_TRUE(static_cast<bool>(*empty));
    EXPECT_EQ(Object(missing).ToString(), "null");
}

TEST(DataPacketTest, WarmPacketFillsAndClearsWithoutAllocating) {
    DataPacket p;
    // Made outside `fill`, so that building the text itself is not part of what is counted.
    const std::string name = "a short name";
    auto fill = [&] {
        p.SetInt(1).SetString(name).SetBool(true).SetLong(2).SetObject(Object(3)).SetFloat(4);
        p.Clear();
    };
    fill();  // warm: slots and string buffers are made once
    // Created after the first fill, so the allocations of the warm-up stay out of the count.
    const testing_support::AllocationCounter counter;
    for (int i = 0; i < 100; ++i) {
        fill();
    }
    EXPECT_EQ(counter.Count(), 0u);
}

// A chain of `length` packets, each holding the next in its first slot; the last holds 7.
DataPacketRef Chain(size_t length) {
    // Built from the innermost packet outwards, so Chain(1) is just the packet holding 7. Moving
    // `head` into the new packet leaves each inner packet with a single owner, which the release
    // test needs.
    auto head = std::make_shared<DataPacket>();
    head->SetInt(7);
    for (size_t i = 1; i < length; ++i) {
        auto outer = std::make_shared<DataPacket>();
        outer->SetPacket(std::move(head));
        head = std::move(outer);
    }
    return head;
}

// Repeat("0:", 3) gives "0:0:0:", the text in front of the value in a chain of three.
std::string Repeat(const std::string& part, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

TEST(DataPacketTest, APacketMetAgainWhileItsTextIsWrittenReadsAMarker) {
    auto p = std::make_shared<DataPacket>();
    auto q = std::make_shared<DataPacket>();
    q->SetInt(9);
    const struct {
        std::function<void()> link;
        const char* text;
    } cases[] = {
        {[&] { p->SetInt(1).SetPacket(p); }, "0:1 1:(cycle)"},
        {[&] {
             p->SetPacket(q);
             q->SetPacket(p);
         },
         "0:0:9 1:(cycle)"},
        {[&] { p->SetObject(Object(p)); }, "0:(cycle)"},
        // Held twice but not inside itself: both copies are written out.
        {[&] { p->SetPacket(q).SetObject(Object(q)); }, "0:0:9 1:0:9"},
    };
    for (const auto& c : cases) {
        // Each link starts from an empty `p` and a `q` holding 9; the end of the loop restores
        // exactly that state.
        c.link();
        EXPECT_EQ(p->ToString(), c.text);
        // The free function and the Object wrapper reach the same text by other ways in, and must
        // recognise the cycle as well.
        EXPECT_EQ(ToText(p), c.text);
        EXPECT_EQ(Object(p).ToString(), c.text);
        p->Clear();  // breaks the cycle, so the packets are freed
        q->Clear();
        q->SetInt(9);
    }
}

TEST(DataPacketTest, TextsStopAtTheNestingLimit) {
    // A chain as long as the limit is written in full; one packet more and the innermost level
    // becomes "...", after as many "0:" as before.
    const size_t limit = DataPacket::kMaxTextDepth;
    const struct {
        size_t length;
        std::string text;
    } cases[] = {
        {limit, Repeat("0:", limit) + "7"},
        {limit + 1, Repeat("0:", limit) + "..."},  // however long the chain goes on
    };
    for (const auto& c : cases) {
        const DataPacketRef head = Chain(c.length);
        EXPECT_EQ(head->ToString(), c.text) << c.length;
    }
    auto shallow = std::make_shared<DataPacket>();
    shallow->SetPacket(Chain(1)).SetInt(2);
    EXPECT_EQ(shallow->ToString(), "0:0:7 1:2") << "a finished text leaves no depth behind";
}

TEST(DataPacketTest, ReleasingALongChainDoesNotRecurse) {
    // Long enough that destroying one packet inside another's destructor would exhaust the stack.
    constexpr size_t kLength = 1000000;
    DataPacketRef head = Chain(kLength);
    DataPacketRef held = head;
    for (size_t i = 0; i < kLength / 2; ++i) {
        // Steps to the packet at position 500000, counted from 0, so `held` becomes a second owner
        // in the middle of the chain.
        held = held->GetPacket(0);
    }
    // Frees positions 0 to 499999 and has to stop at `held`, which still has an owner.
    head.reset();  // the first half goes

    size_t rest = 0;
    // Counts the links and not the packets: 500000 packets remain from `held` on, joined by 499999
    // links. The raw pointer is good here because `held` keeps that part alive.
    for (const DataPacket* p = held.get(); p->GetPacket(0); p = p->GetPacket(0).get()) {
        ++rest;
    }
    EXPECT_EQ(rest, kLength / 2 - 1) << "the part held elsewhere keeps its contents";
    held.reset();  // and then the rest
}

TEST(DataPacketTest, ReleasingAPacketWithoutNestedPacketsAllocatesNothing) {
    auto p = std::make_shared<DataPacket>();
    p->SetInt(1).SetString("x").SetObject(Object(2));
    // Started after the slots are filled, so only the work of the release is counted.
    const testing_support::AllocationCounter counter;
    p.reset();
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
