#include "net/CheckWordCrc.h"

#include <array>
#include <cstddef>

// Folding needs the carry-less multiply of x86-64 and GCC's or clang's target attributes and
// processor check; the Windows build and other processors keep the tables alone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define NET_CRC_FOLDING 1
#include <immintrin.h>
#else
#define NET_CRC_FOLDING 0
#endif

namespace net_detail {
namespace {

// CRC-16/MODBUS sixteen bytes at a time ("slicing"): Slices[0] is the routine's own table (the
// register value of each byte value), Slices[k] the value of a byte followed by k zero bytes.
// One lookup per byte, but the sixteen lookups of a block do not wait on each other.
using CrcSlices = std::array<std::array<uint16_t, 256>, 16>;

// One bit into the register: shift it out, and subtract (XOR) the polynomial when it was set.
constexpr uint16_t ShiftBit(uint16_t crc) {
    return (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                          : static_cast<uint16_t>(crc >> 1);
}

constexpr CrcSlices MakeCrcSlices() {
    CrcSlices t{};
    for (int i = 0; i < 256; ++i) {
        auto crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = ShiftBit(crc);
        }
        t[0][static_cast<size_t>(i)] = crc;
    }
    for (size_t k = 1; k < t.size(); ++k) {
        for (size_t i = 0; i < 256; ++i) {
            const uint16_t prev = t[k - 1][i];
            t[k][i] = static_cast<uint16_t>((prev >> 8) ^ t[0][prev & 0xFF]);
        }
    }
    return t;
}

constexpr CrcSlices kCrcSlices = MakeCrcSlices();

#if NET_CRC_FOLDING

// How folding works. The message is a polynomial M over GF(2), the first bit of the first byte
// its highest term; P is x^16 + x^15 + x^2 + 1 (0xA001 is its lower terms, reflected). The
// register after M (from a zero register) is M * x^16 mod P, bit 15 of the register being x^0
// (the reflected order). Sixteen bytes loaded as they lie hold a
// polynomial S of degree < 128 in the same order: the low 64 bits are its upper half H
// (x^127..x^64), the high 64 bits its lower half L. To carry S across the next D bits of the
// message, S * x^D = H * x^(D+64) + L * x^D is replaced by the congruent
// H * (x^(D+64) mod P) + L * (x^D mod P): two carry-less products of degree < 80, one lane.
// XORing in the D bits there, and so on, keeps a lane congruent to the message so far; its
// sixteen bytes, run through the tables from a zero register, give the register.
// Read as a lane, a carry-less product of two reflected 64-bit values is their product times x
// (its x^126 lands where the lane holds x^127), so each constant is taken one power lower.

// x^n mod P in the register's order: the polynomial 1 (bit 15) times x, n times, each time
// the register's own shift of one zero bit.
constexpr uint16_t XPowModP(unsigned n) {
    uint16_t r = 0x8000;
    for (unsigned i = 0; i < n; ++i) {
        r = ShiftBit(r);
    }
    return r;
}
static_assert(XPowModP(16) == 0xA001, "x^16 mod P is P without its top term");

// x^n mod P as a reflected 64-bit multiplier (bit 63 - i for x^i): the register at the top.
constexpr int64_t Multiplier(unsigned n) {
    return static_cast<int64_t>(uint64_t{XPowModP(n)} << 48);
}

constexpr size_t kLane = 16;
constexpr size_t kLanes = 4;  // lanes folded side by side, so that the products overlap
constexpr size_t kStep = kLanes * kLane;
// Ranges shorter than one step of all lanes go by the tables.
constexpr size_t kFoldingMin = kStep;

// The two multipliers that carry a lane across `bits` of the message: for its low half (H) and
// its high half (L).
struct Across {
    int64_t upper;
    int64_t lower;
};
constexpr Across AcrossBits(unsigned bits) {
    return {Multiplier(bits + 64 - 1), Multiplier(bits - 1)};
}
constexpr Across kAcrossStep = AcrossBits(8 * kStep);
constexpr Across kAcrossLane = AcrossBits(8 * kLane);

// The lane's low half meets `upper`, its high half `lower` (the high half is named first).
__attribute__((target("pclmul"))) inline __m128i Multipliers(Across across) {
    return _mm_set_epi64x(across.lower, across.upper);
}

// A lane carried across the bits of `multipliers`, congruent to it times x^bits.
__attribute__((target("pclmul"))) inline __m128i Carry(__m128i lane, __m128i multipliers) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, multipliers, 0x00),
                         _mm_clmulepi64_si128(lane, multipliers, 0x11));
}

