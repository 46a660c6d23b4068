// The marshalled open-file record must be the system's own, byte for byte: same size, and every
// field at the system's offset. A mismatch fails this build. main() also links each bridge entry
// that has a Windows branch, so that their system calls resolve, and the check word's CRC.

#include <windows.h>
// windows.h first: commdlg.h needs its types.
#include <commdlg.h>

#include <cstddef>

#include "bridges/OpenFileNameRecord.h"
#include "bridges/ReadNativeByte.h"
#include "bridges/WindowDll.h"
#include "net/CheckWordCrc.h"
#include "platform/os/NativeLibrary.h"

#define CHECK_FIELD(ours, system)                                                        \
    static_assert(offsetof(OpenFileNameNative, ours) == offsetof(OPENFILENAMEW, system), \
                  "field " #ours " is not at the offset of " #system);                   \
    static_assert(sizeof(OpenFileNameNative::ours) == sizeof(OPENFILENAMEW::system),     \
                  "field " #ours " does not have the width of " #system)

static_assert(sizeof(OpenFileNameNative) == sizeof(OPENFILENAMEW));
static_assert(alignof(OpenFileNameNative) == alignof(OPENFILENAMEW));
static_assert(OpenFileNameRecord::kNativeSize == sizeof(OPENFILENAMEW));
static_assert(sizeof(char16_t) == sizeof(WCHAR));
static_assert(OpenFileNameRecord::kAllowMultiSelect == OFN_ALLOWMULTISELECT);
static_assert(OpenFileNameRecord::kExplorer == OFN_EXPLORER);

CHECK_FIELD(structSize, lStructSize);
CHECK_FIELD(dlgOwner, hwndOwner);
CHECK_FIELD(instance, hInstance);
CHECK_FIELD(filter, lpstrFilter);
CHECK_FIELD(customFilter, lpstrCustomFilter);
CHECK_FIELD(maxCustFilter, nMaxCustFilter);
CHECK_FIELD(filterIndex, nFilterIndex);
CHECK_FIELD(file, lpstrFile);
CHECK_FIELD(maxFile, nMaxFile);
CHECK_FIELD(fileTitle, lpstrFileTitle);
CHECK_FIELD(maxFileTitle, nMaxFileTitle);
CHECK_FIELD(initialDir, lpstrInitialDir);
CHECK_FIELD(title, lpstrTitle);
CHECK_FIELD(flags, Flags);
CHECK_FIELD(fileOffset, nFileOffset);
CHECK_FIELD(fileExtension, nFileExtension);
CHECK_FIELD(defExt, lpstrDefExt);
CHECK_FIELD(custData, lCustData);
CHECK_FIELD(hook, lpfnHook);
CHECK_FIELD(templateName, lpTemplateName);
CHECK_FIELD(reservedPtr, pvReserved);
CHECK_FIELD(reservedInt, dwReserved);
CHECK_FIELD(flagsEx, FlagsEx);

int main(int argc, char** /*argv*/) {
    // Never shows the dialog or loads a library when run without arguments.
    if (argc > 1) {
        OpenFileName ofn;
        ofn.structSize = OpenFileNameRecord::kNativeSize;
        WindowDll::GetOpenFileName1(ofn);
        void* ptr = nullptr;
        ReadNativeByte::ReadRawBytes("check", ptr);
        ReadNativeByte::ReleaseBytes(ptr);
        const uint8_t frame[] = {'c', 'h', 'e', 'c', 'k'};
        static_cast<void>(net_detail::CrcOf(frame, 0xFFFF));
    }
    return platform::NativeLibrary::FileName("NativeLib") == "NativeLib.dll" ? 0 : 1;
}
