#pragma once
// The host SDK layer as the core calls it: initialise, read and write values by key, and send
// JSON texts. What keys, values and texts mean is the business of the downloaded logic and the
// host.

#include "foundation/Text.h"

class ISDKProxy {
public:
    virtual ~ISDKProxy() = default;

    virtual bool InitializeHandler() = 0;
    virtual clientcore::Text Get(const clientcore::Text& key) = 0;
    virtual void Set(const clientcore::Text& key, const clientcore::Text& value) = 0;
    virtual void Send(const clientcore::Text& strJson) = 0;
};
