/*
 * Renders an iterated function system on an OpenCL device and merges the result into the render
 * thread's histogram. buildKernelSource turns the world into device code and data, buildProgram
 * compiles it between two fixed kernel texts, and bindKernels ties the kernels to the current
 * buffers. iterate then runs passes that pile up cells and counters on the device, until
 * accumulateIntoHistogram reads them back and clears them. allocateBuffers has to come before the
 * binding, because kernels keep the buffer handles they were given. The ready flag and
 * accumulation_cells decide whether a pass may run at all.
 */
#include "render/opencl/OpenCLRenderer.h"

#include "render/opencl/KernelNoiseTables.h"

#include "lang/frontend/ExternalFunction.h"
#include "lang/vm/MathExternals.h"
#include "lang/vm/VirtualMachine.h"
#include "render/Histogram.h"
#include "render/RenderControl.h"
#include "render/RenderData.h"
#include "render/RenderThread.h"
#include "render/SobolSequence.h"
#include "render/opencl/OpenCLErrors.h"
#include "render/opencl/OpenCLSourceObfuscator.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/Lock.h"
#include "utils/PlatformUtils.h"
#include "utils/ScrambledString.h"
#include "utils/StringUtils.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeFlam3Variation.h"
#include "world/WorldNodeIFS.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

using namespace Nebulith;

namespace
{

Virel::ExternalFunctionRef declaredExternal(void* native, const std::string& name, const std::vector<Virel::TypeRef>& args,
	const Virel::TypeRef& result, uint64_t time_bound)
{
	const uint64_t unknown = Virel::ExternalFunction::UNKNOWN_BOUND;
	return new Virel::ExternalFunction(native, nullptr, Virel::FunctionSignature(name, args), result, time_bound, unknown, unknown);
}

// Separate wrappers because std::fmod is overloaded, and a cast to void* gives the compiler no way
// to pick one overload.
float fmodFloat(float x, float y) { return std::fmod(x, y); }
double fmodDouble(double x, double y) { return std::fmod(x, y); }

// The OpenCL Virel program of a builder: the externals with device bodies, and the switches of device code.
void setUpConstructionArgs(Virel::VMConstructionArgs& args, const OpenCLSourceBuilder& builder)
{
	args = Virel::VMConstructionArgs();
	args.buildLLVMCode = false;
	args.floating_point_literals_default_to_double = builder.use_double;
	args.int_literal_to_double_first = builder.use_double;
	args.real_is_double = builder.use_double;
	args.opencl_double_support = builder.use_double;
	args.emit_opencl_printf_calls = false;
	args.emit_comments = true;
	args.emit_in_bound_asserts = false;
	args.small_code_model = false;
	args.do_constant_folding = true;

	Virel::registerMathExternals(args.external_functions);
	const Virel::TypeRef f = new Virel::Float();
	const Virel::TypeRef d = new Virel::Double();
	const Virel::TypeRef r = builder.real_type;
	const Virel::TypeRef v = builder.vec2_type;
	const uint64_t unknown = Virel::ExternalFunction::UNKNOWN_BOUND;
	// The two fmod overloads carry a native function and a time bound of 60. The four externals
	// after them have a null native pointer and an unknown bound, which fits a program that is
	// built with buildLLVMCode off and only emitted as OpenCL.
	args.external_functions.push_back(declaredExternal((void*)&fmodFloat, "fmod", { f, f }, f, 60));
	args.external_functions.push_back(declaredExternal((void*)&fmodDouble, "fmod", { d, d }, d, 60));
	args.external_functions.push_back(declaredExternal(nullptr, "Ei_internal", { v, r }, v, unknown));
	args.external_functions.push_back(declaredExternal(nullptr, "Li_internal", { v, r }, v, unknown));
	args.external_functions.push_back(declaredExternal(nullptr, "crackle_internal", std::vector<Virel::TypeRef>(8, r), v, unknown));
	args.external_functions.push_back(declaredExternal(nullptr, "crackle_old_internal", std::vector<Virel::TypeRef>(10, r), v, unknown));
}

// Every variation of the world must be in the library before any code is emitted.
void checkVariations(WorldNodeIFS& ifs, const TransformRegistry* registry)
{
	std::vector<WorldNode*> nodes;
	ifs.getSubtree(nodes);
	for(WorldNode* n : nodes)
		if(n->getType() == WorldNodeFlam3Variation::TYPE_ID)
		{
			// A null registry fails at the first variation met, while a world without variations
			// passes even with no registry.
			const std::string& name = static_cast<WorldNodeFlam3Variation*>(n)->variationName();
			if(!registry || !registry->find(name))
				throw Lumerin::Exception("Could not find required transform '" + name + "'.");
		}
}

// Checks the type before the static_cast and the three parts before returning, so callers may
// dereference transform, shader and weights_selector directly. The index itself is not checked and
// has to be below the number of children.
WorldNodeIterator& iteratorAt(WorldNodeIFS& ifs, size_t i)
{
	WorldNode* n = ifs.iterators->children[i].getPointer();
	if(!n || n->getType() != WorldNodeIterator::TYPE_ID)
		throw Lumerin::Exception("Child " + toString(uint64_t(i)) + " of the iterator list is not an iterator.");
	WorldNodeIterator& it = static_cast<WorldNodeIterator&>(*n);
	if(it.transform.isNull() || it.shader.isNull() || it.weights_selector.isNull())
		throw Lumerin::Exception("Iterator " + toString(uint64_t(i)) + " lacks its transform, shader or weights selector.");
	return it;
}

} // namespace

