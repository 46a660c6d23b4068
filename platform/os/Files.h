#pragma once
// Files, folders and paths. Paths are UTF-8 texts with '/' separators. Every failure is raised
// as platform::IOError whose message names the path and the reason.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace File {
// Whether a regular file stands at the path (a folder, a FIFO or a device is no file).
bool Exists(const std::string& path);
// Whether something other than a regular file stands at the path: a folder, a FIFO, a device.
bool IsNonRegular(const std::string& path);
// The whole content of a regular file: a folder, a FIFO or a device fails at once instead of
// blocking or reading without end. A file of more than `maxBytes` bytes fails with
// InputLimitError; the read never goes past the bound, even for a file that grows meanwhile.
std::vector<uint8_t> ReadBytes(const std::string& path,
                               size_t maxBytes = std::numeric_limits<size_t>::max());
// The writers below open regular files only (made when missing), never waiting on a FIFO.
// Creates or replaces the file with the text's UTF-8 bytes, optionally after the byte order mark.
void WriteText(const std::string& path, std::string_view text, bool byte_order_mark = false);
// Appends the text's UTF-8 bytes at the end of the file (made when missing), flushed and closed.
void AppendText(const std::string& path, std::string_view text);
}  // namespace File

namespace Directory {
bool Exists(const std::string& path);
// Whether something other than a regular file stands at the path: a folder, a FIFO, a device.
bool IsNonRegular(const std::string& path);
// Creates the folder and any missing parents; nothing happens when it exists.
void Make(const std::string& path);
}  // namespace Directory

namespace Path {
// Joins two paths with one '/'; an absolute second path stands alone.
std::string Join(std::string_view a, std::string_view b);
// `relative` joined under `folder`, or none when the result would not lie inside the folder:
// `relative` is absolute (a leading separator or a drive letter) or climbs above the folder
// through "..". Both '/' and '\' separate components. A lexical check: links are not followed.
std::optional<std::string> JoinInside(std::string_view folder, std::string_view relative);
// The last component: what follows the last '/' or '\'.
std::string LastPart(std::string_view path);
// All but the last component; empty when there is no separator.
std::string FolderPart(std::string_view path);
}  // namespace Path

}  // namespace platform
