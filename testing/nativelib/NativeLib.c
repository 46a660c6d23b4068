/* Test stand-in for the host's native library "NativeLib". Each read function hands back a new
 * buffer "<function>:<name>" through the pointer slot and returns its length; ReleaseBytes frees
 * it. The NativeLibTest_ functions let the tests see what the library received. ReadRawBytes
 * overwrites the first byte of a name that starts with '!', as a library that uses its argument
 * as scratch space would. Built whole, and with NATIVELIB_PARTIAL without Add and the two asset
 * readers. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#define NATIVELIB_EXPORT __declspec(dllexport)
#else
#define NATIVELIB_EXPORT __attribute__((visibility("default")))
#endif

/* Static storage, not the heap: a test unloads the library while its record is still set. */
static char last_name[512];
static int last_name_was_null = 0;
static const char* last_name_address = NULL;
static int32_t last_offset = 0;
static int32_t last_length = 0;
static void* last_released = NULL;

static void Record(const char* name) {
    last_name_was_null = name == NULL;
    last_name_address = name;
    snprintf(last_name, sizeof last_name, "%s", name != NULL ? name : "");
}

static int32_t Hand(const char* function, const char* name, void** ptr) {
    Record(name);
    const char* shown = name != NULL ? name : "(null)";
    const size_t length = strlen(function) + 1 + strlen(shown);
    char* buffer = malloc(length + 1);
    snprintf(buffer, length + 1, "%s:%s", function, shown);
    *ptr = buffer;
    return (int32_t)length;
}

#ifndef NATIVELIB_PARTIAL
NATIVELIB_EXPORT int32_t ReadAssetsBytes(const char* name, void** ptr) {
    return Hand("ReadAssetsBytes", name, ptr);
}

NATIVELIB_EXPORT int32_t ReadAssetsBytesWithOffset(const char* name, void** ptr, int32_t offset,
                                                   int32_t length) {
    last_offset = offset;
    last_length = length;
    return Hand("ReadAssetsBytesWithOffset", name, ptr);
}

NATIVELIB_EXPORT int32_t Add(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a + (uint32_t)b);
}
#endif

NATIVELIB_EXPORT int32_t ReadRawBytes(const char* name, void** ptr) {
    const int32_t length = Hand("ReadRawBytes", name, ptr);
    if (name != NULL && name[0] == '!') {
        ((char*)name)[0] = '#';
    }
    return length;
}

NATIVELIB_EXPORT void ReleaseBytes(void* ptr) {
    last_released = ptr;
    free(ptr);
}

/* The last name received: NULL when it was a null pointer. */
NATIVELIB_EXPORT const char* NativeLibTest_LastName(void) {
    return last_name_was_null ? NULL : last_name;
}

/* Where the last name was: only compared, never read (it may be gone). */
NATIVELIB_EXPORT const void* NativeLibTest_LastNameAddress(void) {
    return last_name_address;
}

NATIVELIB_EXPORT int32_t NativeLibTest_LastOffset(void) {
    return last_offset;
}
NATIVELIB_EXPORT int32_t NativeLibTest_LastLength(void) {
    return last_length;
}
NATIVELIB_EXPORT void* NativeLibTest_LastReleased(void) {
    return last_released;
}
