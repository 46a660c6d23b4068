/*
 * Converts scenes between their line-based text form and SceneDescription. ParseSceneText reads
 * one statement per line: the scene's name first, then objects, each followed by the statements
 * that apply to it. It stops at the first error by throwing with the line number. WriteSceneText
 * produces the same form and leaves out values that the parser assumes by default.
 */
#include "platform/content/BundleScene.h"

#include <algorithm>

#include "platform/os/Parse.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
    // '\r' is in the set so that lines ending in CRLF parse like those ending in LF.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

[[noreturn]] void Fail(int line, const std::string& reason) {
    throw SceneFormatError("scene text, line " + std::to_string(line) + ": " + reason);
}

}  // namespace

SceneDescription ParseSceneText(std::string_view text) {
    SceneDescription scene;
    bool named = false;
    int number = 0;
    size_t pos = 0;
    // With <= an empty text still gives one line, and so does the end after a final newline.
    // "scene a\nobject b" has 16 characters: the first line ends at 7, the second at 16, and pos
    // becomes 17.
    while (pos <= text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Splits at the first space, so a value may contain spaces: "object Main Camera" names the
        // object "Main Camera".
        const size_t blank = line.find(' ');
        const std::string_view word = line.substr(0, blank);
        const std::string value(blank == std::string_view::npos ? std::string_view{}
                                                                : Trim(line.substr(blank + 1)));
        if (value.empty()) {
            Fail(number, "'" + std::string(word) + "' needs a value");
        }
        // After this first statement a second "scene" is not accepted: it fails below as coming
        // before the first object or as an unknown statement.
        if (!named) {
            if (word != "scene") {
                Fail(number, "the text must start with 'scene <name>'");
            }
            scene.name = value;
            named = true;
            continue;
        }
        if (word == "object") {
            scene.objects.push_back({value, -1, true, {}});
            continue;
        }
        if (scene.objects.empty()) {
            Fail(number, "'" + std::string(word) + "' before the first object");
        }
        auto& object = scene.objects.back();
        if (word == "component") {
            object.components.push_back(value);
        } else if (word == "parent") {
            int32_t parent = 0;
            const int self = static_cast<int>(scene.objects.size()) - 1;
            // Objects are numbered from 0 in text order. The third one, self 2, may name 0 or 1 as
            // parent; allowing earlier objects only rules out cycles and self-parenting.
            if (!ParseInt32(value, parent) || parent < 0 || parent >= self) {
                Fail(number, "parent '" + value + "' is not the number of an earlier object");
            }
            object.parent = parent;
        } else if (word == "active") {
            if (value != "true" && value != "false") {
                Fail(number, "active takes true or false, not '" + value + "'");
            }
            object.active = value == "true";
        } else {
            Fail(number, "unknown statement '" + std::string(word) + "'");
        }
    }
    // Reached when the text holds nothing but blank lines and comments.
    if (!named) {
        Fail(number, "no 'scene <name>' statement");
    }
    return scene;
}

std::string WriteSceneText(const SceneDescription& scene) {
    std::string out = "scene " + scene.name + "\n";
    for (const auto& object : scene.objects) {
        out += "object " + object.name + "\n";
        // A parent of -1 means a root and is not written; the parser starts each object with that
        // value, active and without components.
        if (object.parent >= 0) {
            out += "parent " + std::to_string(object.parent) + "\n";
        }
        if (!object.active) {
            out += "active false\n";
        }
        for (const auto& component : object.components) {
            out += "component " + component + "\n";
        }
    }
    return out;
}

}  // namespace platform
