/*
 * Turns an IFS world into Virel source text, has it compiled to native functions and feeds those
 * functions their data. A build checks the world, writes one source buffer per transform, gets a
 * virtual machine for the text and looks up the compiled entry points. Parameter values stay out
 * of the text, which holds only slot numbers in an input array, so new values need repacking and
 * no recompiling. After a build, packInputData fills that array, then runInitFunctions turns it
 * into the internal data that the eval functions read. Writing, counting and packing must keep to
 * one parameter order.
 */
#include "render/IfsCodeGenerator.h"

#include "lang/frontend/BaseException.h"
#include "lang/frontend/ExternalFunction.h"
#include "lang/vm/MathExternals.h"
#include "lang/vm/RuntimeLibrary.h"
#include "render/CrackleNoise.h"
#include "render/SplineNatives.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/PlatformUtils.h"
#include "utils/StringUtils.h"
#include "world/TransformRegistry.h"
#include "world/WorldNames.h"
#include "world/WorldNodeAffine2.h"
#include "world/WorldNodeFlam3Transform.h"
#include "world/WorldNodeFlam3Variation.h"

#include <algorithm>
#include <xxhash.h>

namespace Nebulith
{

using Virel::BaseException;
using Virel::FunctionSignature;
using Virel::TypeRef;

namespace
{

// These texts must name the same array types as big_array_type and small_array_type, which are
// built from MAX_DATA_REALS and MAX_RANDOMS. The entry point signatures use those types while the
// generated functions use this text, so a size changed in one place must change in both.
const char* const BIG_ARRAY_TEXT = "array<real, 65536>";
const char* const SMALL_ARRAY_TEXT = "array<real, 64>";

std::string num(uint32_t n) { return toString(n); }

// Knots in a curve table; a table holding none stands for a one-entry table of 0.
template <class Table>
uint32_t tableKnots(const Table& table)
{
	// Taking the smaller size keeps later indexing inside both arrays when they differ: 5 times
	// with 3 entries count as 3 knots.
	return (uint32_t)std::min(table.times.size(), table.entries.size());
}

template <class Table>
uint32_t writtenKnots(const Table& table)
{
	return std::max<uint32_t>(1, tableKnots(table));
}

// The reals a parameter occupies in input_real_data; 0 for a node that is no parameter.
uint32_t paramSlots(const WorldNode& param)
{
	if(param.getType() == WorldNodeReal::TYPE_ID)
	{
		// A constant takes one slot. A curve takes four per knot, a time plus value, in tangent
		// and out tangent, so 3 knots take 12 and an empty table takes 4.
		const WorldNodeReal& r = static_cast<const WorldNodeReal&>(param);
		return r.val_curve.isNull() ? 1 : 4 * writtenKnots(r.val_curve->table);
	}
	if(param.getType() == WorldNodeVec2::TYPE_ID)
	{
		// A constant takes x and y. A curve takes seven slots per knot: a time, then two reals
		// each for position, in tangent and out tangent.
		const WorldNodeVec2& v = static_cast<const WorldNodeVec2&>(param);
		return v.val_curve.isNull() ? 2 : 7 * writtenKnots(v.val_curve->table);
	}
	return 0;
}

// Gives an empty result for a null list, so a transform may leave out any of its three lists. The
// result holds plain pointers, which are good only while the world keeps the nodes.
std::vector<const WorldNodeFlam3Variation*> variationsOf(const WorldNodeList* list)
{
	std::vector<const WorldNodeFlam3Variation*> vars;
	if(!list)
		return vars;
	for(const WorldNodeRef& child : list->children)
	{
		if(child.isNull() || child->getType() != WorldNodeFlam3Variation::TYPE_ID)
			throw BaseException("Variation list '" + list->name + "' holds a node that is not a variation.");
		vars.push_back(static_cast<const WorldNodeFlam3Variation*>(child.getPointer()));
	}
	return vars;
}

// The pre, main and post variations of a transform, in writing order.
std::vector<const WorldNodeFlam3Variation*> allVariations(const WorldNodeFlam3Transform& t)
{
	std::vector<const WorldNodeFlam3Variation*> all = variationsOf(t.pre_transforms.getPointer());
	for(const WorldNodeFlam3Variation* v : variationsOf(t.transforms.getPointer()))
		all.push_back(v);
	for(const WorldNodeFlam3Variation* v : variationsOf(t.post_transforms.getPointer()))
		all.push_back(v);
	return all;
}

void appendAffineParams(const WorldNodeAffine2& a, std::vector<const WorldNode*>& out)
{
	// This order must match the order of the writeRealParam and writeVec2Param calls in
	// writeAffine, because slot numbers are handed out there and filled from here.
	for(const WorldNode* p : { (const WorldNode*)a.x_axis_angle.getPointer(), (const WorldNode*)a.x_axis_length.getPointer(),
			(const WorldNode*)a.y_axis_angle.getPointer(), (const WorldNode*)a.y_axis_length.getPointer(),
			(const WorldNode*)a.offset.getPointer() })
	{
		if(!p)
			throw BaseException("Affine map '" + a.name + "' lacks a parameter.");
		out.push_back(p);
	}
}

// Every parameter of the transforms, in the order in which they are written and packed.
std::vector<const WorldNode*> paramsInPackingOrder(const std::vector<WorldNodeFlam3Transform*>& transforms)
{
	std::vector<const WorldNode*> params;
	for(const WorldNodeFlam3Transform* t : transforms)
	{
		// The pre affine is dereferenced without a test, so callers pass transforms that came
		// through transformsOf, which refuses a missing one. The post affine is optional.
		appendAffineParams(*t->pre_affine, params);
		if(t->post_affine.nonNull())
			appendAffineParams(*t->post_affine, params);
		for(const WorldNodeFlam3Variation* v : allVariations(*t))
			for(const WorldNodeRef& p : v->params)
				params.push_back(p.getPointer());
	}
	return params;
}

// The transforms of the IFS in iterator order, the viewing transform last; every one present.
std::vector<WorldNodeFlam3Transform*> transformsOf(const WorldNodeIFS& ifs)
{
	if(ifs.iterators.isNull())
		return {};
	for(const WorldNodeRef& child : ifs.iterators->children)
		if(child.isNull() || child->getType() != WorldNodeIterator::TYPE_ID || child.downcast<WorldNodeIterator>()->transform.isNull())
			throw BaseException("Iterator '" + (child.isNull() ? std::string() : child->name) + "' has no transform.");
	std::vector<WorldNodeFlam3Transform*> transforms = ifs.getTransforms();
	for(const WorldNodeFlam3Transform* t : transforms)
		if(t->pre_affine.isNull())
			throw BaseException("Transform '" + t->name + "' has no pre affine.");
	return transforms;
}

// Names go into generated source text: each is checked again here, whatever made the node.
void checkName(const std::string& name, const std::string& what)
{
	// A Lumerin::Exception is rethrown as a BaseException so that the handler in build sees it,
	// clears the partial results and logs the message.
	try
	{
		checkPlainIdentifier(name, what);
	}
	catch(Lumerin::Exception& e)
	{
		throw BaseException(e.what());
	}
}

// Called from inside the catch handler of build, so an exception escaping from here would take the
// place of the compile error being reported.
void writeBuildLog(const std::string& message)
{
	try
	{
		const std::string path = PlatformUtils::getOrCreateAppDataDirectory("Nebulith") + "/virel_build_log.txt";
		FileUtils::writeEntireFileAtomically(path, message);
		consolePrint("Written build log to '" + path + "'.");
	}
	catch(...)
	{
		// The log is a convenience; the build's failure is reported by the exception anyway.
	}
}

// The name and argument types form the signature that calls in Virel text are matched against, so
// they must agree both with those calls and with the native function's own parameters.
Virel::ExternalFunctionRef makeNative(void* func, const std::string& name, const std::vector<TypeRef>& arg_types, const TypeRef& result)
{
	const uint64_t unknown = Virel::ExternalFunction::UNKNOWN_BOUND;
	return new Virel::ExternalFunction(func, nullptr, FunctionSignature(name, arg_types), result, unknown, unknown, unknown);
}

} // namespace

IfsCodeGenerator::IfsCodeGenerator()
	: next_eval_func_num(0), input_count(0), internal_count(0)
{
	// The types come before the reset call at the end, because reset uses them to declare the
	// native functions.
	bool_type = new Virel::Bool();
	float_type = new Virel::Float();
	double_type = new Virel::Double();
	int_type = new Virel::Int(32, true);
	real_type = double_type;
	vec2_type = new Virel::StructureType("vec2", { new Virel::VectorType(real_type, 2) }, { "v" });
	big_array_type = new Virel::Array(real_type, MAX_DATA_REALS);
	small_array_type = new Virel::Array(real_type, MAX_RANDOMS);
	// These values stand only until build sets both fields from the world.
	anim_context.time = -666.f;
	anim_context.anim_length = -666.f;
	reset();
}

IfsCodeGenerator::~IfsCodeGenerator()
{
	// The compiled records hold function pointers into code owned by the virtual machine, so they
	// are dropped before the machines are.
	emitted_struct_names.clear();
	compiled_iterators.clear();
	vm_args = Virel::VMConstructionArgs();
	vm.reset();
	recent_machines.clear();
}

// Returns the generator to its state before a build, with fresh compiler arguments holding the
// native functions but no source buffers or entry points. The cached machines stay, so an
// unchanged program can be found again by machineFor.
void IfsCodeGenerator::reset()
{
	compiled_iterators.clear();
	input_real_data.clear();
	param_slot_counts.clear();

	vm_args = Virel::VMConstructionArgs();
	vm_args.buildLLVMCode = true;
	vm_args.floating_point_literals_default_to_double = true;
	vm_args.int_literal_to_double_first = true;
	// Must agree with real_type being double_type and with the double arrays that packInputData
	// and runInitFunctions use; a different width would make compiled code misread them.
	vm_args.real_is_double = true;
	vm_args.opencl_double_support = true;
	vm_args.emit_comments = true;
	// With these asserts off, the limits enforced by checkWorld are what keep the literal array
	// indices in the generated text within range.
	vm_args.emit_in_bound_asserts = false;
	vm_args.emit_opencl_printf_calls = true;
	vm_args.small_code_model = false;
	vm_args.do_constant_folding = true;
	vm_args.skip_domain_checks = false;
	vm_args.emit_trace_code = false;

	Virel::registerMathExternals(vm_args.external_functions);
	// The arguments are time, wrap flag, knot count, index of the curve's first slot, and the
	// input array. The calls written by writeRealParam and writeVec2Param follow this order.
	const std::vector<TypeRef> spline_args{ real_type, bool_type, int_type, int_type, big_array_type };
	vm_args.external_functions.push_back(makeNative((void*)&realSplineEvalNative, "real_spline_eval", spline_args, real_type));
	vm_args.external_functions.push_back(makeNative((void*)&vec2SplineEvalNative, "vec2_spline_eval", spline_args, vec2_type));
	vm_args.external_functions.push_back(makeNative((void*)&eiSeriesNative, "Ei_internal", { vec2_type, real_type }, vec2_type));
	vm_args.external_functions.push_back(makeNative((void*)&liSeriesNative, "Li_internal", { vec2_type, real_type }, vec2_type));
	vm_args.external_functions.push_back(
		makeNative((void*)&crackleNative, "crackle_internal", std::vector<TypeRef>(8, real_type), vec2_type));
	vm_args.external_functions.push_back(
		makeNative((void*)&crackleOldNative, "crackle_old_internal", std::vector<TypeRef>(10, real_type), vec2_type));

	next_eval_func_num = 0;
	input_count = 0;
	internal_count = 0;
	emitted_struct_names.clear();
}

// Drops what a failed build left behind but, unlike reset, leaves the compiler arguments alone.
// With the function records gone, runInitFunctions has nothing to call.
void IfsCodeGenerator::clearBuildResults()
{
	compiled_iterators.clear();
	input_real_data.clear();
	param_slot_counts.clear();
	next_eval_func_num = 0;
	input_count = 0;
	internal_count = 0;
	emitted_struct_names.clear();
}

// Rebuilds everything from the world and leaves the entry points ready to call. The input array is
// still empty afterwards, so packInputData must succeed before runInitFunctions is used. A
// BaseException on the way clears the results, is printed and logged, and goes on to the caller
// with a prefix.
void IfsCodeGenerator::build(const WorldNodeIFSRef& ifs, const TransformRegistry& registry, const Virel::SourceBufferRef& stdlib)
{
	reset();

	anim_context.time = 0.f;
	anim_context.wrap_anim = ifs->wrap_anim.nonNull() && ifs->wrap_anim->value;
	anim_context.anim_length = ifs->anim_length.nonNull() ? (float)ifs->anim_length->value : 0.f;

	vm_args.source_buffers.push_back(stdlib);
	vm_args.source_buffers.push_back(new Virel::SourceBuffer("fmod buffer", "def fmod(real x, real y) real : _frem_(x, y)"));

	try
	{
		// Checking comes first because the writers dereference nodes and definitions without
		// testing them again.
		const std::vector<WorldNodeFlam3Transform*> transforms = transformsOf(*ifs);
		checkWorld(transforms, registry);

		for(size_t i = 0; i < transforms.size(); ++i)
			writeTransform(*transforms[i], (uint32_t)i, registry);
		// Records the slot count of each parameter as the shape of this build. packInputData
		// compares a world with it before trusting the slot numbers in the compiled code.
		for(const WorldNode* p : paramsInPackingOrder(transforms))
			param_slot_counts.push_back(paramSlots(*p));

		// All source buffers and entry point signatures must be in vm_args by now, since they make
		// up both the program and the cache key.
		vm = machineFor(vm_args);

		lookUpEntryPoints(transforms);
	}
	catch(BaseException& e)
	{
		const std::string message = e.messageWithPosition();
		clearBuildResults();
		consolePrint("Virel compile error:\n" + message);
		writeBuildLog(message);
		throw BaseException("Error initialising transforms: " + message);
	}
}

// Returns a cached machine when the program text and entry points are identical, otherwise
// compiles a new one. Changing a constant parameter leaves the text as it was and hits the cache;
// changing a knot count or wrap flag, or renaming a transform, alters the key and compiles again.
Virel::VirtualMachineRef IfsCodeGenerator::machineFor(const Virel::VMConstructionArgs& args)
{
	// The switches and externals are the same for every build of a generator; the program is in the buffers.
	std::string key;
	// The separators and the source length keep neighbouring pieces apart; without them the pieces
	// "ab", "c" and "a", "bc" would give the same key.
	for(const Virel::SourceBufferRef& buffer : args.source_buffers)
	{
		key += buffer->name();
		key += '\0';
		key += std::to_string(buffer->source().size());
		key += '\0';
		key += buffer->source();
	}
	for(const FunctionSignature& sig : args.entry_point_sigs)
	{
		key += '\0';
		key += sig.toString();
	}
	const uint64_t hash = XXH64(key.data(), key.size(), 1);

	// The hash is a quick filter. The full key is compared as well, because two programs with the
	// same hash would otherwise share a machine.
	for(size_t i = 0; i < recent_machines.size(); ++i)
		if(recent_machines[i].hash == hash && recent_machines[i].key == key)
		{
			// Moves the hit to the front and shifts the ones before it back by one: with machines
			// A, B, C and a hit on C the order becomes C, A, B. The last entry is therefore the
			// least recently used.
			std::rotate(recent_machines.begin(), recent_machines.begin() + (ptrdiff_t)i, recent_machines.begin() + (ptrdiff_t)i + 1);
			return recent_machines.front().vm;
		}

	Virel::VirtualMachineRef new_vm = new Virel::VirtualMachine(args);
	// The key is moved only here, after the search that needed it. The new machine goes in front,
	// and if the list is then too long the one at the back is dropped.
	recent_machines.insert(recent_machines.begin(), RecentMachine{ hash, std::move(key), new_vm });
	if(recent_machines.size() > MAX_RECENT_MACHINES)
		recent_machines.pop_back();
	return new_vm;
}

// Counts what the writers will use, without writing. The totals are 64 bits wide, so an oversized
// world is refused before the 32-bit counters of the writers could wrap.
void IfsCodeGenerator::checkWorld(const std::vector<WorldNodeFlam3Transform*>& transforms, const TransformRegistry& registry) const
{
	// Everything that would make the generated text refer beyond its arrays, or paste a name that is no
	// identifier, is refused before any text is written.
	uint64_t inputs = 0;
	uint64_t internals = 0;
	for(size_t i = 0; i < transforms.size(); ++i)
	{
		const WorldNodeFlam3Transform& t = *transforms[i];
		// Each affine map stores 6 internal reals. A transform with both maps and one variation of
		// 3 internal parameters adds 12 + 3 = 15.
		internals += t.post_affine.nonNull() ? 12 : 6;
		const std::vector<const WorldNodeFlam3Variation*> variations = allVariations(t);
		if(variations.size() > MAX_VARIATIONS)
			throw BaseException("Transform '" + t.name + "' holds " + toString((uint64_t)variations.size()) + " variations; at most " +
				num(MAX_VARIATIONS) + " are supported.");
		int64_t uniforms = 0, gaussians = 0;
		for(const WorldNodeFlam3Variation* var : variations)
		{
			const std::string& v = var->variationName();
			const WorldNodeTransformDef* def = registry.find(v);
			if(!def)
				throw BaseException("Could not find required transform '" + v + "'.");
			// The variation name becomes part of a struct name, and parameter and internal names
			// become variable names, so all three kinds are checked.
			checkName(v, "transform name");
			for(const WorldNodeRef& p : var->params)
			{
				if(p.isNull() || p->getType() != WorldNodeReal::TYPE_ID)
					throw BaseException("Parameter '" + (p.isNull() ? std::string() : p->name) + "' of transform '" + v + "' is not a real.");
				checkName(p->name, "parameter name");
			}
			for(const WorldNodeRef& q : def->internal_params->children)
				checkName(q->name, "internal parameter name");
			// writeTransform pastes both function bodies without a null test, so their absence
			// must be caught here.
			if(def->virel_init_function.isNull() || def->virel_eval_function.isNull())
				throw BaseException("Error: No Virel eval function found for transform type '" + v + "'");
			// The counts are later cast to unsigned, where a negative one would turn into a huge
			// loop bound. It could also hide an excess in the sums: 100 and -50 add up to 50.
			if(def->numUnitRandoms() < 0 || def->numGaussRandoms() < 0)
				throw BaseException("Transform '" + v + "' declares a negative number of random numbers.");
			uniforms += def->numUnitRandoms();
			gaussians += def->numGaussRandoms();
			internals += def->internal_params->children.size();
		}
		// The limit applies to each transform by itself, because writeTransform starts numbering
		// the random slots from 0 again for every transform.
		if(uniforms > MAX_RANDOMS || gaussians > MAX_RANDOMS)
			throw BaseException("Transform '" + t.name + "' needs " + toString((uint64_t)uniforms) + " uniform and " +
				toString((uint64_t)gaussians) + " Gaussian random numbers; at most " + num(MAX_RANDOMS) + " of each are supported.");
	}
	// Runs after the loop above, which has already refused null variation parameters, since
	// paramSlots needs an actual node.
	for(const WorldNode* p : paramsInPackingOrder(transforms))
		inputs += paramSlots(*p);
	if(inputs > MAX_DATA_REALS)
		throw BaseException("The world's parameters need " + toString(inputs) + " reals of input data; at most " + num(MAX_DATA_REALS) +
			" are supported.");
	if(internals > MAX_DATA_REALS)
		throw BaseException("The world's transforms need " + toString(internals) + " reals of internal data; at most " +
			num(MAX_DATA_REALS) + " are supported.");
}

// Appends a function that reads one real parameter and returns the number in its name. With
// function number 3 and input_count 7, a constant gives real3_eval returning input_real_data[7]
// and moves input_count to 8; a curve of 2 knots passes 2 and 7 to real_spline_eval and moves it
// to 15. The node must be a WorldNodeReal, as the cast is unchecked.
uint32_t IfsCodeGenerator::writeRealParam(const WorldNode& param, std::string& text)
{
	const WorldNodeReal& r = static_cast<const WorldNodeReal&>(param);
	const uint32_t n = next_eval_func_num++;
	text += "def real" + num(n) + "_eval(real time, " + BIG_ARRAY_TEXT + " input_real_data) real : ";
	if(r.val_curve.isNull())
	{
		text += "(input_real_data[" + num(input_count) + "])\n";
		input_count += 1;
	}
	else
	{
		const uint32_t knots = writtenKnots(r.val_curve->table);
		const bool wrap = r.val_curve->effectiveWrap(anim_context.wrap_anim);
		text += "real_spline_eval(time, " + boolToString(wrap) + ", " + num(knots) + ", " + num(input_count) + ", input_real_data)\n";
		// Must advance by the same amount as paramSlots reports, or every later parameter would
		// read the wrong slots.
		input_count += 4 * knots;
	}
	return n;
}

// Works like writeRealParam and draws on the same function counter. A constant uses two
// neighbouring slots and a curve seven per knot, so 2 knots move input_count by 14.
uint32_t IfsCodeGenerator::writeVec2Param(const WorldNode& param, std::string& text)
{
	const WorldNodeVec2& v = static_cast<const WorldNodeVec2&>(param);
	const uint32_t n = next_eval_func_num++;
	text += "def vec2" + num(n) + "_eval(real time, " + BIG_ARRAY_TEXT + " input_real_data) vec2 : ";
	if(v.val_curve.isNull())
	{
		text += "vec2((input_real_data[" + num(input_count) + "]), (input_real_data[" + num(input_count + 1) + "]))\n";
		input_count += 2;
	}
	else
	{
		const uint32_t knots = writtenKnots(v.val_curve->table);
		text += "vec2_spline_eval(time, " + boolToString(anim_context.wrap_anim) + ", " + num(knots) + ", " + num(input_count) +
			", input_real_data)\n";
		input_count += 7 * knots;
	}
	return n;
}

// Ends with an open let block: the caller appends its bindings, then the in part with the result.
// All eval functions share this parameter list, which lets the transform function pass its arrays
// straight on to them.
static std::string evalHead()
{
	return std::string("(vec2 p_in, ") + BIG_ARRAY_TEXT + " internal_real_data, " + SMALL_ARRAY_TEXT + " unit_rnd, " + SMALL_ARRAY_TEXT +
		" gauss_rnd) vec2 :\n\tlet\n";
}

// Writes the init function, which turns angles, lengths and offset into six reals, and the eval
// function, which applies them to a point. The record receives its signatures and offset even when
// there is no map.
void IfsCodeGenerator::writeAffine(const WorldNodeAffine2* affine, const std::string& prefix, std::string& text, CompiledVariation& record)
{
	record.init_sig = FunctionSignature(prefix + "_init", { real_type, big_array_type });
	record.eval_sig = FunctionSignature(prefix + "_eval", { vec2_type, big_array_type, small_array_type, small_array_type });
	record.internal_data_offset = internal_count;
	// A missing map writes no text, registers no entry point and uses no internal slots;
	// writeTransform and lookUpEntryPoints test for the missing post affine in the same way.
	if(!affine)
		return;

	const uint32_t a = writeRealParam(*affine->x_axis_angle, text);
	const uint32_t b = writeRealParam(*affine->x_axis_length, text);
	const uint32_t c = writeRealParam(*affine->y_axis_angle, text);
	const uint32_t d = writeRealParam(*affine->y_axis_length, text);
	const uint32_t e = writeVec2Param(*affine->offset, text);

	// The struct is shared by all affine maps of the program, so only the first one writes it; a
	// second definition would clash.
	if(emitted_struct_names.insert("affine2_init_result").second)
		text += "struct affine2_init_result { real x_basis_x, real x_basis_y, real y_basis_x, real y_basis_y, real offset_x, real offset_y }\n";

	const std::string call = "_eval(time, input_real_data)\n";
	text += "def " + prefix + "_init(real time, " + BIG_ARRAY_TEXT + " input_real_data) affine2_init_result :\n\tlet\n";
	text += "\t\tx_axis_angle = real" + num(a) + call;
	text += "\t\tx_axis_length = real" + num(b) + call;
	text += "\t\ty_axis_angle = real" + num(c) + call;
	text += "\t\ty_axis_length = real" + num(d) + call;
	text += "\t\toffset = vec2" + num(e) + call;
	text += "\t\tdeg2rad = 0.01745329251994329576923690768489\n";
	text += "\t\tx_axis_x = cos(x_axis_angle * deg2rad) * x_axis_length\n\t\tx_axis_y = sin(x_axis_angle * deg2rad) * x_axis_length\n";
	text += "\t\ty_axis_x = cos(y_axis_angle * deg2rad) * y_axis_length\n\t\ty_axis_y = sin(y_axis_angle * deg2rad) * y_axis_length\n";
	text += "\tin\n";
	// The arguments go in by matrix row, not by axis: first the x parts of both axes, then the y
	// parts. The eval function can then get each output coordinate with one dot product. With an x
	// axis of length 2 at 0 degrees and a y axis of length 3 at 90 degrees, the rows are about (2,
	// 0) and (0, 3), so (1, 1) maps to (2, 3) plus the offset.
	text += "\t\taffine2_init_result(x_axis_x, y_axis_x, x_axis_y, y_axis_y, offset.x, offset.y)\n";
	text += "\n";

	// The slots follow the field order of affine2_init_result, because the init function's result
	// is stored at this offset and read back by index.
	const uint32_t o = internal_count;
	const auto slot = [&](uint32_t k) { return "(internal_real_data[" + num(o + k) + "])"; };
	text += "def " + prefix + "_eval" + evalHead();
	text += "\t\tx_axis = vec2(" + slot(0) + ", " + slot(1) + ")\n";
	text += "\t\ty_axis = vec2(" + slot(2) + ", " + slot(3) + ")\n";
	text += "\t\toffset = vec2(" + slot(4) + ", " + slot(5) + ")\n";
	text += "\tin\n";
	text += "\t\tvec2(dot(p_in, x_axis), dot(p_in, y_axis)) + offset\n";
	text += "\n";
	internal_count += 6;

	// Only the init function is called from outside; the eval function is reached through the
	// transform function.
	vm_args.entry_point_sigs.push_back(record.init_sig);
}

// Writes the whole program text of one transform: affine maps first, then an init and eval pair
// per variation, and last the function that chains them. The order of the writer calls fixes the
// input slots and must stay the same as in paramsInPackingOrder.
void IfsCodeGenerator::writeTransform(WorldNodeFlam3Transform& transform, uint32_t iter_index, const TransformRegistry& registry)
{
	const std::string N = num(iter_index);
	std::string text;
	CompiledIterator iter;

	writeAffine(transform.pre_affine.getPointer(), "xf" + N + "_aff0", text, iter.pre_affine);
	writeAffine(transform.post_affine.getPointer(), "xf" + N + "_aff1", text, iter.post_affine);

	const std::vector<const WorldNodeFlam3Variation*> pre = variationsOf(transform.pre_transforms.getPointer());
	const std::vector<const WorldNodeFlam3Variation*> main = variationsOf(transform.transforms.getPointer());
	const std::vector<const WorldNodeFlam3Variation*> post = variationsOf(transform.post_transforms.getPointer());

	// Runs on through all three lists, so variation numbers are unique within a transform. With 1
	// pre, 2 main and 1 post variation, number 0 is pre, 1 and 2 are main, and 3 is post.
	uint32_t m = 0;
	// First free uniform and Gaussian slots. Each variation takes its own range: if the first
	// needs 2 uniforms and the second 3, they read slots 0 to 1 and 2 to 4.
	uint32_t u = 0, g = 0;
	for(const std::vector<const WorldNodeFlam3Variation*>* list : { &pre, &main, &post })
	{
		std::vector<CompiledVariation>& records =
			list == &pre ? iter.pre_variations : (list == &main ? iter.variations : iter.post_variations);
		for(const WorldNodeFlam3Variation* var : *list)
		{
			const std::string& V = var->variationName();
			const WorldNodeTransformDef& def = *registry.find(V); // Present: checked before writing.
			const std::string P = "xf" + N + "_var" + num(m++);

			// The parameter functions are written ahead of the init function, which then calls
			// them by these numbers.
			std::vector<uint32_t> param_nums;
			for(const WorldNodeRef& p : var->params)
				param_nums.push_back(writeRealParam(*p, text));

			const std::vector<WorldNodeRef>& internals = def.internal_params->children;
			// One struct per variation type, shared by every use of it in the program. Its fields
			// are the internal parameters in definition order, which is also the order in which
			// the eval function reads them.
			const std::string result_struct = V + "_init_result";
			if(emitted_struct_names.insert(result_struct).second)
			{
				text += "struct " + result_struct + " { ";
				for(size_t k = 0; k < internals.size(); ++k)
					text += "real " + internals[k]->name + (k + 1 < internals.size() ? ", " : " ");
				text += "}\n";
			}

			text += "def " + P + "_init(real time, " + BIG_ARRAY_TEXT + " input_real_data) " + result_struct + " :\n\tlet\n";
			for(size_t j = 0; j < var->params.size(); ++j)
			{
				// A parameter named log is bound as log_, so the init body of such a transform
				// must refer to it by that name.
				const std::string& name = var->params[j]->name;
				text += "\t\t" + (name == "log" ? std::string("log_") : name) + " = real" + num(param_nums[j]) + "_eval(time, input_real_data)\n";
			}
			text += "\tin\n" + def.virel_init_function->value + "\n";

			// The offset is taken before internal_count moves on. If a transform with both affine
			// maps comes first, its first variation starts at 12, and with 3 internal parameters
			// the next one starts at 15.
			const uint32_t o = internal_count;
			const uint32_t num_unit = (uint32_t)def.numUnitRandoms();
			const uint32_t num_gauss = (uint32_t)def.numGaussRandoms();
			text += "def " + P + "_eval" + evalHead();
			for(size_t k = 0; k < internals.size(); ++k)
				text += "\t\t" + internals[k]->name + " = (internal_real_data[" + num(o + (uint32_t)k) + "])\n";
			// The body sees its random numbers as unit_rnd_0, unit_rnd_1 and so on, whatever slots
			// of the shared array they come from.
			for(uint32_t j = 0; j < num_unit; ++j)
				text += "\t\tunit_rnd_" + num(j) + " = unit_rnd[" + num(u + j) + "]\n";
			for(uint32_t j = 0; j < num_gauss; ++j)
				text += "\t\tgauss_rnd_" + num(j) + " = gauss_rnd[" + num(g + j) + "]\n";
			text += "\tin\n" + def.virel_eval_function->value + "\n";

			u += num_unit;
			g += num_gauss;
			internal_count += (uint32_t)internals.size();

			CompiledVariation record;
			record.init_sig = FunctionSignature(P + "_init", { real_type, big_array_type });
			record.eval_sig = FunctionSignature(P + "_eval", { vec2_type, big_array_type, small_array_type, small_array_type });
			record.internal_data_offset = o;
			vm_args.entry_point_sigs.push_back(record.init_sig);
			vm_args.entry_point_sigs.push_back(record.eval_sig);
			records.push_back(record);
		}
	}
	iter.num_unit_randoms = u;
	iter.num_gauss_randoms = g;

	// Maps a running variation number to its function name. Main variations start at a and post
	// variations at a + b, matching the numbers given out by m above.
	const auto E = [&](size_t mm) { return "xf" + N + "_var" + num((uint32_t)mm) + "_eval"; };
	const std::string args = ", internal_real_data, unit_rnd, gauss_rnd)\n";
	const size_t a = pre.size(), b = main.size(), c = post.size();

	text += "def xf_func_" + N + evalHead();
	// The y coordinate is negated on the way in and again on the way out, so the maps work in a
	// flipped space. With an identity pre affine offset by (0, 1) and one main variation that
	// returns its input, (1, 2) becomes (1, -2), then (1, -1), and comes out as (1, 1).
	text += "\t\tp_yflip = vec2(p_in.x, -p_in.y)\n";
	text += "\t\tp_pre_affine = xf" + N + "_aff0_eval(p_yflip" + args;
	if(a == 0)
		text += "\t\tpre_result = p_pre_affine\n";
	else
	{
		// Pre variations form a chain in which each takes the result of the one before.
		text += "\t\tpre_result0 = " + E(0) + "(p_pre_affine" + args;
		for(size_t i = 1; i < a; ++i)
			text += "\t\tpre_result" + num((uint32_t)i) + " = " + E(i) + "(pre_result" + num((uint32_t)(i - 1)) + args;
		text += "\t\tpre_result = pre_result" + num((uint32_t)(a - 1)) + "\n";
	}
	// Main variations all take the same pre_result and their results are added. With none, the sum
	// is the origin, whatever the input point was.
	if(b == 0)
		text += "\t\tsum_result = vec2(0, 0)\n";
	else
	{
		for(size_t i = 0; i < b; ++i)
			text += "\t\tsum_result" + num((uint32_t)i) + " = " + E(a + i) + "(pre_result" + args;
		text += "\t\tsum_result = ";
		for(size_t i = 0; i < b; ++i)
			text += (i > 0 ? " + sum_result" : "sum_result") + num((uint32_t)i);
		text += "\n";
	}
	if(c == 0)
		text += "\t\tpost_result = sum_result\n";
	else
	{
		// Post variations are chained like the pre variations, starting from the sum.
		text += "\t\tpost_result0 = " + E(a + b) + "(sum_result" + args;
		for(size_t i = 1; i < c; ++i)
			text += "\t\tpost_result" + num((uint32_t)i) + " = " + E(a + b + i) + "(post_result" + num((uint32_t)(i - 1)) + args;
		text += "\t\tpost_result = post_result" + num((uint32_t)(c - 1)) + "\n";
	}
	if(transform.post_affine.isNull())
		text += "\t\tp_post_affine = post_result\n";
	else
		text += "\t\tp_post_affine = xf" + N + "_aff1_eval(post_result" + args;
	text += "\tin\n\t\tvec2(p_post_affine.x, -p_post_affine.y)\n";

	iter.xf_func_sig = FunctionSignature("xf_func_" + N, { vec2_type, big_array_type, small_array_type, small_array_type });
	vm_args.entry_point_sigs.push_back(iter.xf_func_sig);
	vm_args.source_buffers.push_back(new Virel::SourceBuffer(transform.name, text));
	// Records are added in transform order, so the position here equals iter_index;
	// lookUpEntryPoints relies on that to pair records with transforms.
	compiled_iterators.push_back(iter);
}

// Fetches the native address of each entry point from vm. The signatures must equal those
// registered during writing, and the pointer types must match the compiled functions, since the
// casts check nothing.
void IfsCodeGenerator::lookUpEntryPoints(const std::vector<WorldNodeFlam3Transform*>& transforms)
{
	for(size_t i = 0; i < compiled_iterators.size(); ++i)
	{
		CompiledIterator& it = compiled_iterators[i];
		for(std::vector<CompiledVariation>* list : { &it.pre_variations, &it.variations, &it.post_variations })
			for(CompiledVariation& v : *list)
				v.init_fn = reinterpret_cast<CompiledInitFn>(vm->getJittedFunction(v.init_sig));
		for(std::vector<CompiledVariation>* list : { &it.pre_variations, &it.variations, &it.post_variations })
			for(CompiledVariation& v : *list)
				v.eval_fn = reinterpret_cast<CompiledEvalFn>(vm->getJittedFunction(v.eval_sig));
		const std::string N = num((uint32_t)i);
		it.pre_affine.init_fn =
			reinterpret_cast<CompiledInitFn>(vm->getJittedFunction(FunctionSignature("xf" + N + "_aff0_init", { real_type, big_array_type })));
		// The init function for a post affine exists only if the transform has one, so it is
		// looked up under the same condition.
		if(transforms[i]->post_affine.nonNull())
			it.post_affine.init_fn =
				reinterpret_cast<CompiledInitFn>(vm->getJittedFunction(FunctionSignature("xf" + N + "_aff1_init", { real_type, big_array_type })));
		it.xf_func = reinterpret_cast<CompiledEvalFn>(vm->getJittedFunction(it.xf_func_sig));
	}
}

// Refills the input array from current parameter values without compiling. It returns false,
// leaving the old data untouched, when the world cannot be walked or its slot counts differ from
// those of the last build; adding a knot to a curve is such a change and calls for a new build.
bool IfsCodeGenerator::packInputData(const WorldNodeIFSRef& ifs)
{
	std::vector<const WorldNode*> params;
	try
	{
		params = paramsInPackingOrder(transformsOf(*ifs));
	}
	catch(BaseException&)
	{
		return false;
	}
	if(params.size() != param_slot_counts.size())
		return false;
	for(size_t i = 0; i < params.size(); ++i)
		if(paramSlots(*params[i]) != param_slot_counts[i])
			return false;

	// Zero filling matters for empty curve tables, whose slots are skipped below and must read as
	// 0. The size is what the writers counted, which equals the sum of the slot counts just
	// compared.
	input_real_data.assign(input_count, 0.0);
	double* data = input_real_data.data();
	size_t k = 0;
	for(const WorldNode* p : params)
	{
		if(p->getType() == WorldNodeReal::TYPE_ID)
		{
			const WorldNodeReal& r = static_cast<const WorldNodeReal&>(*p);
			if(r.val_curve.isNull())
				data[k++] = r.value;
			else
			{
				const RealCurveSplineTable& t = r.val_curve->table;
				const uint32_t n = tableKnots(t);
				// An empty table packs as the one-entry table of 0 that the build wrote.
				for(uint32_t i = 0; i < n; ++i)
				{
					// All times come first, then three reals per knot. With 2 knots at k, the
					// times are at k and k + 1, the first entry at k + 2 to k + 4, the second at k
					// + 5 to k + 7, and the next parameter starts at k + 8.
					data[k + i] = t.times[i];
					data[k + n + 3 * i + 0] = t.entries[i].value;
					data[k + n + 3 * i + 1] = t.entries[i].in_tangent;
					data[k + n + 3 * i + 2] = t.entries[i].out_tangent;
				}
				// An empty table still moves on by 4, in step with writtenKnots, so the parameters
				// after it stay in their slots.
				k += 4 * std::max<uint32_t>(n, 1);
			}
		}
		else
		{
			const WorldNodeVec2& v = static_cast<const WorldNodeVec2&>(*p);
			if(v.val_curve.isNull())
			{
				data[k++] = v.x;
				data[k++] = v.y;
			}
			else
			{
				const Vec2CurveSplineTable& t = v.val_curve->table;
				const uint32_t n = tableKnots(t);
				for(uint32_t i = 0; i < n; ++i)
				{
					const Vec2CurveEntry& e = t.entries[i];
					data[k + i] = t.times[i];
					// Six reals per knot follow the n times: with 2 knots the entries start at k +
					// 2 and k + 8, and the next parameter at k + 14.
					double* s = data + k + n + 6 * i;
					s[0] = e.x;
					s[1] = e.y;
					s[2] = e.in_tangent_x;
					s[3] = e.in_tangent_y;
					s[4] = e.out_tangent_x;
					s[5] = e.out_tangent_y;
				}
				k += 7 * std::max<uint32_t>(n, 1);
			}
		}
	}
	return true;
}

// Computes the internal data for one moment in time. The caller's array must have room for all
// internal slots of the build, and the input array must have been packed. Each function gets a
// pointer to its own offset and writes its result struct there.
void IfsCodeGenerator::runInitFunctions(double time, double* internal_real_data) const
{
	const double* input = input_real_data.data();
	auto run = [&] {
		for(const CompiledIterator& it : compiled_iterators)
		{
			// The null tests let the loop pass over records without an init function.
			if(it.pre_affine.init_fn)
				it.pre_affine.init_fn(internal_real_data + it.pre_affine.internal_data_offset, time, input);
			if(it.post_affine.init_fn)
				it.post_affine.init_fn(internal_real_data + it.post_affine.internal_data_offset, time, input);
			for(const std::vector<CompiledVariation>* list : { &it.pre_variations, &it.variations, &it.post_variations })
				for(const CompiledVariation& v : *list)
					if(v.init_fn)
						v.init_fn(internal_real_data + v.internal_data_offset, time, input);
		}
	};
	// The calls go through runGuarded, which reports a failure as text; it reaches the caller as a
	// Lumerin::Exception, not the BaseException that build throws.
	std::string error;
	if(!VirelRuntime::runGuarded(run, error))
		throw Lumerin::Exception(error);
}

} // namespace Nebulith
