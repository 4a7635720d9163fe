// Restarting the render, and showing a world in the window's controls.
#include "qt/MainWindow.h"

#include "qt/AnimationEditorWindow.h"
#include "qt/CurveEditorWidget.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/PaletteEditorWindow.h"
#include "qt/WorldEditorWindow.h"
#include "lang/frontend/BaseException.h"
#include "render/opencl/OpenCLRenderer.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/QtUtils.h"
#include "utils/StringUtils.h"
#include "world/AnimationContext.h"
#include "world/WorldNodeIterator.h"
#include "world/WorldNodePath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>
#include <cmath>
#include <iostream>
#include <new>

using namespace Nebulith;

// Brings one IFS of the world to the screen: restartRenderInner stops the worker threads, sizes
// and clears the histogram, sets time and exposure, generates code, hands the world to the CPU and
// OpenCL threads and starts them. restartRender wraps it to catch running out of memory. Once a
// restart has succeeded, updateUIFromWorld copies the world's settings into the controls and
// giveWorldToEditors passes the world to the editors. The threads must be stopped before the
// histogram, the output bitmap or current_ifs changes, because the threads work on them. Both
// halves build the histogram's filter table, first from the world and then from the controls.
std::string deviceErrorText(const std::string& message)
{
	return "Error initialising OpenCL (GPU rendering: " + message + ")";
}

// True for a missing iterator list as well as an empty one, so callers need no null check of their
// own.
bool hasNoIterators(const WorldNodeIFS& ifs)
{
	return ifs.iterators.isNull() || ifs.iterators->children.empty();
}

// Starts in lower case because callers put their own lead-in before it, "Error: " or "Nothing to
// render: ".
std::string noIteratorsText(const WorldNodeIFS& ifs)
{
	return "the IFS \"" + ifs.name + "\" has no iterators.";
}

namespace
{

// The result serves both as the kind given to buildFilterTable and as the index of the
// anti-aliasing combo box, so the box's entries must keep the order of the PixelFilterKind values.
uint32_t filterKindForMode(const std::string& mode)
{
	if(mode == "fine")
		return PixelFilterKind_Fine;
	if(mode == "smooth")
		return PixelFilterKind_Smooth;
	if(mode == "mitchell-netravali")
		return PixelFilterKind_MitchellNetravali;
	// A missing mode and any mode not named above end here as well.
	return PixelFilterKind_Strong;
}

} // namespace

// Waits for the threads to stop before clearing the flag, so the caller may change shared data
// once this returns. The threads stay alive for the next restart, unlike after killThreads.
void MainWindow::stopRender()
{
	setThreadStateBlocking(ThreadState_Stopped);
	rendering = false;
}

// Allocates the histogram and the bitmap of the same size together. On failure it returns false
// with the reason on the console, and the caller reports the error to the user. The threads must
// be stopped, since the old cells and pixels go away.
bool MainWindow::allocateHistogram(int width, int height, int supersampling, int layers)
{
	if(!histogram.allocate(uint32_t(width), uint32_t(height), uint32_t(layers), uint32_t(supersampling)))
	{
		// Each factor is widened first, so the product is not formed in int. For 1920 x 1080 with
		// 1 layer and supersampling 2 this is 1920 * 1080 * 1 * 2 * 2 * 16 = 132710400 bytes,
		// printed as 126 MB.
		const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(layers) * uint64_t(supersampling) *
			uint64_t(supersampling) * 16;
		std::cout << "Error: Failed to allocate histogram of approx " << (bytes >> 20) << " MB, aborting." << std::endl;
		return false;
	}
	try
	{
		output_bitmap.resize(size_t(width), size_t(height));
	}
	catch(Lumerin::Exception& e)
	{
		std::cout << "Error: " << e.what() << std::endl;
		histogram.allocate(0, 0, 0, 0); // Frees the cells: nothing may render into a film without an image.
		return false;
	}
	// Four bytes per pixel, matching the 32-bit format of the image below. Zeroed so that the
	// first picture shown is not leftover memory.
	std::fill(output_bitmap.getData(), output_bitmap.getData() + size_t(width) * size_t(height) * 4, uint8_t(0));
	// This QImage uses the bitmap's memory without copying it, so it must be made anew whenever
	// output_bitmap is resized.
	displayed_image = QImage(output_bitmap.getData(), width, height, QImage::Format_ARGB32);
	pixmap_item->setPixmap(QPixmap::fromImage(displayed_image, Qt::NoFormatConversion));
	return true;
}

