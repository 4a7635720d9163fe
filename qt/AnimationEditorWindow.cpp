/*
 * Edits a world's animation settings and the curves of the selected node's parameters. setWorld
 * loads the time controls and drops the old selection; setSelectedNode then lists the node's
 * parameters, and choosing one hands its curve to the curve editor. The current time is derived
 * from the frame box and the FPS box, so the slider-style and time inputs have to agree with the
 * frame. Edits go straight into the shared world nodes and are then announced: rebuildNeededSignal
 * when curves are created or removed, paramsUpdatedSignal when settings or tensions change.
 */
#include "qt/AnimationEditorWindow.h"

#include "qt/ToolWindowSettings.h"
#include "utils/QtUtils.h"
#include "world/AnimationContext.h"
#include "world/WorldNodeFlam3Shader.h"
#include "world/WorldNodeFlam3Variation.h"
#include "world/WorldNodeWeightsSelector.h"

#include <QCloseEvent>
#include <QListWidgetItem>
#include <QSettings>

#include <algorithm>
#include <cmath>

using namespace Nebulith;

namespace
{

const char* const NO_NODE_TEXT = "Select a node in the World editor to animate its parameters.";
const char* const NO_PARAMS_TEXT = "Node has no editable parameters.";

// Frame rates outside the FPS control's range are brought into it before any integer conversion; below 1 the
// time frame / FPS would have no finite value.
double sanitisedFPS(const WorldNodeRealRef& fps, double spin_max)
{
	if(fps.isNull())
		return 30.0;
	const double v = fps->value;
	// The negated test also catches NaN, which fails every comparison. A rate of 0.5 or NaN gives
	// 1, and an infinite one gives spin_max below.
	if(!(v >= 1.0))
		return 1.0;
	return std::min(v, spin_max);
}

} // namespace

// paramsOf sets exactly one of the two pointers in each Param, so a null real means that vec2 is
// valid.
std::string AnimationEditorWindow::Param::name() const { return real ? real->name : vec2->name; }

AnimationEditorWindow::AnimationEditorWindow(QWidget* main_window, QSettings* settings_)
	: QMainWindow(nullptr), settings(settings_)
{
	setupUi(this);
	restoreToolWindowSettings(*this, settings, "AnimationEditor");
	resetTimeControls();

	// These string-based connections are matched at run time: after a signal or slot is renamed
	// the code still compiles, but the connection fails.
	connect(curveEditor, SIGNAL(curveUpdated(bool)), this, SIGNAL(paramsUpdatedSignal(bool)));
	connect(curveEditor, SIGNAL(curveUpdatedWithNumKnotsChanged()), this, SIGNAL(rebuildNeededSignal()));
	connect(curveEditor, SIGNAL(knotSelected(bool, int)), this, SLOT(curveKnotSelected(bool, int)));
	connect(curveEditor, SIGNAL(knotDeselected()), this, SLOT(curveKnotDeselected()));
	connect(curveEditor, SIGNAL(knotDoubleClicked(int)), this, SLOT(curveKnotDoubleClicked(int)));
	curveEditor->show_tangents = true;

	addAction(actionUndo);
	addAction(actionRedo);
	// The tension boxes apply to a selected knot, so they stay disabled until curveKnotSelected
	// enables them.
	backTensionDoubleSpinBox->setEnabled(false);
	forwTensionDoubleSpinBox->setEnabled(false);
	showHint(NO_NODE_TEXT);
}

AnimationEditorWindow::~AnimationEditorWindow() {}

void AnimationEditorWindow::showHint(const QString& text)
{
	// Blocking keeps the clearing and filling of the list from running the selection and item
	// slots.
	SignalBlocker blocker(paramListWidget);
	paramListWidget->clear();
	paramListWidget->addItem(text);
}

AnimationContext AnimationEditorWindow::animationContext() const
{
	return ifs.nonNull() ? ifs->makeAnimationContext((float)getCurrentTime()) : AnimationContext();
}

