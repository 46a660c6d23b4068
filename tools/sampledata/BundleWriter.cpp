/*
 * Collects named byte blocks and packs them into a zip archive held in memory. The Add methods
 * only queue entries and return the writer for chaining; no libzip call happens before Bytes.
 * Bytes leaves the queue untouched and starts from a new buffer, so it can be called again, also
 * after more entries were added.
 */
#include "tools/sampledata/BundleWriter.h"

#include <zip.h>

#include <stdexcept>

#include "platform/content/BundleScene.h"

namespace sampledata {
namespace {

// The message belongs to the error object, so it is copied into text before zip_error_fini
// releases it.
[[noreturn]] void Fail(const std::string& what, zip_error_t* error) {
    const std::string text = what + ": " + zip_error_strerror(error);
    zip_error_fini(error);
    throw std::runtime_error(text);
}

}  // namespace

BundleWriter& BundleWriter::AddEntry(std::string name, std::vector<uint8_t> bytes) {
    entries_.emplace_back(std::move(name), std::move(bytes));
    return *this;
}

BundleWriter& BundleWriter::AddText(std::string name, std::string_view text) {
    return AddEntry(std::move(name), std::vector<uint8_t>(text.begin(), text.end()));
}

BundleWriter& BundleWriter::AddScene(const platform::SceneDescription& scene) {
    return AddText("scenes/" + scene.name + ".scene", platform::WriteSceneText(scene));
}

std::vector<uint8_t> BundleWriter::Bytes() const {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) {
        Fail("bundle buffer", &error);
    }
    // The archive takes over one reference to the target and drops it on closing; this extra one
    // keeps the buffer alive for reading.
    zip_source_keep(target);  // read back after the archive is closed
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(target);
        Fail("bundle open", &error);
    }
    for (const auto& [name, bytes] : entries_) {
        // The entries' bytes live in this writer until zip_close has read them.
        zip_source_t* entry = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry, so the last one added
        // wins.
        if (entry == nullptr ||
            zip_file_add(archive, name.c_str(), entry, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // Copied first, because the text belongs to the archive that zip_discard destroys. A
            // source that was not added still belongs to the caller and is freed here; freeing
            // null does nothing.
            const std::string why = zip_strerror(archive);
            zip_source_free(entry);
            zip_discard(archive);
            zip_source_free(target);
            throw std::runtime_error(("bundle entry '" + name).append("': ").append(why));
        }
    }
    // The entries are read and compressed only now. A failed close leaves the archive open, hence
    // the discard.
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(target);
        throw std::runtime_error("bundle close: " + why);
    }
    std::vector<uint8_t> out;
    zip_stat_t stat;
    if (zip_source_open(target) != 0 || zip_source_stat(target, &stat) != 0) {
        zip_source_free(target);
        throw std::runtime_error("bundle read-back failed");
    }
    out.resize(stat.size);
    const zip_int64_t n = zip_source_read(target, out.data(), out.size());
    zip_source_close(target);
    zip_source_free(target);
    // Tested after the source is released, so that a read error and a short read share one exit
    // without a second cleanup.
    if (n < 0 || static_cast<zip_uint64_t>(n) != stat.size) {
        throw std::runtime_error("bundle read-back failed");
    }
    zip_error_fini(&error);
    return out;
}

}  // namespace sampledata
