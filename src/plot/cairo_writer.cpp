/*
 * Renders a scene through cairo into a PNG or PDF file. Both writers create a surface and a
 * context, set the scale and hand over to DrawScene, which picks the Draw overload for each shape
 * in order, so later shapes cover earlier ones. The context is shared state: dash, cap, join and
 * current path outlive a shape, so each Draw sets or restores what matters to it. Errors stay in
 * the context and are checked once at the end.
 */
#include "cairo_writer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <numbers>

namespace {

void SetColor(cairo_t* cr, Color c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void SetStroke(cairo_t* cr, const Stroke& s) {
  SetColor(cr, s.color);
  cairo_set_line_width(cr, s.width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  if (s.dash == Dash::Dashed) {
    const double pattern[] = {6.0, 4.0};
    cairo_set_dash(cr, pattern, 2, 0.0);
  } else if (s.dash == Dash::Dotted) {
    const double pattern[] = {1.5, 3.0};
    cairo_set_dash(cr, pattern, 2, 0.0);
    // Round caps lengthen each dash by half the line width at both ends: at width 1 the 1.5 dash
    // looks 2.5 long and the gap 2.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  } else {
    // Clears the pattern that an earlier dashed shape may have left in the context.
    cairo_set_dash(cr, nullptr, 0, 0.0);
  }
}

void Draw(cairo_t* cr, const LineShape& line) {
  SetStroke(cr, line.stroke);
  cairo_move_to(cr, line.from.x, line.from.y);
  cairo_line_to(cr, line.to.x, line.to.y);
  cairo_stroke(cr);
}

void Draw(cairo_t* cr, const PolylineShape& curve) {
  if (curve.points.size() < 2) return;
  // Draws a copy with the flag cleared through this same function, inside a clip. The save and
  // restore confine the clip to this curve; otherwise it would cut all later shapes.
  if (curve.clipped) {
    cairo_save(cr);
    cairo_rectangle(cr, curve.clipCorner.x, curve.clipCorner.y, curve.clipWidth, curve.clipHeight);
    cairo_clip(cr);
    PolylineShape inside = curve;
    inside.clipped = false;
    Draw(cr, inside);
    cairo_restore(cr);
    return;
  }
  SetStroke(cr, curve.stroke);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, curve.points[0].x, curve.points[0].y);
  for (std::size_t i = 1; i < curve.points.size(); ++i) cairo_line_to(cr, curve.points[i].x, curve.points[i].y);
  cairo_stroke(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
}

void Draw(cairo_t* cr, const RectShape& rect) {
  cairo_rectangle(cr, rect.corner.x, rect.corner.y, rect.width, rect.height);
  if (rect.filled) {
    SetColor(cr, rect.fill);
    if (rect.stroked) {
      // A plain fill would consume the path that the stroke below still needs.
      cairo_fill_preserve(cr);
    } else {
      cairo_fill(cr);
    }
  }
  if (rect.stroked) {
    SetStroke(cr, rect.stroke);
    cairo_stroke(cr);
  }
  // With neither fill nor stroke the rectangle would remain in the path and be painted with the
  // next shape.
  cairo_new_path(cr);
}

void Draw(cairo_t* cr, const DotShape& dot) {
  SetColor(cr, dot.color);
  // cairo_arc draws a line from the current point if there is one, and cairo_show_text leaves one
  // behind.
  cairo_new_path(cr);
  cairo_arc(cr, dot.at.x, dot.at.y, dot.radius, 0.0, 2.0 * std::numbers::pi);
  cairo_fill(cr);
}

void Draw(cairo_t* cr, const TextShape& text) {
  cairo_select_font_face(cr, SCENE_FONT, CAIRO_FONT_SLANT_NORMAL,
                         text.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, text.size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.text.c_str(), &extents);
  // The shift is applied after the rotation and so runs along the baseline: with an advance of 40
  // a middle anchor starts the text at -20.
  double shift = text.anchor == Anchor::Start ? 0.0 : text.anchor == Anchor::Middle ? -extents.x_advance / 2
                                                                                     : -extents.x_advance;
  cairo_save(cr);
  cairo_translate(cr, text.at.x, text.at.y);
  cairo_rotate(cr, text.angle * std::numbers::pi / 180.0);
  cairo_move_to(cr, shift, 0.0);
  if (text.halo) {
    cairo_text_path(cr, text.text.c_str());
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_set_line_width(cr, 3.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_dash(cr, nullptr, 0, 0.0);
    // Keeps the outline for the fill, which then covers the inner half of the white stroke and
    // leaves a rim of 1.5 units.
    cairo_stroke_preserve(cr);
    SetColor(cr, text.color);
    cairo_fill(cr);
  } else {
    SetColor(cr, text.color);
    cairo_show_text(cr, text.text.c_str());
  }
  cairo_restore(cr);
}

// Draws the scene; the status of the context afterwards.
cairo_status_t DrawScene(cairo_t* cr, const Scene& scene) {
  for (const Shape& shape : scene.shapes) {
    std::visit([cr](const auto& s) { Draw(cr, s); }, shape);
  }
  return cairo_status(cr);
}

bool Fail(cairo_status_t status, std::string& error) {
  error = cairo_status_to_string(status);
  return false;
}

}  // namespace

bool CairoOutputAvailable() { return true; }

bool WritePng(const Scene& scene, const std::string& path, double scale, std::string& error) {
  // Rounded up so that no part of the scene is cut off: 333 units at scale 1.5 give 500 pixels.
  int width = static_cast<int>(std::ceil(scene.width * scale));
  int height = static_cast<int>(std::ceil(scene.height * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  // The image is whole pixels; the scene may end inside the last one.
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  cairo_status_t status = DrawScene(cr, scene);
  cairo_destroy(cr);
  // Skipped after a drawing error, which keeps the first status for the message.
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  return status == CAIRO_STATUS_SUCCESS || Fail(status, error);
}

bool WritePdf(const Scene& scene, const std::string& path, std::string& error) {
  // A point is 1/72 inch, so a scene unit comes out as 1/96 inch: 96 units make 72 points.
  constexpr double POINTS_PER_UNIT = 0.75;
  cairo_surface_t* surface =
      cairo_pdf_surface_create(path.c_str(), scene.width * POINTS_PER_UNIT, scene.height * POINTS_PER_UNIT);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, POINTS_PER_UNIT, POINTS_PER_UNIT);
  cairo_status_t status = DrawScene(cr, scene);
  cairo_destroy(cr);
  // Finishing writes out the rest of the document, so the surface status is read after it to catch
  // failed writes.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return status == CAIRO_STATUS_SUCCESS || Fail(status, error);
}