double AnimationEditorWindow::validLength() const
{
	if(ifs.isNull() || ifs->anim_length.isNull())
		return 0;
	const double v = ifs->anim_length->value;
	// NaN and negative lengths count as 0, and the cap below keeps later conversions to int in
	// range.
	if(!(v >= 0))
		return 0;
	return std::min(v, (double)lengthSpinBox->maximum());
}

void AnimationEditorWindow::setFrameMaximum(int maximum)
{
	// Qt pulls the current value down to a lowered maximum and emits valueChanged for it, so
	// callers that want no time change must block both controls.
	timeSlider->setMaximum(maximum);
	frameSpinBox->setMaximum(maximum);
}

void AnimationEditorWindow::setWorld(const WorldNodeIFSRef& new_ifs)
{
	// A null world is ignored and the previous one stays loaded.
	if(new_ifs.isNull())
		return;
	ifs = new_ifs;

	const double real_length = validLength();
	const double real_fps = sanitisedFPS(ifs->anim_fps, FPSSpinBox->maximum());
	const int length = (int)real_length;
	const int fps = (int)real_fps;
	const bool wrap = ifs->wrap_anim.nonNull() && ifs->wrap_anim->value;
	// The default exposure is one frame, for example 1/30 s at 30 FPS. fps is at least 1 here, so
	// the division is defined.
	double exposure = 1.0 / fps;
	if(ifs->anim_exposure_time.nonNull() && std::isfinite(ifs->anim_exposure_time->value))
		exposure = ifs->anim_exposure_time->value;
	const bool triangular = ifs->anim_exposure_shape.nonNull() && ifs->anim_exposure_shape->value == "triangular";
	{
		// Unblocked, the slots would write the rounded numbers back: a rate of 29.97 is shown as
		// 29, and on_FPSSpinBox_valueChanged would store that 29 in the world.
		SignalBlocker b0(lengthSpinBox), b1(wrapAnimationCheckBox), b2(exposureDoubleSpinBox), b3(exposureShapeComboBox),
			b4(FPSSpinBox), b5(frameSpinBox), b6(timeSlider);
		lengthSpinBox->setValue(length);
		wrapAnimationCheckBox->setChecked(wrap);
		exposureDoubleSpinBox->setValue(exposure);
		exposureShapeComboBox->setCurrentIndex(triangular ? 1 : 0);
		FPSSpinBox->setValue(fps);
		// The frames cover the whole animation, as when the time controls are reset: with the truncated length
		// a 0.2 s animation would have no frame after the first.
		setFrameMaximum((int)std::ceil(real_fps * real_length));
	}
	curveEditor->range_start = 0;
	curveEditor->range_end = (float)length;
	curveEditor->wrap = wrap;

	// Nothing of the old world may stay reachable from here: an edit must never land in a node not shown.
	selected_node.reset();
	list_type_name.clear();
	curveEditor->clearCurve();
	curveEditor->rebuild();
	paramCurveEditorGroupBox->setTitle(tr("Parameter curve editor"));
	showHint(NO_NODE_TEXT);
	backTensionDoubleSpinBox->setEnabled(false);
	forwTensionDoubleSpinBox->setEnabled(false);
}

void AnimationEditorWindow::resetTimeControls()
{
	if(ifs.isNull())
		return;
	const double length = validLength();
	const double fps = sanitisedFPS(ifs->anim_fps, FPSSpinBox->maximum());
	// The fractional rate and length are multiplied before the boxes cut them to whole numbers:
	// 29.97 FPS over 10 s is 299.7, so the last frame is 300.
	const int frame_count = (int)std::ceil(fps * length);
	{
		// With signals blocked, going back to frame 0 emits no timeChanged, and the world keeps
		// its unrounded frame rate.
		SignalBlocker b0(frameSpinBox), b1(timeSlider), b2(lengthSpinBox), b3(FPSSpinBox);
		setFrameMaximum(frame_count);
		frameSpinBox->setValue(0);
		timeSlider->setValue(0);
		lengthSpinBox->setValue((int)length);
		FPSSpinBox->setValue((int)fps);
	}
	curveEditor->range_start = 0;
	curveEditor->range_end = (float)length;
	curveEditor->update();
}

