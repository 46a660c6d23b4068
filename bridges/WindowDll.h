#pragma once
// The system's open-file dialog on Windows builds (its wide-character form): shows the dialog,
// fills the record's output fields and returns true when the user chose a file. Other builds
// have no such dialog: both operations raise platform::InvalidOperationError.

#include "bridges/OpenFileName.h"

// <commdlg.h> maps the name to its A/W form; these operations keep their own name.
#ifdef GetOpenFileName
#undef GetOpenFileName
#endif

class WindowDll {
public:
    WindowDll() = default;

    static bool GetOpenFileName(OpenFileName& ofn);
    // The same call as GetOpenFileName.
    static bool GetOpenFileName1(OpenFileName& ofn);
};
