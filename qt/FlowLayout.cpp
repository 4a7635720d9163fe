/*
 * Arranges items in wrapping rows for Qt's layout system. heightForWidth and setGeometry both run
 * doLayout, the former only measuring, so the height reported for a width agrees with the rows
 * later placed in it. Spacing comes from the layout's own setting, then from its parent, then from
 * the style. The layout owns its items until takeAt hands them out.
 */
#include "qt/FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent)
:	QLayout(parent),
	h_space(-1),
	v_space(-1)
{
	setContentsMargins(-1, -1, -1, -1);
}

FlowLayout::~FlowLayout()
{
	// takeAt gives null once the list is empty, which ends the loop.
	while(QLayoutItem* item = takeAt(0))
		delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
	items.append(item);
}

int FlowLayout::count() const
{
	return items.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
	return (index >= 0 && index < items.size()) ? items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
	return (index >= 0 && index < items.size()) ? items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
	return {};
}

bool FlowLayout::hasHeightForWidth() const
{
	// Makes Qt ask heightForWidth, since the number of rows depends on the width.
	return true;
}

int FlowLayout::heightForWidth(int width) const
{
	return doLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
	// The base class stores the rectangle that geometry() returns.
	QLayout::setGeometry(rect);
	doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
	return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
	QSize size; // Invalid: (-1, -1).
	for(const QLayoutItem* item : items)
		size = size.expandedTo(item->minimumSize());
	const int m = uniformMargin();
	return size + QSize(2 * m, 2 * m);
}

// The margin on all four sides, -1 when they differ (what QLayout's deprecated margin() answers).
int FlowLayout::uniformMargin() const
{
	int left, top, right, bottom;
	getContentsMargins(&left, &top, &right, &bottom);
	return (left == top && top == right && right == bottom) ? left : -1;
}

int FlowLayout::horizontalSpacing() const
{
	return h_space >= 0 ? h_space : parentSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
	return v_space >= 0 ? v_space : parentSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::parentSpacing(QStyle::PixelMetric metric) const
{
	QObject* p = parent();
	if(!p)
		return -1;
	if(p->isWidgetType())
	{
		QWidget* w = static_cast<QWidget*>(p);
		return w->style()->pixelMetric(metric, nullptr, w);
	}
	// A layout's parent is either a widget or, when nested, another layout, so the cast holds
	// here.
	return static_cast<QLayout*>(p)->spacing();
}

// The spacing set on the layout, else what the style puts between two push buttons. An item without a widget
// (a spacer) asks the parent widget's style; a style may answer a negative spacing, which counts as none.
int FlowLayout::spacingBetweenItems(QLayoutItem* item, Qt::Orientation orientation) const
{
	int space = orientation == Qt::Horizontal ? horizontalSpacing() : verticalSpacing();
	if(space == -1)
	{
		const QWidget* w = item->widget();
		if(!w)
			w = parentWidget();
		const QStyle* style = w ? w->style() : nullptr;
		space = style ? style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation, nullptr, w) : 0;
	}
	return std::max(space, 0);
}

int FlowLayout::doLayout(const QRect& rect, bool measure_only) const
{
	int left, top, right, bottom;
	getContentsMargins(&left, &top, &right, &bottom);
	const QRect effective = rect.adjusted(left, top, -right, -bottom);
	int x = effective.x();
	int y = effective.y();
	int row_height = 0;

	for(QLayoutItem* item : items)
	{
		const int space_x = spacingBetweenItems(item, Qt::Horizontal);
		const int space_y = spacingBetweenItems(item, Qt::Vertical);
		const QSize hint = item->sizeHint();
		int next_x = x + hint.width() + space_x;
		// right() is x + width - 1, so right() + 1 is the first pixel past the edge; the trailing
		// space is not counted. In a width of 100 with spacing 5, items 45 wide end at 45 and 95,
		// and a third would end at 145 and wraps. The row_height test keeps a row's first item in
		// place even when it is too wide, instead of leaving an empty row above it.
		if(next_x - space_x > effective.right() + 1 && row_height > 0)
		{
			x = effective.x();
			y = y + row_height + space_y;
			next_x = x + hint.width() + space_x;
			row_height = 0;
		}
		if(!measure_only)
			item->setGeometry(QRect(QPoint(x, y), hint));
		x = next_x;
		row_height = std::max(row_height, hint.height());
	}
	// y is the top of the last row. With rect.y() 0, margins of 9, two rows 20 high and spacing 6,
	// y is 35 and the result 35 + 20 + 9 = 64.
	return y + row_height - rect.y() + bottom;
}
