/*
 * Sends error text through a fixed chain and collects trace lines for upload. The error entries
 * write to the console first, then RunErrorChain asks GetValidLog for the text to keep and hands
 * the same result to SaveLog and ErrorLogUpdown; both ignore an empty text, which is how repeats
 * are silenced beyond the console. PrintLog skips that filter, so its repeated lines are not held
 * back. Failures of the file or the hook are reported straight to the console, since LogError
 * would enter the chain again.
 */
#include "foundation/Debuger.h"

#include "foundation/Format.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "platform/os/Console.h"
#include "platform/os/Files.h"
#include "platform/os/StackTrace.h"

using clientcore::FormatText;
using clientcore::IsNullOrEmpty;
using clientcore::Object;
using clientcore::Text;

namespace {

// The device's default date-time text: short date, then long time ("2026/3/7 9:05:02").
std::string DateTimeText(const platform::LocalDateTime& t) {
    return FormatText("{0}/{1}/{2} {3}:{4:D2}:{5:D2}",
                      {t.year, t.month, t.day, t.hour, t.minute, t.second});
}

bool UsesPersistentFolder(platform::Platform p) {
    using platform::Platform;
    return p == Platform::Android || p == Platform::IPhone || p == Platform::Web;
}

}  // namespace

// ---- error entries ----

void Debuger::LogError(const Text& message) {
    platform::Console::Error(message.value_or(std::string()));
    // A null message leaves a blank console line and stops here; it is neither counted nor written
    // to the file.
    if (message) {
        RunErrorChain(*message);
    }
}

void Debuger::LogError(const Object& message) {
    const std::string text = message.ToString();
    platform::Console::Error(text);
    if (message.HasValue()) {
        RunErrorChain(text);
    }
}

void Debuger::LogError(const Object& message, const Object& context) {
    const std::string text = message.ToString();
    const std::string where = context.ToString();
    platform::Console::Error(text, where);
    if (message.HasValue()) {
        RunErrorChain(text + where);
    }
}

void Debuger::LogErrorFormat(const Text& format, std::span<const Object> args) {
    const std::string text = FormatText(format.value_or(std::string()), args);
    platform::Console::Error(text);
    RunErrorChain(text);
}

void Debuger::RunErrorChain(const std::string& text) {
    const Text valid = GetValidLog(text);
    SaveLog(valid);
    ErrorLogUpdown(valid);
}

// ---- repeat filter ----

int32_t debuger_detail::RepeatTable::Count(const std::string& text) {
    if (auto it = counts.find(text); it != counts.end()) {
        // The count stops at INT32_MAX, because one more increment would overflow a signed
        // integer.
        if (it->second < INT32_MAX) {
            ++it->second;
        }
        return it->second;
    }
    // Makes room before adding. The loop also ends when the table is empty, so a text longer than
    // max_bytes is still stored, alone.
    while (!order.empty() && (counts.size() >= max_texts || bytes + text.size() > max_bytes)) {
        const auto oldest = counts.find(*order.front());
        // The queue's pointer refers to the key inside this map node, so the size is read before
        // erase frees it, and the pointer is then dropped without being followed again.
        bytes -= oldest->first.size();
        counts.erase(oldest);
        order.pop_front();
    }
    const auto added = counts.emplace(text, 1).first;
    order.push_back(&added->first);
    bytes += text.size();
    return 1;
}

Text Debuger::GetValidLog(const Text& content) {
    if (IsNullOrEmpty(content)) {
        return content;
    }
    int32_t count = 0;
    {
        platform::MutexLock lock(saveLogLock);
        count = dicLogUpdown.Count(*content);
    }
    if (count == 1) {
        return content;
    }
    // Of 150 equal texts counted without being forgotten, the 1st passes unchanged, the 10th and
    // 100th pass with their count in front, and the other 147 become empty.
    if (count == 10 || count == 100) {
        return FormatText("次数：{0}  {1}", {count, content});
    }
    return std::string();
}

// ---- upload ----

void Debuger::ErrorLogUpdown(const Text& content) {
    if (IsNullOrEmpty(content)) {
        return;
    }
    const UploadHook hook = actionUpdown.Get();
    if (!hook) {
        return;
    }
    try {
        hook(*content + "\r\n" + platform::StackTrace());
    } catch (const std::exception& e) {
        platform::Console::Error(std::string("Debuger: the upload hook failed: ") + e.what());
    } catch (...) {
        platform::Console::Error("Debuger: the upload hook failed");
    }
}

