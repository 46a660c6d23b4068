#pragma once
// An OpenFileName as the system's wide-character open-file dialog reads and writes it.
//
// OpenFileNameNative has the system record's layout (the Windows build checks size and offsets
// against it at compile time); its texts point into UTF-16 buffers that OpenFileNameRecord owns.
// The three buffers that the dialog writes (`customFilter`, `file`, `fileTitle`) get at least as
// many characters as their size field says, never fewer: the dialog writes up to that size, and
// a buffer only as long as the initial text would be written past its end. `filter` always ends
// with the list's closing empty part.
//
// CopyBack brings back every number and pointer, and the texts of the three written buffers up
// to their terminator. With multiple selection in the explorer style
// (kAllowMultiSelect | kExplorer) `file` holds the folder and each chosen name separated by
// '\0', so it is read up to the list's closing empty part instead.

#include <cstdint>
#include <string>

#include "bridges/OpenFileName.h"

struct OpenFileNameNative {
    int32_t structSize;
    void* dlgOwner;
    void* instance;
    const char16_t* filter;
    char16_t* customFilter;
    int32_t maxCustFilter;
    int32_t filterIndex;
    char16_t* file;
    int32_t maxFile;
    char16_t* fileTitle;
    int32_t maxFileTitle;
    const char16_t* initialDir;
    const char16_t* title;
    int32_t flags;
    int16_t fileOffset;
    int16_t fileExtension;
    const char16_t* defExt;
    void* custData;
    void* hook;
    const char16_t* templateName;
    void* reservedPtr;
    int32_t reservedInt;
    int32_t flagsEx;
};

class OpenFileNameRecord {
public:
    // The record's size as the system reads it, for `structSize`.
    static constexpr int32_t kNativeSize = static_cast<int32_t>(sizeof(OpenFileNameNative));
    // The dialog's flags that change how `file` is filled.
    static constexpr int32_t kAllowMultiSelect = 0x00000200;
    static constexpr int32_t kExplorer = 0x00080000;

    explicit OpenFileNameRecord(const OpenFileName& ofn);
    OpenFileNameRecord(const OpenFileNameRecord&) = delete;
    OpenFileNameRecord& operator=(const OpenFileNameRecord&) = delete;

    OpenFileNameNative& Native() { return native_; }
    // Characters available in each written buffer (0 when the text is absent).
    size_t CustomFilterCapacity() const { return customFilter_.size(); }
    size_t FileCapacity() const { return file_.size(); }
    size_t FileTitleCapacity() const { return fileTitle_.size(); }

    // Writes what the dialog left in the record back into `ofn`.
    void CopyBack(OpenFileName& ofn) const;

private:
    OpenFileNameNative native_{};
    std::u16string filter_;
    std::u16string customFilter_;
    std::u16string file_;
    std::u16string fileTitle_;
    std::u16string initialDir_;
    std::u16string title_;
    std::u16string defExt_;
    std::u16string templateName_;
};
