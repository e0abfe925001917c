#pragma once

#include "platform/object.h"

#include <string>

namespace platform::animation {
class Animator;
}

// What the book activity and the colouring book screens share: finding their layout's parts by
// path and turning the on-screen book. Main thread only.

// The component T on the object at `path` under `parent`; null when either is missing.
template <typename T>
T* BookScreenComponentAt(platform::Object* parent, const std::string& path) {
    if (!parent)
        return nullptr;
    platform::Object* object = parent->Find(path);
    return object ? object->GetComponent<T>() : nullptr;
}

// Sets the book's page-turn trigger ("NextPage", "PreviousPage") and plays the page-flip sound.
void TurnOnScreenBook(platform::animation::Animator* book, const std::string& trigger);
