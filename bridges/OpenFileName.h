#pragma once
// The open-file record of the Windows common dialog, field for field in the system's order.
// "Pointer" fields are address-sized values; text fields are UTF-8 here and cross to the
// dialog as UTF-16 (see OpenFileNameRecord.h). `structSize` is the caller's to set: the size of
// the record as the system reads it is OpenFileNameRecord::kNativeSize.

#include <cstdint>

#include "foundation/Text.h"

class OpenFileName {
public:
    // Null pointers, zero numbers, absent texts; `structSize` stays 0 for the caller to set.
    OpenFileName() = default;

    int32_t structSize = 0;
    void* dlgOwner = nullptr;
    void* instance = nullptr;
    // Pairs of display text and pattern, each part ending with '\0' (the list's closing empty part
    // is added when the record crosses).
    clientcore::Text filter;
    clientcore::Text customFilter;
    int32_t maxCustFilter = 0;
    int32_t filterIndex = 0;
    clientcore::Text file;
    int32_t maxFile = 0;
    clientcore::Text fileTitle;
    int32_t maxFileTitle = 0;
    clientcore::Text initialDir;
    clientcore::Text title;
    int32_t flags = 0;
    int16_t fileOffset = 0;
    int16_t fileExtension = 0;
    clientcore::Text defExt;
    void* custData = nullptr;
    void* hook = nullptr;
    clientcore::Text templateName;
    void* reservedPtr = nullptr;
    int32_t reservedInt = 0;
    int32_t flagsEx = 0;
};
