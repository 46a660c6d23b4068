#pragma once
// The host activity as the core calls it: methods of the current activity named by the caller,
// with text arguments, returning nothing, a text, bytes or a boolean.

#include "foundation/Text.h"
#include "platform/java/JavaInterop.h"

class ISDKKWJProxy {
public:
    virtual ~ISDKKWJProxy() = default;

    virtual void InitializeHandler() = 0;
    virtual void Set(const clientcore::Text& key, const clientcore::Text& value) = 0;
    virtual void Set(const clientcore::Text& key) = 0;
    virtual clientcore::Text Get(const clientcore::Text& key) = 0;
    virtual void Send(const clientcore::Text& key, const clientcore::Text& strJson) = 0;
    virtual platform::JavaBytes GetSDKByteData(const clientcore::Text& key) = 0;
    virtual bool GetData(const clientcore::Text& key, const clientcore::Text& value) = 0;
};