// Replaces each @name@ by its hash, or by the bare name when renaming is off: "a @foo@ b" becomes
// "a foo b". The scan runs over the text returned by insertKernelNoiseTables, so marks inside
// inserted text are resolved too. The hash is the one defineName and buildOptions use, which is
// what lets kernel lookups and -D macros match the names in the text.
std::string resolveKernelMarks(const std::string& kernel_text, const OpenCLSourceObfuscator& obfuscator)
{
	const std::string text = insertKernelNoiseTables(kernel_text);
	std::string out;
	out.reserve(text.size());
	size_t p = 0;
	for(;;)
	{
		const size_t open = text.find('@', p);
		if(open == std::string::npos)
		{
			out.append(text, p, std::string::npos);
			return out;
		}
		const size_t close = text.find('@', open + 1);
		if(close == std::string::npos)
			throw Lumerin::Exception("Unclosed name mark in a kernel text.");
		out.append(text, p, open - p);
		const std::string name = text.substr(open + 1, close - open - 1);
		out += obfuscator.rename_identifiers ? OpenCLSourceObfuscator::hashedName(name) : name;
		p = close + 1;
	}
}

std::string decodeKernelResource(const std::string& path)
{
	static std::once_flag once;
	// Resources linked in from a static library are not registered by themselves, so they are
	// registered here once, even if several threads decode at the same time. Q_INIT_RESOURCE must
	// not be used inside a namespace, so this function has to stay at global scope.
	std::call_once(once, [] { Q_INIT_RESOURCE(opencl_kernels); });
	QFile file(QString::fromStdString(path));
	if(!file.open(QIODevice::ReadOnly))
		throw Lumerin::Exception("Failed to open " + path + ".");
	const QByteArray bytes = file.readAll();
	std::vector<uint32_t> words(size_t(bytes.size()) / 4);
	for(size_t i = 0; i < words.size(); ++i)
	{
		const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.constData()) + 4 * i;
		// Words are put together low byte first whatever the host's byte order: bytes 01 02 00 00
		// give 513. One to three bytes left over at the end of the file are ignored.
		words[i] = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
	}
	std::string text;
	decodeScrambledString(words.data(), words.size(), text);
	return text;
}

OpenCLRenderer::OpenCLRenderer(OpenCLRuntime* runtime_, OpenCLDeviceRef device_, RenderThread* thread_,
	const OpenCLSourceObfuscator* obfuscator_, const std::string* kernel_text_0_, const std::string* kernel_text_1_,
	Virel::SourceBufferRef stdlib_, const std::string& cache_dir_)
	: runtime(runtime_), device(device_), thread(thread_), obfuscator(obfuscator_), kernel_text_0(kernel_text_0_),
	  kernel_text_1(kernel_text_1_), stdlib(stdlib_), cache_dir(cache_dir_), ready(false), read_back(READ_BACK_BYTES),
	  pass_start(0), samples_since_clear(0), samples_since_allocation(0), pending_iterations(0.0), pending_plotted(0.0),
	  failed_samples(0), accumulation_cells(0), use_double(false)
{
	std::memset(&kernel_args, 0, sizeof(kernel_args));
	context = new OpenCLContext(device->opencl_platform_id);
	program_cache = new OpenCLProgramCache();
	queue = new OpenCLCommandQueue(context, device->opencl_device_id);

	// qrng_data: entry 32 d + b is the direction number of bit b of dimension d.
	const SobolSequence& sobol = *thread->getSobol();
	std::vector<uint32_t> directions(size_t(SobolSequence::NUM_DIMENSIONS) * SobolSequence::NUM_BITS);
	// The stride of 32 has to equal NUM_BITS, since the vector is sized with that constant and the
	// rows must fill it without gaps.
	for(uint32_t d = 0; d < SobolSequence::NUM_DIMENSIONS; ++d)
		for(uint32_t b = 0; b < SobolSequence::NUM_BITS; ++b)
			directions[size_t(d) * 32 + b] = sobol.direction(b, d);
	qrng_buffer.allocFromHost(context, directions.data(), directions.size() * sizeof(uint32_t));

	// One 32-bit word per dimension and sample. The product is formed in 64 bits and checked
	// against the device limit before it is narrowed to size_t.
	const uint64_t state_bytes = uint64_t(MAX_PARALLEL_SAMPLES) * SobolSequence::NUM_DIMENSIONS * sizeof(uint32_t);
	checkAllocation(state_bytes, "sample state");
	sample_state_buffer.alloc(context, size_t(state_bytes), CL_MEM_READ_WRITE);
	kernel_args_buffer.alloc(context, sizeof(KernelArgs), CL_MEM_READ_ONLY);
}

