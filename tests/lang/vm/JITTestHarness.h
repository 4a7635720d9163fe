#pragma once

// Runs Virel programs both through the interpreter and as JIT-compiled code with the same argument texts, and gives
// each result as comparable text: "42", "1.5f" (floats with 9 digits), "0.25" (doubles with 17), "true", "\"abc\"",
// "[1, 2]v" / "]t" / "]a" / "]va" for vectors, tuples, arrays and varrays, "{1, 2.5f}" for structures.
// Shared by the test files of one executable, so everything here is inline.

#include "OpenCLTestHarness.h"
#include "lang/frontend/TypeLowering.h"
#include "lang/vm/InterpreterState.h"
#include "lang/vm/MathExternals.h"
#include "lang/vm/RuntimeLibrary.h"
#include "lang/vm/VirtualMachine.h"

#include <gtest/gtest.h>

#include <llvm/IR/DataLayout.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/Module.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace Virel
{
namespace JITTestHarness
{

inline TypeRef parseTypeName(const std::string& s)
{
	if(s == "int") return new Int(32, true);
	if(s == "int64") return new Int(64, true);
	if(s == "int16") return new Int(16, true);
	if(s == "uint") return new Int(32, false);
	if(s == "uint64") return new Int(64, false);
	if(s == "float") return new Float();
	if(s == "double") return new Double();
	if(s == "bool") return new Bool();
	if(s == "string") return new String();
	ADD_FAILURE() << "unknown type " << s;
	return new Int(32, true);
}

// "f(int, float)" -> signature.
inline FunctionSignature parseSig(const std::string& text)
{
	const size_t open = text.find('(');
	FunctionSignature sig;
	sig.name = text.substr(0, open);
	std::stringstream ss(text.substr(open + 1, text.size() - open - 2));
	std::string part;
	while(std::getline(ss, part, ','))
	{
		while(!part.empty() && part[0] == ' ')
			part.erase(0, 1);
		if(!part.empty())
			sig.param_types.push_back(parseTypeName(part));
	}
	return sig;
}

inline std::string formatFloat(float f)
{
	char buf[64];
	std::snprintf(buf, sizeof(buf), "%.9g", f);
	return std::string(buf) + "f";
}

inline std::string formatDouble(double d)
{
	char buf[64];
	std::snprintf(buf, sizeof(buf), "%.17g", d);
	return buf;
}

inline std::string formatInt(const Int& t, int64_t raw)
{
	if(t.num_bits == 16)
		return t.is_signed ? std::to_string((int16_t)raw) : std::to_string((uint16_t)raw);
	if(t.num_bits == 32)
		return t.is_signed ? std::to_string((int32_t)raw) : std::to_string((uint32_t)raw);
	return std::to_string(raw); // The interpreter keeps 64-bit values signed.
}

// The interpreter's value as text. With a type, ints are read in its width and signedness; without one (null), ints
// are printed as the interpreter stores them, so a value it failed to wrap shows.
inline std::string formatValue(const ValueRef& v, const Type* type)
{
	if(v.isNull())
		return "null";
	switch(v->value_kind)
	{
	case Value::IntValueKind:
		if(type && type->kind == Type::IntKind)
			return formatInt(static_cast<const Int&>(*type), static_cast<const IntValue&>(*v).value);
		return std::to_string(static_cast<const IntValue&>(*v).value);
	case Value::FloatValueKind: return formatFloat(static_cast<const FloatValue&>(*v).value);
	case Value::DoubleValueKind: return formatDouble(static_cast<const DoubleValue&>(*v).value);
	case Value::BoolValueKind: return static_cast<const BoolValue&>(*v).value ? "true" : "false";
	case Value::StringValueKind: return "\"" + static_cast<const StringValue&>(*v).value + "\"";
	case Value::VectorValueKind:
	case Value::ArrayValueKind:
	case Value::VArrayValueKind:
	{
		const std::vector<ValueRef>& e = v->value_kind == Value::VectorValueKind ? static_cast<const VectorValue&>(*v).e
			: (v->value_kind == Value::ArrayValueKind ? static_cast<const ArrayValue&>(*v).e : static_cast<const VArrayValue&>(*v).e);
		const Type* elem_type = nullptr;
		if(type && type->kind == Type::VectorTypeKind) elem_type = static_cast<const VectorType&>(*type).elem_type.getPointer();
		if(type && type->kind == Type::ArrayKind) elem_type = static_cast<const Array&>(*type).elem_type.getPointer();
		if(type && type->kind == Type::VArrayKind) elem_type = static_cast<const VArray&>(*type).elem_type.getPointer();
		std::string s = "[";
		for(size_t i = 0; i < e.size(); ++i)
			s += (i ? ", " : "") + formatValue(e[i], elem_type);
		return s + (v->value_kind == Value::VectorValueKind ? "]v" : (v->value_kind == Value::ArrayValueKind ? "]a" : "]va"));
	}
	case Value::TupleValueKind:
	{
		const std::vector<ValueRef>& e = static_cast<const TupleValue&>(*v).e;
		std::string s = "[";
		for(size_t i = 0; i < e.size(); ++i)
			s += (i ? ", " : "") + formatValue(e[i], type && type->kind == Type::TupleTypeKind ? static_cast<const TupleType&>(*type).component_types[i].getPointer() : nullptr);
		return s + "]t";
	}
	case Value::StructureValueKind:
	{
		std::string s = "{";
		const std::vector<ValueRef>& f = static_cast<const StructureValue&>(*v).fields;
		for(size_t i = 0; i < f.size(); ++i)
			s += (i ? ", " : "") + formatValue(f[i], type && type->kind == Type::StructureTypeKind ? static_cast<const StructureType&>(*type).component_types[i].getPointer() : nullptr);
		return s + "}";
	}
	default: return "value of kind " + std::to_string(v->value_kind);
	}
}

inline ValueRef parseValue(const Type& t, const std::string& s)
{
	switch(t.kind)
	{
	case Type::IntKind: return new IntValue(std::stoll(s), static_cast<const Int&>(t).is_signed);
	case Type::FloatKind: return new FloatValue(std::stof(s));
	case Type::DoubleKind: return new DoubleValue(std::stod(s));
	case Type::BoolKind: return new BoolValue(s == "true");
	default: ADD_FAILURE() << "unsupported argument type"; return ValueRef();
	}
}

// How a program is built.
struct Options
{
	bool real_is_double = true;
	bool math_externals = false;
	bool skip_domain_checks = false;
	bool in_child_process = false; // The compiled code runs in a child process: a crash fails the row, not the tests.
};

inline VMConstructionArgs makeArgs(const std::string& source, const std::vector<FunctionSignature>& entries, bool native, const Options& options = Options())
{
	VMConstructionArgs args;
	args.buildLLVMCode = native;
	args.real_is_double = options.real_is_double;
	args.skip_domain_checks = options.skip_domain_checks;
	if(options.math_externals)
		registerMathExternals(args.external_functions);
	args.source_buffers.push_back(new SourceBuffer("prog", source));
	args.entry_point_sigs = entries;
	return args;
}

// How interpreted int results are printed (see formatValue).
enum class IntResults
{
	AsStored,
	ByResultType
};

inline std::string interpret(VirtualMachine& vm, const FunctionSignature& sig, const std::vector<std::string>& arg_texts, IntResults ints)
{
	const FunctionDefinitionRef def = vm.findDefinition(sig);
	if(def.isNull())
		return "entry point not found";
	InterpreterState state;
	for(size_t i = 0; i < arg_texts.size(); ++i)
		state.argument_stack.push_back(parseValue(*sig.param_types[i], arg_texts[i]));
	state.func_args_start.push_back(0);
	try
	{
		const TypeRef r = def->returnType();
		return formatValue(def->invoke(state), ints == IntResults::ByResultType ? r.getPointer() : nullptr);
	}
	catch(BaseException& e)
	{
		return "eval error: " + e.what();
	}
}

// Native calls of any signature of scalar arguments: the x86-64 convention passes integer-class arguments in the
// integer registers and floating-point ones in the vector registers, each class in its own order, so one pointer
// type with six integer and eight floating-point parameters reaches every such function (extra registers are ignored).
typedef float V4F __attribute__((vector_size(16)));
typedef int32_t V4I __attribute__((vector_size(16)));
typedef double V2D __attribute__((vector_size(16)));

template <typename R, typename F>
inline R callWith(void* code, const int64_t* i, const F* f)
{
	typedef R (*Fn)(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, F, F, F, F, F, F, F, F);
	return reinterpret_cast<Fn>(code)(i[0], i[1], i[2], i[3], i[4], i[5], f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
}

inline std::string formatScalarMemory(const Type& t, const uint8_t* p)
{
	switch(t.kind)
	{
	case Type::IntKind:
	{
		const Int& it = static_cast<const Int&>(t);
		int64_t raw = 0;
		std::memcpy(&raw, p, it.num_bits / 8);
		return formatInt(it, it.num_bits == 64 ? raw : (it.num_bits == 32 ? (int64_t)(int32_t)raw : (int64_t)(int16_t)raw));
	}
	case Type::FloatKind: { float f; std::memcpy(&f, p, 4); return formatFloat(f); }
	case Type::DoubleKind: { double d; std::memcpy(&d, p, 8); return formatDouble(d); }
	case Type::BoolKind: return (*p & 1) ? "true" : "false";
	default: return "?";
	}
}

// A value of type t laid out in memory by compiled code, in the module's data layout.
inline std::string formatMemory(const Type& t, const uint8_t* p, llvm::Module& module)
{
	const llvm::DataLayout& layout = module.getDataLayout();
	if(t.kind == Type::TupleTypeKind || t.kind == Type::StructureTypeKind)
	{
		const std::vector<TypeRef>& members = t.kind == Type::TupleTypeKind ? static_cast<const TupleType&>(t).component_types
																			 : static_cast<const StructureType&>(t).component_types;
		const llvm::StructLayout* sl = layout.getStructLayout(llvm::cast<llvm::StructType>(t.LLVMType(module)));
		std::string s = t.kind == Type::TupleTypeKind ? "[" : "{";
		for(size_t i = 0; i < members.size(); ++i)
			s += (i ? ", " : "") + formatMemory(*members[i], p + sl->getElementOffset((unsigned)i), module);
		return s + (t.kind == Type::TupleTypeKind ? "]t" : "}");
	}
	if(t.kind == Type::ArrayKind)
	{
		const Array& a = static_cast<const Array&>(t);
		const uint64_t stride = layout.getTypeAllocSize(a.elem_type->LLVMType(module)).getFixedSize();
		std::string s = "[";
		for(uint64_t i = 0; i < a.num_elems; ++i)
			s += (i ? ", " : "") + formatMemory(*a.elem_type, p + i * stride, module);
		return s + "]a";
	}
	if(t.kind == Type::VectorTypeKind)
	{
		const VectorType& v = static_cast<const VectorType&>(t);
		const uint64_t stride = v.elem_type->memSize();
		std::string s = "[";
		for(uint32_t i = 0; i < v.num_elems; ++i)
			s += (i ? ", " : "") + formatScalarMemory(*v.elem_type, p + i * stride);
		return s + "]v";
	}
	if(t.kind == Type::StringKind)
	{
		const VirelRuntime::String* str = *reinterpret_cast<VirelRuntime::String* const*>(p);
		return "\"" + std::string(reinterpret_cast<const char*>(str->data()), str->len) + "\"";
	}
	return formatScalarMemory(t, p);
}

// A varray object returned by compiled code: its elements, then the caller's reference is given back.
inline std::string formatVArray(const VArray& t, VirelRuntime::VArray* v, llvm::Module& module)
{
	const HeapObjectLayout layout = varrayObjectLayout(module, t);
	const uint8_t* data = reinterpret_cast<const uint8_t*>(v) + layout.payload_offset;
	std::string s = "[";
	for(uint64_t i = 0; i < v->num_elems; ++i)
		s += (i ? ", " : "") + formatMemory(*t.elem_type, data + i * layout.elem_size, module);
	if(v->flags == 1 && --v->refcount == 0)
		VirelRuntime::freeString(v); // One native frees strings and varrays.
	return s + "]va";
}

// Calls the compiled entry point with the argument texts and formats its result like the interpreter's value.
inline std::string callNative(VirtualMachine& vm, const FunctionSignature& sig, const std::vector<std::string>& arg_texts)
{
	void* code;
	try
	{
		code = vm.getJittedFunction(sig);
	}
	catch(BaseException& e)
	{
		return "lookup error: " + e.what();
	}
	const TypeRef r = vm.findDefinition(sig)->returnType();
	llvm::Module& module = *vm.llvm_module;

	alignas(128) uint8_t ret_space[4096] = {}; // Results through memory: aligned for the widest vector, 128 bytes.
	int64_t ints[6] = {};
	float floats[8] = {};
	double doubles[8] = {};
	size_t num_ints = 0, num_fps = 0;
	bool uses_double = false;
	if(!r->passByValue())
		ints[num_ints++] = reinterpret_cast<int64_t>(ret_space);
	for(size_t i = 0; i < arg_texts.size(); ++i)
	{
		const Type& t = *sig.param_types[i];
		if(t.kind == Type::FloatKind)
			floats[num_fps++] = std::stof(arg_texts[i]);
		else if(t.kind == Type::DoubleKind)
		{
			doubles[num_fps++] = std::stod(arg_texts[i]);
			uses_double = true;
		}
		else if(t.kind == Type::BoolKind)
			ints[num_ints++] = arg_texts[i] == "true" ? 1 : 0;
		else
			ints[num_ints++] = std::stoll(arg_texts[i]);
	}

	if(!r->passByValue())
	{
		uses_double ? callWith<void>(code, ints, doubles) : callWith<void>(code, ints, floats);
		return formatMemory(*r, ret_space, module);
	}
	switch(r->kind)
	{
	case Type::FloatKind: return formatFloat(uses_double ? callWith<float>(code, ints, doubles) : callWith<float>(code, ints, floats));
	case Type::DoubleKind: return formatDouble(uses_double ? callWith<double>(code, ints, doubles) : callWith<double>(code, ints, floats));
	case Type::VectorTypeKind:
	{
		const Type& e = *static_cast<const VectorType&>(*r).elem_type;
		EXPECT_LE(r->memSize(), 16u) << "vector results wider than 16 bytes are not read here";
		if(e.kind == Type::FloatKind)
		{
			const V4F v = uses_double ? callWith<V4F>(code, ints, doubles) : callWith<V4F>(code, ints, floats);
			std::memcpy(ret_space, &v, sizeof(v));
		}
		else if(e.kind == Type::DoubleKind)
		{
			const V2D v = uses_double ? callWith<V2D>(code, ints, doubles) : callWith<V2D>(code, ints, floats);
			std::memcpy(ret_space, &v, sizeof(v));
		}
		else
		{
			const V4I v = uses_double ? callWith<V4I>(code, ints, doubles) : callWith<V4I>(code, ints, floats);
			std::memcpy(ret_space, &v, sizeof(v));
		}
		return formatMemory(*r, ret_space, module);
	}
	case Type::VArrayKind:
	{
		VirelRuntime::VArray* v = reinterpret_cast<VirelRuntime::VArray*>(uses_double ? callWith<int64_t>(code, ints, doubles) : callWith<int64_t>(code, ints, floats));
		return formatVArray(static_cast<const VArray&>(*r), v, module);
	}
	case Type::StringKind:
	{
		VirelRuntime::String* s = reinterpret_cast<VirelRuntime::String*>(uses_double ? callWith<int64_t>(code, ints, doubles) : callWith<int64_t>(code, ints, floats));
		const std::string text = "\"" + std::string(reinterpret_cast<const char*>(s->data()), s->len) + "\"";
		if(s->flags == 1 && --s->refcount == 0)
			VirelRuntime::freeString(s);
		return text;
	}
	default:
	{
		const int64_t raw = uses_double ? callWith<int64_t>(code, ints, doubles) : callWith<int64_t>(code, ints, floats);
		if(r->kind == Type::BoolKind)
			return (raw & 0xFF) ? "true" : "false";
		if(r->kind == Type::IntKind)
			return formatInt(static_cast<const Int&>(*r), raw);
		return "unsupported result type " + r->toString();
	}
	}
}

/// Runs f in a child process and gives its text, or "crashed: signal N" / "exited with N" when the child did not
/// return (a crash of compiled code, an abort of the allocator). The child leaves without running exit handlers.
inline std::string runInChildProcess(const std::function<std::string()>& f)
{
	int fds[2];
	if(pipe(fds) != 0)
		return "no pipe";
	std::fflush(nullptr);
	const pid_t pid = fork();
	if(pid < 0)
	{
		close(fds[0]);
		close(fds[1]);
		return "no child process";
	}
	if(pid == 0)
	{
		close(fds[0]);
		const std::string text = f();
		for(size_t done = 0; done < text.size();)
		{
			const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
			if(n < 0 && errno == EINTR)
				continue;
			if(n <= 0)
				_exit(3);
			done += (size_t)n;
		}
		_exit(0);
	}
	close(fds[1]);
	std::string text;
	char buffer[4096];
	for(;;)
	{
		const ssize_t n = read(fds[0], buffer, sizeof(buffer));
		if(n < 0 && errno == EINTR)
			continue;
		if(n <= 0)
			break;
		text.append(buffer, (size_t)n);
	}
	close(fds[0]);
	int status = 0;
	while(waitpid(pid, &status, 0) < 0 && errno == EINTR)
	{
	}
	if(WIFSIGNALED(status))
		return "crashed: signal " + std::to_string(WTERMSIG(status));
	if(!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return "exited with " + std::to_string(WEXITSTATUS(status));
	return text;
}

struct Program
{
	std::string source;
	const char* entry;
	std::vector<std::vector<std::string>> rows; // Argument texts of each call.
	const char* native_differs = nullptr; // When set: the compiled result of every row, a documented difference.
	Options options = Options();
};

// Builds each program once for the interpreter and once as native code, and expects the same result text for every
// row; the interpreter must not refuse a row unless the program names the compiled result. Then the programs' OpenCL
// C runs on the OpenCL device over the same rows and must give the compiled results (OpenCLTestHarness.h). Returns
// how many programs ran on the device.
inline size_t compareWithInterpreter(const std::vector<Program>& programs, IntResults ints)
{
	VirtualMachine::init();
	std::vector<OpenCLTestHarness::Case> opencl_cases;
	for(const Program& p : programs)
	{
		const FunctionSignature sig = parseSig(p.entry);
		try
		{
			VirtualMachine interpreted(makeArgs(p.source, { sig }, false, p.options));
			VirtualMachineRef native = new VirtualMachine(makeArgs(p.source, { sig }, true, p.options));
			OpenCLTestHarness::Case opencl_case{ native, sig, p.source, p.rows, {} };
			for(const std::vector<std::string>& row : p.rows)
			{
				const std::string in_interpreter = interpret(interpreted, sig, row, ints);
				EXPECT_EQ(in_interpreter.find("eval error") == std::string::npos || p.native_differs, true) << p.source << "\n" << in_interpreter;
				const std::string expected = p.native_differs ? p.native_differs : in_interpreter;
				std::string row_text;
				for(const std::string& a : row)
					row_text += a + " ";
				const std::string native_result = p.options.in_child_process
					? runInChildProcess([&] { return callNative(*native, sig, row); })
					: callNative(*native, sig, row);
				EXPECT_EQ(native_result, expected) << p.source << "\narguments: " << row_text;
				opencl_case.jit_results.push_back(native_result);
			}
			opencl_cases.push_back(opencl_case);
		}
		catch(BaseException& e)
		{
			ADD_FAILURE() << p.source << "\nfailed to compile: " << e.what();
		}
	}
	return OpenCLTestHarness::compareWithJIT(opencl_cases);
}

/// A heap string as the run-time makes it, holding one reference (the caller's).
inline VirelRuntime::String* heapString(const char* text)
{
	VirelRuntime::String* s = VirelRuntime::allocateString(text);
	s->refcount = 1;
	return s;
}

} // namespace JITTestHarness
} // namespace Virel
