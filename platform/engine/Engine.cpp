/*
 * Owns the scene objects and drives them frame by frame. Run paces the frames and calls Step,
 * which gives first-frame notices, then frame notices, then resumes tasks and lastly removes what
 * was marked for destruction. Marking and removal are separate so that handlers can destroy
 * objects while the object list is being walked. Waking follows its own path: at once when a
 * component is ready, or at the end of the outermost wake batch. One engine can run at a time,
 * reached through g_current.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "platform/engine/Time.h"
#include "platform/os/Clock.h"
#include "platform/os/Console.h"
#include "platform/os/Errors.h"

namespace platform {
namespace {

Engine* g_current = nullptr;

// Runs one notice of one component; an exception it throws is reported and goes no further.
template <class F>
void Notify(const char* notice, const GameObject& object, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Console::Error(std::string("Exception in ") + notice + ": " + e.what(), object.name);
    } catch (...) {
        Console::Error(std::string("Exception in ") + notice + ": unknown exception", object.name);
    }
}

bool Receives(const GameObject& object) {
    return !object.IsBeingDestroyed() && object.IsActiveInTree();
}

void SleepThread(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace

Engine::Engine() : scenes_(std::make_unique<Scenes>()), sleeper_(SleepThread) {
    // Thrown before g_current is touched, and a constructor that throws gets no destructor call,
    // so the running engine stays registered.
    if (g_current != nullptr) {
        throw InvalidOperationError("An engine is running already");
    }
    g_current = this;
    Time::Reset();
}

Engine::~Engine() {
    // OnDestroyed may make new objects, so marking is repeated until none remain. The bound of 16
    // passes ends a chain of handlers that keep making more; what is left then goes without the
    // notice. g_current stays set meanwhile, so handlers can still reach the engine.
    for (int pass = 0; pass < 16 && !objects_.empty(); ++pass) {
        for (const auto& object : objects_) {
            object->destroying_ = true;
        }
        destroy_pending_ = true;
        DestroyMarked();
    }
    objects_.clear();
    g_current = nullptr;
}

Engine* Engine::Current() {
    return g_current;
}

Engine& Engine::Instance() {
    if (g_current == nullptr) {
        throw InvalidOperationError("No engine is running");
    }
    return *g_current;
}

template <class Wants, class Call>
void Engine::NotifyEach(const std::vector<std::shared_ptr<GameObject>>& objects, const char* notice,
                        Wants wants, Call call) {
    // By index: objects made by a handler are appended and wait for the next walk.
    const size_t objectCount = objects.size();
    for (size_t k = 0; k < objectCount; ++k) {
        // Refers to the object itself, not to its slot in the list, so it stays valid when a
        // handler's new objects make the list reallocate.
        GameObject& object = *objects[k];
        const size_t count = object.components_.size();
        // Receives is asked again before each component: once a handler destroys or deactivates
        // the object, its remaining components get no notice. Components added during the walk lie
        // beyond count and wait.
        for (size_t i = 0; i < count && Receives(object); ++i) {
            Component& c = *object.components_[i];
            if (wants(c)) {
                Notify(notice, object, [&] { call(c); });
            }
        }
    }
}

void Engine::Step(double realDeltaSeconds) {
    if (in_step_) {
        throw InvalidOperationError("Engine::Step called from inside a frame");
    }
    in_step_ = true;
    // Clears the flag on every way out, including an exception, which would otherwise make all
    // later frames fail as re-entrant.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{in_step_};

    Time::BeginFrame(realDeltaSeconds);

    // Inside a frame objects are only added (they go in DestroyMarked, after the phases, and
    // Step cannot re-enter), so the phases walk the list itself.
    NotifyEach(
        objects_, "OnFirstFrame",
        [](const Component& c) { return c.awoken_ && c.enabled && !c.started_; },
        [](Component& c) {
            // Set before the call, so a first-frame notice that throws is not repeated in the next
            // frame. The component also gets OnFrame in this same frame if it is still enabled.
            c.started_ = true;
            c.OnFirstFrame();
        });
    NotifyEach(
        objects_, "OnFrame", [](const Component& c) { return c.started_ && c.enabled; },
        [](Component& c) { c.OnFrame(); });

    tasks_.ResumeReady();
    DestroyMarked();
}

int Engine::Run(double targetFps, double maxSeconds) {
    const auto clock = GetClock();
    // A target of 0 or less gives a frame length of 0, which means no pacing: Run then never
    // sleeps.
    const double frame = targetFps > 0 ? 1.0 / targetFps : 0.0;
    const double start = clock->RealSeconds();
    double last = start;
    double next = start;
    while (!quit_) {
        const double now = clock->RealSeconds();
        // A limit of 0 or less means no limit. Reaching the limit ends the loop with result 0.
        if (maxSeconds > 0 && now - start >= maxSeconds) {
            break;
        }
        Step(now - last);
        last = now;
        if (quit_ || frame <= 0) {
            continue;
        }
        // At 50 fps a frame is 0.02 s: if the first ends at 0.005 after the start, Run sleeps
        // 0.015. If it ends at 0.05, the due time moves there and the following one is 0.07.
        next += frame;
        const double after = clock->RealSeconds();
        if (next > after) {
            sleeper_(next - after);
        } else {
            next = after;  // behind: go on at once, without rushing frames to catch up
        }
    }
    return quit_ ? exit_code_ : 0;
}

void Engine::Quit(int exitCode) {
    // Only leaves a request: the frame in progress runs to its end. If it is made before Run, Run
    // returns the exit code without a frame.
    quit_ = true;
    exit_code_ = exitCode;
}

void Engine::SetSleeper(Sleeper sleeper) {
    sleeper_ = sleeper ? std::move(sleeper) : Sleeper(SleepThread);
}

// Outside a frame a handler may run a frame (and so destroy objects): these walk a copy.
void Engine::SetApplicationFocus(bool hasFocus) {
    NotifyEach(
        std::vector(objects_), "OnFocusChanged",
        [](const Component& c) { return c.awoken_ && c.enabled; },
        [hasFocus](Component& c) { c.OnFocusChanged(hasFocus); });
}

void Engine::SetApplicationPause(bool pauseStatus) {
    NotifyEach(
        std::vector(objects_), "OnPauseChanged",
        [](const Component& c) { return c.awoken_ && c.enabled; },
        [pauseStatus](Component& c) { c.OnPauseChanged(pauseStatus); });
}

bool Engine::SendHostMessage(std::string_view objectName, std::string_view method,
                             const std::string& text) {
    GameObject* object = GameObject::FindActive(objectName);
    if (object == nullptr) {
        Console::Error("Host message '" + std::string(method) + "' for a missing object '" +
                       std::string(objectName) + "'");
        return false;
    }
    // The text travels as a std::any that holds a std::string, so a handler must cast to exactly
    // that type.
    return DeliverMessage(*object, method, text);
}

std::vector<GameObject*> Engine::Objects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (const auto& object : objects_) {
        out.push_back(object.get());
    }
    return out;
}

GameObject& Engine::NewObject(std::string name, GameObject* parent, std::shared_ptr<Scene> scene) {
    auto object = std::make_shared<GameObject>(GameObject::Key{}, std::move(name));
    if (parent != nullptr) {
        object->parent_ = parent;
        parent->children_.push_back(object.get());
        if (parent->destroying_) {
            object->destroying_ = true;  // goes with its parent
            destroy_pending_ = true;
        }
    } else {
        // Only a root is given a scene here; when there is a parent, the scene argument is
        // ignored.
        object->scene_ = scene ? std::move(scene) : scenes_->active_;
    }
    objects_.push_back(object);
    return *object;
}

void Engine::WakeIfReady(Component& component) {
    // Inside a batch the component is queued unchecked; EndWakeBatch decides later whether it may
    // wake.
    if (wake_batch_ > 0) {
        pending_wake_.push_back(&component);
    } else if (!component.awoken_ && component.owner().IsActiveInTree()) {
        Wake(component);
    }
}

void Engine::Wake(Component& component) {
    // Set first, so a handler that switches its own object off and on again does not wake the
    // component twice.
    component.awoken_ = true;
    Notify("OnWake", component.owner(), [&component] { component.OnWake(); });
}

void Engine::ActivityChanged(const std::vector<GameObject*>& subtree,
                             const std::vector<bool>& wasActive) {
    // wasActive holds the state from before the change, at the same indexes as subtree. Only
    // objects whose state really flipped are handled: tasks stop on those switched off, and
    // components not yet awake wake on those switched on.
    for (size_t i = 0; i < subtree.size(); ++i) {
        GameObject& object = *subtree[i];
        const bool now = object.IsActiveInTree();
        if (wasActive[i] && !now) {
            for (const auto& c : object.components_) {
                tasks_.StopAll(*c);
            }
        } else if (!wasActive[i] && now) {
            // Waking may add components; walk by index.
            for (size_t k = 0; k < object.components_.size(); ++k) {
                WakeIfReady(*object.components_[k]);
            }
        }
    }
}

void Engine::MarkDestroyed(GameObject& object) {
    for (GameObject* o : object.Subtree()) {
        o->destroying_ = true;
    }
    destroy_pending_ = true;
}

void Engine::DestroyMarked() {
    // OnDestroyed may destroy further objects; they go in the next pass.
    while (destroy_pending_) {
        // Cleared before the handlers run, so a mark made by OnDestroyed sets it again and brings
        // another pass.
        destroy_pending_ = false;
        // Shared ownership keeps the objects alive through their handlers and until the pass ends,
        // even after they leave objects_.
        std::vector<std::shared_ptr<GameObject>> doomed;
        for (const auto& object : objects_) {
            if (object->destroying_) {
                doomed.push_back(object);
            }
        }
        // The tasks of all doomed objects stop before the first OnDestroyed runs.
        for (const auto& object : doomed) {
            for (const auto& c : object->components_) {
                tasks_.StopAll(*c);
            }
        }
        for (const auto& object : doomed) {
            // By index, since OnDestroyed may add components to its own object.
            for (size_t i = 0; i < object->components_.size(); ++i) {
                Component& c = *object->components_[i];
                if (c.awoken_) {
                    Notify("OnDestroyed", *object, [&c] { c.OnDestroyed(); });
                }
                tasks_.StopAll(c);  // in case OnDestroyed started one
            }
        }
        for (const auto& object : doomed) {
            if (GameObject* parent = object->parent_; parent != nullptr && !parent->destroying_) {
                std::erase(parent->children_, object.get());
            }
        }
        // Removal goes by this list and not by destroying_, because an object marked during this
        // pass has not had its OnDestroyed yet and must stay for the next one. Sorted, the list
        // can be searched by halving for each object.
        std::vector<const GameObject*> gone;
        gone.reserve(doomed.size());
        for (const auto& object : doomed) {
            gone.push_back(object.get());
        }
        std::sort(gone.begin(), gone.end());
        std::erase_if(objects_, [&gone](const auto& o) {
            return std::binary_search(gone.begin(), gone.end(), o.get());
        });
    }
}

void Engine::BeginWakeBatch() {
    ++wake_batch_;
}

void Engine::EndWakeBatch() {
    // Batches nest: with two open, the inner end lowers the count to 1 and returns, and the outer
    // end does the waking.
    if (--wake_batch_ > 0) {
        return;
    }
    // Components added by an OnWake are woken as they are added.
    auto pending = std::exchange(pending_wake_, {});
    for (Component* c : pending) {
        // Checked at the last moment: an earlier OnWake may have switched the object off, and a
        // component queued twice must wake once.
        if (!c->awoken_ && c->owner().IsActiveInTree()) {
            Wake(*c);
        }
    }
}

}  // namespace platform