OpenCLRenderer::~OpenCLRenderer()
{
	// Buffers before kernels, program, queue, cache and context.
	for(OpenCLBuffer* b : { &counter_buffer, &accumulation_buffer, &palette_buffer, &dynamic_buffer, &static_buffer,
			 &sample_state_buffer, &qrng_buffer, &kernel_args_buffer })
	{
		// Freed by hand because member destructors run only after this body, when the context
		// reference is already gone. Catching per buffer keeps one failure from skipping the rest
		// or from leaving the destructor as an exception.
		try
		{
			b->free();
		}
		catch(const Lumerin::Exception& e)
		{
			consolePrint("Warning: " + e.what());
		}
	}
	main_iteration_kernel.reset();
	init_state_kernel.reset();
	rng_kernel.reset();
	zero_kernel.reset();
	program.reset();
	queue.reset();
	program_cache.reset();
	context.reset();
}

void OpenCLRenderer::checkAllocation(uint64_t bytes, const char* what) const
{
	// A limit of 0 turns the check off. A request of exactly the limit is accepted.
	if(device->max_mem_alloc_size != 0 && bytes > device->max_mem_alloc_size)
		throw Lumerin::Exception(std::string("The OpenCL ") + what + " buffer needs " + getNiceByteSize(bytes) +
								 "; the device allows at most " + getNiceByteSize(device->max_mem_alloc_size) + " in one buffer.");
}

// Kernels must be looked up under the names the program text ended up with, so this follows the
// same renaming switch as resolveKernelMarks.
std::string OpenCLRenderer::defineName(const std::string& name) const
{
	return obfuscator->rename_identifiers ? OpenCLSourceObfuscator::hashedName(name) : name;
}

// The bit casts let integer thresholds live in the same array as real values. In float, the
// integer 1065353216 is stored with the bits of 1.0f, so such a slot has to be read back through
// bitCastRealToUInt and never as a number. In double, the integer sits in the low 32 bits and the
// cast back to uint drops the upper half.
std::string OpenCLRenderer::realPrelude(bool double_precision)
{
	if(double_precision)
		return "#define REAL_IS_DOUBLE 1\ntypedef double real;typedef double2 vec2r;\n"
			   "inline real bitCastUIntToReal(uint x) { return as_double((ulong)x); }\n"
			   "inline uint bitCastRealToUInt(real f) { return (uint)as_ulong(f); }\n\n";
	return "#define REAL_IS_FLOAT 1\ntypedef float real;typedef float2 vec2r;\n#define as_real as_float\n"
		   "inline real bitCastUIntToReal(uint x) { return as_float(x); }\n"
		   "inline uint bitCastRealToUInt(real f) { return as_uint(f); }\n\n";
}

std::string OpenCLRenderer::buildOptions(const OpenCLSourceObfuscator& obfuscator, uint32_t num_iterators,
	uint32_t palette_size, uint64_t dynamic_count, bool double_precision, bool need_crackle, bool need_crackle_old)
{
	// Allows a * b + c to be computed as a faster mad with reduced accuracy, so results may differ
	// slightly between devices.
	std::string options = " -cl-mad-enable";
	auto define = [&](const char* name, const std::string& value) {
		// With renaming off and three iterators this yields " -D NUM_ITERATORS=3". The options are
		// part of the program cache key, so a change in any of these values selects a different
		// program.
		options += " -D " + (obfuscator.rename_identifiers ? OpenCLSourceObfuscator::hashedName(name) : std::string(name)) + "=" + value;
	};
	define("ITER_DEPTH", toString(ITER_DEPTH));
	define("MAX_PARALLEL_SAMPLES", toString(MAX_PARALLEL_SAMPLES));
	define("NUM_ITERATORS", toString(num_iterators));
	define("PAL_VALUES", toString(palette_size));
	define("DYN_FLOATS", toString(dynamic_count));
	define("USE_DOUBLE", double_precision ? "1" : "0");
	define("NEED_CRACKLE_INTERNAL", need_crackle ? "1" : "0");
	define("NEED_CRACKLE_OLD_INTERNAL", need_crackle_old ? "1" : "0");
	return options;
}

