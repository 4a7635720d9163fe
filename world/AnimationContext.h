#pragma once

namespace Nebulith
{

/// The animation state to which `WorldNode::updateAnimation` brings a subtree. Curves build their spline tables
/// from `wrap_anim` and `anim_length`; `time` is carried for receivers that need it.
struct AnimationContext
{
	float time = 0.f;        // Seconds.
	bool wrap_anim = false;  // Time curves loop over anim_length.
	float anim_length = 0.f; // Seconds.
};

} // namespace Nebulith
