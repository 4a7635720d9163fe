// The whole Virel program as OpenCL C: type definitions, constructors, the built-in text and the definitions.

#include "lang/vm/VirtualMachine.h"

#include "lang/ast/OpenCLEmitParams.h"
#include "lang/vm/FunctionDefinition.h"

namespace Virel
{

namespace
{

// Words that identifiers of a Virel program could collide with in the generated text.
// buildOpenCLCode copies them into opencl_c_keywords, which the structure emitters receive. A
// macro or type added to the surrounding kernel source belongs in the second group.
const char* const reserved_words[] = { "__OPENCL_VERSION__", "__FILE__", "__LINE__", "auto", "enum", "break", "extern", "case", "float", "char", "for",
	"const", "goto", "continue", "if", "default", "inline", "do", "int", "double", "long", "else", "register", "restrict", "return", "short", "signed",
	"sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void", "volatile", "while", "_Bool", "_Complex", "_Imaginary", "half",
	"image2d_t", "image3d_t", "image2d_array_t", "image1d_t", "image1d_buffer_t", "image1d_array_t", "image2d_depth_t", "image2d_array_depth_t",
	"sampler_t", "queue_t", "ndrange_t", "clk_event_t", "reserve_id_t", "event_t", "cl_mem_fence_flags", "__global", "global", "__local", "local",
	"__constant", "constant", "__private", "private", "__kernel", "kernel", "__read_only", "read_only", "__write_only", "write_only", "__read_write",
	"read_write", "uniform", "pipe",
	// Type names, constants and macros of OpenCL C and of the kernel source the program is placed in.
	"bool", "uchar", "ushort", "uint", "ulong", "size_t", "ptrdiff_t", "intptr_t", "uintptr_t", "true", "false", "NULL", "INFINITY", "NAN", "INT_MIN",
	"INT_MAX", "real", "vec2r", "as_real", "REAL_IS_FLOAT", "REAL_IS_DOUBLE", "ITER_DEPTH", "MAX_PARALLEL_SAMPLES", "NUM_ITERATORS", "PAL_VALUES",
	"DYN_FLOATS", "USE_DOUBLE", "NEED_CRACKLE_INTERNAL", "NEED_CRACKLE_OLD_INTERNAL" };

// Combined with vector_widths into the OpenCL vector type names, 10 element types by 5 widths:
// "float" and 4 give float4. The double names are reserved even when the device has no double
// support.
const char* const vector_elem_names[] = { "char", "uchar", "short", "ushort", "int", "uint", "long", "ulong", "float", "double" };
const int vector_widths[] = { 2, 3, 4, 8, 16 };

// The pieces of one OpenCL C function, joined by BuiltInText::add. The name reads as a Virel
// signature with each bracket, comma and space turned into an underscore: mod(float, float)
// becomes mod_float__float_, and floatNaN() becomes floatNaN__. Overloads need this, since OpenCL
// C does not let user functions share a name.
struct BuiltInTextFunction
{
	const char* result;
	const char* name;
	const char* params;
	// The statements without their braces, which add supplies.
	const char* body;
};

// mod and truncateToInt compute what compiled CPU code computes: an integer mod by zero gives x (a zero divisor
// can kill the host process on a CPU device), a NaN or out-of-range truncation gives INT_MIN, and the float mod of
// a negative x never reaches y.
const BuiltInTextFunction float_functions[] = {
	{ "float", "toFloat_int_", "int x", "return (float)x;" },
	{ "float", "toFloat_uint_", "uint x", "return (float)x;" },
	{ "int", "truncateToInt_float_", "float x", "return (x >= -2147483648.0f && x < 2147483648.0f) ? (int)x : INT_MIN;" },
	{ "int8", "truncateToInt_vector_float__8__", "float8 v", "return select((int8)(INT_MIN), convert_int8(v), (v >= (float8)(-2147483648.0f)) && (v < (float8)(2147483648.0f)));" },
	{ "long", "toInt_opaque_", "void* p", "return (long)p;" },
	{ "int", "toInt32_int64_", "long x", "return (int)x;" },
	{ "long", "toInt64_int_", "int x", "return (long)x;" },
	{ "bool", "isFinite_float_", "float x", "return isfinite(x);" },
	{ "bool", "isNaN_float_", "float x", "return isnan(x);" },
	{ "bool", "isNAN_float_", "float x", "return isnan(x);" },
	{ "float", "mod_float__float_", "float x, float y", "if(x >= 0) return fmod(x, y); const float z = y - fmod(-x, y); return (z < y || z > y) ? z : 0.f;" },
	{ "int", "mod_int__int_", "int x, int y", "return (uint)y == 0u ? x : (int)((uint)x % (uint)y);" },
	{ "float", "_frem__float__float_", "float x, float y", "return fmod(x, y);" },
	{ "float", "floatNaN__", "", "return nan((uint)0);" },
	{ "float", "dot1_vector_float__2___vector_float__2__", "float2 a, float2 b", "return a.x * b.x;" },
	{ "float", "dot2_vector_float__2___vector_float__2__", "float2 a, float2 b", "return a.x * b.x + a.y * b.y;" },
	{ "float", "dot1_vector_float__4___vector_float__4__", "float4 a, float4 b", "return a.x * b.x;" },
	{ "float", "dot2_vector_float__4___vector_float__4__", "float4 a, float4 b", "return a.x * b.x + a.y * b.y;" },
	{ "float", "dot3_vector_float__4___vector_float__4__", "float4 a, float4 b", "return a.x * b.x + a.y * b.y + a.z * b.z;" },
	{ "float", "dot4_vector_float__4___vector_float__4__", "float4 a, float4 b", "return dot(a, b);" },
	{ "bool", "__compare_equal_vector_float__2___vector_float__2__", "float2 a, float2 b", "return all(a == b);" },
	{ "bool", "__compare_equal_vector_float__4___vector_float__4__", "float4 a, float4 b", "return all(a == b);" },
	{ "bool", "__compare_equal_vector_float__8___vector_float__8__", "float8 a, float8 b", "return all(a == b);" },
	{ "bool", "__compare_not_equal_vector_float__2___vector_float__2__", "float2 a, float2 b", "return any(a != b);" },
	{ "bool", "__compare_not_equal_vector_float__4___vector_float__4__", "float4 a, float4 b", "return any(a != b);" },
	{ "bool", "__compare_not_equal_vector_float__8___vector_float__8__", "float8 a, float8 b", "return any(a != b);" },
};

// Kept apart from float_functions because the text may name the double type only where the device
// supports it. In the vector truncation the comparison of double8 values yields a long8 mask,
// while select on int8 needs an int8 mask; convert_int8 narrows it and keeps -1 as -1, so the top
// bit that select tests survives. The float8 version gets an int8 mask directly. In mod, x = -1
// and y = 4 give 4 - 1 = 3, while x = -4 gives z = 4, equal to y, and so 0.
const BuiltInTextFunction double_functions[] = {
	{ "double", "toDouble_int_", "int x", "return (double)x;" },
	{ "int", "truncateToInt_double_", "double x", "return (x >= -2147483648.0 && x < 2147483648.0) ? (int)x : INT_MIN;" },
	{ "int8", "truncateToInt_vector_double__8__", "double8 v", "return select((int8)(INT_MIN), convert_int8(v), convert_int8((v >= (double8)(-2147483648.0)) && (v < (double8)(2147483648.0))));" },
	{ "double", "mod_double__double_", "double x, double y", "if(x >= 0) return fmod(x, y); const double z = y - fmod(-x, y); return (z < y || z > y) ? z : 0.0;" },
	{ "double", "_frem__double__double_", "double x, double y", "return fmod(x, y);" },
	{ "bool", "isFinite_double_", "double x", "return isfinite(x);" },
	{ "bool", "isNaN_double_", "double x", "return isnan(x);" },
	{ "bool", "isNAN_double_", "double x", "return isnan(x);" },
	{ "double", "doubleNaN__", "", "return nan((ulong)0);" },
	{ "double", "dot1_vector_double__2___vector_double__2__", "double2 a, double2 b", "return a.x * b.x;" },
	{ "double", "dot2_vector_double__2___vector_double__2__", "double2 a, double2 b", "return a.x * b.x + a.y * b.y;" },
	{ "double", "dot1_vector_double__4___vector_double__4__", "double4 a, double4 b", "return a.x * b.x;" },
	{ "double", "dot2_vector_double__4___vector_double__4__", "double4 a, double4 b", "return a.x * b.x + a.y * b.y;" },
	{ "double", "dot3_vector_double__4___vector_double__4__", "double4 a, double4 b", "return a.x * b.x + a.y * b.y + a.z * b.z;" },
	{ "double", "dot4_vector_double__4___vector_double__4__", "double4 a, double4 b", "return dot(a, b);" },
	{ "bool", "__compare_equal_vector_double__2___vector_double__2__", "double2 a, double2 b", "return all(a == b);" },
	{ "bool", "__compare_equal_vector_double__4___vector_double__4__", "double4 a, double4 b", "return all(a == b);" },
	{ "bool", "__compare_equal_vector_double__8___vector_double__8__", "double8 a, double8 b", "return all(a == b);" },
	{ "bool", "__compare_not_equal_vector_double__2___vector_double__2__", "double2 a, double2 b", "return any(a != b);" },
	{ "bool", "__compare_not_equal_vector_double__4___vector_double__4__", "double4 a, double4 b", "return any(a != b);" },
	{ "bool", "__compare_not_equal_vector_double__8___vector_double__8__", "double8 a, double8 b", "return any(a != b);" },
};

// Written in front of each group of functions that would otherwise print, so it can occur up to
// three times in one program.
const char* const printf_note = "// NOTE: printf calls have been disabled as emit_opencl_printf_calls vm arg is false.\n";

// Builds the prelude text and the set of function names side by side, so that the set matches the
// functions added through add.
struct BuiltInText
{
	std::string text;
	// Not owned: the caller's set, which must outlive this object.
	std::unordered_set<std::string>* names;