// Does nothing without a histogram, leaving earlier buffers and counts as they were. Kernels bound
// before this call still refer to the old buffers until bindKernels runs again.
void OpenCLRenderer::allocateBuffers()
{
	Histogram* histogram = thread->getHistogram();
	if(!histogram)
		return;
	pass_start = 0;
	samples_since_clear = 0;
	samples_since_allocation = 0;
	failed_samples = 0;
	pending_iterations = 0.0;
	pending_plotted = 0.0;
	counter_block.resize(COUNTER_BYTES / sizeof(float));
	// Stays 0 until both allocations have succeeded. If one throws, iterate and
	// accumulateIntoHistogram see 0 and return early instead of touching missing buffers.
	accumulation_cells = 0;
	const uint64_t cells = uint64_t(histogram->cellsWide()) * uint64_t(histogram->cellsHigh());
	// Four floats per cell: 1920 x 1080 cells make 2073600 cells and 33177600 bytes.
	const uint64_t bytes = cells * 16;
	checkAllocation(bytes, "accumulation");
	accumulation_buffer.alloc(context, size_t(bytes), CL_MEM_READ_WRITE);
	counter_buffer.alloc(context, COUNTER_BYTES, CL_MEM_READ_WRITE);
	accumulation_cells = cells;
}

void OpenCLRenderer::buildKernelArgs()
{
	const Histogram* histogram = thread->getHistogram();
	const RenderControl* control = thread->getControl();
	kernel_args.histo_xres = histogram ? int32_t(histogram->cellsWide()) : 0;
	kernel_args.histo_yres = histogram ? int32_t(histogram->cellsHigh()) : 0;
	kernel_args.frame = 0;
	kernel_args.exposure_shape = uint32_t(control->exposure_shape.load());
	kernel_args.render_time = float(control->render_time.load());
	kernel_args.exposure_time = float(control->exposure_time.load());
	// Overwrites the contents of the existing buffer, so the kernels' bindings stay valid and need
	// no renewal.
	kernel_args_buffer.copyFromHost(queue, &kernel_args);
}

