// Random batches, variations of the current IFS and the new empty world.
#include "qt/MainWindow.h"

#include "qt/AnimationEditorWindow.h"
#include "qt/CaughtErrors.h"
#include "qt/ParamBrowserWindow.h"
#include "utils/QtUtils.h"
#include "world/NewWorld.h"
#include "world/RandomPalette.h"
#include "world/RandomShaders.h"
#include "world/RandomTransforms.h"
#include "world/RandomWorld.h"

#include <algorithm>

using namespace Nebulith;

namespace
{

// Every iterator's selector holds a weight per iterator, N x N nodes in all: beyond this count a batch would
// take gigabytes.
const int MAX_RANDOM_ITERATORS = 256;

} // namespace

// Takes 64 off the view size, triples the rest, caps it at 1024 and then applies the floor. With
// at_least 768, a view of 300 gives 708 and so 768, 400 gives 1008, and 500 gives 1308 and so
// 1024. The floor comes last, so a tiny view cannot lead to a zero or negative size.
int randomWorldImageSize(int view_size, int at_least)
{
	return std::max(std::min((view_size - 64) * 3, 1024), at_least);
}

// Keeps the result between 480 and 960: a view of 1000 gives 936, one of 400 gives 336 and so 480.
int emptyWorldImageSize(int view_size)
{
	return std::max(std::min(view_size - 64, 960), 480);
}

void MainWindow::showVariations(const std::vector<WorldNodeIFSRef>& worlds)
{
	param_browser->show();
	param_browser->raise();
	param_browser->setWorlds(worlds);
}

void MainWindow::on_actionNew_random_batch_triggered()
{
	// The two spin boxes may be set in either order; sorting them keeps hi - lo + 1 at one or more
	// for the modulus below.
	const int lo = std::min(minRandomItersSpinBox->value(), maxRandomItersSpinBox->value());
	const int hi = std::max(minRandomItersSpinBox->value(), maxRandomItersSpinBox->value());
	// Checked before the render threads are touched, so a refused batch leaves the current render
	// running.
	if(hi > MAX_RANDOM_ITERATORS)
	{
		// Widened before multiplying, since the square of a large count would overflow an int.
		reportError(toQString("Random worlds of up to " + std::to_string(hi) + " iterators would need " +
			std::to_string(int64_t(hi) * hi) + " selector weights each; at most " + std::to_string(MAX_RANDOM_ITERATORS) +
			" iterators can be generated."));
		return;
	}
	// With thumbnails_busy set, the state saved earlier is kept instead of being overwritten by
	// the one in force now.
	if(!thumbnails_busy)
		state_before_browsing = render_control.getRequestedState();
	setThreadStateBlocking(ThreadState_Stopped);

	const int n = numRandomIFSSpinBox->value();
	const int colour_nodes = numRandomColourNodesSpinBox->value();
	const int width = randomWorldImageSize(graphicsView->width(), 768);
	const int height = randomWorldImageSize(graphicsView->height(), 576);
	std::vector<WorldNodeIFSRef> worlds;
	std::string error;
	const bool ok = runCatchingWorldErrors([&] {
		for(int i = 0; i < n; ++i)
		{
			// With lo 3 and hi 6 the modulus is 4, so the remainders 0 to 3 give 3 to 6 iterators,
			// both ends included.
			const int iterators = int(rng.next() % uint32_t(hi - lo + 1)) + lo;
			worlds.push_back(newRandomWorld(current_ifs, iterators, colour_nodes, width, height, rng, transform_registry));
		}
	}, error);
	// An error in any one world drops the whole batch: nothing is shown and the threads go back to
	// the saved state.
	if(!ok)
	{
		setThreadState(ThreadState(state_before_browsing));
		reportError(toQString("Error while generating random worlds: " + error));
		return;
	}
	showVariations(worlds);
}

void MainWindow::showNewRandomBatch()
{
	on_actionNew_random_batch_triggered();
}

void MainWindow::on_newRandomBatchButton_clicked()
{
	on_actionNew_random_batch_triggered();
}

// Common path of the four randomise actions. The callback gets a clone to change, while
// current_ifs stays as the source it reads from.
void MainWindow::randomiseCurrentIFS(const std::function<void(const WorldNodeIFSRef& variation)>& randomise)
{
	if(current_ifs.isNull())
		return;
	state_before_browsing = render_control.getRequestedState();
	setThreadStateBlocking(ThreadState_Stopped);
	std::vector<WorldNodeIFSRef> worlds;
	std::string error;
	const bool ok = runCatchingWorldErrors([&] {
		const int n = numRandomIFSSpinBox->value();
		for(int i = 0; i < n; ++i)
		{
			// Cloned afresh for each variation, so changes do not add up from one thumbnail to the
			// next.
			WorldNodeIFSRef variation = current_ifs->clone().downcast<WorldNodeIFS>();
			if(i > 0) // the first thumbnail is the current IFS itself
				randomise(variation);
			worlds.push_back(variation);
		}
	}, error);
	if(!ok)
	{
		setThreadState(ThreadState(state_before_browsing));
		reportError(toQString("Error while randomising: " + error));
		return;
	}
	showVariations(worlds);
}

void MainWindow::on_actionRandomise_palette_triggered()
{
	const int colour_nodes = numRandomColourNodesSpinBox->value();
	// The lambda may capture the local count by reference because it is called only before
	// randomiseCurrentIFS returns.
	randomiseCurrentIFS([&](const WorldNodeIFSRef& v) { randomisePalette(current_ifs, v, colour_nodes, rng); });
}

void MainWindow::on_actionRandomise_transforms_triggered()
{
	randomiseCurrentIFS([&](const WorldNodeIFSRef& v) { randomiseTransforms(current_ifs, v, rng, transform_registry); });
}

void MainWindow::on_actionRandomise_shaders_triggered()
{
	// Read once, so that all variations of the batch are made for the same animation time.
	const double t = anim_editor->getCurrentTime();
	randomiseCurrentIFS([&](const WorldNodeIFSRef& v) { randomiseShaders(current_ifs, v, rng, t); });
}

void MainWindow::on_actionRandomise_selectors_triggered()
{
	const double t = anim_editor->getCurrentTime();
	randomiseCurrentIFS([&](const WorldNodeIFSRef& v) { randomiseSelectors(current_ifs, v, rng, t); });
}

void MainWindow::on_randomisePaletteButton_clicked()
{
	on_actionRandomise_palette_triggered();
}

void MainWindow::on_randomiseTransformsButton_clicked()
{
	on_actionRandomise_transforms_triggered();
}

void MainWindow::on_randomiseShadersButton_clicked()
{
	on_actionRandomise_shaders_triggered();
}

void MainWindow::on_randomiseSelectorsButton_clicked()
{
	on_actionRandomise_selectors_triggered();
}

void MainWindow::on_actionNew_empty_world_triggered()
{
	// Asked before anything is built; a refusal leaves the current world as it is.
	if(!mayDiscardEdits())
		return;
	WorldNodeIFSRef empty;
	std::string error;
	const bool ok = runCatchingWorldErrors([&] {
		empty = newEmptyWorld(current_ifs, numRandomColourNodesSpinBox->value(), emptyWorldImageSize(graphicsView->width()),
			emptyWorldImageSize(graphicsView->height()), rng);
	}, error);
	if(!ok)
	{
		reportError(toQString("Error while making a new world: " + error));
		return;
	}
	// Reached only with a complete world, so a failure above leaves the open one in place.
	makeWorldOfIFS(empty);
	updateImage();
}
