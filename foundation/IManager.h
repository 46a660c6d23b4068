/*
 * Abstract lifecycle interface; its virtual destructor allows deletion through a base pointer.
 */
#pragma once

class IManager {
public:
    virtual ~IManager() = default;
    virtual void Init() = 0;
    virtual void Update() = 0;
    virtual void Dispose() = 0;
};