// With rebuild set, emits the full source and compiles it. Without it, the same emission calls
// still run, in the same order, because they fill the builder's static values and advance its
// dynamic slot counter; the text in S and T is then dropped and the existing program is bound to
// the fresh buffers.
void OpenCLRenderer::buildKernelSource(bool rebuild)
{
	WorldNodeIFSRef world = thread->getWorld();
	if(world.isNull())
		throw Lumerin::Exception("The render thread has no world.");
	// The thread's own clone: editors hold the live world's lock, never this one.
	Lock world_lock(world->lock);

	const RenderData& render_data = thread->getRenderData();
	if(render_data.palette.size() < size_t(render_data.palette_size) + 1 || render_data.palette_size == 0)
		throw Lumerin::Exception("The render data has no palette.");
	// palette_size + 1 entries: the lookup reads entries j and j + 1.
	palette_buffer.allocFromHost(context, render_data.palette.data(), (size_t(render_data.palette_size) + 1) * sizeof(PaletteEntry));

	TransformRegistry* registry = thread->getTransformRegistry();
	const RenderControl* control = thread->getControl();
	// A refresh keeps the precision the current program was compiled with, since the size of a
	// real in the dynamic buffer has to match it. A changed setting takes effect only at the next
	// rebuild.
	const bool double_precision = rebuild ? control->opencl_double_precision.load() : use_double;
	WorldNodeIFS& ifs = *world;
	if(ifs.iterators.isNull() || ifs.camera.isNull())
		throw Lumerin::Exception("The IFS has no iterator list or camera.");
	const size_t n = ifs.iterators->children.size();
	if(n == 0)
		throw Lumerin::Exception("The IFS has no iterators.");
	for(size_t i = 0; i < n; ++i)
	{
		const WorldNodeWeightsSelector& sel = *iteratorAt(ifs, i).weights_selector;
		const size_t k = sel.per_iterator_weights.nonNull() ? sel.per_iterator_weights->children.size() : 0;
		// More weights than iterators are accepted and the surplus is ignored: with 3 iterators, a
		// selector with 4 weights uses the first 3.
		if(sel.base_weight.isNull() || k < n)
			throw Lumerin::Exception("The weights selector of iterator " + toString(uint64_t(i)) + " has " + toString(uint64_t(k)) +
									 " weights; the IFS has " + toString(uint64_t(n)) + " iterators.");
	}
	checkVariations(ifs, registry);

	OpenCLSourceBuilder builder(registry, double_precision, rebuild);
	// Slots start with n * n selection thresholds, followed by 3 shader values per iterator. For n
	// = 4 these take slots 0 to 15 and 16 to 27, and the counter starts at 28 plus the reserved
	// slots, so slots counted from here on do not overlap them.
	builder.dynamic_float_counter = uint64_t(n) * n + RESERVED_DYNAMIC_SLOTS + 3 * uint64_t(n);
	if(rebuild)
		builder.virel_sources.push_back(stdlib);
	builder.appendLine("");
	builder.anim_context.time = 0.f;
	builder.anim_context.wrap_anim = ifs.wrap_anim.nonNull() && ifs.wrap_anim->value;
	builder.anim_context.anim_length = ifs.anim_length.nonNull() ? float(ifs.anim_length->value) : 0.f;

	// Selection thresholds: row i from max(0, weight i -> j) x max(0, base weight of j), NaN counting as 0. A row
	// without a positive finite sum chooses uniformly.
	std::string S = "\t{\n";
	// Base weights are emitted once, ahead of the rows, because every row multiplies by the base
	// weight of each target j.
	for(size_t i = 0; i < n; ++i)
	{
		const std::string B = iteratorAt(ifs, i).weights_selector->base_weight->emitOpenCLCode(builder);
		S += "\t\tconst float base_weight_" + toString(uint64_t(i)) + " = fmax(0.0f, (float)" + B + ");\n";
	}
	for(size_t i = 0; i < n; ++i)
	{
		WorldNodeWeightsSelector& sel = *iteratorAt(ifs, i).weights_selector;
		S += "\t\t{\n\t\t\tfloat s = 0;\n";
		for(size_t j = 0; j < n; ++j)
		{
			const std::string W = sel.per_iterator_weights->children[j]->emitOpenCLCode(builder);
			const std::string w = "weight_" + toString(uint64_t(j));
			// fmax already turns a NaN operand into 0, so the isnan test catches the product of 0
			// and infinity. fmin cuts an infinite weight to the largest float, so a single
			// infinite weight still leaves the sum finite; if the sum overflows, the row falls to
			// the uniform branch.
			S += "\t\t\tconst float " + w + "_p = fmax(0.0f, (float)" + W + ") * base_weight_" + toString(uint64_t(j)) + "; const float " +
				 w + " = isnan(" + w + "_p) ? 0.0f : fmin(" + w + "_p, 3.402823466e38f); s += " + w + ";\n";
		}
		S += "\t\t\tif(s > 0.0f && isfinite(s))\n\t\t\t{\n";
		// Running sums are scaled to the 32-bit range. With weights 1 and 3, s is 4 and the first
		// threshold is about 1073741824, a quarter of the range. As a float, 4294967295 rounds up
		// to 4294967296, so the saturating conversion is needed to keep a full sum from
		// overflowing uint.
		S += "\t\t\t\tconst float n = 4294967295.0f / s;\n\t\t\t\ts = weight_0;\n";
		for(size_t k = 0; k + 1 < n; ++k)
			S += "\t\t\t\tdynamic_float_data[" + toString(uint64_t(i * n + k)) + "] = bitCastUIntToReal(convert_uint_sat(s * n)); s += weight_" +
				 toString(uint64_t(k + 1)) + ";\n";
		S += "\t\t\t}\n\t\t\telse\n\t\t\t{\n";
		for(size_t k = 0; k + 1 < n; ++k)
		{
			// Evenly spaced thresholds: n = 4 gives 1073741823, 2147483647 and 3221225471. The
			// division is done here in double, so the device receives plain constants.
			const uint32_t uniform = uint32_t(std::floor(4294967295.0 * double(k + 1) / double(n)));
			S += "\t\t\t\tdynamic_float_data[" + toString(uint64_t(i * n + k)) + "] = bitCastUIntToReal(" + toString(uniform) + "u);\n";
		}
		S += "\t\t\t}\n";
		// The last threshold is always the largest uint, so rounding in the running sum cannot
		// leave the row short of the top of the range. With a single iterator it is the only
		// threshold written.
		S += "\t\t\tdynamic_float_data[" + toString(uint64_t(i * n + n - 1)) + "] = bitCastUIntToReal((uint)4294967295);\n\t\t}\n";
	}
	S += "\t}\n";

	std::string T;
	for(size_t i = 0; i < n; ++i)
	{
		WorldNodeFlam3Shader& shader = *iteratorAt(ifs, i).shader;
		// Must agree with the slot layout reserved above: for n = 4 and i = 2 the three values go
		// to slots 22, 23 and 24.
		const uint64_t slot = uint64_t(n) * n + 3 * uint64_t(i);
		const WorldNodeRealRef values[3] = { shader.palette_index, shader.blend_speed, shader.opacity };
		for(int k = 0; k < 3; ++k)
		{
			if(values[k].isNull())
				throw Lumerin::Exception("The shader of iterator " + toString(uint64_t(i)) + " is incomplete.");
			T += "\tdynamic_float_data[" + toString(slot + k) + "] = " + values[k]->emitOpenCLCode(builder) + ";\n";
		}
	}

	std::vector<std::string> transform_names;
	for(size_t i = 0; i < n; ++i)
		transform_names.push_back(iteratorAt(ifs, i).transform->emitOpenCLCode(builder));

	const std::string decl = getKernelParamDeclaration();
	const std::string args = getKernelArgList();
	if(rebuild)
	{
		builder.appendLine("vec2r applyTransform(vec2r p_in, uint xform_idx, " + decl + ")");
		builder.appendLine("{");
		builder.appendLine("\tswitch (xform_idx)");
		builder.appendLine("\t{");
		for(size_t i = 0; i < n; ++i)
			builder.appendLine("\t\tcase " + toString(uint64_t(i)) + ": return " + transform_names[i] + "(p_in, " + args + ");");
		builder.appendLine("\t}");
		// Reached only for an index without a case; the point is then returned unchanged.
		builder.appendLine("\treturn p_in;");
		builder.appendLine("}");
		builder.appendLine("");
	}

	// Has to come before initDynamicData is written, because that function calls the init
	// functions collected up to that point and C needs them declared first.
	ifs.camera->emitOpenCLCode(builder);

	if(rebuild)
	{
		builder.appendLine("void initDynamicData(" + decl + ")");
		builder.appendLine("{");
		builder.source += S + "\n";
		builder.source += T + "\n";
		for(const std::string& c : builder.init_function_names)
			builder.appendLine("\t" + c + "(" + args + ");");
		builder.appendLine("}");
		builder.appendLine("");
	}

	// Both data buffers exist even when empty (OpenCL has no buffers of size 0).
	std::vector<float> statics = builder.static_float_values;
	if(statics.empty())
		statics.push_back(0.0f);
	static_buffer.allocFromHost(context, statics.data(), statics.size() * sizeof(float));
	// Every sample has its own copy of all dynamic slots: 100 slots in float take 400 bytes per
	// sample, and twice that in double. The counter is final only here, after all nodes have been
	// emitted.
	const uint64_t dynamic_bytes = uint64_t(double_precision ? 8 : 4) * builder.dynamic_float_counter * MAX_PARALLEL_SAMPLES;
	checkAllocation(dynamic_bytes, "dynamic data");
	dynamic_buffer.alloc(context, size_t(dynamic_bytes), CL_MEM_READ_WRITE);

	if(rebuild)
	{
		// Cleared before compiling, so that a failed build leaves iterate idle rather than running
		// kernels of a program that is gone.
		ready = false;
		if(!buildProgram(builder))
			throw Lumerin::Exception("Failed to initialise OpenCL engine");
		// Set only once the build has succeeded, so it describes the program that later refreshes
		// reuse.
		use_double = double_precision;
	}
	else if(program.isNull())
		throw Lumerin::Exception("The OpenCL program has not been built.");
	// Needed in both modes, since the palette, static and dynamic buffers were allocated anew
	// above.
	bindKernels();
	ready = true;
}