double AnimationEditorWindow::getCurrentTime() const
{
	if(ifs.isNull())
		return 0.0;
	// Frame 45 at 30 FPS is 1.5 s. The time follows the whole frame, even when setTime has put a
	// time between frames in the time box.
	return (double)frameSpinBox->value() / (double)std::max(1, FPSSpinBox->value());
}

double AnimationEditorWindow::getExposureTime() const { return ifs.isNull() ? 0.0 : exposureDoubleSpinBox->value(); }

void AnimationEditorWindow::setFrame(int frame) { frameSpinBox->setValue(frame); }

void AnimationEditorWindow::setTime(double t)
{
	// The order matters: moving the frame makes its slot write the frame's own time to the box and
	// marker, and the exact time must replace that. At 30 FPS, 0.51 s selects frame 15, which
	// first announces 0.5 s; the lines below then show and announce 0.51 s. If the frame does not
	// change, only the second signal is sent.
	on_timeDoubleSpinBox_valueChanged(t);
	setValueWithoutSignals(timeDoubleSpinBox, t);
	curveEditor->time_marker = (float)t;
	curveEditor->update();
	emit timeChanged(t);
}

void AnimationEditorWindow::setPlaying(bool playing_)
{
	playing = playing_;
	playPauseButton->setText(playing ? tr("Pause") : tr("Play"));
}

void AnimationEditorWindow::on_frameSpinBox_valueChanged(int frame)
{
	if(ifs.isNull())
		return;
	const double t = (double)frame / (double)std::max(1, FPSSpinBox->value());
	// Blocked so that the time box's slot does not set the frame again from this value.
	setValueWithoutSignals(timeDoubleSpinBox, t);
	curveEditor->time_marker = (float)t;
	curveEditor->update();
	emit timeChanged(t);
}

void AnimationEditorWindow::on_timeDoubleSpinBox_valueChanged(double t)
{
	// Rounds to the nearest frame: 1.26 s at 30 FPS is 37.8, so frame 38. Its slot then changes
	// the time box to 38/30, about 1.267 s.
	double frame = std::floor(FPSSpinBox->value() * t + 0.5);
	// Negative times and NaN go to frame 0. Limiting the value while it is still a double keeps
	// the conversion to int in range.
	if(!(frame >= 0))
		frame = 0;
	frameSpinBox->setValue((int)std::min(frame, (double)frameSpinBox->maximum()));
}

void AnimationEditorWindow::on_lengthSpinBox_editingFinished()
{
	if(ifs.isNull())
		return;
	const int length = lengthSpinBox->value();
	// editingFinished also comes when the box merely loses focus, so a length equal to the stored
	// one must not be reported as an edit.
	if(ifs->anim_length.nonNull() && ifs->anim_length->value == length)
		return;
	const int frame_count = (int)std::ceil(FPSSpinBox->value() * (double)length);
	// The settings are written together from the controls, so a world that had none gets the
	// values on show. New nodes replace the old ones; a reference kept to an old node no longer
	// follows the world.
	ifs->anim_length = new WorldNodeReal("anim_length", length);
	ifs->anim_fps = new WorldNodeReal("anim_fps", FPSSpinBox->value());
	ifs->anim_exposure_time = new WorldNodeReal("anim_exposure_time", exposureDoubleSpinBox->value());
	ifs->anim_exposure_shape = new WorldNodeString("anim_exposure_shape",
		exposureShapeComboBox->currentIndex() == 0 ? "uniform" : "triangular");
	// Signals are left on here, so a frame beyond the new end is pulled back and its time
	// announced. Cutting 10 s to 5 s at 30 FPS moves frame 200 to 150, which is 5 s.
	setFrameMaximum(frame_count);
	curveEditor->range_start = 0;
	curveEditor->range_end = (float)length;
	curveEditor->update();
	emit paramsUpdatedSignal(true);
}

