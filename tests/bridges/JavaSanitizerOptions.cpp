// Sanitizer settings for the suite that runs an embedded Java VM. The VM takes SIGSEGV on
// purpose (safepoint polls, implicit null checks) and handles it itself, so AddressSanitizer must
// leave that signal to it. The VM's own allocations are held from memory that LeakSanitizer does
// not scan, and its uninstrumented internals look racy to ThreadSanitizer; both are the VM's,
// never ours. Variables set in the environment still take precedence.

#define BRIDGES_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

BRIDGES_SANITIZER_HOOK const char* __asan_default_options() {
    return "handle_segv=0:allow_user_segv_handler=1";
}

BRIDGES_SANITIZER_HOOK const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\n";
}

BRIDGES_SANITIZER_HOOK const char* __tsan_default_suppressions() {
    return "race:libjvm.so\ncalled_from_lib:libjvm.so\n";
}
