// The launcher's name list (and every list it reads): bytes decoded with the platform's
// default encoding, then split into lines at CR LF, a lone CR or a lone LF.
//
// The input is the list file's bytes.
//
// What must hold, besides no crash: the decoded text is well-formed UTF-8 and equals the
// bytes when they were; no line holds a CR or an LF; there is one line more than line ends
// (empty lines kept, so a text ending with a line end gives an empty last line); and the lines
// joined with LF give the text with every line end written as LF.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzSupport.h"
#include "launcher/LineSplit.h"
#include "net/Utf8.h"
#include "platform/content/TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::AsText({data, size});
    const std::string text = platform::Encoding::DecodeDefault({data, size});
    fuzz::Check(utf8::IsValid(text), "the decoded text is not well-formed UTF-8");
    fuzz::Check(!utf8::IsValid(bytes) || text == bytes, "a well-formed text changed");

    const std::vector<std::string> lines = SplitLines(text);
    std::string normalized;
    size_t ends = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            ++ends;
            normalized += '\n';
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            normalized += text[i];
        }
    }
    fuzz::Check(lines.size() == ends + 1, "the number of lines");
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        fuzz::Check(lines[i].find_first_of("\r\n") == std::string::npos, "a line end in a line");
        joined += (i == 0 ? "" : "\n") + lines[i];
    }
    fuzz::Check(joined == normalized, "the lines do not make up the text");
    return 0;
}
