# The fuzz targets: a name (the target is fuzz_<name>, its seed corpus corpus/<name>/, its kept
# crash inputs regressions/<name>/) and its source file. Read by fuzz/CMakeLists.txt (the
# libFuzzer build) and tests/regressions/CMakeLists.txt (the replays in the normal build).
set(CLIENTCORE_FUZZ_NAMES
    frame_splitter
    packet_reader
    key_file
    host_message
    name_list
    dll_versions
    scene_text
    bundle
)
set(CLIENTCORE_FUZZ_SOURCES
    FrameSplitterFuzz.cpp
    PacketReaderFuzz.cpp
    KeyFileFuzz.cpp
    HostMessageFuzz.cpp
    NameListFuzz.cpp
    DllVersionsFuzz.cpp
    SceneTextFuzz.cpp
    BundleFuzz.cpp
)