// Needs the histogram's cells and does nothing without them. Settings that the world lacks are
// taken from the spin boxes, which still show the values of the world before it.
void MainWindow::buildFilterTableFromWorld()
{
	if(current_ifs.isNull() || current_ifs->imaging.isNull() || histogram.cells == nullptr)
		return;
	const WorldNodeImaging& imaging = *current_ifs->imaging;
	const uint32_t kind =
		filterKindForMode(imaging.antialiasing_mode.nonNull() ? imaging.antialiasing_mode->value : std::string());
	const double blur = imaging.mitchell_netravali_blur.nonNull() ? imaging.mitchell_netravali_blur->value : mitchellBlurSpinBox->value();
	const double ring = imaging.mitchell_netravali_ring.nonNull() ? imaging.mitchell_netravali_ring->value : mitchellRingSpinBox->value();
	const double radius = imaging.mitchell_netravali_width.nonNull() ? imaging.mitchell_netravali_width->value : mitchellWidthSpinBox->value();
	histogram.buildFilterTable(kind, blur, ring, radius);
}

// Returns true when the IFS is ready to be shown, even if it has nothing to render yet. Pass
// rebuild as true when the world was replaced, so that code is generated without first trying to
// reuse the last build.
bool MainWindow::restartRender(int ifs_index, bool rebuild)
{
	try
	{
		return restartRenderInner(ifs_index, rebuild);
	}
	catch(std::bad_alloc&)
	{
		// Memory can run out halfway through preparing the threads, so none of them may carry on
		// with a partial setup.
		killThreads();
		reportError("Error: out of memory while restarting the render.", "Error", true);
		return false;
	}
}

