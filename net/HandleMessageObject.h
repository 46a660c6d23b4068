#pragma once
// `HandleMessageObject`: a scene object and the name of a method on it. Nothing in the system
// creates or reads one; it is part of the interface the downloaded logic sees.

#include <string>
#include <utility>

#include "platform/engine/GameObjectRef.h"

class HandleMessageObject {
public:
    HandleMessageObject(platform::GameObjectRef obj, std::string methodName)
        : mObj(std::move(obj)), mMethodName(std::move(methodName)) {}

    platform::GameObjectRef mObj;
    std::string mMethodName;
};