void AnimationEditorWindow::on_FPSSpinBox_valueChanged(int fps)
{
	if(ifs.isNull())
		return;
	if(ifs->anim_fps.isNull())
		ifs->anim_fps = new WorldNodeReal("anim_fps", fps);
	// The value is changed in place, so other holders of this node see the new rate.
	ifs->anim_fps->value = fps;
	emit paramsUpdatedSignal(true);
}

void AnimationEditorWindow::on_exposureDoubleSpinBox_valueChanged(double v)
{
	if(ifs.isNull())
		return;
	if(ifs->anim_exposure_time.isNull())
		ifs->anim_exposure_time = new WorldNodeReal("anim_exposure_time", v);
	ifs->anim_exposure_time->value = v;
	emit paramsUpdatedSignal(true);
}

void AnimationEditorWindow::on_exposureShapeComboBox_currentIndexChanged(int index)
{
	if(ifs.isNull())
		return;
	ifs->anim_exposure_shape = new WorldNodeString("anim_exposure_shape", index == 0 ? "uniform" : "triangular");
	emit paramsUpdatedSignal(true);
}

void AnimationEditorWindow::on_wrapAnimationCheckBox_stateChanged(int state)
{
	if(ifs.isNull())
		return;
	const bool wrap = state != Qt::Unchecked;
	const double length = validLength();
	// Trimming to a length of 0 would strip every curve down to its first knot; without a length there is
	// nothing to wrap over, so only the flag changes.
	if(length > 0)
		ifs->setWrapAnim(wrap, length);
	else
	{
		if(ifs->wrap_anim.isNull())
			ifs->wrap_anim = new WorldNodeBool("wrap_anim", wrap);
		ifs->wrap_anim->value = wrap;
	}
	curveEditor->wrap = wrap;
	curveEditor->rebuild();
	// A rebuild is requested instead of a parameter update because trimming can remove knots.
	emit rebuildNeededSignal();
}

void AnimationEditorWindow::on_backTensionDoubleSpinBox_valueChanged(double v)
{
	if(ifs.isNull())
		return;
	// curveKnotSelected fills this box with signals blocked, so merely selecting a knot does not
	// come through here.
	curveEditor->setBackTension(v);
	curveEditor->rebuild();
	emit paramsUpdatedSignal(true);
}

void AnimationEditorWindow::on_forwTensionDoubleSpinBox_valueChanged(double v)
{
	if(ifs.isNull())
		return;
	curveEditor->setForwardTension(v);
	curveEditor->rebuild();
	emit paramsUpdatedSignal(true);
}

void AnimationEditorWindow::on_playPauseButton_clicked()
{
	// The state changes before the signal goes out, so a directly connected receiver that calls
	// setPlaying has the last word.
	setPlaying(!playing);
	emit playPausePreview(10.0);
}

std::vector<AnimationEditorWindow::Param> AnimationEditorWindow::paramsOf(const WorldNodeRef& node) const
{
	// The order of the pushes is the order of the list. The raw pointers stay valid only while the
	// node keeps those parameters, so the result is for immediate use. Each scale becomes the
	// curve editor's curve_scale_y in showRealCurve: 90 for an axis angle, 1 for an axis length.
	std::vector<Param> params;
	if(node.isNull())
		return params;
	auto real = [&](const WorldNodeRealRef& r, double scale) {
		if(r.nonNull())
			params.push_back(Param{r.getPointer(), nullptr, scale});
	};
	switch(node->getType())
	{
	case WORLD_NODE_CAMERA_TYPE:
	{
		const WorldNodeCamera& camera = *node.downcast<WorldNodeCamera>();
		if(camera.pos.nonNull())
			params.push_back(Param{nullptr, camera.pos.getPointer(), 1});
		real(camera.rotate, 90);
		real(camera.sensor_width, 10);
		break;
	}
	case WORLD_NODE_AFFINE2_TYPE:
	{
		const WorldNodeAffine2& a = *node.downcast<WorldNodeAffine2>();
		real(a.x_axis_angle, 90);
		real(a.x_axis_length, 1);
		real(a.y_axis_angle, 90);
		real(a.y_axis_length, 1);
		if(a.offset.nonNull())
			params.push_back(Param{nullptr, a.offset.getPointer(), 1});
		break;
	}
	case WORLD_NODE_FLAM3_VARIATION_TYPE:
		for(const WorldNodeRef& p : node.downcast<WorldNodeFlam3Variation>()->params)
			if(p.nonNull() && p->getType() == WORLD_NODE_REAL_TYPE)
				real(p.downcast<WorldNodeReal>(), 1);
		break;
	case WORLD_NODE_FLAM3_SHADER_TYPE:
	{
		const WorldNodeFlam3Shader& s = *node.downcast<WorldNodeFlam3Shader>();
		real(s.palette_index, 1);
		real(s.blend_speed, 1);
		real(s.opacity, 1);
		break;
	}
	case WORLD_NODE_WEIGHTS_SELECTOR_TYPE:
	{
		const WorldNodeWeightsSelector& w = *node.downcast<WorldNodeWeightsSelector>();
		real(w.base_weight, 1);
		if(w.per_iterator_weights.nonNull())
			for(const WorldNodeRef& p : w.per_iterator_weights->children)
				if(p.nonNull() && p->getType() == WORLD_NODE_REAL_TYPE)
					real(p.downcast<WorldNodeReal>(), 1);
		break;
	}
	// Other node types give an empty list, for which setSelectedNode shows NO_PARAMS_TEXT.
	default: break;
	}
	return params;
}

