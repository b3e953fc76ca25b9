#pragma once

#include <string>

#include "scene.h"

// The scene as a standalone SVG 1.1 document, one element per shape with the shape's role as its
// class. Coordinates are written with three decimals.
std::string SvgText(const Scene& scene);

// Writes SvgText to a file. Returns false with the cause in `error`.
bool WriteSvg(const Scene& scene, const std::string& path, std::string& error);
