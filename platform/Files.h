#pragma once
// Files, folders and paths. Paths are UTF-8 texts with '/' separators. Every failure is raised
// as platform::IOError whose message names the path and the reason.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace File {
bool Exists(const std::string& path);
std::vector<uint8_t> ReadAllBytes(const std::string& path);
// Creates or replaces the file with the text's UTF-8 bytes, optionally after the byte order mark.
void WriteAllText(const std::string& path, std::string_view text, bool byte_order_mark = false);
// Appends the text's UTF-8 bytes at the end of the file (made when missing), flushed and closed.
void AppendAllText(const std::string& path, std::string_view text);
}  // namespace File

namespace Directory {
bool Exists(const std::string& path);
// Creates the folder and any missing parents; nothing happens when it exists.
void CreateDirectory(const std::string& path);
}  // namespace Directory

namespace Path {
// Joins two paths with one '/'; an absolute second path stands alone.
std::string Combine(std::string_view a, std::string_view b);
// The last component: what follows the last '/' or '\'.
std::string GetFileName(std::string_view path);
// All but the last component; empty when there is no separator.
std::string GetDirectoryName(std::string_view path);
}  // namespace Path

}  // namespace platform
