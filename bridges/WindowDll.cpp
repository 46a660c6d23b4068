#ifdef _WIN32
#include <windows.h>
// windows.h first: commdlg.h needs its types.
#include <commdlg.h>

#include <cstring>
#endif

#include "bridges/OpenFileNameRecord.h"
#include "bridges/WindowDll.h"
#include "platform/os/Errors.h"

bool WindowDll::GetOpenFileName(OpenFileName& ofn) {
#ifdef _WIN32
    static_assert(sizeof(OPENFILENAMEW) == sizeof(OpenFileNameNative));
    OpenFileNameRecord record(ofn);
    // Copied whole: the two records have one layout, and a copy keeps each object its own type.
    OPENFILENAMEW native;
    std::memcpy(&native, &record.Native(), sizeof native);
    const BOOL chosen = ::GetOpenFileNameW(&native);
    std::memcpy(&record.Native(), &native, sizeof native);
    record.CopyBack(ofn);
    return chosen != FALSE;
#else
    (void)ofn;
    throw platform::InvalidOperationError(
        "WindowDll.GetOpenFileName: the system's open-file dialog exists only on Windows");
#endif
}

bool WindowDll::GetOpenFileName1(OpenFileName& ofn) {
    return GetOpenFileName(ofn);
}