__attribute__((target("pclmul"))) inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul"))) uint16_t CrcFolding(std::span<const uint8_t> bytes,
                                                      uint16_t crc) {
    if (bytes.size() < kFoldingMin) {
        return CrcByTable(bytes, crc);
    }
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    // The register from `crc` is the register from zero with `crc` XORed into the first two
    // bytes.
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(crc));
    __m128i x1 = Load(p + kLane);
    __m128i x2 = Load(p + 2 * kLane);
    __m128i x3 = Load(p + 3 * kLane);
    p += kStep;
    left -= kStep;
    const __m128i acrossStep = Multipliers(kAcrossStep);
    for (; left >= kStep; left -= kStep, p += kStep) {
        x0 = _mm_xor_si128(Carry(x0, acrossStep), Load(p));
        x1 = _mm_xor_si128(Carry(x1, acrossStep), Load(p + kLane));
        x2 = _mm_xor_si128(Carry(x2, acrossStep), Load(p + 2 * kLane));
        x3 = _mm_xor_si128(Carry(x3, acrossStep), Load(p + 3 * kLane));
    }
    // The four lanes into one, then the remaining whole lanes.
    const __m128i acrossLane = Multipliers(kAcrossLane);
    __m128i x = _mm_xor_si128(Carry(x0, acrossLane), x1);
    x = _mm_xor_si128(Carry(x, acrossLane), x2);
    x = _mm_xor_si128(Carry(x, acrossLane), x3);
    for (; left >= kLane; left -= kLane, p += kLane) {
        x = _mm_xor_si128(Carry(x, acrossLane), Load(p));
    }
    std::array<uint8_t, kLane> folded{};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded.data()), x);
    return CrcByTable({p, left}, CrcByTable(folded, 0));
}

#endif

}  // namespace

uint16_t CrcByTable(std::span<const uint8_t> bytes, uint16_t crc) {
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    const auto& t = kCrcSlices;
    // Held in 32 bits (the table values keep it below 0x10000): 16-bit operations would each
    // merge into the register's upper half.
    uint32_t reg = crc;
    for (; left >= 16; left -= 16, p += 16) {
        // Each byte looks up the table of the number of bytes that follow it in the block; the
        // register goes into the first two bytes only, so the other fourteen lookups need not
        // wait for the block before.
        const uint32_t rest = t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^
                              t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^
                              t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
        reg = rest ^ t[15][(p[0] ^ reg) & 0xFF] ^ t[14][(p[1] ^ (reg >> 8)) & 0xFF];
    }
    // The rest byte by byte with the routine's own table.
    for (; left > 0; --left, ++p) {
        reg = (reg >> 8) ^ t[0][(reg ^ *p) & 0xFF];
    }
    return static_cast<uint16_t>(reg);
}

CrcRoutine CrcByFolding() {
#if NET_CRC_FOLDING
    static const bool supported = []() -> bool {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul");
    }();
    return supported ? &CrcFolding : nullptr;
#else
    return nullptr;
#endif
}

uint16_t CrcOf(std::span<const uint8_t> bytes, uint16_t crc) {
    static const CrcRoutine routine = [] {
        const CrcRoutine folding = CrcByFolding();
        return folding != nullptr ? folding : &CrcByTable;
    }();
    return routine(bytes, crc);
}

}  // namespace net_detail
