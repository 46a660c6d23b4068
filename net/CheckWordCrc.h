#pragma once
// For the transport's own sources and their tests: the check word's CRC-16/MODBUS (reflected
// polynomial 0xA001), behind CSymmetricEncrypt::CalcCRC16. Two routines give the same register
// for every input: the table routine, sixteen bytes per step, which every processor runs, and
// carry-less multiplication folding, which takes the bulk of a long range where the build and
// the processor have it (GCC or clang on x86-64 outside Windows, a processor with PCLMULQDQ)
// and leaves short ranges and the last bytes to the tables. CrcOf picks the fastest once.
//
// Every routine takes the register to start from (0xFFFF for a whole check) and returns the
// register after the bytes, so a range can be taken in pieces.

#include <cstdint>
#include <span>

namespace net_detail {

using CrcRoutine = uint16_t (*)(std::span<const uint8_t> bytes, uint16_t crc);

// The register after `bytes` from `crc`, by the tables.
uint16_t CrcByTable(std::span<const uint8_t> bytes, uint16_t crc);
// The folding routine, or nullptr where this build or this processor lacks it. The processor is
// asked once.
CrcRoutine CrcByFolding();
// The register after `bytes` from `crc`, by the folding routine where there is one.
uint16_t CrcOf(std::span<const uint8_t> bytes, uint16_t crc);

}  // namespace net_detail
