#include "bridges/OpenFileNameRecord.h"

#include <algorithm>
#include <string_view>

#include "platform/os/Utf16.h"

using clientcore::Text;

namespace {

// An input text: its UTF-16 form, terminated; null when absent.
const char16_t* InputText(const Text& text, std::u16string& buffer) {
    if (!text) {
        return nullptr;
    }
    buffer = platform::Utf8ToUtf16(*text);
    return buffer.c_str();
}

// A buffer the dialog writes: the text, terminated, padded with '\0' to `max_size` characters
// when that is longer; null when absent.
char16_t* OutputBuffer(const Text& text, int32_t max_size, std::u16string& buffer) {
    if (!text) {
        return nullptr;
    }
    buffer = platform::Utf8ToUtf16(*text);
    const size_t capacity = std::max(buffer.size() + 1, static_cast<size_t>(std::max(max_size, 0)));
    buffer.resize(capacity, u'\0');
    return buffer.data();
}

// The buffer's text up to its first '\0', or up to its first "\0\0" for a list.
Text ReadBack(const Text& before, const std::u16string& buffer, bool list) {
    if (!before) {
        return before;
    }
    // Without the terminator the whole buffer counts (substr stops at the end).
    const size_t end = list ? buffer.find(std::u16string_view(u"\0\0", 2)) : buffer.find(u'\0');
    return platform::Utf16ToUtf8(std::u16string_view(buffer).substr(0, end));
}

}  // namespace

OpenFileNameRecord::OpenFileNameRecord(const OpenFileName& ofn) {
    native_.structSize = ofn.structSize;
    native_.dlgOwner = ofn.dlgOwner;
    native_.instance = ofn.instance;
    if (ofn.filter) {
        // A final '\0' beyond the terminator closes the list even when the caller's text does not.
        filter_ = platform::Utf8ToUtf16(*ofn.filter);
        filter_ += u'\0';
        native_.filter = filter_.c_str();
    }
    native_.customFilter = OutputBuffer(ofn.customFilter, ofn.maxCustFilter, customFilter_);
    native_.maxCustFilter = ofn.maxCustFilter;
    native_.filterIndex = ofn.filterIndex;
    native_.file = OutputBuffer(ofn.file, ofn.maxFile, file_);
    native_.maxFile = ofn.maxFile;
    native_.fileTitle = OutputBuffer(ofn.fileTitle, ofn.maxFileTitle, fileTitle_);
    native_.maxFileTitle = ofn.maxFileTitle;
    native_.initialDir = InputText(ofn.initialDir, initialDir_);
    native_.title = InputText(ofn.title, title_);
    native_.flags = ofn.flags;
    native_.fileOffset = ofn.fileOffset;
    native_.fileExtension = ofn.fileExtension;
    native_.defExt = InputText(ofn.defExt, defExt_);
    native_.custData = ofn.custData;
    native_.hook = ofn.hook;
    native_.templateName = InputText(ofn.templateName, templateName_);
    native_.reservedPtr = ofn.reservedPtr;
    native_.reservedInt = ofn.reservedInt;
    native_.flagsEx = ofn.flagsEx;
}

void OpenFileNameRecord::CopyBack(OpenFileName& ofn) const {
    ofn.structSize = native_.structSize;
    ofn.dlgOwner = native_.dlgOwner;
    ofn.instance = native_.instance;
    ofn.customFilter = ReadBack(ofn.customFilter, customFilter_, false);
    ofn.maxCustFilter = native_.maxCustFilter;
    ofn.filterIndex = native_.filterIndex;
    const bool list = (native_.flags & kAllowMultiSelect) != 0 && (native_.flags & kExplorer) != 0;
    ofn.file = ReadBack(ofn.file, file_, list);
    ofn.maxFile = native_.maxFile;
    ofn.fileTitle = ReadBack(ofn.fileTitle, fileTitle_, false);
    ofn.maxFileTitle = native_.maxFileTitle;
    ofn.flags = native_.flags;
    ofn.fileOffset = native_.fileOffset;
    ofn.fileExtension = native_.fileExtension;
    ofn.custData = native_.custData;
    ofn.hook = native_.hook;
    ofn.reservedPtr = native_.reservedPtr;
    ofn.reservedInt = native_.reservedInt;
    ofn.flagsEx = native_.flagsEx;
}
