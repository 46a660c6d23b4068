#pragma once
// Local paths as URL paths. A file name may hold any character, '%', '?' and '#' among them;
// in a URL those mean an escape, a query and a fragment, and whoever reads the URL decodes the
// escapes. So each component is percent-encoded as a URL path segment: the URL then names
// exactly the file the path names, and no component can turn into a separator or a way up
// once decoded.

#include <string>
#include <string_view>

namespace platform::UrlPath {

// Each '/'-separated component percent-encoded; the '/' between components stay. Letters,
// digits and "-._~!$&'()*+,;=:@" stand as they are, every other byte becomes %XX.
std::string Encode(std::string_view path);

// The "file://" URL of a local path with '/' separators: "file://" followed by the encoded
// path ("file:///data/a%25.txt" for /data/a%.txt, "file://C:/data/a.txt" on a drive).
std::string FileUrl(std::string_view path);

}  // namespace platform::UrlPath
