#include "qt/AnimationEditorWindow.h"

#include <cmath>

namespace
{

double lengthOf(const Nebulith::WorldNodeIFS& ifs)
{
	const double length = ifs.anim_length.nonNull() ? ifs.anim_length->value : 0.0;
	return std::isfinite(length) && length > 0 ? length : 0.0;
}

// Frames of a length at a rate; a partial last frame counts.
int frameCount(double fps, double length)
{
	const double n = std::ceil(fps * length);
	return std::isfinite(n) && n > 0 ? (n < 1e9 ? int(n) : 1000000000) : 0;
}

} // namespace

AnimationEditorWindow::AnimationEditorWindow(QWidget* main_window, QSettings* settings_)
	: QMainWindow(main_window, Qt::Window), settings(settings_)
{
	setWindowTitle("Animation Editor");
}

void AnimationEditorWindow::setWorld(const Nebulith::WorldNodeIFSRef& new_ifs)
{
	if(new_ifs.isNull())
		return;
	ifs = new_ifs;
	const double f = ifs->anim_fps.nonNull() ? std::trunc(ifs->anim_fps->value) : 30.0;
	fps = std::isfinite(f) ? f : 30.0;
	wrap = ifs->wrap_anim.nonNull() && ifs->wrap_anim->value;
	exposure_time = ifs->anim_exposure_time.nonNull() ? ifs->anim_exposure_time->value : 1.0 / fps;
	frame_maximum = frameCount(fps, lengthOf(*ifs));
	if(frame > frame_maximum)
		frame = frame_maximum;
}

void AnimationEditorWindow::resetTimeControls()
{
	if(ifs.isNull())
		return;
	double f = ifs->anim_fps.nonNull() ? ifs->anim_fps->value : 30.0;
	if(!(f >= 1.0))
		f = 1.0;
	fps = std::trunc(f);
	frame_maximum = frameCount(f, lengthOf(*ifs));
	frame = 0;
}

double AnimationEditorWindow::getCurrentTime() const
{
	return ifs.nonNull() && fps > 0 ? frame / fps : 0.0;
}

double AnimationEditorWindow::getExposureTime() const
{
	return ifs.nonNull() ? exposure_time : 0.0;
}

void AnimationEditorWindow::setFrame(int new_frame)
{
	if(new_frame < 0)
		new_frame = 0;
	if(new_frame > frame_maximum)
		new_frame = frame_maximum;
	if(new_frame == frame)
		return;
	frame = new_frame;
	if(ifs.nonNull())
		emit timeChanged(getCurrentTime());
}

void AnimationEditorWindow::setPlaying(bool playing_)
{
	playing = playing_;
}
