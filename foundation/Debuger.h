#pragma once
// `Debuger`: the one logging facility of the system.
//
// Information, warning, formatted-information and exception entries do nothing in this build.
// Error entries go, in this order, to the console at error level, through the repeat filter,
// to this run's log file and to the upload hook `actionUpdown`. `PrintLog` is the network
// trace channel: every trace line goes to the log file and to an upload cache that a caller
// can flush to the hook.
//
// Thread-safe: all shared state is changed under one process-wide re-entrant lock
// (saveLogLock); console writes and the upload hook run outside it, so the hook may be slow and
// may itself log.
//
// Bounds (the logger runs for the whole life of the process):
// - the repeat table keeps at most kRepeatTableMaxTexts texts and kRepeatTableMaxBytes bytes
//   of them; when a new text would pass either bound, the texts seen first are forgotten
//   (a forgotten text seen again counts from 1);
// - the upload cache keeps at most kUploadCacheMaxBytes bytes of its newest lines; older lines
//   are dropped whole, and the line numbers keep counting, so a gap shows what was dropped.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Guarded.h"
#include "foundation/Object.h"
#include "foundation/Text.h"
#include "platform/os/ThreadSafety.h"

namespace debuger_detail {

// The upload cache of PrintLog: its lines, oldest first, within its bound.
struct UploadCache {
    explicit UploadCache(size_t max) : max_bytes(max) {}
    size_t max_bytes;
    std::deque<std::string> lines;
    size_t bytes = 0;
    void Append(std::string line);
    std::string Take();
};

// The repeat table: occurrences per exact text, and the order texts were first seen in. The
// order points at the map's own keys (they keep their address when the map rehashes), so each
// text is stored once.
struct RepeatTable {
    RepeatTable(size_t max_text_count, size_t max_text_bytes)
        : max_texts(max_text_count), max_bytes(max_text_bytes) {}
    // Moves keep the map's nodes, so `order` stays valid; a copy would point into the source.
    RepeatTable(const RepeatTable&) = delete;
    RepeatTable& operator=(const RepeatTable&) = delete;
    RepeatTable(RepeatTable&&) = default;
    RepeatTable& operator=(RepeatTable&&) = default;
    ~RepeatTable() = default;
    size_t max_texts;
    size_t max_bytes;
    std::unordered_map<std::string, int32_t> counts;
    std::deque<const std::string*> order;
    size_t bytes = 0;
    int32_t Count(const std::string& text);
};

}  // namespace debuger_detail

class Debuger {
public:
    using UploadHook = std::function<void(const clientcore::Text&)>;

    static constexpr size_t kRepeatTableMaxTexts = 4096;
    static constexpr size_t kRepeatTableMaxBytes = size_t{4} * 1024 * 1024;
    static constexpr size_t kUploadCacheMaxBytes = size_t{1024} * 1024;

    Debuger() = default;

    // Switch of the log file; when false nothing is written to the file.
    static inline std::atomic<bool> OnOff{true};
    // Upload hook, installed by the downloaded logic.
    static inline clientcore::Guarded<UploadHook> actionUpdown;
    // Log-file header values.
    static inline clientcore::Guarded<clientcore::Text> userName;
    static inline clientcore::Guarded<clientcore::Text> charName;
    static inline clientcore::Guarded<clientcore::Text> charID;
    static inline std::atomic<int32_t> channelID{0};

    // Entries that do nothing in this build.
    static void Log(const clientcore::Text&) {}
    static void Log(const clientcore::Object&) {}
    static void Log(const char*) {}
    static void Log(const std::string&) {}
    static void LogWarning(const clientcore::Text&) {}
    static void LogWarning(const clientcore::Object&) {}
    static void LogWarning(const char*) {}
    static void LogWarning(const std::string&) {}
    static void LogWarning(const clientcore::Text&, const clientcore::Object&) {}
    static void LogWarning(const clientcore::Object&, const clientcore::Object&) {}
    static void LogWarning(const char*, const clientcore::Object&) {}
    static void LogWarning(const std::string&, const clientcore::Object&) {}
    static void LogWarningFormat(const clientcore::Text&, std::span<const clientcore::Object>) {}
    template <class... Args>
    static void LogWarningFormat(const clientcore::Text&, const Args&...) {}
    static void LogFormat(const clientcore::Text&, std::span<const clientcore::Object>) {}
    template <class... Args>
    static void LogFormat(const clientcore::Text&, const Args&...) {}
    static void LogException(const std::exception&) {}

    // Error entries.
    static void LogError(const clientcore::Text& message);
    static void LogError(const clientcore::Object& message);
    static void LogError(const clientcore::Object& message, const clientcore::Object& context);
    static void LogError(const char* message) {
        LogError(message ? clientcore::Text(message) : clientcore::Text());
    }
    static void LogError(const std::string& message) { LogError(clientcore::Text(message)); }
    static void LogErrorFormat(const clientcore::Text& format,
                               std::span<const clientcore::Object> args);
    static void LogErrorFormat(const clientcore::Text& format,
                               const std::vector<clientcore::Object>& args) {
        LogErrorFormat(format, std::span<const clientcore::Object>(args));
    }
    template <class... Args>
    static void LogErrorFormat(const clientcore::Text& format, const Args&... args) {
        const clientcore::Object list[] = {clientcore::Object(), clientcore::Object(args)...};
        LogErrorFormat(format, std::span<const clientcore::Object>(list + 1, sizeof...(Args)));
    }

    // Trace channel.
    static void PrintLog(const clientcore::Text& message, bool isPrint, bool isUpdown);
    // Writes one numbered line to the log file.
    static void SaveLog(const clientcore::Text& message);
    // The log folder.
    static std::string LogSavePath();

    // Puts every static member back to its initial value, as at the start of a run. For tests.
    static void ResetForTesting();

private:
    static clientcore::Text GetValidLog(const clientcore::Text& content);
    static void ErrorLogUpdown(const clientcore::Text& content);
    static void RunErrorChain(const std::string& text);

    // Re-entrant: the trace channel writes the log file with it held.
    static inline platform::RecursiveMutex saveLogLock;
    static inline std::string mLogSavePath GUARDED_BY(saveLogLock);
    static inline std::string strFileName GUARDED_BY(saveLogLock);
    static inline int32_t nindex GUARDED_BY(saveLogLock) = 0;
    static inline debuger_detail::UploadCache cacheContent GUARDED_BY(saveLogLock){
        kUploadCacheMaxBytes};
    static inline int32_t nindexCache GUARDED_BY(saveLogLock) = 1;
    static inline debuger_detail::RepeatTable dicLogUpdown GUARDED_BY(saveLogLock){
        kRepeatTableMaxTexts, kRepeatTableMaxBytes};
};