bool MainWindow::restartRenderInner(int ifs_index, bool rebuild)
{
	// Checked before anything is touched: a bad index leaves the running render as it is.
	if(world.isNull() || ifs_index < 0 || ifs_index >= int(world->ifs_list.size()))
		return false;

	// New threads start out stopped, and existing ones are waited for. Either way nothing below
	// runs beside a working thread.
	if(cpu_threads.empty() && opencl_threads.empty())
		spawnThreads(ThreadState_Stopped);
	else
	{
		setThreadStateBlocking(ThreadState_Stopped);
		rendering = false;
	}

	current_ifs = world->ifs_list[size_t(ifs_index)];
	current_ifs_index = ifs_index;
	// A new render draws the sample sequence from its start.
	sobol.setNextBlock(0);

	// Without iterators no sample is ever drawn: such a render would neither plot nor finish.
	const bool nothing_to_render = hasNoIterators(*current_ifs);
	// With nobody there to add an iterator, an empty IFS is an error. In the window the restart
	// goes on, so that the world can be shown and edited.
	if(nothing_to_render && (silent || batchSaving()))
	{
		reportError(toQString("Error: " + noIteratorsText(*current_ifs)));
		return false;
	}

	// The four values are dereferenced just below, so a world lacking one of them is refused here.
	if(current_ifs->imaging.isNull() || current_ifs->imaging->image_width.isNull() ||
		current_ifs->imaging->image_height.isNull() || current_ifs->imaging->image_aa_level.isNull() ||
		current_ifs->imaging->image_layers.isNull())
	{
		reportError("Error: the world's imaging settings lack the image size.");
		return false;
	}
	const WorldNodeImaging& imaging = *current_ifs->imaging;
	const int width = imaging.image_width->value;
	const int height = imaging.image_height->value;
	int supersampling = imaging.image_aa_level->value;
	const int layers = imaging.image_layers->value;
	if(width < 1 || height < 1 || layers < 1)
	{
		reportError(toQString("Error: the image size " + std::to_string(width) + " x " + std::to_string(height) +
			" with " + std::to_string(layers) + " layers cannot be rendered."));
		return false;
	}
	if(supersampling < 1)
	{
		consolePrint("Warning: anti-aliasing level " + std::to_string(supersampling) + " is not usable, using 1.");
		supersampling = 1;
	}
	// Levels above 4 are lowered silently: 7 renders as 4. The limit applies before the comparison
	// below, so 7 and 4 count as the same histogram size.
	if(supersampling > 4)
		supersampling = 4;

	// With all four dimensions unchanged the cells are only cleared, which spares a large
	// allocation on each edit.
	if(histogram.cells != nullptr && uint32_t(width) == histogram.width && uint32_t(height) == histogram.height &&
		uint32_t(supersampling) == histogram.aa_level && uint32_t(layers) == histogram.layers)
		histogram.clear();
	else
	{
		if(!allocateHistogram(width, height, supersampling, layers))
		{
			reportError("Error: Insufficient memory to allocate histogram.");
			return false;
		}
		// Blocked so that setting the boxes does not run their change handlers in the middle of
		// this restart.
		SignalBlocker block_width(imageWidthSpinBox);
		SignalBlocker block_height(imageHeightSpinBox);
		imageWidthSpinBox->setValue(width);
		imageHeightSpinBox->setValue(height);
	}
	// Comes after the allocation because it returns early while the histogram has no cells.
	buildFilterTableFromWorld();

	double fps = current_ifs->anim_fps.nonNull() ? current_ifs->anim_fps->value : 30.0;
	// Written as a negation so that NaN is caught too. Infinity passes the first test and fails
	// the second. Rates below 1 would truncate to 0 in the division that follows.
	if(!(fps >= 1.0) || !std::isfinite(fps))
	{
		consolePrint("Warning: frame rate " + doubleToString(fps) + " is not usable, using 30.");
		fps = 30.0;
	}
	// Without an exposure time of its own the world is exposed for one frame, with the rate cut to
	// a whole number: 29.97 gives 1 / 29 s, about 0.0345 s.
	double exposure_time = current_ifs->anim_exposure_time.nonNull() ? current_ifs->anim_exposure_time->value
		: 1.0 / std::trunc(fps);
	double render_time = 0.0;
	// The editor's time and exposure belong to the IFS it holds: a world just loaded, pasted or undone is handed
	// to it only after this restart, and must not start with the previous world's settings.
	if(anim_editor->hasWorld() && anim_editor->getWorld().getPointer() == current_ifs.getPointer())
	{
		render_time = anim_editor->getCurrentTime();
		exposure_time = anim_editor->getExposureTime();
	}
	// An exposure of zero is accepted. The finite tests are needed because NaN is not less than 0.
	// One bad value replaces both, so time and exposure stay a usable pair.
	if(!std::isfinite(exposure_time) || exposure_time < 0 || !std::isfinite(render_time))
	{
		consolePrint("Warning: exposure time " + doubleToString(exposure_time) + " at time " + doubleToString(render_time) +
			" is not usable, using 1 / 30 s at time 0.");
		exposure_time = 1.0 / 30.0;
		render_time = 0.0;
	}
	render_control.render_time = render_time;
	render_control.exposure_time = exposure_time;
	// Uniform is the shape used when the world names none or one that is not recognised.
	int shape = 0;
	if(current_ifs->anim_exposure_shape.nonNull())
	{
		const std::string& s = current_ifs->anim_exposure_shape->value;
		if(s == "uniform")
			shape = 0;
		else if(s == "triangular")
			shape = 1;
		else
			consolePrint("Unknown exposure shape " + std::to_string(shape));
	}
	render_control.exposure_shape = shape;
	render_control.save_alpha = settings->value(saveAlphaSettingsKey(), false).toBool();

	try
	{
		// The animation is evaluated at the render time first, so that the parameters packed next
		// belong to that moment.
		current_ifs->updateAnimation(current_ifs->makeAnimationContext(float(render_time)));
		try
		{
			// Packing refuses a world whose layout changed since the last build: that needs a build too.
			if(rebuild || !code_generator.packInputData(current_ifs))
			{
				code_generator.build(current_ifs, *transform_registry, stdlib);
				// A fresh build changes the layout, so packing is repeated. A second refusal
				// cannot be mended by building again and ends the restart.
				if(!code_generator.packInputData(current_ifs))
					throw Lumerin::Exception("Failed to pack the parameters of the world.");
			}
		}
		catch(Virel::BaseException& e)
		{
			// Turned into a Lumerin::Exception so that the outer handler below deals with language
			// errors like all the others.
			throw Lumerin::Exception("Virel exception: " + e.what());
		}
		if(!cpu_threads.empty())
		{
			// All CPU threads share this one copy, while the OpenCL threads further down are given
			// current_ifs itself.
			const WorldNodeIFSRef render_copy = RenderThread::makeRenderCopy(current_ifs);
			for(const Reference<RenderThread>& thread : cpu_threads)
				prepareCpuThread(*thread, render_copy);
		}
		// Identifies the world's source code, so that a device failure is reported once for it.
		// For two buffers the result is hash1 * 31 + hash2, which depends on their order. It stays
		// 0 when there are no OpenCL threads to report on.
		size_t world_source_hash = 0;
		for(const Virel::SourceBufferRef& buffer : code_generator.constructionArgs().source_buffers)
			if(buffer.nonNull() && !opencl_threads.empty())
				world_source_hash = world_source_hash * 31 + std::hash<std::string>()(buffer->source());
		for(size_t k = 0; k < opencl_threads.size(); ++k)
		{
			const Reference<RenderThread>& thread = opencl_threads[k];
			thread->setHistogram(&histogram);
			thread->setOutput(&output_bitmap);
			thread->setWorld(current_ifs);
			// The cast is unchecked: a thread may be put in opencl_threads only if its device
			// renderer is an OpenCLRenderer.
			OpenCLRenderer& renderer = static_cast<OpenCLRenderer&>(*thread->getDeviceRenderer());
			try
			{
				// The first step that throws skips the rest, and the handler disables this device
				// before the loop moves on to the next.
				renderer.allocateBuffers();
				renderer.buildKernelSource(rebuild);
				renderer.clearAccumulation();
				renderer.buildKernelArgs();
			}
			catch(Lumerin::Exception& e)
			{
				// The render goes on without this device; the image is still made, so a batch has not failed.
				thread->disableDevice();
				const std::string text = deviceErrorText(e.what());
				const auto shown = shown_device_failures.find(k);
				// Shown for the first failure of this device, or when the source differs from that
				// of the last failure shown. Otherwise each restart during an edit would repeat
				// the same message.
				if(shown == shown_device_failures.end() || shown->second != world_source_hash)
				{
					shown_device_failures[k] = world_source_hash;
					if(dialogsAllowed())
						reportError(toQString(text), "Error", true);
					else
						std::cerr << text << std::endl;
				}
			}
		}
		render_control.use_opencl = opencl_switched_on && !opencl_threads.empty();
		fallBackToCpuWhenDevicesFailed();
	}
	catch(Lumerin::Exception& e)
	{
		// Some threads may already hold the new world and others not, so all are ended. The next
		// restart finds both lists empty and spawns new ones.
		killThreads();
		reportError(toQString(e.what()), "Error", true);
		return false;
	}

	if(nothing_to_render)
	{
		// A world being built (a new empty world, or one whose last iterator was removed) is shown with the
		// threads paused until it has an iterator.
		infoText->setText(toQString("Nothing to render: " + noIteratorsText(*current_ifs)));
		// Counts as success so that callers go on to updateUIFromWorld.
		return true;
	}
	// Last, because the threads read everything set up above.
	on_actionRender_triggered();
	return true;
}

