/*
 * Draws arrows, circles and grids as immediate-mode line vertices. Each shape opens and closes its
 * own glBegin/glEnd pair, so a caller needs a current context and must not be inside a pair of its
 * own. Colour, line width and matrices stay as the caller set them. A grid is two passes of one
 * helper, which turns down unusable input before it opens a pair.
 */
#include "qt/GLDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace GLDrawing
{

namespace
{

// A line count beyond this means the spacing is far too small for the view; drawing it would only stall.
const double MAX_GRID_LINES = 10000;

void vertex(Point p) { glVertex2d(p.x, p.y); }

void gridLines(double lo, double hi, double spacing, double span_lo, double span_hi, bool horizontal)
{
	if(!(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(lo) || !std::isfinite(hi))
		return;
	// Truncation goes towards zero and the extra 1 keeps both edges covered: from -0.5 to 1.3 at
	// spacing 0.25, k runs from -3 to 6, so the lines lie from -0.75 to 1.5.
	const double k0 = std::trunc(std::min(lo, hi) / spacing - 1);
	const double k1 = std::trunc(std::max(lo, hi) / spacing + 1);
	if(k1 - k0 > MAX_GRID_LINES)
		return;
	glBegin(GL_LINES);
	for(double k = k0; k <= k1; ++k)
	{
		const double v = k * spacing;
		if(horizontal)
		{
			glVertex2d(span_lo, v);
			glVertex2d(span_hi, v);
		}
		else
		{
			glVertex2d(v, span_lo);
			glVertex2d(v, span_hi);
		}
	}
	glEnd();
}

} // namespace

void drawArrow(Point from, Point to, double size_px, double px, Shaft shaft)
{
	const double n = size_px * px;
	double dx = from.x - to.x;
	double dy = from.y - to.y;
	const double len = std::sqrt(dx * dx + dy * dy);
	// When both points coincide the direction stays zero and every vertex falls on `to`, instead
	// of a division by zero.
	if(len > 0)
	{
		dx /= len;
		dy /= len;
	}
	const Point base = {to.x + dx * 2.65 * n, to.y + dy * 2.65 * n};
	const Point perp = {-dy * n, dx * n};
	const Point barb0 = {base.x + perp.x, base.y + perp.y};
	const Point barb1 = {base.x - perp.x, base.y - perp.y};

	glBegin(GL_LINES);
	vertex(barb0);
	vertex(to);
	vertex(barb1);
	vertex(to);
	vertex(barb0);
	vertex(barb1);
	if(shaft == Shaft::Solid)
	{
		vertex(base);
		vertex(from);
	}
	else if(shaft == Shaft::Dashed)
	{
		const double dash = 4 * px;
		const double sx = base.x - from.x;
		const double sy = base.y - from.y;
		const double shaft_len = std::sqrt(sx * sx + sy * sy);
		if(shaft_len > 0 && dash > 0)
		{
			const double ux = sx / shaft_len;
			const double uy = sy / shaft_len;
			const double c = std::trunc(shaft_len / dash);
			// Bounded by the shaft length in dashes; a degenerate pixel size cannot make it run away.
			if(c <= 1e5)
			{
				for(double j = 0; j < c; j += 2)
				{
					glVertex2d(from.x + ux * j * dash, from.y + uy * j * dash);
					glVertex2d(from.x + ux * (j + 1) * dash, from.y + uy * (j + 1) * dash);
				}
				// Even pieces are dashes, odd ones gaps. With dash 4 and length 18, c is 4 and the
				// rest, 16 to 18, is drawn up to the base; with length 22, c is 5, the last whole
				// piece was a dash and the rest stays a gap.
				if(std::fmod(c, 2.0) == 0)
				{
					glVertex2d(from.x + ux * c * dash, from.y + uy * c * dash);
					vertex(base);
				}
			}
		}
	}
	glEnd();
}

void drawCircle(Point centre, double radius, int segments)
{
	// Fewer than three points would enclose no area.
	segments = std::max(segments, 3);
	glBegin(GL_LINE_LOOP);
	for(int i = 0; i < segments; ++i)
	{
		const double a = 2 * M_PI * i / segments;
		glVertex2d(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
	}
	glEnd();
}

void drawGrid(double x0, double y0, double x1, double y1, double spacing_x, double spacing_y)
{
	gridLines(y0, y1, spacing_y, x0, x1, /*horizontal=*/true);
	gridLines(x0, x1, spacing_x, y0, y1, /*horizontal=*/false);
}

} // namespace GLDrawing
