// Draws the axis labels of the affine-frame view: a white lower-case "x" and "y" on black, 8-bit greyscale,
// at twice the size at which the view shows them. Usage: draw_axis_labels <output folder>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>

namespace
{

const int SIZE = 32;         // Pixels; the view shows 16.
const double STROKE = 3.5;   // Pixels.

bool drawLabel(const QString& path, const QPainterPath& letter)
{
	QImage image(SIZE, SIZE, QImage::Format_RGB32);
	image.fill(Qt::black);
	{
		QPainter painter(&image);
		painter.setRenderHint(QPainter::Antialiasing);
		painter.setPen(QPen(Qt::white, STROKE, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
		painter.drawPath(letter);
	}
	return image.convertToFormat(QImage::Format_Grayscale8).save(path, "PNG");
}

} // namespace

int main(int argc, char** argv)
{
	if(argc != 2)
	{
		std::fprintf(stderr, "Usage: draw_axis_labels <output folder>\n");
		return 1;
	}
	const QString folder = QString::fromLocal8Bit(argv[1]);
	if(!QDir().mkpath(folder))
	{
		std::fprintf(stderr, "Could not create '%s'\n", argv[1]);
		return 1;
	}

	// Both letters sit on the same x-height band, rows 10 to 23; the descender of the y reaches row 29.
	QPainterPath x;
	x.moveTo(9, 10);
	x.lineTo(23, 23);
	x.moveTo(23, 10);
	x.lineTo(9, 23);

	QPainterPath y;
	y.moveTo(9, 10);
	y.lineTo(16, 23);
	y.moveTo(23, 10);
	y.lineTo(16, 23);
	y.quadTo(13, 29, 9, 29);

	if(!drawLabel(folder + "/axes_x.png", x) || !drawLabel(folder + "/axes_y.png", y))
	{
		std::fprintf(stderr, "Could not write the labels into '%s'\n", argv[1]);
		return 1;
	}
	return 0;
}
