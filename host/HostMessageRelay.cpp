/*
 * Once a frame, delivers the queued host messages first and then turns a pending stop request into
 * a normal quit.
 */
#include "host/HostMessageRelay.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"

namespace {
const platform::RegisterComponent<HostMessageRelay> kRegistered("HostMessageRelay");
}  // namespace

void HostMessageRelay::Update() {
    if (messages != nullptr) {
        messages->DeliverQueued();
    }
    if (stopRequested) {
        platform::Engine::Instance().Quit(0);
    }
}
