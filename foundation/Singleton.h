#pragma once
// `Singleton<T>`: exactly one T per type, made at the first use of Instance() from whichever
// thread comes first; a thread that arrives during the creation waits for it. The instance
// lives until the process ends (it is never destroyed, so threads still running at exit can
// use it safely).

template <class T>
class Singleton {
public:
    static T& Instance() {
        static T* const instance = ms_instance = new T();
        return *instance;
    }

protected:
    Singleton() = default;
    // The one instance of T; set once and never replaced.
    static inline T* ms_instance = nullptr;
};
