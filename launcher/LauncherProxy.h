#pragma once
// `LauncherProxy`: made with every Launcher and kept by it; it has no fields and no operations
// of its own, and nothing reads it.

class LauncherProxy {
public:
    LauncherProxy() = default;
};