std::vector<AnimationEditorWindow::Param> AnimationEditorWindow::paramsNamed(const QString& name) const
{
	std::vector<Param> found;
	const std::string n = fromQString(name);
	// Parameters are looked up afresh by name, so no list item holds a pointer that could outlive
	// its node. Parameters sharing a name are all returned, and ticking one item then affects each
	// of them.
	for(const Param& p : paramsOf(selected_node))
		if(p.name() == n)
			found.push_back(p);
	return found;
}

void AnimationEditorWindow::addRealParamItem(const WorldNodeReal& real)
{
	// This constructor puts the item in the list at once, so setting its check state can emit
	// itemChanged. The caller must block the list's signals, or filling the list would count as
	// ticking boxes.
	QListWidgetItem* item = new QListWidgetItem(toQString(real.name), paramListWidget);
	item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
	item->setCheckState(real.val_curve.nonNull() ? Qt::Checked : Qt::Unchecked);
}

void AnimationEditorWindow::addVec2ParamItem(const WorldNodeVec2& vec2)
{
	QListWidgetItem* item = new QListWidgetItem(toQString(vec2.name), paramListWidget);
	item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
	item->setCheckState(vec2.val_curve.nonNull() ? Qt::Checked : Qt::Unchecked);
}

void AnimationEditorWindow::setSelectedNode(const WorldNodeRef& node)
{
	selected_node = node;
	paramCurveEditorGroupBox->setTitle(tr("Parameter curve editor - ") + toQString(node.nonNull() ? node->name : ""));
	QListWidgetItem* current = nullptr;
	{
		SignalBlocker blocker(paramListWidget);
		paramListWidget->clear();
		const std::vector<Param> params = paramsOf(node);
		for(const Param& p : params)
		{
			if(p.real)
				addRealParamItem(*p.real);
			else
				addVec2ParamItem(*p.vec2);
		}
		// Remembered so that refresh can tell when the same node has become a different variation.
		if(node.nonNull() && node->getType() == WORLD_NODE_FLAM3_VARIATION_TYPE)
			list_type_name = node.downcast<WorldNodeFlam3Variation>()->variationName();
		// With no item to select, no later step replaces the previous node's curve, so it is
		// cleared here.
		if(params.empty())
			curveEditor->clearCurve();

		// The choice falls first on the parameter name used last, then on the first animated
		// parameter, then on the first item. Moving between similar nodes thus keeps the same
		// parameter on show.
		for(int i = 0; i < paramListWidget->count(); ++i)
			if(paramListWidget->item(i)->text() == last_param_name)
				current = paramListWidget->item(i);
		for(int i = 0; !current && i < paramListWidget->count(); ++i)
			if(paramListWidget->item(i)->checkState() == Qt::Checked)
				current = paramListWidget->item(i);
		if(!current && paramListWidget->count() > 0)
			current = paramListWidget->item(0);
		if(current)
			paramListWidget->setCurrentItem(current);
	}
	// The list's signals were blocked above, so the selection slot is called by hand to show the
	// curve.
	if(current)
		on_paramListWidget_itemSelectionChanged();
	else
		showHint(NO_PARAMS_TEXT);
}

