// OpenCL C forms of function definitions, calls and the iterate loop.

#include "lang/vm/FunctionsOpenCL.h"

#include "lang/ast/BracketLiterals.h"
#include "lang/ast/OpenCLEmitParams.h"
#include "lang/ast/OpenCLTypes.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/IterateBuiltInFunc.h"
#include "lang/vm/RuntimeExternals.h"
#include "utils/StringUtils.h"

#include <unordered_set>

namespace Virel
{

namespace
{

// A plain char pointer, so a site that appends a string literal first wraps it in std::string: two
// char pointers cannot be added.
const char* const emit_error = "Error while emitting OpenCL C: ";

// A variable that holds the enclosing function's argument itself (arriving as a pointer for aggregates), not a
// captured copy of it.
bool isOwnArgumentVariable(const ASTNode& node)
{
	return isArgumentVariable(node) && !static_cast<const Variable&>(node).isCaptured();
}

// Selects the types for which abs, min and max become fabs, fmin and fmax. An unknown (null) type
// counts as not real, so the caller falls through to its general path.
bool isRealOrRealVector(const TypeRef& t)
{
	if(t.isNull())
		return false;
	if(t->kind == Type::FloatKind || t->kind == Type::DoubleKind)
		return true;
	if(t->kind != Type::VectorTypeKind)
		return false;
	const uint32_t e = static_cast<const VectorType&>(*t).elem_type->kind;
	return e == Type::FloatKind || e == Type::DoubleKind;
}

// The caller must already have checked that argument i exists. Only a literal node is accepted: a
// sum of two literals that is still an operator node is refused.
int64_t intLiteralArg(const FunctionExpression& call, size_t i, const std::string& message)
{
	const ASTNode& arg = *call.argument_expressions[i];
	if(arg.node_type != IntLiteralType)
		throw ExceptionWithPosition(emit_error + message, errorContext(call));
	return static_cast<const IntLiteral&>(arg).value;
}

// OpenCL C names vector lanes .s0 to .sF, one hexadecimal digit each, hence the limit of 15 and
// the single character returned.
std::string swizzleDigit(int64_t k, const FunctionExpression& call)
{
	if(k < 0 || k > 15)
		throw ExceptionWithPosition(std::string(emit_error) + "elem() function has invalid index: " + std::to_string(k), errorContext(call));
	return std::string(1, hexDigitChar((int)k));
}

} // namespace

std::string openCLArgumentDeclaration(OpenCLEmitParams& params, const TypeRef& type, const std::string& name, const ASTNode& node)
{
	const std::string type_name = openCLTypeName(params, type, node);
	const std::string safe = makeOpenCLCSafeName(params.opencl_c_keywords, name);
	if(!type->OpenCLPassByPointer())
		return "const " + type_name + " " + safe;
	// The last const fixes the pointer itself, the first one the value behind it. The blank is
	// joined to the address space so that an empty one adds nothing.
	return "const " + (type->address_space.empty() ? std::string() : type->address_space + " ") + type_name + "* const " + safe;
}

// Returns the text to place in the call. Values go in as they are; for a type passed by pointer
// the text must be an address, so anything that is neither an argument nor a let variable is first
// stored in a named temporary in the enclosing block.
std::string emitOpenCLArgument(OpenCLEmitParams& params, ASTNode& arg, const FunctionDefinition& callee, const std::string& arg_name)
{
	const TypeRef t = arg.type();
	if(t.isNull() || !t->OpenCLPassByPointer())
		return arg.emitOpenCLCode(params);
	if(isOwnArgumentVariable(arg))
		return arg.emitOpenCLCode(params); // Already a pointer.
	// A let variable is a named local holding the value, so its address can be taken directly
	// without a copy.
	if(arg.node_type == VariableType && static_cast<const Variable&>(arg).binding_type == LetVariable)
		return "&" + arg.emitOpenCLCode(params);
	const std::string name = arg_name + "_arg_" + params.takeUID();
	// Emitted before the declaration below is appended, because the argument may append
	// temporaries of its own. For f(g(h(x))) with structures throughout, the temporary for h(x)
	// has to stand above the one whose initialiser calls g.
	const std::string code = arg.emitOpenCLCode(params);
	std::string s = params.emit_comments ? "// arg for " + callee.sig.toString() + ":\n" : std::string();
	s += openCLTypeName(params, t, arg) + " " + name + " = " + code + ";\n";
	appendToInnermostBlock(params, s);
	return "&" + name;
}

bool isOpenCLBuiltInMathFunction(const FunctionDefinition& def)
{
	static const std::unordered_set<std::string> names = { "sign", "clamp", "acos", "acosh", "acospi", "asin", "asinh", "asinpi", "atan", "atan2",
		"atanh", "atanpi", "atan2pi", "cbrt", "ceil", "copysign", "cos", "cosh", "cospi", "erfc", "erf", "exp", "exp2", "exp10", "expm1", "fabs",
		"fdim", "floor", "fma", "fmax", "fmin", "fmod", "frexp", "hypot", "ilogb", "ldexp", "lgamma", "lgamma_r", "log", "log2", "log10", "log1p",
		"logb", "mad", "modf", "nan", "nextafter", "pow", "pown", "powr", "remainder", "remquo", "rint", "rootn", "round", "rsqrt", "sin", "sincos",
		"sinh", "sinpi", "sqrt", "tan", "tanh", "tanpi", "tgamma", "cross", "dot", "distance", "length", "normalize", "fast_distance", "fast_length",
		"fast_normalize" };
	// The name alone does not decide: a function called length over a tuple is not OpenCL C's
	// length. A vector passes whatever its element type, and a definition without parameters is
	// judged by name only.
	for(const TypeRef& t : def.sig.param_types)
		if(t.isNull() || !(t->kind == Type::FloatKind || t->kind == Type::DoubleKind || t->kind == Type::IntKind || t->kind == Type::VectorTypeKind))
			return false;
	return names.count(def.sig.name) != 0;
}

// FunctionDefinition

std::string FunctionDefinition::emitOpenCLCode(OpenCLEmitParams& params)
{
	// The program writes each definition once at file scope; one met inside an expression is a function value.
	if(!params.blocks.empty())
		throw ExceptionWithPosition(std::string(emit_error) + "function values (closures) are not supported in OpenCL C.", errorContext(*this));
	if(body.isNull())
		throw ExceptionWithPosition(std::string(emit_error) + "function " + sig.toString() + " has no body.", errorContext(*this));

	// Built once and used twice, for the prototype and for the definition, so the two cannot
	// disagree.
	std::string head = openCLTypeName(params, returnType(), *this) + " " + sig.symbolName() + "(";
	for(size_t i = 0; i < args.size(); ++i)
		head += (i ? ", " : "") + openCLArgumentDeclaration(params, args[i].type, args[i].name, *this);
	// The captured variables come last, where the loop function written for iterate passes them.
	if(is_anon_func)
		head += (args.empty() ? "" : ", ") + openCLArgumentDeclaration(params, getCapturedVarStructLLVMType(), "cap_var_struct", *this);
	head += ")";
	// The prototype lets functions call each other whatever the order in which their definitions
	// are written.
	params.file_scope_code += head + ";\n";

	std::string s = head + "\n{\n";
	// Collects the statements that the body's expression needs before it, such as argument
	// temporaries and bounds asserts. They are written out ahead of the return statement.
	params.blocks.push_back(std::string());
	std::string e;
	try
	{
		e = body->emitOpenCLCode(params);
	}
	catch(...)
	{
		// Keeps the block stack balanced on failure. A leftover entry would make the next
		// definition look like one met inside an expression, and it would be refused as a closure.
		params.blocks.pop_back();
		throw;
	}
	// The indentation comes from the stack depth, so this must run before the pop: depth 1 here,
	// giving one tab.
	appendTabbed(s, params.blocks.back(), (int)params.blocks.size());
	params.blocks.pop_back();
	const TypeRef body_type = body->type();
	// The function returns by value, but its own aggregate argument arrives as a pointer. A
	// function that just returns its structure argument p therefore needs "return *p;".
	const bool deref = isOwnArgumentVariable(*body) && body_type.nonNull() && body_type->OpenCLPassByPointer();
	s += std::string("\treturn ") + (deref ? "*" : "") + e + ";\n";
	return s + "}\n";
}

// FunctionExpression

std::string FunctionExpression::emitOpenCLCode(OpenCLEmitParams& params)
{
	const std::string& name = static_function_name;
	const size_t num_args = argument_expressions.size();
	const TypeRef arg0_type = num_args > 0 ? argument_expressions[0]->type() : TypeRef();
	// The fallback for a missing or untyped first argument is a kind that matches none of the
	// vector, array and tuple tests below.
	const uint32_t arg0_kind = arg0_type.nonNull() ? arg0_type->kind : Type::TypeParameterKind;
	// Each use emits the argument afresh, including whatever it appends to the enclosing block, so
	// code that needs the text twice usually keeps it in a local.
	const auto argCode = [&](size_t i) { return argument_expressions[i]->emitOpenCLCode(params); };
	FunctionDefinition* const target = static_target_function;
	const BuiltInFunc* const built_in = target ? target->built_in_func_impl.getPointer() : nullptr;
	// ConstructorKind is only a filler when there is no built-in, so tests of this value also
	// check built_in.
	const BuiltInFunc::Kind built_in_kind = built_in ? built_in->builtin_kind : BuiltInFunc::ConstructorKind;

	// This and the other forms recognised by name are handled before the target is required, and
	// they become operators or OpenCL C functions instead of calls to an emitted definition.
	if(name == "elem")
	{
		if(num_args != 2)
			throw ExceptionWithPosition(std::string(emit_error) + "elem() function with != 2 args.", errorContext(*this));
		if(arg0_kind == Type::VectorTypeKind)
		{
			const int64_t k = intLiteralArg(*this, 1, "elem() function with 2nd arg that is not an Int literal.");
			return argCode(0) + ".s" + swizzleDigit(k, *this);
		}
		if(arg0_kind == Type::ArrayKind)
		{
			const std::string b = argCode(1);
			// The assert is a statement of its own ahead of the expression that indexes. For index
			// i and 8 elements it reads virelAssert((i) >= 0 && (i) < 8); the parentheses keep an
			// index made of operators in one piece.
			if(params.emit_in_bound_asserts)
				appendToInnermostBlock(params, "virelAssert((" + b + ") >= 0 && (" + b + ") < " + std::to_string(static_cast<const Array&>(*arg0_type).num_elems) + ");\n");
			return argCode(0) + "[" + b + "]";
		}
		if(arg0_kind == Type::TupleTypeKind)
		{
			const int64_t k = intLiteralArg(*this, 1, "elem(tuple, i) function with 2nd arg that is not an Int literal.");
			// A tuple that is the function's own argument is a pointer, so element 1 is read as
			// ->field_1; a tuple held by value uses .field_1.
			return argCode(0) + (isOwnArgumentVariable(*argument_expressions[0]) ? "->field_" : ".field_") + std::to_string(k);
		}
		throw ExceptionWithPosition(std::string(emit_error) + "elem() function first arg has unsupported type " + (arg0_type.nonNull() ? arg0_type->toString() : "[unknown]"), errorContext(*this));
	}

	if(name == "shuffle")
	{
		if(num_args != 2)
			throw ExceptionWithPosition(std::string(emit_error) + "shuffle() function with != 2 args.", errorContext(*this));
		if(argument_expressions[1]->node_type != VectorLiteralType)
			throw ExceptionWithPosition(std::string(emit_error) + "shuffle() function with 2nd arg that is not a Vector literal.", errorContext(*this));
		const VectorLiteral& mask = static_cast<const VectorLiteral&>(*argument_expressions[1]);
		std::string digits;
		// The lanes are joined into one swizzle: a mask of 3, 2, 1, 0 gives .s3210. They must be
		// literals because a swizzle is part of the source text and cannot be computed at run
		// time.
		for(const ASTNodeRef& e : mask.elements)
		{
			if(e->node_type != IntLiteralType)
				throw ExceptionWithPosition(std::string(emit_error) + "shuffle() function with 2nd arg that does not have an int literal in the vector literal.", errorContext(*this));
			digits += hexDigitChar((int)static_cast<const IntLiteral&>(*e).value);
		}
		return argCode(0) + ".s" + digits;
	}

	// Matches an e followed by digits only, so exp falls through. e3 becomes .s3 on a vector and
	// [3] on an array; the kind test leaves a function named e3 over other types to the ordinary
	// call path.
	if(name.size() >= 2 && name[0] == 'e' && name.find_first_not_of("0123456789", 1) == std::string::npos && (arg0_kind == Type::VectorTypeKind || arg0_kind == Type::ArrayKind))
	{
		const int n = stringToInt(name.substr(1));
		if(arg0_kind == Type::VectorTypeKind)
			return argCode(0) + ".s" + swizzleDigit(n, *this);
		return argCode(0) + "[" + std::to_string(n) + "]";
	}

	// Decided by the kind of the built-in, not by the name, since a field can have the name of
	// some other function. The function name doubles as the field name in the emitted structure.
	if(built_in && built_in_kind == BuiltInFunc::GetFieldKind)
	{
		if(num_args != 1)
			throw ExceptionWithPosition(std::string(emit_error) + "get field function with != 1 args.", errorContext(*this));
		return argCode(0) + (isOwnArgumentVariable(*argument_expressions[0]) ? "->" : ".") + name;
	}

	if(name == "inBounds")
	{
		if(num_args != 2)
			throw ExceptionWithPosition(std::string(emit_error) + "inBounds function with != 2 args.", errorContext(*this));
		uint64_t n;
		if(arg0_kind == Type::VectorTypeKind)
			n = static_cast<const VectorType&>(*arg0_type).num_elems;
		else if(arg0_kind == Type::ArrayKind)
			n = static_cast<const Array&>(*arg0_type).num_elems;
		else
			throw ExceptionWithPosition(std::string(emit_error) + "inBounds arg 1 type must be vector array.", errorContext(*this));
		// The index is emitted once for each comparison, so any temporaries it needs are made
		// separately for each.
		const std::string b0 = argCode(1);
		const std::string b1 = argCode(1);
		// For a vector of 4 and index i this gives ((i >= 0) && (i < 4)).
		return "((" + b0 + " >= 0) && (" + b1 + " < " + std::to_string(n) + "))";
	}

	// OpenCL C's abs takes integers only, so real operands need fabs.
	if(name == "abs" && num_args == 1 && isRealOrRealVector(arg0_type))
		return "fabs(" + argCode(0) + ")";
	// Has to stand before the test by name below, which would otherwise turn the same call into
	// fmin or fmax.
	if(built_in && (built_in_kind == BuiltInFunc::VectorMinKind || built_in_kind == BuiltInFunc::VectorMaxKind) && num_args == 2)
	{
		// Lane by lane as compiled code does: b when it compares below (above) a, else a, so a NaN or a signed zero in
		// a is kept (fmin and fmax would drop the NaN).
		const std::string b = argCode(1);
		const std::string a = argCode(0);
		const std::string op = built_in_kind == BuiltInFunc::VectorMinKind ? " < " : " > ";
		// With a NaN and b 1, min tests 1 < NaN, which is false, and yields the NaN in a. On
		// vectors the comparison gives a mask and ?: selects lane by lane.
		return "((" + b + op + a + ") ? " + b + " : " + a + ")";
	}
	if((name == "min" || name == "max") && num_args == 2 && isRealOrRealVector(arg0_type))
	{
		const std::string b = argCode(1);
		const std::string a = argCode(0);
		return (name == "min" ? "fmin(" : "fmax(") + a + ", " + b + ")";
	}

	if(name == "iterate")
	{
		// The loop function calls f by its symbol, so f must be known now. Two shapes qualify: a
		// variable bound to a global definition, and a function written in place. The latter is
		// taken as a node and not emitted as an expression, which would be refused as a closure.
		FunctionDefinition* f = nullptr;
		if(num_args > 0 && argument_expressions[0]->node_type == VariableType)
		{
			const Variable& v = static_cast<const Variable&>(*argument_expressions[0]);
			if(v.binding_type == BoundToGlobalDefVariable)
				f = v.bound_function;
		}
		else if(num_args > 0 && argument_expressions[0]->node_type == FunctionDefinitionType)
			f = static_cast<FunctionDefinition*>(argument_expressions[0].getPointer());
		if(!f || !built_in || built_in_kind != BuiltInFunc::IterateKind)
			throw ExceptionWithPosition(std::string(emit_error) + "First arg to iterate must be a constant reference to a globally defined function.", errorContext(*this));
		return static_cast<const IterateBuiltInFunc*>(built_in)->emitOpenCLCode(params, *target, *f, argument_expressions);
	}

	// Past this point the call is written by name, so a target is required.
	if(!target)
		throw ExceptionWithPosition(std::string(emit_error) + "calls through function values are not supported in OpenCL C.", errorContext(*this));

	const bool opencl_math = isOpenCLBuiltInMathFunction(*target);
	if(built_in)
	{
		const BuiltInFunc::Kind kind = built_in_kind;
		if(kind == BuiltInFunc::LengthKind)
		{
			// The element count, known from the type (OpenCL C's own length() is the Euclidean norm).
			uint64_t n = 0;
			if(arg0_kind == Type::VectorTypeKind)
				n = static_cast<const VectorType&>(*arg0_type).num_elems;
			else if(arg0_kind == Type::ArrayKind)
				n = static_cast<const Array&>(*arg0_type).num_elems;
			else if(arg0_kind == Type::TupleTypeKind)
				n = static_cast<const TupleType&>(*arg0_type).component_types.size();
			else
				throw ExceptionWithPosition(std::string(emit_error) + target->sig.toString() + " has no OpenCL C form.", errorContext(*this));
			// The argument itself is not emitted; an array of 3 gives ((long)3).
			return "((long)" + std::to_string(n) + ")";
		}
		// OpenCL C's dot accepts at most 4 lanes, so a wider dot product needs one of the built-in
		// text functions.
		const bool wide_dot = kind == BuiltInFunc::DotProductKind && arg0_kind == Type::VectorTypeKind && static_cast<const VectorType&>(*arg0_type).num_elems > 4;
		// A built-in can be emitted in three ways: as a constructor, as OpenCL C's own math
		// function, or through a text function registered under its symbol name. Others are
		// refused here instead of producing a call to an undefined function.
		const bool has_form = kind == BuiltInFunc::ConstructorKind || (opencl_math && !wide_dot) || params.builtin_text_functions.count(target->sig.symbolName());
		if(!has_form)
			throw ExceptionWithPosition(std::string(emit_error) + target->sig.toString() + " has no OpenCL C form.", errorContext(*this));
	}

	// OpenCL C's own functions go by their plain name; others use the symbol name under which
	// their definition is written.
	std::string s = (opencl_math ? target->sig.name : target->sig.symbolName()) + "(";
	for(size_t i = 0; i < num_args; ++i)
	{
		// Only used to name temporaries, so a made-up name such as arg2 will do where the target
		// lists fewer parameters.
		const std::string arg_name = i < target->args.size() ? target->args[i].name : "arg" + std::to_string(i);
		s += (i ? ", " : "") + emitOpenCLArgument(params, *argument_expressions[i], *target, arg_name);
	}
	// After the arguments, whose own refusals (strings) come first.
	if(target->external_function.nonNull() && VirelRuntime::isRuntimeExternal(*target->external_function))
		throw ExceptionWithPosition(std::string(emit_error) + target->sig.toString() + " has no OpenCL C form.", errorContext(*this));
	return s + ")";
}

// IterateBuiltInFunc

std::string IterateBuiltInFunc::emitOpenCLCode(OpenCLEmitParams& params, const FunctionDefinition& iterate_def, FunctionDefinition& f,
	const std::vector<ASTNodeRef>& call_args) const
{
	// Each iterate call gets a loop function of its own, and the result is an expression calling
	// it. The unique number also names the captured variables, so two iterate calls in one
	// function do not clash.
	const std::string u = params.takeUID();
	const std::string s_type = openCLTypeName(params, state_type, f);
	const std::string r_type = openCLTypeName(params, f.returnType(), f);
	// Read in two ways below: when the state is passed by pointer, initial_state is dereferenced
	// and f is given &state; otherwise both are plain values.
	const std::string p = state_type->OpenCLPassByPointer() ? "*" : "";

	// The parameters are the initial state, the invariant values, then the captured variables. The
	// call assembled at the end must keep this order.
	std::string loop = s_type + " iterate_" + u + "(" + openCLArgumentDeclaration(params, state_type, "initial_state", f);
	for(size_t j = 0; j < invariant_data_types.size(); ++j)
		loop += ", " + openCLArgumentDeclaration(params, invariant_data_types[j], "LoopInvariantData" + std::to_string(j), f);
	TypeRef captured_struct_type;
	if(f.is_anon_func)
	{
		captured_struct_type = f.getCapturedVarStructLLVMType();
		loop += ", " + openCLArgumentDeclaration(params, captured_struct_type, "cap_var_struct", f);
	}
	loop += ")\n{\n";
	// A local copy, since initial_state is const and the state changes on each pass.
	loop += "\t" + s_type + " state = " + p + "initial_state;\n";
	loop += "\tint iteration = 0;\n";
	loop += "\twhile(1)\n";
	loop += "\t{\n";
	loop += "\t\t" + r_type + " res = " + f.sig.symbolName() + "(" + (p.empty() ? "" : "&") + "state, iteration";
	for(size_t j = 0; j < invariant_data_types.size(); ++j)
		loop += ", LoopInvariantData" + std::to_string(j);
	if(f.is_anon_func)
		loop += ", cap_var_struct";
	loop += ");\n";
	// f returns a pair: field_0 is the next state and field_1 says whether to go on. On false the
	// field_0 of that same pass is the result, so f runs at least once and its last state is not
	// lost.
	loop += "\t\tif(res.field_1 == false)\n";
	loop += "\t\t\treturn res.field_0;\n";
	loop += "\t\titeration++;\n";
	loop += "\t\tstate = res.field_0;\n";
	loop += "\t}\n";
	loop += "}\n";
	params.file_scope_func_defs += loop;

	if(f.is_anon_func)
	{
		// Filled in the calling block, ahead of the expression that takes its address.
		std::string s = captured_struct_type->OpenCLCType() + " captured_vars_" + u + ";\n";
		const std::vector<Variable*> vars = f.getCapturedVars();
		for(size_t j = 0; j < vars.size(); ++j)
		{
			const TypeRef t = vars[j]->type();
			// The structure holds copies, so an aggregate argument of the enclosing function,
			// which is a pointer there, is dereferenced first.
			const bool deref = vars[j]->binding_type == ArgumentVariable && t.nonNull() && t->OpenCLPassByPointer();
			// Variable j goes to captured_var_j, so the order of getCapturedVars must agree with
			// the fields of the captured structure.
			s += "captured_vars_" + u + ".captured_var_" + std::to_string(j) + " = " + (deref ? "*" : "") +
				makeOpenCLCSafeName(params.opencl_c_keywords, vars[j]->name) + ";\n";
		}
		appendToInnermostBlock(params, s + "\n");
	}

	std::string call = "iterate_" + u + "(";
	// Starts at 1 because argument 0 is the function, already written into the loop by name.
	for(size_t i = 1; i < call_args.size(); ++i)
	{
		const std::string arg_name = i < iterate_def.args.size() ? iterate_def.args[i].name : "arg" + std::to_string(i);
		call += (i > 1 ? ", " : "") + emitOpenCLArgument(params, *call_args[i], iterate_def, arg_name);
	}
	if(f.is_anon_func)
		call += ", &captured_vars_" + u;
	return call + ")";
}

} // namespace Virel
