#pragma once

#include "lang/frontend/SourceBuffer.h"
#include "lang/frontend/Type.h"
#include "lang/vm/VMConstructionArgs.h"
#include "lang/vm/VirtualMachine.h"
#include "render/CompiledIterator.h"
#include "world/AnimationContext.h"
#include "world/WorldNodeIFS.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Nebulith
{

class TransformRegistry;
class WorldNodeAffine2;
class WorldNodeFlam3Transform;

/// Turns the structure of one fractal into native code: writes Virel source for every iterator's transform (and
/// the camera's viewing transform), compiles it with the standard library in a VirtualMachine, and keeps the
/// entry points and the packed parameter values that the compiled code reads. The machine of the last successful
/// build stays alive as long as the generator, so its entry points stay valid until the next build.
/// Built, packed and reset on one thread while no compiled code of it runs; afterwards any number of threads
/// may call the compiled functions.
class IfsCodeGenerator
{
public:
	/// Machines of the most recent distinct builds kept for reuse (undo, redo, switching back to a world).
	static const size_t MAX_RECENT_MACHINES = 8;

	/// Largest number of reals in input_real_data or in a thread's internal block: the array size that the
	/// generated code declares.
	static const uint32_t MAX_DATA_REALS = 65536;
	/// Size of the uniform and Gaussian random arrays of generated code; an iterator may use at most this many.
	static const uint32_t MAX_RANDOMS = 64;
	/// Most variations one transform (its pre, main and post lists together) may hold: flam3 genomes have a few
	/// dozen at most, and the generated sum of a transform's variations must stay within the compiler's nesting limit.
	static const uint32_t MAX_VARIATIONS = 256;

	IfsCodeGenerator();
	~IfsCodeGenerator();

	/// Forgets the last build's records (not its machine) and prepares fresh construction arguments with the
	/// CPU switches, the math externals and the natives of generated code.
	void reset();

	/// Writes and compiles the transforms of the IFS. A world whose source text and entry points equal those of one of
	/// the recent builds reuses that build's machine instead of compiling again (parameter values are data, not
	/// source, so a world differing only in them is the same program). Curve tables must be up to date (updateAnimation) so that
	/// their knot counts are known. On failure prints "Virel compile error:" and the message, writes the message
	/// to "virel_build_log.txt" in the application-data folder, leaves no compiled iterators and no data, and
	/// throws Virel::BaseException "Error initialising transforms: " + the message.
	void build(const WorldNodeIFSRef& ifs, const TransformRegistry& registry, const Virel::SourceBufferRef& stdlib);

	/// Writes the parameter values of the IFS into input_real_data in the order of the last build. Returns false
	/// and writes nothing when the IFS no longer has the last build's layout (a parameter, curve or knot added or
	/// removed since): the caller must build again.
	bool packInputData(const WorldNodeIFSRef& ifs);

	/// Runs every init function at the time (seconds) into the block, which holds internalCount() reals. A failure
	/// of the Virel run-time library inside them (an exhausted heap) throws Lumerin::Exception with its message.
	void runInitFunctions(double time, double* internal_real_data) const;

	/// One per iterator in order, then one for the camera's viewing transform when there is one.
	const std::vector<CompiledIterator>& compiledIterators() const { return compiled_iterators; }
	/// The packed parameter values; read-only while rendering.
	const std::vector<double>& inputRealData() const { return input_real_data; }
	/// Number of reals of a thread's internal_real_data block.
	uint32_t internalCount() const { return internal_count; }
	/// Number of reals the last build allotted in input_real_data.
	uint32_t inputCount() const { return input_count; }

	/// The source buffers, externals and entry points of the last build (for inspection).
	const Virel::VMConstructionArgs& constructionArgs() const { return vm_args; }
	/// The machine of the last successful build; null before it. The same machine serves every build of the same source.
	const Virel::VirtualMachineRef& virtualMachine() const { return vm; }

	/// Types of generated code.
	const Virel::TypeRef& realType() const { return real_type; }
	const Virel::TypeRef& vec2Type() const { return vec2_type; }
	const Virel::TypeRef& bigArrayType() const { return big_array_type; }
	const Virel::TypeRef& smallArrayType() const { return small_array_type; }

private:

	void clearBuildResults();
	void checkWorld(const std::vector<WorldNodeFlam3Transform*>& transforms, const TransformRegistry& registry) const;
	void writeTransform(WorldNodeFlam3Transform& transform, uint32_t iter_index, const TransformRegistry& registry);
	void writeAffine(const WorldNodeAffine2* affine, const std::string& prefix, std::string& text, CompiledVariation& record);
	uint32_t writeRealParam(const WorldNode& param, std::string& text);
	uint32_t writeVec2Param(const WorldNode& param, std::string& text);
	void lookUpEntryPoints(const std::vector<WorldNodeFlam3Transform*>& transforms);

	std::vector<CompiledIterator> compiled_iterators;
	std::vector<double> input_real_data;
	Virel::VMConstructionArgs vm_args;
	Virel::VirtualMachineRef vm;

	Virel::TypeRef bool_type, float_type, double_type, int_type;
	Virel::TypeRef real_type;
	Virel::TypeRef vec2_type;
	Virel::TypeRef big_array_type;   // array<real, 65536>: input_real_data and internal_real_data.
	Virel::TypeRef small_array_type; // array<real, 64>: unit_rnd and gauss_rnd.

	uint32_t next_eval_func_num;
	uint32_t input_count;
	uint32_t internal_count;
	std::set<std::string> emitted_struct_names;
	AnimationContext anim_context;

	// Slots of every parameter in packing order, as the last build allotted them; packing checks against it.
	std::vector<uint32_t> param_slot_counts;

	/// A machine of a recent build and what it was built from: every source buffer's name and text and every entry
	/// point, so that only the same program is ever taken for it.
	struct RecentMachine
	{
		uint64_t hash;
		std::string key;
		Virel::VirtualMachineRef vm;
	};
	std::vector<RecentMachine> recent_machines; // Most recently used first.

	/// The machine built from the construction arguments, recent or new.
	Virel::VirtualMachineRef machineFor(const Virel::VMConstructionArgs& args);
};

} // namespace Nebulith