void AnimationEditorWindow::refresh()
{
	// A different variation has different parameters, so the list is built again. Otherwise the
	// list and its selection are left alone and only the curve is rebuilt.
	if(selected_node.nonNull() && selected_node->getType() == WORLD_NODE_FLAM3_VARIATION_TYPE &&
		selected_node.downcast<WorldNodeFlam3Variation>()->variationName() != list_type_name)
		setSelectedNode(selected_node);
	curveEditor->rebuild();
}

void AnimationEditorWindow::showRealCurve(WorldNodeReal& real, double scale)
{
	// A parameter without a curve must clear the editor, or the curve of the parameter shown
	// before would remain there for editing.
	if(real.val_curve.isNull())
	{
		curveEditor->clearCurve();
		return;
	}
	curveEditor->setCurve(real.val_curve, true);
	curveEditor->offset_x = 0;
	curveEditor->offset_y = 0;
	curveEditor->curve_scale_y = (float)scale;
}

void AnimationEditorWindow::showVec2Curve(WorldNodeVec2& vec2)
{
	if(vec2.val_curve.isNull())
	{
		curveEditor->clearCurve();
		return;
	}
	curveEditor->setVec2Curve(vec2.val_curve);
	curveEditor->offset_x = 0;
	curveEditor->offset_y = 0;
	curveEditor->curve_scale_y = 1;
}

void AnimationEditorWindow::on_paramListWidget_itemSelectionChanged()
{
	QListWidgetItem* item = paramListWidget->currentItem();
	if(!item)
		return;
	last_param_name = item->text();
	for(const Param& p : paramsNamed(item->text()))
	{
		if(p.real)
			showRealCurve(*p.real, p.scale);
		else
			showVec2Curve(*p.vec2);
	}
	curveEditor->update();
}

void AnimationEditorWindow::createRealCurve(WorldNodeReal& real)
{
	// A curve that already exists is kept, so a repeated request does not overwrite its knots.
	if(real.val_curve.nonNull())
		return;
	WorldNodeCurveRef curve = new WorldNodeCurve("val_curve", /*time_curve=*/true);
	curve->knots.resize(2);
	curve->knots[1].time = 1;
	for(CurveKnot& k : curve->knots)
	{
		// Both knots take the constant value: a parameter at 2.5 gets two knots of 2.5, the second
		// at time 1.
		k.value = (float)real.value;
		k.back_tension = k.forw_tension = 1;
	}
	// The curve is evaluated for the current time before it is attached, so the parameter does not
	// receive one that has yet to be updated.
	curve->updateAnimation(animationContext());
	real.val_curve = curve;
	emit rebuildNeededSignal();
}

void AnimationEditorWindow::createVec2Curve(WorldNodeVec2& vec2)
{
	if(vec2.val_curve.nonNull())
		return;
	WorldNodeVec2CurveRef curve = new WorldNodeVec2Curve("val_curve");
	const Vec2f v = {(float)vec2.x, (float)vec2.y};
	// One curve carries both components, so (3, 4) becomes knots of (3, 4) at times 0 and 1.
	curve->setKnots({0, 1}, {v, v});
	curve->updateAnimation(animationContext());
	vec2.val_curve = curve;
	emit rebuildNeededSignal();
}

void AnimationEditorWindow::setRealAnimated(WorldNodeReal& real, bool animated)
{
	if(animated)
	{
		createRealCurve(real);
		return;
	}
	if(real.val_curve.isNull())
		return;
	// The constant comes from the first knot, not from the current time: knots of 2 and 5 leave 2.
	// A curve without knots leaves the old constant, and the value must be read before the curve
	// is released.
	if(!real.val_curve->knots.empty())
		real.value = real.val_curve->knots[0].value;
	real.val_curve.reset();
	emit rebuildNeededSignal();
}

