#pragma once

#include "world/WorldNodeAffine2.h"
#include "world/WorldNodeIFS.h"

#include <QGLWidget>
#include <QPoint>

/// The world editor's OpenGL view of the affine frames of the current fractal: every transform's pre and post
/// affine (and the camera transform's) over a grid, with the motion paths of animated offsets. The user selects
/// a frame and drags its origin, axis ends, axis lines (rotation) and the corners of the selected frame
/// (scaling); the view pans and zooms. Writes go through the world's set-value-at-time operations under the
/// IFS's lock and are reported by the signals.
class ParamEditorView : public QGLWidget
{
	Q_OBJECT

public:
	/// The parts of a frame a pointer can grab; -1 where none.
	struct Handle
	{
		int point = -1;  // 0 origin, 1 x axis end, 2 y axis end.
		int axis = -1;   // Axis line: 0 x, 1 y.
		int corner = -1; // Corner bracket of the selected frame, 0 to 3.
		bool any() const { return point >= 0 || axis >= 0 || corner >= 0; }
	};

	/// An affine2 node's frame at one time: the origin and the two axis vectors.
	struct Frame
	{
		double ox, oy;
		double xx, xy;
		double yx, yy;
	};

	explicit ParamEditorView(QWidget* parent = nullptr);
	~ParamEditorView();

	/// Shows a new world (or none) and drops every node of the old one: selection, hover and any drag.
	void setWorld(const Nebulith::WorldNodeIFSRef& world);
	const Nebulith::WorldNodeIFSRef& getWorld() const { return world; }

	/// World point under a widget position (logical pixels).
	void widgetToWorld(QPoint pos, double& x_out, double& y_out) const;
	/// Zooms by the factor 1 + d keeping the world point under the position fixed; zoom stays in [0.05, 1000].
	void zoomAbout(QPoint pos, double d);

	/// The frame of an affine2 node at the view's time. An angle that is not finite is shown along its
	/// identity direction (0 or 90 degrees), so that its axis can be grabbed and the angle repaired.
	Frame frameOf(const Nebulith::WorldNodeAffine2& node) const;
	/// The handle under a world point and its frame's node (empty when none); takes the IFS's lock.
	Nebulith::WorldNodeRef pickHandle(double px, double py, Handle& handle_out);

	/// The value in [0, 1) that gives transform i its hue.
	static double transformHueValue(int i);
	/// b moved by a multiple of 360 to the equivalent nearest a (a tie takes the larger); b when a is not finite.
	static double nearestEquivalentAngle(double b, double a);

	const Nebulith::WorldNodeRef& selectedNode() const { return selected_node; }
	const Handle& selectedHandle() const { return selected_handle; }
	const Nebulith::WorldNodeRef& hoveredNode() const { return hovered_node; }
	const Handle& hoveredHandle() const { return hovered_handle; }
	double getZoom() const { return zoom; }
	double getPanX() const { return pan_x; }
	double getPanY() const { return pan_y; }
	double getTime() const { return time; }

	double grid_spacing = 0.25; // Spacing of grid lines, snapping and arrow-key steps.
	bool snap_to_grid = false;
	bool show_all_paths = false; // Every animated offset's path, not only the selected frame's.

signals:
	void paramsUpdatedSignal(bool finished);
	void rebuildNeededSignal();
	void selectedNodeUpdatedSignal(Nebulith::WorldNodeRef& node);

public slots:
	void paramsUpdatedSlot();
	void timeChanged(double t);
	/// Selects the node (any kind), keeping the handle indices.
	void selectedNodeUpdatedSlot(Nebulith::WorldNodeRef& node);
	void timeOutSlot();

protected:
	void mousePressEvent(QMouseEvent* event) override;
	void mouseReleaseEvent(QMouseEvent* event) override;
	void mouseMoveEvent(QMouseEvent* event) override;
	void wheelEvent(QWheelEvent* event) override;
	void keyPressEvent(QKeyEvent* event) override;
	void initializeGL() override;
	void resizeGL(int w, int h) override;
	void paintGL() override;

private:
	struct Texture
	{
		int width = 0; // Powers of two.
		int height = 0;
		int image_width = 0;
		int image_height = 0;
		double ratio_x = 0; // Texture width / image width.
		double ratio_y = 0;
		unsigned int name = 0; // 0 when not loaded.
	};
	struct Shown
	{
		Nebulith::WorldNodeAffine2* affine;
		int transform_index;
		bool camera;
		bool post;
	};

	double pixel() const;
	std::vector<Shown> shownFrames() const;
	void transformColour(const Shown& shown, bool selected, bool hovered, float* rgb) const;
	void testFrame(Nebulith::WorldNodeAffine2* node, bool selected, double px, double py, double& best,
		Nebulith::WorldNodeRef& picked, Handle& handle);
	bool dragHandle(Nebulith::WorldNodeAffine2& node, double px, double py);
	void loadTexture(const QString& path, Texture& texture);

	void drawFrame(const Shown& shown, const float* rgb, bool selected, bool hovered);
	void drawPath(const Nebulith::WorldNodeVec2Curve& curve, const float* rgb);
	void drawLabel(const Texture& texture, double cx, double cy);
	void drawArc(double cx, double cy, double r, double a0, double a1);
	void drawOctagon(double cx, double cy, double r);

	int width_px = 1;
	int height_px = 1;
	double aspect = 1;
	double zoom = 0.5;
	double pan_x = 0;
	double pan_y = 0;
	double time = 0;
	bool moved = false;
	QPoint last_mouse_pos;
	QPoint press_pos;
	double start_x_angle = 0, start_y_angle = 0, start_x_length = 0, start_y_length = 0;
	Nebulith::WorldNodeIFSRef world;
	Nebulith::WorldNodeRef selected_node;
	Handle selected_handle;
	Nebulith::WorldNodeRef hovered_node;
	Handle hovered_handle;
	Texture x_label;
	Texture y_label;
};
