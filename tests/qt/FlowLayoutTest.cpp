#include "qt/FlowLayout.h"

#include "tests/qt/QtTestApp.h"

#include <QSpacerItem>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A widget whose size hint is fixed, so that row wrapping does not depend on the style.
class FixedHintWidget : public QWidget
{
public:
	FixedHintWidget(int w, int h, QWidget* parent) : QWidget(parent), hint(w, h) {}
	QSize sizeHint() const override { return hint; }
	QSize minimumSizeHint() const override { return hint; }

private:
	QSize hint;
};

} // namespace

TEST(FlowLayoutTest, WrapsWhenTheRowIsFull)
{
	ensureQtApplication();
	QWidget parent;
	auto* layout = new FlowLayout(&parent);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setHorizontalSpacing(6);
	layout->setVerticalSpacing(4);
	FixedHintWidget* w[4];
	for(auto& widget : w)
	{
		widget = new FixedHintWidget(100, 20, &parent);
		layout->addWidget(widget);
	}
	layout->setGeometry(QRect(0, 0, 300, 100));
	EXPECT_EQ(w[0]->geometry(), QRect(0, 0, 100, 20));
	EXPECT_EQ(w[1]->geometry(), QRect(106, 0, 100, 20));
	EXPECT_EQ(w[2]->geometry(), QRect(0, 24, 100, 20)); // 100 + 6 + 100 + 6 + 100 passes the right edge.
	EXPECT_EQ(w[3]->geometry(), QRect(106, 24, 100, 20));
	EXPECT_EQ(layout->heightForWidth(300), 44);
	EXPECT_EQ(layout->heightForWidth(312), 44); // Three items fit exactly in 312 pixels.
	EXPECT_EQ(layout->heightForWidth(311), 44);
	EXPECT_EQ(layout->heightForWidth(50), 4 * 20 + 3 * 4); // Too wide for the row: each stays on a row of its own.
	EXPECT_EQ(layout->heightForWidth(1000), 20);
	EXPECT_EQ(layout->minimumSize(), QSize(100, 20));

	// Measuring moves nothing.
	EXPECT_EQ(w[2]->geometry(), QRect(0, 24, 100, 20));

	EXPECT_EQ(layout->count(), 4);
	EXPECT_EQ(layout->itemAt(-1), nullptr);
	EXPECT_EQ(layout->itemAt(4), nullptr);
	EXPECT_EQ(layout->takeAt(4), nullptr);
	std::unique_ptr<QLayoutItem> taken(layout->takeAt(0));
	ASSERT_TRUE(taken);
	EXPECT_EQ(taken->widget(), w[0]);
	EXPECT_EQ(layout->count(), 3);
	EXPECT_FALSE(layout->expandingDirections() & (Qt::Horizontal | Qt::Vertical));
	EXPECT_TRUE(layout->hasHeightForWidth());
}

TEST(FlowLayoutTest, EmptyLayoutMeasuresItsMargins)
{
	ensureQtApplication();
	QWidget parent;
	auto* layout = new FlowLayout(&parent);
	layout->setContentsMargins(7, 3, 7, 5);
	EXPECT_EQ(layout->heightForWidth(123), 3 + 5);
	layout->setContentsMargins(4, 4, 4, 4);
	EXPECT_EQ(layout->minimumSize(), QSize(-1 + 8, -1 + 8));
	EXPECT_EQ(layout->sizeHint(), layout->minimumSize());
}

// Items without a widget (spacers) take their spacing from the parent's style; without any parent there is no
// style and the spacing is none. Neither may crash.
TEST(FlowLayoutTest, SpacersTakeTheParentsStyle)
{
	ensureQtApplication();
	QWidget parent;
	auto* layout = new FlowLayout(&parent);
	layout->setContentsMargins(0, 0, 0, 0);
	auto* spacer = new QSpacerItem(100, 10);
	layout->addItem(spacer);
	layout->addItem(new QSpacerItem(100, 10));
	layout->setGeometry(QRect(0, 0, 1000, 100));
	int style_space = parent.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &parent);
	if(style_space < 0)
		style_space = parent.style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal,
			nullptr, &parent);
	EXPECT_EQ(layout->itemAt(1)->geometry().x(), 100 + std::max(style_space, 0));
	EXPECT_GE(layout->heightForWidth(150), 20); // Wrapped into two rows.

	FlowLayout orphan;
	orphan.setContentsMargins(0, 0, 0, 0);
	orphan.addItem(new QSpacerItem(100, 10));
	orphan.addItem(new QSpacerItem(100, 10));
	EXPECT_EQ(orphan.horizontalSpacing(), -1);
	orphan.setGeometry(QRect(0, 0, 150, 100));
	EXPECT_EQ(orphan.itemAt(1)->geometry().topLeft(), QPoint(0, 10)); // No style: rows without a gap.
	EXPECT_EQ(orphan.heightForWidth(1000), 10);
}

// A negative spacing set on the layout means that the parent decides; it never shifts items backwards.
TEST(FlowLayoutTest, NegativeSpacingFallsBackToTheParent)
{
	ensureQtApplication();
	QWidget parent;
	auto* layout = new FlowLayout(&parent);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setHorizontalSpacing(-5);
	layout->setVerticalSpacing(-5);
	EXPECT_EQ(layout->horizontalSpacing(), parent.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &parent));
	auto* a = new FixedHintWidget(50, 10, &parent);
	auto* b = new FixedHintWidget(50, 10, &parent);
	layout->addWidget(a);
	layout->addWidget(b);
	layout->setGeometry(QRect(0, 0, 80, 100));
	EXPECT_GE(b->geometry().y(), 10);
	layout->setGeometry(QRect(0, 0, 500, 100));
	EXPECT_GE(b->geometry().x(), 50);
}