// Items stand in the order of ifs_list, so an item's position is its IFS index; updateUIFromWorld
// relies on this to select one. The list is cleared before the null test, so without a world it
// ends up empty.
void MainWindow::rebuildWorldList()
{
	SignalBlocker blocker(funcSysTreeWidget);
	funcSysTreeWidget->clear();
	if(world.isNull())
		return;
	for(const WorldNodeIFSRef& ifs : world->ifs_list)
		funcSysTreeWidget->addTopLevelItem(new QTreeWidgetItem(QStringList(toQString(ifs->name))));
}

// Requires current_ifs to be set, but copes with missing imaging, iterators or palette editor.
void MainWindow::giveWorldToEditors()
{
	// The tone curve of the channel chosen (the overall one unless the preview keeps another channel shown).
	if(current_ifs->imaging.nonNull())
	{
		const int channel = outputChannelComboBox->currentIndex();
		const WorldNodeImaging& imaging = *current_ifs->imaging;
		// Channels 1 to 4 pick entries 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix: channel 3
		// gives 5 * 2 = 10. Any other index, including -1 for no choice, shows the overall curve.
		const WorldNodeCurveRef& curve = channel >= 1 && channel <= 4 ? imaging.matrix_curves[5 * (channel - 1)]
			: imaging.overall_curve;
		if(curve.nonNull())
			curveEditorWidget->setCurve(curve, false);
	}
	curveEditorWidget->update();

	// Each editor's selection is found again by its path in the new world; edits that added or removed nodes
	// elsewhere do not move it, and a node that is gone leaves nothing selected.
	std::vector<std::pair<bool, WorldNodePath>> selections(world_editors.size());
	// The paths must be read before any editor receives the new world, as they describe selections
	// in the old one.
	for(size_t i = 0; i < world_editors.size(); ++i)
		selections[i].first = world_editors[i]->selectedPath(selections[i].second);
	for(WorldEditorWindow* editor : world_editors)
		editor->setWorld(current_ifs);
	anim_editor->setWorld(current_ifs);
	for(size_t i = 0; i < world_editors.size(); ++i)
		if(selections[i].first)
			if(WorldNode* found = worldNodeAtPath(*current_ifs, selections[i].second))
			{
				WorldNodeRef node = found;
				world_editors[i]->selectedNodeUpdatedSlot(node);
			}

	// A palette without curves (a table) empties the palette editor rather than leaving another world's curves.
	if(palette_editor)
	{
		// Gathers the shaders of this IFS's iterators for the palette editor. The type test comes
		// before the cast because other kinds of node may be among the children.
		std::vector<WorldNodeFlam3ShaderRef> shaders;
		if(current_ifs->iterators.nonNull())
			for(const WorldNodeRef& child : current_ifs->iterators->children)
				if(child.nonNull() && child->getType() == WORLD_NODE_ITERATOR_TYPE)
				{
					const WorldNodeIterator& iterator = static_cast<const WorldNodeIterator&>(*child);
					if(iterator.shader.nonNull())
						shaders.push_back(iterator.shader);
				}
		palette_editor->setPalette(current_ifs->colouring, shaders);
		palette_editor->updateViews();
	}
}

