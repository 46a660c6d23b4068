/*
 * Collects characters in `current` and closes the line at each line end, so "a\r\n\nb" gives "a",
 * "" and "b"; the last line is pushed after the loop.
 */
#include "launcher/LineSplit.h"

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            current += c;
            continue;
        }
        lines.push_back(std::move(current));
        current.clear();
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
    }
    lines.push_back(std::move(current));
    return lines;
}