// Returns false after printing the reason when Virel rejects the sources or when the program or a
// kernel cannot be created.
bool OpenCLRenderer::buildProgram(OpenCLSourceBuilder& builder)
{
	std::string generated;
	try
	{
		Virel::VMConstructionArgs vm_args;
		setUpConstructionArgs(vm_args, builder);
		vm_args.source_buffers = builder.virel_sources;
		vm_args.entry_point_sigs = builder.virel_entry_sigs;
		Virel::VirtualMachineRef vm = new Virel::VirtualMachine(vm_args);
		Virel::OpenCLCode code;
		vm->buildOpenCLCode(code, {});
		// Struct definitions precede the functions that use them, and the builder's own source
		// comes last because it may call both.
		generated = code.struct_def_code + "\n" + code.function_code + "\n" + builder.source;
	}
	catch(const Virel::BaseException& e)
	{
		consolePrint("virel exception: " + e.what());
		return false;
	}

	// The obfuscator's errors leave unchanged.
	const std::string prelude = obfuscator->processSource(realPrelude(builder.use_double));
	// The prelude must lead, as generated code uses real and vec2r from its first function on. The
	// two kernel texts are joined as they are, so their names must already be in the form the same
	// renaming setting produces.
	const std::string program_source = prelude + *kernel_text_0 + obfuscator->processSource(generated) + *kernel_text_1;
	last_source = program_source;

	const RenderData& render_data = thread->getRenderData();
	std::string build_log;
	try
	{
		const std::string options = buildOptions(*obfuscator, render_data.num_iterators, render_data.palette_size,
			builder.dynamic_float_counter, builder.use_double, builder.need_crackle_internal, builder.need_crackle_old_internal);
		bool cached = false;
		program = program_cache->getProgram(cache_dir, program_source, context, { device }, options, build_log, cached);
		const cl_device_id id = device->opencl_device_id;
		zero_kernel = new OpenCLKernel(program, defineName("zeroKernel"), id);
		rng_kernel = new OpenCLKernel(program, defineName("RNGKernel"), id);
		init_state_kernel = new OpenCLKernel(program, defineName("initStateKernel"), id);
		main_iteration_kernel = new OpenCLKernel(program, defineName("mainIterationKernel"), id);
	}
	catch(const Lumerin::Exception& e)
	{
		consolePrint("fatal exception: " + e.what());
		consolePrint("buildlog: " + build_log);
		try
		{
			// Failing to write the log is only reported, so the build failure itself still reaches
			// the caller as false.
			const std::string path = PlatformUtils::getOrCreateAppDataDirectory("Nebulith") + "/opencl_build_log.txt";
			FileUtils::writeEntireFile(path, "Exception: " + e.what() + "\nBuildlog: \n" + build_log);
			consolePrint("Written OpenCL build log to '" + path + "'.");
		}
		catch(const FileUtils::FileUtilsExcep& f)
		{
			consolePrintError("Error while writing build log: " + f.what());
		}
		catch(const PlatformUtils::PlatformUtilsExcep& f)
		{
			consolePrintError("Error while writing build log: " + f.what());
		}
		// Leaves no half-initialised program behind: a later call without rebuild then throws
		// instead of binding kernels.
		program.reset();
		return false;
	}
	return true;
}

