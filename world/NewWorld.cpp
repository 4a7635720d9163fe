/*
 * Builds a starting world with a new camera, taking imaging and colouring from a template where it
 * has them. Each of the two falls back separately: imaging to fixed defaults at the requested
 * size, colouring to a random palette. No iterators are added here.
 */
#include "world/NewWorld.h"

#include "utils/PCG32.h"
#include "world/RandomPalette.h"
#include "world/WorldNodeBool.h"
#include "world/WorldNodeCamera.h"
#include "world/WorldNodeColouring.h"
#include "world/WorldNodeIFS.h"
#include "world/WorldNodeImaging.h"
#include "world/WorldNodeInt.h"
#include "world/WorldNodeString.h"
#include "world/WorldNodeVec4.h"

namespace Nebulith
{

namespace
{

// Used only when there is no template imaging to clone. The caller chooses just the image size;
// the other settings are constants.
WorldNodeImagingRef makeImaging(int32_t image_width, int32_t image_height)
{
	WorldNodeImagingRef im = new WorldNodeImaging("Imaging");
	im->image_width = new WorldNodeInt("image_width", image_width);
	im->image_height = new WorldNodeInt("image_height", image_height);
	im->image_aa_level = new WorldNodeInt("image_aa_level", 2);
	im->image_layers = new WorldNodeInt("image_layers", 1);
	im->image_quality = new WorldNodeInt("image_quality", 0);
	im->antialiasing_mode = new WorldNodeString("antialiasing_mode", "strong");
	im->brightness = new WorldNodeReal("brightness", 4.0);
	im->background_colour = new WorldNodeVec4("background_colour", 0.1, 0.1, 0.1, 1.0);
	im->apply_bg_before_curves = new WorldNodeBool("apply_bg_before_curves", false);
	im->flam3_gamma = new WorldNodeReal("flam3_gamma", 3.6);
	im->flam3_vibrancy = new WorldNodeReal("flam3_vibrancy", 1.0);
	im->flam3_use_highlight_power = new WorldNodeBool("flam3_use_highlight_power", false);
	im->flam3_highlight_power = new WorldNodeReal("flam3_highlight_power", 0.003);
	im->flam3_gamma_linear_threshold = new WorldNodeReal("flam3_gamma_linear_threshold", 0.0);
	return im;
}

} // namespace

// The template may be null, or lack either part. Its camera is not consulted, so the view starts
// centred at (0, 0), unrotated, with a sensor width of 4.
WorldNodeIFSRef newEmptyWorld(WorldNodeIFSRef template_ifs, int32_t num_colour_nodes, int32_t image_width,
	int32_t image_height, PCG32& rng)
{
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	ifs->setName("New empty world");

	WorldNodeCameraRef camera = new WorldNodeCamera("Camera");
	camera->pos = new WorldNodeVec2("pos", 0.0, 0.0);
	camera->rotate = new WorldNodeReal("rotate", 0.0);
	camera->sensor_width = new WorldNodeReal("sensor_width", 4.0);
	ifs->camera = camera;

	// When the template has imaging, its clone brings its own settings and image_width and
	// image_height are ignored.
	if(template_ifs.nonNull() && template_ifs->imaging.nonNull())
		ifs->imaging = template_ifs->imaging->clone().downcast<WorldNodeImaging>();
	else
		ifs->imaging = makeImaging(image_width, image_height);

	// The generator and num_colour_nodes matter only in the fallback, so a template with colouring
	// leaves rng where it was. In the fallback, template_ifs may still be null when passed on.
	if(template_ifs.nonNull() && template_ifs->colouring.nonNull())
		ifs->colouring = template_ifs->colouring->clone().downcast<WorldNodeColouring>();
	else
		randomisePalette(template_ifs, ifs, num_colour_nodes, rng);
	return ifs;
}

} // namespace Nebulith