	void add(const BuiltInTextFunction& f)
	{
		// For example, the first entry of float_functions becomes "float toFloat_int_(int x) {
		// return (float)x; }" on a line of its own.
		text += std::string(f.result) + " " + f.name + "(" + f.params + ") { " + f.body + " }\n";
		names->insert(f.name);
	}

	// Taking the array by reference lets N be deduced, so a table can grow without a count to keep
	// in step.
	template <size_t N>
	void add(const BuiltInTextFunction (&functions)[N])
	{
		for(const BuiltInTextFunction& f : functions)
			add(f);
	}
};

// The prelude, in its fixed order; the names of the functions it defines go into the set.
std::string builtInText(const VMConstructionArgs& args, std::unordered_set<std::string>& names)
{
	BuiltInText b{ std::string(), &names };
	b.text = "// Virel built-in functions \n";
	// Compiled CPU code does not fuse a * b + c into one rounding; neither may the device.
	b.text += "#pragma OPENCL FP_CONTRACT OFF\n";
	b.add(float_functions);

	// Both branches define the same three names, so emitted calls compile whatever the flag says;
	// without printing, the functions just hand back their argument.
	const bool print = args.emit_opencl_printf_calls;
	if(print)
	{
		b.add({ "float", "print_bool_", "bool x", "printf((__constant char *)(x ? \"true\\n\" : \"false\\n\")); return x;" });
		b.add({ "float", "print_float_", "float x", "printf((__constant char *)\"%1.7f\\n\", x); return x;" });
		b.add({ "int", "print_int_", "int x", "printf((__constant char *)\"%i\\n\", x); return x;" });
	}
	else
	{
		b.text += printf_note;
		b.add({ "float", "print_bool_", "bool x", "return x;" });
		b.add({ "float", "print_float_", "float x", "return x;" });
		b.add({ "int", "print_int_", "int x", "return x;" });
	}

	// Without double support neither the functions nor their names are added, so the name set
	// tells the emitters what this particular prelude offers.
	if(args.opencl_double_support)
	{
		b.add(double_functions);
		if(print)
			b.add({ "double", "print_double_", "double x", "printf((__constant char *)\"%f\\n\", x); return x;" });
		else
		{
			b.text += printf_note;
			b.add({ "double", "print_double_", "double x", "return x;" });
		}
	}

	// The same argument is copied into OpenCLEmitParams by buildOpenCLCode, so the macro exists
	// exactly when the emitters are told to write asserts.
	if(args.emit_in_bound_asserts)
	{
		// A macro, because #expr, __FILE__ and __LINE__ must be taken where the assert stands;
		// inside the function they would describe the function itself.
		b.text += "#define virelAssert(expr) doVirelAssert(expr, #expr, __FILE__, __LINE__)\n\n";
		if(!print)
			b.text += printf_note;
		// With printing off the body is empty, but macro and function remain, so code containing
		// asserts still compiles.
		b.text += "inline void doVirelAssert(bool val, const __constant char* message, const __constant char* file, unsigned int line)";
		b.text += print ? " { if(!val) printf((__constant char *)\"!!! virel assert failed: %s, file %s, line %i\\n\", message, file, line); }\n" : " {}\n";
	}

	// The functions on real follow the width chosen for it: float versions when real is float,
	// double versions when it is double and the device supports that. In the remaining case,
	// double without support, neither is defined.
	if(!args.real_is_double)
	{
		b.add({ "float", "toReal_int_", "int x", "return (float)x;" });
		b.add({ "float", "realNaN__", "", "return nan((uint)0);" });
	}
	else if(args.opencl_double_support)
	{
		b.add({ "double", "toReal_int_", "int x", "return (double)x;" });
		b.add({ "double", "realNaN__", "", "return nan((ulong)0);" });
	}
	b.text += "// End Virel built-in functions\n";
	return b.text;
}

} // namespace

// Emits the function bodies first, although they come last in the text, because emission records
// in params the tuple types used and the file-scope code needed. Types and constructors are
// generated from those records, and the pieces are then joined in the order the OpenCL C compiler
// has to read them.
void VirtualMachine::buildOpenCLCode(OpenCLCode& code_out, const std::vector<TypeRef>& extra_tuple_types) const
{
	// Cleared at once and filled only at the very end, so an exception from an emitter leaves both
	// strings empty rather than half written.
	code_out.struct_def_code.clear();
	code_out.function_code.clear();

	OpenCLEmitParams params;
	for(const char* w : reserved_words)
		params.opencl_c_keywords.insert(w);
	for(const char* e : vector_elem_names)
		for(int n : vector_widths)
			params.opencl_c_keywords.insert(e + std::to_string(n));
	params.emit_comments = args.emit_comments;
	params.emit_in_bound_asserts = args.emit_in_bound_asserts;
	// Has to precede the emission of any definition: it fills builtin_text_functions, which the
	// emitters receive with params.
	const std::string built_in_text = builtInText(args, params.builtin_text_functions);

	// Program functions.
	std::string top_level;
	for(const ASTNodeRef& node : function_table.top_level_defs)
	{
		if(node->node_type == FunctionDefinitionType)
		{
			FunctionDefinition& def = static_cast<FunctionDefinition&>(*node);
			// A generic function has no concrete parameter types to write out, and a definition
			// with a built-in implementation has no Virel body to translate.
			if(def.isGenericFunction() || def.built_in_func_impl.nonNull())
				continue;
			// No body is written for an external function, but the tuples in its signature are
			// recorded, so that their types are defined even if no emitted function mentions them.
			if(def.external_function.nonNull())
			{
				for(const TypeRef& t : def.sig.param_types)
					if(t->kind == Type::TupleTypeKind)
						params.tuple_types_used.insert(t);
				// Can be null, hence the test before its kind is read.
				const TypeRef r = def.returnType();
				if(r.nonNull() && r->kind == Type::TupleTypeKind)
					params.tuple_types_used.insert(r);
				continue;
			}
			top_level += def.emitOpenCLCode(params) + "\n";
		}
		else if(node->node_type == NamedConstantType)
			top_level += node->emitOpenCLCode(params) + "\n";
	}
	// Must also come before the tuple types are gathered below, since emitting these bodies can
	// add to params as well.
	for(const FunctionDefinitionRef& def : function_table.anon_func_defs)
		top_level += def->emitOpenCLCode(params) + "\n";

	// Type definitions and constructors.
	std::string structs = args.emit_comments ? "// OpenCL structure definitions for Virel structs and tuples, from VirtualMachine::buildOpenCLCode()\n" : "";
	std::string constructors = "// Constructor OpenCL code, from VirtualMachine::buildOpenCLCode()\n";
	// Tuples reach the output by three routes: as a dependency of a structure, through use in
	// emitted code, and as an extra type from the caller. Inserting into this set succeeds only
	// the first time, which prevents a second definition of the same struct, an error in C.
	TypeRefSet defined_tuples;
	for(const Reference<StructureType>& st : named_types)
	{
		// A C struct needs complete member types, so the tuples a structure depends on are defined
		// right before it. The structures themselves follow in parse order.
		for(const TypeRef& tuple : st->getDependencyTupleTypes())
			if(defined_tuples.insert(tuple).second)
				structs += static_cast<const TupleType&>(*tuple).getOpenCLCDefinition(args.emit_comments);
		structs += st->getOpenCLCDefinition(params.opencl_c_keywords);
		constructors += st->getOpenCLCConstructor(params.opencl_c_keywords, args.emit_comments);
	}
	// The structures holding the captured variables of anonymous functions follow the named ones,
	// which a captured value may have as its type.
	for(const FunctionDefinitionRef& def : function_table.anon_func_defs)
		structs += static_cast<const StructureType&>(*def->getCapturedVarStructLLVMType()).getOpenCLCDefinition(params.opencl_c_keywords);
	// Copied into a vector so that the caller's extra types can be appended; they take the same
	// path as the used ones and are defined even if nothing mentions them.
	std::vector<TypeRef> tuples(params.tuple_types_used.begin(), params.tuple_types_used.end());
	tuples.insert(tuples.end(), extra_tuple_types.begin(), extra_tuple_types.end());
	for(const TypeRef& tuple : tuples)
		if(defined_tuples.insert(tuple).second)
		{
			structs += static_cast<const TupleType&>(*tuple).getOpenCLCDefinition(args.emit_comments);
			constructors += static_cast<const TupleType&>(*tuple).getOpenCLCConstructor(args.emit_comments);
		}

	// Kept separate from the functions, so the caller can place the types ahead of its own code
	// and the functions after it.
	code_out.struct_def_code = structs;
	// C requires a declaration before use, so the order matters: constructors and built-ins, which
	// later code calls, come first, then the file-scope pieces collected during emission, and last
	// the program's own definitions.
	code_out.function_code = "\n// Constructor code:\n " + constructors + "\n// Built-in func code:\n" + built_in_text + "\n// File-scope code:\n" +
		params.file_scope_code + "\n// File-scope func defs:\n" + params.file_scope_func_defs + "\n// Top level defs:\n" + top_level;
}

} // namespace Virel
