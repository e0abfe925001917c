#pragma once

#include <array>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace tools {

// The outline of a shape piece about `size` millimetres across, centred on the origin, as a closed
// polygon (curved edges as many short edges): the same outline the virtual table lays, so what is
// printed is what the shape tests see. Types are the shape recognizer's names; an unknown type
// gives an empty outline.
std::vector<std::array<double, 2>> ShapeOutline(const std::string& type, double size);

// Adds the outline to the current path of `cr` as one closed polygon, in the current user space.
void TraceOutline(cairo_t* cr, const std::vector<std::array<double, 2>>& outline);

}  // namespace tools
