#pragma once
// Reaches the launcher's private lookups, which nothing in the system starts by itself (the
// launcher names this class its test access). Shared by the launcher tests and fuzz targets.

#include <string>
#include <unordered_map>
#include <utility>

#include "launcher/Launcher.h"

class LauncherTestAccess {
public:
    static platform::Task LoadDllVersion(Launcher& l) { return l.LoadDllVersion(); }
    static platform::Task LoadFile(Launcher& l, std::string path, bool isBundle,
                                   Launcher::FileCallback onLoad) {
        return l.LoadFile(std::move(path), isBundle, std::move(onLoad));
    }
    static platform::Task LoadText(Launcher& l, std::string path, Launcher::BytesCallback cb) {
        return l.LoadText(std::move(path), std::move(cb));
    }
    static std::unordered_map<std::string, std::string>& versionInfos(Launcher& l) {
        return l.versionInfos;
    }
};
