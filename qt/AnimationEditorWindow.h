#pragma once

#include "world/WorldNodeIFS.h"

#include <QMainWindow>

class QSettings;

/// Placeholder of the animation editor window, without controls: it keeps the time model the main window
/// drives (frame, frames per second, frame maximum, exposure, wrap) for the IFS it was given. The editor itself
/// comes with the editors' work.
class AnimationEditorWindow : public QMainWindow
{
	Q_OBJECT
public:
	AnimationEditorWindow(QWidget* main_window, QSettings* settings);

	/// Takes the IFS of a world just loaded; a null handle changes nothing.
	void setWorld(const Nebulith::WorldNodeIFSRef& ifs);
	/// Frame 0 and the frame range from the IFS's settings; nothing without a world.
	void resetTimeControls();
	bool hasWorld() const { return ifs.nonNull(); }
	/// The IFS being animated; null before the first setWorld.
	const Nebulith::WorldNodeIFSRef& getWorld() const { return ifs; }

	/// frame / FPS; 0 without a world.
	double getCurrentTime() const;
	/// 0 without a world.
	double getExposureTime() const;

	/// Sets the frame (limited to 0 .. the frame maximum); a changed frame with a world emits timeChanged.
	void setFrame(int frame);
	int getFrame() const { return frame; }
	int getFrameMaximum() const { return frame_maximum; }
	bool isWrapChecked() const { return wrap; }
	void setPlaying(bool playing);

signals:
	void timeChanged(double);
	void playPausePreview(double);
	void paramsUpdatedSignal(bool);
	void rebuildNeededSignal();
	void undoSignal();
	void redoSignal();

private:
	QSettings* settings;
	Nebulith::WorldNodeIFSRef ifs;
	int frame = 0;
	int frame_maximum = 0;
	double fps = 30.0;
	double exposure_time = 1.0 / 30.0;
	bool wrap = false;
	bool playing = false;
};
