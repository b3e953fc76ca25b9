#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A picture as a list of plain shapes in drawing order, in pixels with y pointing down. The SVG and
// the cairo writers draw the same scene, so every output format shows the same picture.

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
};

enum class Dash : std::uint8_t { Solid, Dashed, Dotted };

struct Stroke {
  Color color;
  double width = 1.0;
  Dash dash = Dash::Solid;
};

struct Point {
  double x = 0.0, y = 0.0;
};

// Each shape carries a role, the SVG class that names what it shows ("curve", "grid-period" ...).
struct LineShape {
  std::string role;
  Point from, to;
  Stroke stroke;
};

struct PolylineShape {
  std::string role;
  std::string title;  // a tooltip in SVG viewers
  std::vector<Point> points;
  Stroke stroke;
  // Drawn only inside this rectangle (top left corner, width, height) when `clipped`: a curve that
  // runs above the axis' top.
  bool clipped = false;
  Point clipCorner;
  double clipWidth = 0.0, clipHeight = 0.0;
};

struct RectShape {
  std::string role;
  Point corner;       // top left
  double width = 0.0, height = 0.0;
  bool filled = false;
  Color fill;
  bool stroked = false;
  Stroke stroke;
};

// A filled dot that marks a data point.
struct DotShape {
  std::string role;
  Point at;
  double radius = 2.0;
  Color color;
};

enum class Anchor : std::uint8_t { Start, Middle, End };

// Text on a baseline through `at`, turned by `angle` degrees clockwise about `at`. A halo is a white
// outline that keeps the text readable over grid lines.
struct TextShape {
  std::string role;
  std::string text;   // UTF-8
  Point at;
  double size = 12.0;
  Anchor anchor = Anchor::Start;
  double angle = 0.0;
  bool bold = false;
  bool halo = false;
  Color color;
};

using Shape = std::variant<LineShape, PolylineShape, RectShape, DotShape, TextShape>;

struct Scene {
  double width = 0.0, height = 0.0;
  std::vector<Shape> shapes;
};

// The font the writers ask for; any sans-serif face serves.
constexpr char SCENE_FONT[] = "DejaVu Sans";

// A fixed-length text of a data file as it is shown: trailing blanks dropped, valid UTF-8 kept, any
// other byte above 127 taken as Latin-1, control characters shown as '?'.
std::string ShownText(const char* text, int length);

// The width of a text in the scene's font, estimated from its characters, for laying out boxes; a little
// wider than the text is drawn.
double TextWidth(const std::string& text, double size);
