#pragma once
// Splitting a text into lines the way the launcher reads its lists: a line ends at CR LF, at a
// lone CR or at a lone LF (CR LF is one line end). Empty lines stay, so a text that ends with
// a line end yields an empty last line, and an empty text yields one empty line.

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitLines(std::string_view text);