void debuger_detail::UploadCache::Append(std::string line) {
    bytes += line.size();
    lines.push_back(std::move(line));
    // The newest line is never dropped here, even when it alone is longer than max_bytes.
    while (lines.size() > 1 && bytes > max_bytes) {
        bytes -= lines.front().size();
        lines.pop_front();
    }
}

std::string debuger_detail::UploadCache::Take() {
    std::string all;
    all.reserve(bytes);
    for (const std::string& line : lines) {
        all += line;
    }
    lines.clear();
    bytes = 0;
    return all;
}

void Debuger::PrintLog(const Text& message, bool isPrint, bool isUpdown) {
    if (isPrint) {
        platform::Console::Info(message.value_or(std::string()));
    }
    Text upload;
    {
        // One lock spans the file line, the cache line and the flush, so threads cannot interleave
        // and both places keep the same order; SaveLog locks again, which the re-entrant lock
        // allows.
        platform::MutexLock lock(saveLogLock);
        SaveLog(message);
        // The cache has its own numbering, apart from the file's nindex: after a flush the next
        // line is 1 again.
        cacheContent.Append(FormatText("{0}.{1}\r\n", {nindexCache, message}));
        ++nindexCache;
        if (isUpdown) {
            upload = cacheContent.Take();
            nindexCache = 1;
        }
    }
    if (upload) {
        ErrorLogUpdown(upload);
    }
}

// ---- log file ----

std::string Debuger::LogSavePath() {
    platform::MutexLock lock(saveLogLock);
    if (mLogSavePath.empty()) {
        std::string base;
        if (UsesPersistentFolder(platform::Application::CurrentPlatform())) {
            base = platform::Application::PersistentDataFolder();
        } else {
            base = platform::Path::FolderPart(
                platform::Path::FolderPart(platform::Application::ApplicationDataFolder()));
        }
        mLogSavePath = base + "/Log";
    }
    return mLogSavePath;
}

void Debuger::SaveLog(const Text& message) {
    if (!OnOff) {
        return;
    }
    try {
        if (IsNullOrEmpty(message)) {
            return;
        }
        platform::MutexLock lock(saveLogLock);
        const std::string folder = LogSavePath();
        if (!platform::Directory::Exists(folder)) {
            platform::Directory::Make(folder);
        }
        ++nindex;
        const std::string line = FormatText(
            "{0}.{1}{2}\r\n", {nindex, DateTimeText(platform::Time::LocalNow()), message});
        // The name is fixed by the first line written and reused for the run: 7 March, 09:05:02
        // gives "/3.7(09.05.02).txt" under the folder.
        if (strFileName.empty()) {
            const platform::LocalDateTime now = platform::Time::LocalNow();
            strFileName =
                folder + FormatText("/{0}.{1}({2:D2}.{3:D2}.{4:D2}).txt",
                                    {now.month, now.day, now.hour, now.minute, now.second});
        }
        // Checked for each line, so a file deleted during the run is started again with its
        // header, while nindex keeps counting.
        if (!platform::File::Exists(strFileName)) {
            const std::string header = FormatText(
                "user_name:{0}\r\nchar_name:{1}\r\nchar_id:{2}\r\nchannel_id:{3}\r\n\r\n",
                {userName.Get(), charName.Get(), charID.Get(), channelID.load()});
            platform::File::WriteText(strFileName, header + line, /*byte_order_mark=*/true);
        } else {
            platform::File::AppendText(strFileName, line);
        }
    } catch (const std::exception& e) {
        platform::Console::Error(e.what());
    } catch (...) {
        platform::Console::Error("Debuger: the log file could not be written");
    }
}

void Debuger::ResetForTesting() {
    platform::MutexLock lock(saveLogLock);
    OnOff = true;
    actionUpdown = nullptr;
    userName = Text();
    charName = Text();
    charID = Text();
    channelID = 0;
    mLogSavePath.clear();
    strFileName.clear();
    nindex = 0;
    cacheContent = debuger_detail::UploadCache{kUploadCacheMaxBytes};
    nindexCache = 1;
    // Assigning a new table replaces the key pointers along with the map, so none is left pointing
    // at a freed key.
    dicLogUpdown = debuger_detail::RepeatTable{kRepeatTableMaxTexts, kRepeatTableMaxBytes};
}