void OpenCLRenderer::bindKernels()
{
	rng_kernel->setKernelArgBuffer(1, qrng_buffer);
	rng_kernel->setKernelArgBuffer(2, sample_state_buffer);

	init_state_kernel->setKernelArgBuffer(0, kernel_args_buffer);
	init_state_kernel->setKernelArgBuffer(1, static_buffer);
	init_state_kernel->setKernelArgBuffer(2, sample_state_buffer);
	init_state_kernel->setKernelArgBuffer(3, dynamic_buffer);

	main_iteration_kernel->setKernelArgBuffer(1, kernel_args_buffer);
	main_iteration_kernel->setKernelArgBuffer(2, static_buffer);
	main_iteration_kernel->setKernelArgBuffer(3, palette_buffer);
	main_iteration_kernel->setKernelArgBuffer(4, sample_state_buffer);
	main_iteration_kernel->setKernelArgBuffer(5, dynamic_buffer);
	main_iteration_kernel->setKernelArgBuffer(6, accumulation_buffer);
	main_iteration_kernel->setKernelArgBuffer(7, counter_buffer);
}

// Only enqueues; errors during execution can surface later, at clFinish or a blocking read. The
// driver picks the work-group size. No wait list is passed, so launches that depend on each other
// rely on the queue running its commands in order.
void OpenCLRenderer::launch(const OpenCLKernelRef& kernel, size_t global_size)
{
	const cl_int result = runtime->clEnqueueNDRangeKernel(queue->command_queue, kernel->kernel, 1, nullptr, &global_size,
		nullptr, 0, nullptr, nullptr);
	if(result != CL_SUCCESS)
		throw Lumerin::Exception("clEnqueueNDRangeKernel failed: " + openCLErrorString(result));
}

void OpenCLRenderer::readBuffer(const OpenCLBuffer& buffer, size_t offset, size_t size, void* dest)
{
	// The read blocks, so dest is filled when the call returns and may be used at once.
	const cl_int result = runtime->clEnqueueReadBuffer(queue->command_queue, buffer.opencl_mem, CL_TRUE, offset, size, dest,
		0, nullptr, nullptr);
	if(result != CL_SUCCESS)
		throw Lumerin::Exception("clEnqueueReadBuffer failed: " + openCLErrorString(result));
}

