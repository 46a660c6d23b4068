#pragma once
// Writing bundles (platform/content/Bundle.h's layout) into memory with libzip: text assets at the
// top level and scenes as "scenes/<name>.scene". The client only reads bundles; writing lives with
// the tools and the tests that make data.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/SceneDescription.h"

namespace sampledata {

class BundleWriter {
public:
    // Any entry name, so that tests can also place entries of other kinds.
    BundleWriter& AddEntry(std::string name, std::vector<uint8_t> bytes);
    BundleWriter& AddText(std::string name, std::string_view text);
    BundleWriter& AddScene(const platform::SceneDescription& scene);

    // The zip archive. std::runtime_error when libzip fails.
    std::vector<uint8_t> Bytes() const;

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries_;
};

}  // namespace sampledata
