#pragma once
// The host activity as the core calls it: methods of the current activity named by the caller,
// with text arguments, returning nothing, a text, bytes or a boolean.

#include "foundation/Text.h"
#include "platform/java/JavaInterop.h"

class ISDKKWJProxy {
public:
    virtual ~ISDKKWJProxy() = default;

    virtual void InitializeHandler() = 0;
    virtual void Set(const Text& key, const Text& value) = 0;
    virtual void Set(const Text& key) = 0;
    virtual Text Get(const Text& key) = 0;
    virtual void Send(const Text& key, const Text& strJson) = 0;
    virtual platform::JavaBytes GetSDKByteData(const Text& key) = 0;
    virtual bool GetData(const Text& key, const Text& value) = 0;
};
