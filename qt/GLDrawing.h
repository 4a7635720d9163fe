#pragma once

#include <QtGlobal>

/// Immediate-mode line drawing shared by the editors' OpenGL views. Coordinates are in the caller's model-view
/// units; sizes given in pixels are converted by the caller's pixel length `px` (model-view units per pixel).
namespace GLDrawing
{

struct Point
{
	double x;
	double y;
};

enum class Shaft
{
	None,
	Solid,
	Dashed // Dashes of 4 pixels starting at the tail.
};

/// An arrow head at `to` pointing away from `from`, head unit `size_px` pixels: the base lies 2.65 units back
/// towards `from`, the barbs one unit either side of it. The shaft joins the base and `from`.
void drawArrow(Point from, Point to, double size_px, double px, Shaft shaft);

/// A line loop of `segments` points around the centre.
void drawCircle(Point centre, double radius, int segments);

/// Lines at integer multiples of the spacings across the rectangle [x0, x1] x [y0, y1] (either order), one
/// spacing beyond each side. A spacing that is not positive and finite, or a range that is not finite, draws
/// nothing in that direction.
void drawGrid(double x0, double y0, double x1, double y1, double spacing_x, double spacing_y);

} // namespace GLDrawing
