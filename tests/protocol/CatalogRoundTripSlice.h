#pragma once
// The round trip of one catalog message, shared by the sources that check the catalog's
// messages slice by slice: written field by field with the packet primitives in the wire forms
// of docs/catalog.md, read back into a fresh object and compared field by field.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "CatalogSlices.h"
#include "net/MsgBuffer.h"
#include "net/MsgPacket.h"
#include "protocol/CatalogMembersBase.h"

namespace catalog_test {

template <class T>
concept CatalogClass = requires {
    CatalogMembers<T>::Name;
};

// A list field: no list, or its elements.
template <class T>
struct IsList : std::false_type {};
template <class E>
struct IsList<std::optional<std::vector<E>>> : std::true_type {};
// A record field: no record, or one.
template <class T>
struct IsRecordField : std::false_type {};
template <class R>
struct IsRecordField<std::optional<R>> : std::bool_constant<CatalogClass<R>> {};

constexpr uint16_t kSentinel = 0xA55A;

// The frame length a buffer's own header states (short or long form).
inline uint16_t HeldFrameLength(const MsgPacket& buffer) {
    const auto bytes = buffer.Bytes();
    const size_t at = bytes[0] == 0x1B ? 6 : 4;
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// ---- writing ----

template <class T>
void Write(MsgPacket& p, const T& v);

template <CatalogClass R>
void WriteFields(MsgPacket& p, const R& record) {
    CatalogMembers<R>::Visit([&](const char*, auto member) { Write(p, record.*member); });
}

template <class T>
void Write(MsgPacket& p, const T& v) {
    if constexpr (std::is_same_v<T, int16_t>) {
        p.PushShort(v);
    } else if constexpr (std::is_same_v<T, uint16_t> || std::is_same_v<T, char16_t>) {
        p.PushUShort(static_cast<uint16_t>(v));
    } else if constexpr (std::is_same_v<T, int32_t>) {
        p.PushInt(v);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        p.PushInt(std::bit_cast<int32_t>(v));
    } else if constexpr (std::is_same_v<T, int64_t>) {
        p.PushInt64(v);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        p.PushString(v.value_or(std::string()));  // an absent text goes out empty
    } else if constexpr (std::is_same_v<T, std::shared_ptr<MsgBuffer>>) {
        const uint16_t n = v ? HeldFrameLength(*v) : 0;
        p.PushUShort(n);
        for (uint16_t i = 0; i < n; ++i) {
            p.PushByte(v->Bytes()[i]);
        }
    } else if constexpr (IsList<T>::value) {
        const size_t n = v ? v->size() : 0;
        p.PushUShort(static_cast<uint16_t>(n));
        for (size_t i = 0; i < n; ++i) {
            Write(p, (*v)[i]);
        }
    } else if constexpr (IsRecordField<T>::value) {
        WriteFields(p, v.value_or(typename T::value_type{}));  // an absent record as a default one
    } else {
        static_assert(CatalogClass<T>, "a catalog element type");
        WriteFields(p, v);
    }
}

// ---- reading ----

template <class T>
void Read(MsgPacket& p, T& v);

template <CatalogClass R>
void ReadFields(MsgPacket& p, R& record) {
    CatalogMembers<R>::Visit([&](const char*, auto member) { Read(p, record.*member); });
}

template <class T>
void Read(MsgPacket& p, T& v) {
    if constexpr (std::is_same_v<T, int16_t>) {
        v = p.PopShort();
    } else if constexpr (std::is_same_v<T, uint16_t> || std::is_same_v<T, char16_t>) {
        v = static_cast<T>(p.PopUShort());
    } else if constexpr (std::is_same_v<T, int32_t>) {
        v = p.PopInt();
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        v = std::bit_cast<uint32_t>(p.PopInt());
    } else if constexpr (std::is_same_v<T, int64_t>) {
        v = p.PopInt64();
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        v = p.PopString();
    } else if constexpr (std::is_same_v<T, std::shared_ptr<MsgBuffer>>) {
        const uint16_t n = p.PopUShort();
        std::vector<uint8_t> bytes(n);
        for (auto& b : bytes) {
            b = p.PopByte();
        }
        v = std::make_shared<MsgBuffer>();
        v->CopyData(bytes, n, n > 0 && bytes[0] == 0x1B);
    } else if constexpr (IsList<T>::value) {
        v.emplace(p.PopUShort());
        for (auto& element : *v) {
            Read(p, element);
        }
    } else if constexpr (IsRecordField<T>::value) {
        v.emplace();
        ReadFields(p, *v);
    } else {
        ReadFields(p, v);
    }
}

// ---- distinct values ----

struct Filler {
    int next = 1;

    template <class T>
    void Fill(T& v) {
        const int n = next++;
        if constexpr (std::is_same_v<T, char16_t>) {
            v = static_cast<char16_t>(n % 2 ? u'中' + n : u'A' + n % 26);
        } else if constexpr (std::is_integral_v<T>) {
            // Spread over the whole width and sign, yet distinct within a message.
            v = static_cast<T>(static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull >>
                               (64 - 8 * sizeof(T)));
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            v = (n % 3 == 0 ? "名字" : "s") + std::to_string(n);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<MsgBuffer>>) {
            // A short frame of category 1, id n, with a body of n % 5 bytes.
            const auto length = static_cast<uint16_t>(6 + n % 5);
            std::vector<uint8_t> frame = {
                0x2F, 1, static_cast<uint8_t>(n), 0, static_cast<uint8_t>(length), 0};
            for (int i = 0; i < n % 5; ++i) {
                frame.push_back(static_cast<uint8_t>(n + i));
            }
            v = std::make_shared<MsgBuffer>();
            v->CopyData(frame, length, false);
        } else if constexpr (IsList<T>::value) {
            v.emplace(static_cast<size_t>(1 + n % 3));
            for (auto& element : *v) {
                Fill(element);
            }
        } else if constexpr (IsRecordField<T>::value) {
            v.emplace();
            Fill(*v);
        } else {
            CatalogMembers<T>::Visit([&](const char*, auto member) { Fill(v.*member); });
        }
    }
};

// ---- comparing ----

template <class T>
void ExpectSame(const T& a, const T& b, const std::string& where) {
    if constexpr (std::is_same_v<T, std::shared_ptr<MsgBuffer>>) {
        ASSERT_TRUE(a && b) << where;
        const uint16_t n = HeldFrameLength(*a);
        ASSERT_EQ(n, HeldFrameLength(*b)) << where;
        EXPECT_TRUE(std::equal(a->Bytes().begin(), a->Bytes().begin() + n, b->Bytes().begin()))
            << where;
    } else if constexpr (IsList<T>::value) {
        ASSERT_TRUE(a && b) << where;
        ASSERT_EQ(a->size(), b->size()) << where;
        for (size_t i = 0; i < a->size(); ++i) {
            ExpectSame((*a)[i], (*b)[i], where + "[" + std::to_string(i) + "]");
        }
    } else if constexpr (IsRecordField<T>::value) {
        ASSERT_TRUE(a && b) << where;
        ExpectSame(*a, *b, where);
    } else if constexpr (CatalogClass<T>) {
        CatalogMembers<T>::Visit([&](const char* name, auto member) {
            ExpectSame(a.*member, b.*member, where + "." + name);
        });
    } else {
        EXPECT_EQ(a, b) << where;
    }
}

template <class M>
void RoundTrip(int& checked) {
    M sent;
    Filler{}.Fill(sent);

    // A short header by hand, the fields, then a sentinel that the reader must land on.
    MsgPacket out(0, 2048);
    out.PushByte(0x2F);
    out.PushByte(static_cast<uint8_t>(M::Category));
    out.PushShort(M::Id);
    out.PushShort(0);
    WriteFields(out, sent);
    out.PushUShort(kSentinel);

    MsgPacket in(0, out.Length());
    in.CopyData(out.Bytes(), out.Length(), false);
    EXPECT_EQ(in.PopByte(), static_cast<uint8_t>(M::Category));
    EXPECT_EQ(in.PopShort(), M::Id);
    in.BeginReadData();
    M received;
    ReadFields(in, received);
    EXPECT_EQ(in.PopUShort(), kSentinel)
        << CatalogMembers<M>::Name << ": the reader lost its place";
    ExpectSame(sent, received, CatalogMembers<M>::Name);
    ++checked;
}

// One message's round trip, as a slice hands it to the test, with its position in
// CatalogMessageTypes.
struct RoundTripCase {
    size_t position;
    Msg category;
    void (*run)(int& checked);
};

// Every slice's cases, in the order the slices' sources initialise.
inline std::vector<RoundTripCase>& RoundTripCases() {
    static std::vector<RoundTripCase> cases;
    return cases;
}

// The round trips of part Part of Parts of category C's messages; the slice's source includes
// the category's protocol/members/<Category>.h.
template <Msg C, size_t Part, size_t Parts>
bool RegisterRoundTrip() {
    using Types = CatalogTypesOf<C>;
    ForEachInSlice<Part, Parts>(
        typename Types::Messages{}, Types::FirstMessage, [](size_t position, auto type) {
            using M = typename decltype(type)::type;
            RoundTripCases().push_back({position, M::Category, &RoundTrip<M>});
        });
    return true;
}

}  // namespace catalog_test
