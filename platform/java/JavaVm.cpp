#include "platform/java/JavaVm.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/java/JavaSettings.h"
#include "platform/os/Console.h"
#include "platform/os/Errors.h"
#include "platform/os/NativeLibrary.h"

namespace platform {
namespace {

std::atomic<JavaVM*> current_vm{nullptr};
std::mutex start_mutex;

// A thread that the bridge attached is detached when it ends: a thread that ends attached keeps
// its Java thread alive (and aborts the process on Android).
struct AttachedThread {
    JavaVM* vm = nullptr;
    ~AttachedThread() {
        if (vm != nullptr) {
            vm->DetachCurrentThread();
        }
    }
};

thread_local AttachedThread attached_thread;

#ifndef __ANDROID__
// The two exported entry points of the VM library, opened at the first embedded start and kept
// for the life of the process (a started VM cannot be unloaded).
struct JvmEntryPoints {
    jint(JNICALL* getCreated)(JavaVM**, jsize, jsize*) = nullptr;
    jint(JNICALL* create)(JavaVM**, void**, void*) = nullptr;
};

const JvmEntryPoints& Jvm() {
    static const NativeLibrary* library = nullptr;
    static JvmEntryPoints entries;
    if (library == nullptr) {
        const std::string path = JavaSettings::JvmLibrary();
        if (path.empty()) {
            throw InvalidOperationError("no Java VM library is set for an embedded Java VM");
        }
        auto opened = std::make_unique<NativeLibrary>(NativeLibrary::OpenFile(path));
        entries.getCreated =
            reinterpret_cast<decltype(entries.getCreated)>(opened->Symbol("JNI_GetCreatedJavaVMs"));
        entries.create =
            reinterpret_cast<decltype(entries.create)>(opened->Symbol("JNI_CreateJavaVM"));
        library = opened.release();  // kept loaded: the VM lives until the process ends
    }
    return entries;
}
#endif

// The embedded VM's own output (its warnings, and the reports of -Xcheck:jni) goes to the console
// a line at a time, where the host and the tests see it, instead of straight to stdout.
std::mutex vm_output_mutex;
std::string vm_output_pending;

extern "C" jint JNICALL VmOutput(FILE* /*stream*/, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return length;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();

    std::vector<std::string> lines;
    {
        std::lock_guard lock(vm_output_mutex);
        vm_output_pending += text;
        for (size_t end; (end = vm_output_pending.find('\n')) != std::string::npos;) {
            lines.push_back(vm_output_pending.substr(0, end));
            vm_output_pending.erase(0, end + 1);
        }
    }
    for (const std::string& line : lines) {
        Console::Info(line);
    }
    return length;
}

[[noreturn]] void ThrowUnavailable() {
    throw InvalidOperationError(
        "the Java bridge is not available: no Java VM was given by the host or started");
}

}  // namespace

void JavaVm::SetJavaVM(JavaVM* vm) {
    current_vm.store(vm);
}

JavaVM* JavaVm::Current() {
    return current_vm.load();
}

bool JavaVm::IsAvailable() {
    return Current() != nullptr;
}

void JavaVm::RequireAvailable() {
    if (!IsAvailable()) {
        ThrowUnavailable();
    }
}

void JavaVm::StartEmbedded(const std::vector<std::string>& options) {
    std::lock_guard lock(start_mutex);
    if (IsAvailable()) {
        return;
    }
#ifdef __ANDROID__
    (void)options;
    throw InvalidOperationError("an embedded Java VM cannot be started on Android");
#else
    const JvmEntryPoints& jvm = Jvm();  // called with start_mutex held
    JavaVM* existing = nullptr;
    jsize count = 0;
    if (jvm.getCreated(&existing, 1, &count) == JNI_OK && count > 0) {
        SetJavaVM(existing);
        return;
    }
    std::vector<std::string> texts;
    if (const std::string class_path = JavaSettings::ClassPath(); !class_path.empty()) {
        texts.push_back("-Djava.class.path=" + class_path);
    }
    texts.insert(texts.end(), options.begin(), options.end());
    texts.emplace_back("vfprintf");
    std::vector<JavaVMOption> vm_options(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        vm_options[i].optionString = texts[i].data();
    }
    vm_options.back().extraInfo = reinterpret_cast<void*>(&VmOutput);
    JavaVMInitArgs args{};
    args.version = kJniVersion;
    args.nOptions = static_cast<jint>(vm_options.size());
    args.options = vm_options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    const jint result = jvm.create(&vm, reinterpret_cast<void**>(&env), &args);
    if (result != JNI_OK) {
        throw InvalidOperationError(
            "the embedded Java VM cannot be started: JNI_CreateJavaVM returned " +
            std::to_string(result));
    }
    SetJavaVM(vm);
#endif
}

JNIEnv& JavaVm::Env() {
    JavaVM* vm = Current();
    if (vm == nullptr) {
        ThrowUnavailable();
    }
    JNIEnv* env = nullptr;
    const jint state = vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion);
    if (state == JNI_OK) {
        return *env;
    }
    if (state != JNI_EDETACHED) {
        throw InvalidOperationError("the Java VM does not offer JNI version 1.6");
    }
#ifdef __ANDROID__
    const jint attach = vm->AttachCurrentThread(&env, nullptr);
#else
    const jint attach = vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
#endif
    if (attach != JNI_OK) {
        throw InvalidOperationError("this thread cannot be attached to the Java VM");
    }
    attached_thread.vm = vm;
    return *env;
}

}  // namespace platform
