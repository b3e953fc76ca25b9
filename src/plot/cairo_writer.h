#pragma once

#include <string>

#include "scene.h"

// PNG and PDF output through cairo. A build without cairo has these functions too: they report that
// the format is not available.

// True when the build renders PNG and PDF.
bool CairoOutputAvailable();

// A PNG image of `scale` pixels per scene unit. Returns false with the cause in `error`.
bool WritePng(const Scene& scene, const std::string& path, double scale, std::string& error);

// A one-page PDF in which a scene unit is 0.75 pt (96 to the inch). Returns false with the cause.
bool WritePdf(const Scene& scene, const std::string& path, std::string& error);