void OpenCLRenderer::iterate()
{
	if(!ready || accumulation_cells == 0)
		return;
	SobolSequence& sobol = *thread->getSobol();
	{
		// Claims a whole block of sequence indices under the lock, so no other user of next_block
		// gets the same ones. From next_block 0, this pass takes 0 to MAX_PARALLEL_SAMPLES - 1. A
		// pass that fails does not give its block back.
		Lock l(sobol.lock);
		pass_start = sobol.next_block;
		sobol.next_block += MAX_PARALLEL_SAMPLES;
	}
	try
	{
		rng_kernel->setKernelArgUInt(0, uint32_t(pass_start));
		// One work item per Sobol dimension, while the launches after it use one per sample. The
		// order matters: the random numbers go into the sample state, which the init kernel and
		// then the iteration kernel are bound to.
		launch(rng_kernel, SobolSequence::NUM_DIMENSIONS);
		launch(init_state_kernel, MAX_PARALLEL_SAMPLES);
		for(uint32_t L = 0; L < NUM_LAUNCHES; ++L)
		{
			// Each launch receives the index of its first iteration: 0, ITER_DEPTH, 2 * ITER_DEPTH
			// and so on. Splitting a pass this way keeps single launches short.
			main_iteration_kernel->setKernelArgUInt(0, ITER_DEPTH * L);
			launch(main_iteration_kernel, MAX_PARALLEL_SAMPLES);
		}
		const cl_int finished = runtime->clFinish(queue->command_queue);
		if(finished != CL_SUCCESS)
			throw Lumerin::Exception("clFinish failed: " + openCLErrorString(finished));
	}
	catch(const Lumerin::Exception&)
	{
		failed_samples += MAX_PARALLEL_SAMPLES;
		throw;
	}
	// Counted only after clFinish reports success, so samples of a failed pass appear in
	// failed_samples alone.
	samples_since_clear += MAX_PARALLEL_SAMPLES;
	samples_since_allocation += MAX_PARALLEL_SAMPLES;

	// The pass's counts reach the sampling level at once, as the CPU threads' do; its cells wait for the next
	// accumulateIntoHistogram.
	double iterations, plotted;
	readCounters(iterations, plotted);
	// Assigned rather than added, because the counter buffer is zeroed only by clearAccumulation
	// and its sums already cover the earlier passes.
	pending_iterations = iterations;
	pending_plotted = plotted;
}

void OpenCLRenderer::readCounters(double& iterations, double& plotted)
{
	readBuffer(counter_buffer, 0, COUNTER_BYTES, counter_block.data());
	iterations = 0.0;
	plotted = 0.0;
	for(uint32_t s = 0; s < MAX_PARALLEL_SAMPLES; ++s)
	{
		// Counters come in pairs: sample 3 has its iterations at index 6 and its plotted count at
		// 7. They are summed in double because a float total would stop registering steps of 1
		// beyond 16777216.
		iterations += double(counter_block[2 * s]);
		plotted += double(counter_block[2 * s + 1]);
	}
}

void OpenCLRenderer::accumulateIntoHistogram()
{
	if(samples_since_clear.load() == 0)
		return;
	Histogram* histogram = thread->getHistogram();
	// Only into cells of the size the buffers were made for.
	if(!histogram || !histogram->cells || accumulation_cells == 0 ||
		uint64_t(histogram->cellsWide()) * histogram->cellsHigh() != accumulation_cells)
		return;

	// Chunks are added as they are read. After a failed read the device buffers are cleared anyway, so that the
	// chunks already added are never added a second time.
	try
	{
		const HistogramCell* chunk = reinterpret_cast<const HistogramCell*>(read_back.data());
		for(uint64_t start = 0; start < accumulation_cells; start += CHUNK_CELLS)
		{
			// The last chunk may be shorter than CHUNK_CELLS. read_back must hold a full chunk of
			// 16-byte cells, and HistogramCell must have that same size for the cast to be right.
			const size_t count = size_t(std::min<uint64_t>(CHUNK_CELLS, accumulation_cells - start));
			readBuffer(accumulation_buffer, size_t(start) * 16, count * 16, read_back.data());
			// Taken after the blocking read, so others wait for the lock only while cells are
			// added, not during the transfer.
			Lock l(histogram->accumulation_lock);
			for(size_t i = 0; i < count; ++i)
				histogram->addToCell(size_t(start) + i, chunk[i].v);
		}
		double iterations, plotted;
		readCounters(iterations, plotted);
		histogram->addDeviceTotals(iterations, plotted);
	}
	catch(const Lumerin::Exception&)
	{
		clearAccumulation();
		throw;
	}
	clearAccumulation();
}

void OpenCLRenderer::clearAccumulation()
{
	pending_iterations = 0.0;
	pending_plotted = 0.0;
	// With no cells or no kernel there is nothing to launch, so only the counts are reset.
	if(accumulation_cells == 0 || zero_kernel.isNull())
	{
		samples_since_clear = 0;
		return;
	}
	zero_kernel->setKernelArgBuffer(0, accumulation_buffer);
	// One work item per float, hence four per cell. Rebinding argument 0 before this launch has
	// finished is fine, because OpenCL captures argument values when a kernel is enqueued.
	launch(zero_kernel, size_t(accumulation_cells) * 4);
	zero_kernel->setKernelArgBuffer(0, counter_buffer);
	launch(zero_kernel, COUNTER_BYTES / 4);
	const cl_int finished = runtime->clFinish(queue->command_queue);
	if(finished != CL_SUCCESS)
		throw Lumerin::Exception("clFinish failed: " + openCLErrorString(finished));
	samples_since_clear = 0;
}
