#pragma once
// The text form of a scene inside a bundle (the entry "scenes/<name>.scene"). UTF-8, one
// statement per line; blanks around a line are ignored, and so are empty lines and lines that
// start with '#':
//
//     scene startup               first statement: the scene's name
//     object Network              a new object (numbered from 0 in file order)
//     component NetManager        a component of the last object, by registered type name
//     object Child
//     parent 0                    the last object's parent: an earlier object's number
//     active false                the last object's own active flag (true by default)
//
// A statement word is followed by one blank and its value, which runs to the end of the line
// (so names may hold blanks). Anything else is a format error.

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/engine/SceneDescription.h"
#include "platform/os/Errors.h"

namespace platform {

// A scene text that does not follow the format; what() names the line and the reason.
class SceneFormatError : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

SceneDescription ParseSceneText(std::string_view text);
std::string WriteSceneText(const SceneDescription& scene);

}  // namespace platform
