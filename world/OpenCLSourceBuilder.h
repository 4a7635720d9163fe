#pragma once

#include "lang/frontend/FunctionSignature.h"
#include "lang/frontend/SourceBuffer.h"
#include "lang/frontend/Type.h"
#include "world/AnimationContext.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Nebulith
{

class TransformRegistry;

/// One generation of a world's device program: the OpenCL C text that the nodes append, the constants that
/// become the kernel buffer static_float_data, and the counters of functions and dynamic_float_data slots.
/// With `emit_text` off the emitters append no text but allocate exactly the same slots and numbers, so that
/// the data of an already built program can be refreshed.
class OpenCLSourceBuilder
{
public:
	/// registry: the transform library, not owned; it must outlive the builder (may be null when no variation
	/// is emitted).
	OpenCLSourceBuilder(TransformRegistry* registry, bool use_double_, bool emit_text_);

	/// Appends the text and a line feed to `source` when `emit_text` is set.
	void appendLine(const char* line);
	void appendLine(const std::string& line);

	TransformRegistry* transform_registry;
	bool use_double;  // real is double on the device.
	bool emit_text;
	std::string source;
	std::vector<float> static_float_values; // static_float_data, indexed from 0 in append order.
	uint64_t function_counter;              // Each function-writing emitter takes the value and adds 1.
	uint64_t dynamic_float_counter;         // Next free dynamic_float_data slot.
	std::vector<std::string> init_function_names; // Called in order before points are iterated.
	AnimationContext anim_context;
	std::string real_suffix;                // "_double_" or "_float_".
	bool need_crackle_internal;
	bool need_crackle_old_internal;
	std::set<std::string> init_result_structs; // Virel result structures already written.
	Virel::TypeRef real_type; // float or double by use_double.
	Virel::TypeRef vec2_type; // The structure vec2 { vector<real, 2> v }.
	std::vector<Virel::SourceBufferRef> virel_sources;       // Virel text that the renderer compiles to OpenCL C.
	std::vector<Virel::FunctionSignature> virel_entry_sigs;  // The entry points of those sources.
};

/// The parameter declaration of every generated device function.
std::string getKernelParamDeclaration();
/// The matching argument list with which generated code calls those functions.
std::string getKernelArgList();

} // namespace Nebulith
