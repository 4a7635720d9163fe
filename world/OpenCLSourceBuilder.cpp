/*
 * Sets up the state that emitters share while they generate a device program, and supplies the
 * parameter and argument text that keeps generated functions and their calls in step.
 */
#include "world/OpenCLSourceBuilder.h"

namespace Nebulith
{

OpenCLSourceBuilder::OpenCLSourceBuilder(TransformRegistry* registry, bool use_double_, bool emit_text_)
	: transform_registry(registry),
	  use_double(use_double_),
	  emit_text(emit_text_),
	  function_counter(0),
	  dynamic_float_counter(0),
	  real_suffix(use_double_ ? "_double_" : "_float_"),
	  need_crackle_internal(false),
	  need_crackle_old_internal(false)
{
	if(use_double)
		real_type = new Virel::Double();
	else
		real_type = new Virel::Float();
	// The structure's member is built from real_type, so the precision has to be chosen first.
	vec2_type = new Virel::StructureType("vec2", {new Virel::VectorType(real_type, 2)}, {"v"});
}

void OpenCLSourceBuilder::appendLine(const char* line)
{
	if(emit_text)
	{
		source += line;
		source += '\n';
	}
}

void OpenCLSourceBuilder::appendLine(const std::string& line)
{
	if(emit_text)
	{
		source += line;
		source += '\n';
	}
}

std::string getKernelParamDeclaration()
{
	// Names and order must match getKernelArgList, because generated calls pass these five values
	// by position.
	return "__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, "
		   "__global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, "
		   "ThreadData * const restrict thread_data";
}

std::string getKernelArgList() { return "kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data"; }

} // namespace Nebulith