// Called after a successful restart, since it reads current_ifs and current_ifs_index set there.
// Signals are blocked while controls are filled, so that showing a value is not taken for an edit.
void MainWindow::updateUIFromWorld()
{
	if(silent || world.isNull() || current_ifs.isNull())
		return;
	// The editors hold the world on screen whatever happens to its controls: during the preview, or for a world
	// whose render could not start, an edit must still go into that world and no other.
	if(preview || current_ifs->imaging.isNull())
	{
		giveWorldToEditors();
		return;
	}
	const WorldNodeImaging& imaging = *current_ifs->imaging;
	const int width = imaging.image_width.nonNull() ? imaging.image_width->value : 0;
	const int height = imaging.image_height.nonNull() ? imaging.image_height->value : 0;
	const int aa_level = imaging.image_aa_level.nonNull() ? imaging.image_aa_level->value : 1;

	// The proportions kept by the aspect lock are those of the world just shown.
	locked_aspect_width = width;
	locked_aspect_height = height;
	{
		SignalBlocker blocker(imageLockAspectCheckBox);
		imageLockAspectCheckBox->setChecked(true);
	}
	{
		SignalBlocker blocker(flam3HighlightPowerCheckBox);
		flam3HighlightPowerCheckBox->setChecked(imaging.flam3_use_highlight_power.nonNull() && imaging.flam3_use_highlight_power->value);
	}
	rebuildWorldList();
	{
		SignalBlocker blocker(outputChannelComboBox);
		// Must come before giveWorldToEditors, which reads this index to choose the tone curve.
		outputChannelComboBox->setCurrentIndex(0);
	}
	giveWorldToEditors();

	{
		SignalBlocker b1(imageWidthSpinBox), b2(imageHeightSpinBox), b3(imageSupersampleSpinBox), b4(imageUltraHQCheckBox);
		imageWidthSpinBox->setValue(width);
		imageHeightSpinBox->setValue(height);
		imageSupersampleSpinBox->setValue(aa_level);
		imageUltraHQCheckBox->setChecked(imaging.image_quality.nonNull() && imaging.image_quality->value == 1);
	}
	// A value missing from the world leaves its box unchanged, so the box keeps what it showed
	// before.
	const auto setBox = [](QDoubleSpinBox* box, const WorldNodeRealRef& real) {
		if(real.nonNull())
			setValueWithoutSignals(box, real->value);
	};
	setBox(flam3BrightnessSpinBox, imaging.brightness);
	if(imaging.background_colour.nonNull())
	{
		setValueWithoutSignals(flam3BackgroundRedSpinBox, imaging.background_colour->values[0]);
		setValueWithoutSignals(flam3BackgroundGreenSpinBox, imaging.background_colour->values[1]);
		setValueWithoutSignals(flam3BackgroundBlueSpinBox, imaging.background_colour->values[2]);
	}
	setBox(flam3InvGammaSpinBox, imaging.flam3_gamma);
	setBox(flam3VibrancySpinBox, imaging.flam3_vibrancy);
	setBox(flam3HighlightPowerSpinBox, imaging.flam3_highlight_power);
	setBox(flam3GammaThreshSpinBox, imaging.flam3_gamma_linear_threshold);
	{
		SignalBlocker blocker(applyBackgroundCurvesCheckBox);
		applyBackgroundCurvesCheckBox->setChecked(imaging.apply_bg_before_curves.nonNull() && imaging.apply_bg_before_curves->value);
	}

	const std::string mode = imaging.antialiasing_mode.nonNull() ? imaging.antialiasing_mode->value : std::string();
	showMitchellNetravaliSettings(mode == "mitchell-netravali");
	setBox(mitchellBlurSpinBox, imaging.mitchell_netravali_blur);
	setBox(mitchellRingSpinBox, imaging.mitchell_netravali_ring);
	setBox(mitchellWidthSpinBox, imaging.mitchell_netravali_width);
	{
		SignalBlocker blocker(antiAliasingComboBox);
		antiAliasingComboBox->setCurrentIndex(int(filterKindForMode(mode)));
	}
	// Built from the controls once they are filled, so that the table agrees with what the window
	// shows.
	if(histogram.cells != nullptr)
		histogram.buildFilterTable(uint32_t(antiAliasingComboBox->currentIndex()), mitchellBlurSpinBox->value(),
			mitchellRingSpinBox->value(), mitchellWidthSpinBox->value());

	// Rebuilding the list dropped its selection. An index without an item gives null and selects
	// nothing.
	SignalBlocker blocker(funcSysTreeWidget);
	if(QTreeWidgetItem* item = funcSysTreeWidget->topLevelItem(current_ifs_index))
		funcSysTreeWidget->setCurrentItem(item);
}
