#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

/// A layout that places its items left to right and wraps them into further rows when the width runs out.
class FlowLayout : public QLayout
{
public:
	/// Both spacings -1 (the style decides) and contents margins -1 (the style's layout margins).
	explicit FlowLayout(QWidget* parent = nullptr);
	~FlowLayout() override;

	void addItem(QLayoutItem* item) override;
	int count() const override;
	QLayoutItem* itemAt(int index) const override;
	QLayoutItem* takeAt(int index) override;
	Qt::Orientations expandingDirections() const override;
	bool hasHeightForWidth() const override;
	int heightForWidth(int width) const override;
	void setGeometry(const QRect& rect) override;
	QSize sizeHint() const override;
	QSize minimumSize() const override;

	/// Pixels between items in a row and between rows; a negative value means that the parent's style decides.
	void setHorizontalSpacing(int spacing) { h_space = spacing; }
	void setVerticalSpacing(int spacing) { v_space = spacing; }
	int horizontalSpacing() const;
	int verticalSpacing() const;

private:
	/// Places the items inside rect (or only measures); returns the height used.
	int doLayout(const QRect& rect, bool measure_only) const;
	int spacingBetweenItems(QLayoutItem* item, Qt::Orientation orientation) const;
	int uniformMargin() const;
	int parentSpacing(QStyle::PixelMetric metric) const;

	QList<QLayoutItem*> items;
	int h_space;
	int v_space;
};
