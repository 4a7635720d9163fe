#pragma once

#include "ui_AnimationEditorWindow.h"
#include "world/WorldNodeIFS.h"

#include <QMainWindow>
#include <QString>

#include <string>
#include <vector>

class QListWidgetItem;
class QSettings;

/// The tool window in which the animation of one fractal is set up: its length, frame rate, exposure and
/// wrapping, a timeline, and the curves of the parameters of the node selected in the world editor. Changes
/// world nodes in place and reports each change by a signal; the main window keeps it for its whole life.
class AnimationEditorWindow : public QMainWindow, public Ui_AnimationEditorWindow
{
	Q_OBJECT

public:
	/// A top-level window (the main window is not its parent), with geometry and state from the settings.
	AnimationEditorWindow(QWidget* main_window, QSettings* settings);
	~AnimationEditorWindow();

	/// Takes the IFS of a world just loaded, undone or redone; a null handle changes nothing. Every node of the
	/// old world is dropped: the selection, the parameter list and the curve being edited.
	void setWorld(const Nebulith::WorldNodeIFSRef& ifs);
	/// Frame 0 and the frame range from the IFS's settings; nothing without a world.
	void resetTimeControls();
	bool hasWorld() const { return ifs.nonNull(); }
	/// The IFS being animated; null before the first setWorld.
	const Nebulith::WorldNodeIFSRef& getWorld() const { return ifs; }

	/// frame / FPS; 0 without a world.
	double getCurrentTime() const;
	/// The exposure control's value; 0 without a world.
	double getExposureTime() const;

	/// Fills the parameter list with the node's animatable parameters.
	void setSelectedNode(const Nebulith::WorldNodeRef& node);
	const Nebulith::WorldNodeRef& selectedNode() const { return selected_node; }
	/// After edits elsewhere: rebuilds the list when the selected variation changed type, then the curve view.
	void refresh();

	/// Sets the frame control (the time follows as if the user had changed it).
	void setFrame(int frame);
	int getFrame() const { return frameSpinBox->value(); }
	int getFrameMaximum() const { return frameSpinBox->maximum(); }
	/// The most frames an animation can have here: the longest length at the highest frame rate.
	double getLargestFrameCount() const { return double(lengthSpinBox->maximum()) * double(FPSSpinBox->maximum()); }
	/// Moves to the frame nearest t and then reports exactly t.
	void setTime(double t);
	bool isWrapChecked() const { return wrapAnimationCheckBox->isChecked(); }
	/// The play button reads "Pause" while playing, else "Play".
	void setPlaying(bool playing);
	void saveWindowSettings();

signals:
	void timeChanged(double t);
	void playPausePreview(double length);
	void paramsUpdatedSignal(bool finished);
	void rebuildNeededSignal();
	void undoSignal();
	void redoSignal();

public slots:
	void on_frameSpinBox_valueChanged(int frame);
	void on_timeDoubleSpinBox_valueChanged(double t);
	void on_lengthSpinBox_editingFinished();
	void on_exposureDoubleSpinBox_valueChanged(double v);
	void on_FPSSpinBox_valueChanged(int fps);
	void on_backTensionDoubleSpinBox_valueChanged(double v);
	void on_forwTensionDoubleSpinBox_valueChanged(double v);
	void on_exposureShapeComboBox_currentIndexChanged(int index);
	void on_wrapAnimationCheckBox_stateChanged(int state);
	void on_playPauseButton_clicked();
	void on_paramListWidget_itemSelectionChanged();
	void on_paramListWidget_itemChanged(QListWidgetItem* item);
	void on_actionUndo_triggered();
	void on_actionRedo_triggered();
	void curveKnotSelected(bool scalar, int index);
	void curveKnotDeselected();
	void curveKnotDoubleClicked(int index);

protected:
	void closeEvent(QCloseEvent* event) override;

private:
	/// One animatable parameter of the selected node: a real or a vec2, with the curve editor's value scale.
	struct Param
	{
		Nebulith::WorldNodeReal* real;
		Nebulith::WorldNodeVec2* vec2;
		double scale;
		std::string name() const;
	};
	std::vector<Param> paramsOf(const Nebulith::WorldNodeRef& node) const;
	std::vector<Param> paramsNamed(const QString& name) const;

	void addRealParamItem(const Nebulith::WorldNodeReal& real);
	void addVec2ParamItem(const Nebulith::WorldNodeVec2& vec2);
	void showRealCurve(Nebulith::WorldNodeReal& real, double scale);
	void showVec2Curve(Nebulith::WorldNodeVec2& vec2);
	void createRealCurve(Nebulith::WorldNodeReal& real);
	void createVec2Curve(Nebulith::WorldNodeVec2& vec2);
	void setRealAnimated(Nebulith::WorldNodeReal& real, bool animated);
	void stopAnimatingVec2(Nebulith::WorldNodeVec2& vec2);
	void showHint(const QString& text);
	/// The world's anim_length when it is a number of at least 0, else 0.
	double validLength() const;
	void setFrameMaximum(int maximum);
	Nebulith::AnimationContext animationContext() const;

	Nebulith::WorldNodeIFSRef ifs;
	Nebulith::WorldNodeRef selected_node;
	QString last_param_name;
	QSettings* settings;
	bool playing = false;
	std::string list_type_name; // The variation type the parameter list was built for.
};