void AnimationEditorWindow::stopAnimatingVec2(WorldNodeVec2& vec2)
{
	if(vec2.val_curve.isNull())
		return;
	// As for a real, the first knot supplies the constants, here both x and y, before the curve is
	// dropped.
	if(!vec2.val_curve->knots.empty())
	{
		vec2.x = vec2.val_curve->knots[0].x;
		vec2.y = vec2.val_curve->knots[0].y;
	}
	vec2.val_curve.reset();
	emit rebuildNeededSignal();
}

void AnimationEditorWindow::on_paramListWidget_itemChanged(QListWidgetItem* item)
{
	if(!item)
		return;
	const Qt::CheckState state = item->checkState();
	if(state == Qt::PartiallyChecked)
		return;
	// itemChanged is not limited to check marks, but the create and stop functions return early
	// when the curve already matches the state, so a repeat does nothing.
	for(const Param& p : paramsNamed(item->text()))
	{
		if(p.real)
			setRealAnimated(*p.real, state == Qt::Checked);
		else if(state == Qt::Checked)
			createVec2Curve(*p.vec2);
		else
			stopAnimatingVec2(*p.vec2);
	}
	// Shows the new curve or clears a removed one. It works on the list's current item, which need
	// not be the item just ticked.
	on_paramListWidget_itemSelectionChanged();
}

void AnimationEditorWindow::on_actionUndo_triggered() { emit undoSignal(); }

void AnimationEditorWindow::on_actionRedo_triggered() { emit redoSignal(); }

void AnimationEditorWindow::curveKnotSelected(bool scalar, int index)
{
	const WorldNodeCurveRef curve = curveEditor->getCurve();
	const WorldNodeVec2CurveRef vec2_curve = curveEditor->getVec2Curve();
	if(curve.nonNull() && index >= 0 && index < (int)curve->knots.size())
	{
		// Set without signals, because the tension slots would otherwise write the displayed,
		// possibly rounded value back to the knot and report an edit.
		setValueWithoutSignals(backTensionDoubleSpinBox, curve->knots[index].back_tension);
		setValueWithoutSignals(forwTensionDoubleSpinBox, curve->knots[index].forw_tension);
	}
	else if(vec2_curve.nonNull() && index >= 0 && index < (int)vec2_curve->knots.size())
	{
		setValueWithoutSignals(backTensionDoubleSpinBox, vec2_curve->knots[index].back_tension);
		setValueWithoutSignals(forwTensionDoubleSpinBox, vec2_curve->knots[index].forw_tension);
	}
	backTensionDoubleSpinBox->setEnabled(true);
	forwTensionDoubleSpinBox->setEnabled(true);
}

void AnimationEditorWindow::curveKnotDeselected()
{
	backTensionDoubleSpinBox->setEnabled(false);
	forwTensionDoubleSpinBox->setEnabled(false);
}

void AnimationEditorWindow::curveKnotDoubleClicked(int index)
{
	const WorldNodeCurveRef curve = curveEditor->getCurve();
	const WorldNodeVec2CurveRef vec2_curve = curveEditor->getVec2Curve();
	// The index is checked against the curve now held before it is used. A knot at 1.25 s and 30
	// FPS selects frame 38 if the animation is that long, while setTime still announces 1.25 s.
	if(curve.nonNull() && index >= 0 && index < (int)curve->knots.size())
		setTime(curve->knots[index].time);
	else if(vec2_curve.nonNull() && index >= 0 && index < (int)vec2_curve->knots.size())
		setTime(vec2_curve->knots[index].time);
}

void AnimationEditorWindow::saveWindowSettings()
{
	saveToolWindowSettings(*this, settings, "AnimationEditor");
}

void AnimationEditorWindow::closeEvent(QCloseEvent* event)
{
	saveWindowSettings();
	hide();
	// Ignoring the event keeps Qt from closing the window. It is only hidden, so the world,
	// selection and curve are still there when it is shown again.
	event->ignore();
}
