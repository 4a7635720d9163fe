#pragma once

// Runs the OpenCL C of the programs of one table on the first OpenCL device (PoCL here) and compares every row with
// the JIT-compiled result: ints and bools exactly, floats and doubles within 16 units in the last place (relative
// 2e-6 and 4e-15; NaN equals NaN). The programs of a table share one OpenCL program (two when they differ in
// real_is_double or define a type name differently): each program's own names get a prefix, and one kernel runs
// every row, reading its arguments from a buffer so that nothing is folded by the device compiler.
// A program whose OpenCL emission is refused must be refused with an "OpenCL" message.

#include "lang/vm/VirtualMachine.h"
#include "render/opencl/OpenCLBuffer.h"
#include "render/opencl/OpenCLCommandQueue.h"
#include "render/opencl/OpenCLContext.h"
#include "render/opencl/OpenCLKernel.h"
#include "render/opencl/OpenCLProgram.h"
#include "render/opencl/OpenCLRuntime.h"
#include "utils/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace Virel
{
namespace OpenCLTestHarness
{

// One program of a table: its compiled VM (the OpenCL text comes from it), entry point, rows and JIT results.
struct Case
{
	VirtualMachineRef vm;
	FunctionSignature sig;
	std::string source;
	std::vector<std::vector<std::string>> rows;
	std::vector<std::string> jit_results;
};

inline bool isScalar(const Type& t)
{
	return t.kind == Type::IntKind || t.kind == Type::FloatKind || t.kind == Type::DoubleKind || t.kind == Type::BoolKind;
}

// Whether results of the type can be written out and read back as scalar words.
inline bool isReadableResult(const Type& t)
{
	if(isScalar(t))
		return true;
	if(t.kind == Type::VectorTypeKind)
		return isScalar(*static_cast<const VectorType&>(t).elem_type);
	if(t.kind == Type::ArrayKind)
		return isReadableResult(*static_cast<const Array&>(t).elem_type);
	if(t.kind == Type::TupleTypeKind || t.kind == Type::StructureTypeKind)
	{
		const std::vector<TypeRef>& c = t.kind == Type::TupleTypeKind ? static_cast<const TupleType&>(t).component_types : static_cast<const StructureType&>(t).component_types;
		for(const TypeRef& e : c)
			if(!isReadableResult(*e))
				return false;
		return true;
	}
	return false;
}

// OpenCL statements writing every scalar of expr (of type t) to out[n], out[n + 1], ...
inline void writeLeaves(const Type& t, const std::string& expr, size_t& n, std::string& code)
{
	const std::string slot = "\t\tout[" + std::to_string(n) + "] = ";
	switch(t.kind)
	{
	case Type::IntKind:
		code += slot + (static_cast<const Int&>(t).is_signed ? "(ulong)(long)(" : "(ulong)(") + expr + ");\n";
		++n;
		return;
	case Type::FloatKind: code += slot + "(ulong)as_uint(" + expr + ");\n"; ++n; return;
	case Type::DoubleKind: code += slot + "as_ulong(" + expr + ");\n"; ++n; return;
	case Type::BoolKind: code += slot + "(" + expr + ") ? 1 : 0;\n"; ++n; return;
	case Type::VectorTypeKind:
	{
		const VectorType& v = static_cast<const VectorType&>(t);
		for(uint32_t i = 0; i < v.num_elems; ++i)
			writeLeaves(*v.elem_type, expr + ".s" + "0123456789ABCDEF"[i], n, code);
		return;
	}
	case Type::ArrayKind:
	{
		const Array& a = static_cast<const Array&>(t);
		for(uint64_t i = 0; i < a.num_elems; ++i)
			writeLeaves(*a.elem_type, expr + "[" + std::to_string(i) + "]", n, code);
		return;
	}
	case Type::TupleTypeKind:
	{
		const TupleType& tt = static_cast<const TupleType&>(t);
		for(size_t i = 0; i < tt.component_types.size(); ++i)
			writeLeaves(*tt.component_types[i], expr + ".field_" + std::to_string(i), n, code);
		return;
	}
	case Type::StructureTypeKind:
	{
		const StructureType& st = static_cast<const StructureType&>(t);
		for(size_t i = 0; i < st.component_types.size(); ++i)
			writeLeaves(*st.component_types[i], expr + "." + st.component_names[i], n, code);
		return;
	}
	default: return;
	}
}

// One scalar read back: its kind and text in the harness's result format.
struct Leaf
{
	Type::TypeKind kind;
	std::string text;
};

// The result text in the JIT harness's format, and its scalars, from the words the kernel wrote.
inline std::string readResult(const Type& t, const uint64_t* words, size_t& n, std::vector<Leaf>& leaves)
{
	char buf[64];
	switch(t.kind)
	{
	case Type::IntKind:
	{
		const Int& it = static_cast<const Int&>(t);
		const uint64_t w = words[n++];
		std::string s;
		if(it.num_bits == 16)
			s = it.is_signed ? std::to_string((int16_t)w) : std::to_string((uint16_t)w);
		else if(it.num_bits == 32)
			s = it.is_signed ? std::to_string((int32_t)w) : std::to_string((uint32_t)w);
		else
			s = std::to_string((int64_t)w); // 64-bit values print signed, as in the JIT harness.
		leaves.push_back({ Type::IntKind, s });
		return s;
	}
	case Type::FloatKind:
	{
		float f;
		const uint32_t bits = (uint32_t)words[n++];
		std::memcpy(&f, &bits, 4);
		std::snprintf(buf, sizeof(buf), "%.9g", f);
		leaves.push_back({ Type::FloatKind, buf });
		return std::string(buf) + "f";
	}
	case Type::DoubleKind:
	{
		double d;
		std::memcpy(&d, &words[n++], 8);
		std::snprintf(buf, sizeof(buf), "%.17g", d);
		leaves.push_back({ Type::DoubleKind, buf });
		return buf;
	}
	case Type::BoolKind:
	{
		const std::string s = words[n++] ? "true" : "false";
		leaves.push_back({ Type::BoolKind, s });
		return s;
	}
	case Type::VectorTypeKind:
	case Type::ArrayKind:
	{
		const bool vec = t.kind == Type::VectorTypeKind;
		const Type& e = vec ? *static_cast<const VectorType&>(t).elem_type : *static_cast<const Array&>(t).elem_type;
		const uint64_t count = vec ? static_cast<const VectorType&>(t).num_elems : static_cast<const Array&>(t).num_elems;
		std::string s = "[";
		for(uint64_t i = 0; i < count; ++i)
			s += (i ? ", " : "") + readResult(e, words, n, leaves);
		return s + (vec ? "]v" : "]a");
	}
	case Type::TupleTypeKind:
	case Type::StructureTypeKind:
	{
		const bool tuple = t.kind == Type::TupleTypeKind;
		const std::vector<TypeRef>& c = tuple ? static_cast<const TupleType&>(t).component_types : static_cast<const StructureType&>(t).component_types;
		std::string s = tuple ? "[" : "{";
		for(size_t i = 0; i < c.size(); ++i)
			s += (i ? ", " : "") + readResult(*c[i], words, n, leaves);
		return s + (tuple ? "]t" : "}");
	}
	default: return "?";
	}
}

// The scalar texts of a result in the harness's format: the pieces between brackets, commas and blanks, without
// the kind letters after a closing bracket.
inline std::vector<std::string> leafTexts(const std::string& s)
{
	std::vector<std::string> out;
	std::string cur;
	for(size_t i = 0; i < s.size(); ++i)
	{
		const char c = s[i];
		if(c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == ' ')
		{
			if(!cur.empty())
				out.push_back(cur);
			cur.clear();
			if(c == ']')
				while(i + 1 < s.size() && (s[i + 1] == 'v' || s[i + 1] == 't' || s[i + 1] == 'a'))
					++i;
		}
		else
			cur += c;
	}
	if(!cur.empty())
		out.push_back(cur);
	return out;
}

inline bool realsClose(double a, double b, double relative)
{
	if(std::isnan(a) || std::isnan(b))
		return std::isnan(a) && std::isnan(b);
	if(a == b)
		return true;
	return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

// Whether the device's result equals the JIT's under the stated tolerance.
inline bool resultsMatch(const std::string& jit, const std::string& device, const std::vector<Leaf>& leaves)
{
	if(jit == device)
		return true;
	const std::vector<std::string> jit_leaves = leafTexts(jit);
	if(jit_leaves.size() != leaves.size())
		return false;
	for(size_t i = 0; i < leaves.size(); ++i)
	{
		std::string j = jit_leaves[i];
		if(leaves[i].kind == Type::FloatKind)
		{
			if(j.empty() || j.back() != 'f')
				return false;
			j.pop_back();
			if(!realsClose(std::strtod(j.c_str(), nullptr), std::strtod(leaves[i].text.c_str(), nullptr), 2e-6))
				return false;
		}
		else if(leaves[i].kind == Type::DoubleKind)
		{
			if(!realsClose(std::strtod(j.c_str(), nullptr), std::strtod(leaves[i].text.c_str(), nullptr), 4e-15))
				return false;
		}
		else if(j != leaves[i].text)
			return false;
	}
	return true;
}

// The kernel's expression reading argument word i as a value of type t.
inline std::string argumentFromWord(const Type& t, size_t i)
{
	const std::string w = "a[" + std::to_string(i) + "]";
	switch(t.kind)
	{
	case Type::IntKind: return "(" + t.OpenCLCType() + ")" + w;
	case Type::FloatKind: return "as_float((uint)" + w + ")";
	case Type::DoubleKind: return "as_double(" + w + ")";
	case Type::BoolKind: return "(" + w + " != 0)";
	default: return "0";
	}
}

inline uint64_t argumentWord(const Type& t, const std::string& text)
{
	switch(t.kind)
	{
	case Type::FloatKind: { const float f = std::stof(text); uint32_t b; std::memcpy(&b, &f, 4); return b; }
	case Type::DoubleKind: { const double d = std::stod(text); uint64_t b; std::memcpy(&b, &d, 8); return b; }
	case Type::BoolKind: return text == "true" ? 1 : 0;
	default: return (uint64_t)std::stoll(text);
	}
}

// A program's OpenCL text cut into what programs may share (type definitions and constructors, the built-in text)
// and what is its own.
struct ProgramText
{
	std::vector<std::string> shared_blocks; // Typedefs and constructors, each a piece ending in an empty line.
	std::string built_in_text;
	std::string own_code;
	std::vector<std::string> own_names; // File-scope names of the program's own code.
};

inline std::vector<std::string> splitBlocks(const std::string& text)
{
	std::vector<std::string> blocks;
	size_t start = 0;
	while(start < text.size())
	{
		size_t end = text.find("\n\n", start);
		end = end == std::string::npos ? text.size() : end + 2;
		std::string block = text.substr(start, end - start);
		// Drop heading comment lines.
		while(block.compare(0, 2, "//") == 0 && block.find('\n') != std::string::npos && block.find('\n') + 1 < block.size() &&
			block.compare(block.find('\n') + 1, 2, "//") == 0)
			block.erase(0, block.find('\n') + 1);
		if(block.find_first_not_of(" \n") != std::string::npos && !(block.compare(0, 2, "//") == 0 && block.find('\n') + 1 >= block.size()))
			blocks.push_back(block);
		start = end;
	}
	return blocks;
}

inline ProgramText cutProgramText(const OpenCLCode& code, const VirtualMachine& vm)
{
	ProgramText p;
	const std::string& f = code.function_code;
	const size_t built_in = f.find("\n// Built-in func code:\n");
	const size_t file_scope = f.find("\n// File-scope code:\n");
	const std::string constructor_heading = "// Constructor OpenCL code, from VirtualMachine::buildOpenCLCode()\n";
	std::string constructors = f.substr(0, built_in);
	constructors.erase(0, constructors.find(constructor_heading) + constructor_heading.size());
	p.shared_blocks = splitBlocks(code.struct_def_code);
	for(const std::string& b : splitBlocks(constructors))
		p.shared_blocks.push_back(b);
	p.built_in_text = f.substr(built_in, file_scope - built_in);
	p.own_code = f.substr(file_scope);

	// Function prototypes, loop functions, constant arrays and named constants.
	const std::regex prototype("([A-Za-z_][A-Za-z0-9_]*)\\(");
	const std::string head = p.own_code.substr(0, p.own_code.find("\n// File-scope func defs:\n"));
	std::smatch m;
	size_t line_start = 0;
	while(line_start < head.size())
	{
		const size_t line_end = head.find('\n', line_start);
		const std::string line = head.substr(line_start, line_end == std::string::npos ? std::string::npos : line_end - line_start);
		if(std::regex_search(line, m, prototype) && line.find("[] = {") == std::string::npos)
			p.own_names.push_back(m[1]);
		if(line_end == std::string::npos)
			break;
		line_start = line_end + 1;
	}
	const std::regex generated("\\b((iterate|array_literal)_[0-9]+)\\b");
	for(std::sregex_iterator it(p.own_code.begin(), p.own_code.end(), generated), end; it != end; ++it)
		p.own_names.push_back((*it)[1]);
	for(const auto& named : vm.function_table.named_constants)
		p.own_names.push_back(named.first);
	std::sort(p.own_names.begin(), p.own_names.end());
	p.own_names.erase(std::unique(p.own_names.begin(), p.own_names.end()), p.own_names.end());
	return p;
}

// The name a shared block defines: the word before the final ';' of a typedef, or before the '(' of a constructor.
inline std::string definedName(const std::string& block)
{
	std::smatch m;
	if(block.find("typedef") != std::string::npos && std::regex_search(block, m, std::regex("\\}\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*;")))
		return m[1];
	if(std::regex_search(block, m, std::regex("([A-Za-z_][A-Za-z0-9_]*)\\(")))
		return m[1];
	return block;
}

struct Batch
{
	bool real_is_double;
	std::vector<size_t> cases;
	std::vector<std::string> shared_blocks;
	std::map<std::string, std::string> block_of_name;
	std::string built_in_text;
};

inline bool deviceAvailable()
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	return runtime && !runtime->devices.empty() && runtime->devices[0]->supports_doubles;
}

// Compares the device's results of the cases with their JIT results and returns how many programs ran on the
// device; skips with a message when no device exists.
inline size_t compareWithJIT(std::vector<Case>& cases)
{
	if(!deviceAvailable())
	{
		std::printf("OpenCL comparison skipped: no OpenCL device with double support.\n");
		return 0;
	}
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	const OpenCLDeviceRef device = runtime->devices[0];

	std::vector<ProgramText> texts(cases.size());
	std::vector<bool> emitted(cases.size(), false);
	std::vector<Batch> batches;
	for(size_t k = 0; k < cases.size(); ++k)
	{
		Case& c = cases[k];
		const FunctionDefinitionRef def = c.vm->findDefinition(c.sig);
		bool readable = def.nonNull() && def->returnType().nonNull() && isReadableResult(*def->returnType());
		for(const TypeRef& t : c.sig.param_types)
			readable = readable && isScalar(*t);
		if(!readable || c.sig.param_types.size() > 8)
			continue;
		OpenCLCode code;
		try
		{
			c.vm->buildOpenCLCode(code, {});
		}
		catch(BaseException& e)
		{
			EXPECT_NE(e.what().find("OpenCL"), std::string::npos) << c.source << "\nrefused without an OpenCL message: " << e.what();
			continue;
		}
		texts[k] = cutProgramText(code, *c.vm);
		emitted[k] = true;

		// The first batch of the same precision whose shared names agree.
		Batch* batch = nullptr;
		for(Batch& b : batches)
		{
			if(b.real_is_double != c.vm->args.real_is_double || b.built_in_text != texts[k].built_in_text)
				continue;
			bool agrees = true;
			for(const std::string& block : texts[k].shared_blocks)
			{
				const auto it = b.block_of_name.find(definedName(block));
				agrees = agrees && (it == b.block_of_name.end() || it->second == block);
			}
			if(agrees)
			{
				batch = &b;
				break;
			}
		}
		if(!batch)
		{
			batches.push_back(Batch());
			batch = &batches.back();
			batch->real_is_double = c.vm->args.real_is_double;
			batch->built_in_text = texts[k].built_in_text;
		}
		for(const std::string& block : texts[k].shared_blocks)
			if(batch->block_of_name.insert({ definedName(block), block }).second)
				batch->shared_blocks.push_back(block);
		batch->cases.push_back(k);
	}

	size_t num_run = 0;
	OpenCLContextRef context = new OpenCLContext(device->opencl_platform_id);
	OpenCLCommandQueueRef queue = new OpenCLCommandQueue(context, device->opencl_device_id);
	for(const Batch& batch : batches)
	{
		std::string source = "#pragma OPENCL EXTENSION cl_khr_fp64 : enable\n";
		for(const std::string& block : batch.shared_blocks)
			source += block;
		source += batch.built_in_text;

		std::string kernel = "__kernel void runRows(__global const ulong* args, __global ulong* results)\n{\n"
			"\tconst int row = get_global_id(0);\n\t__global const ulong* a = args + row * 8;\n\t__global ulong* out = results + row * RESULT_WORDS;\n\tswitch(row)\n\t{\n";
		std::vector<uint64_t> arg_words;
		size_t num_rows = 0, max_words = 1;
		for(size_t k : batch.cases)
		{
			const Case& c = cases[k];
			const std::string prefix = "p" + std::to_string(k) + "_";
			for(const std::string& name : texts[k].own_names)
				source += "#define " + name + " " + prefix + name + "\n";
			source += texts[k].own_code + "\n";
			for(const std::string& name : texts[k].own_names)
				source += "#undef " + name + "\n";

			const TypeRef r = c.vm->findDefinition(c.sig)->returnType();
			std::string call = prefix + c.sig.symbolName() + "(";
			for(size_t i = 0; i < c.sig.param_types.size(); ++i)
				call += (i ? ", " : "") + argumentFromWord(*c.sig.param_types[i], i);
			call += ")";
			for(const std::vector<std::string>& row : c.rows)
			{
				size_t n = 0;
				std::string store;
				writeLeaves(*r, "r", n, store);
				max_words = std::max(max_words, n);
				kernel += "\tcase " + std::to_string(num_rows) + ":\n\t{\n\t\t" + r->OpenCLCType() + " r = " + call + ";\n" + store + "\t\tbreak;\n\t}\n";
				for(size_t i = 0; i < 8; ++i)
					arg_words.push_back(i < row.size() ? argumentWord(*c.sig.param_types[i], row[i]) : 0);
				++num_rows;
			}
		}
		kernel += "\t}\n}\n";
		source += "#define RESULT_WORDS " + std::to_string(max_words) + "\n" + kernel;
		if(num_rows == 0)
			continue;

		std::string log;
		try
		{
			OpenCLProgramRef program = OpenCLProgram::buildFromSource(source, context, { device }, "", log);
			OpenCLKernelRef k = new OpenCLKernel(program, "runRows", device->opencl_device_id);
			OpenCLBuffer args_buffer, results_buffer;
			args_buffer.allocFromHost(context, arg_words.data(), arg_words.size() * 8);
			results_buffer.alloc(context, num_rows * max_words * 8, CL_MEM_READ_WRITE);
			k->setKernelArgBuffer(0, args_buffer);
			k->setKernelArgBuffer(1, results_buffer);
			const size_t global = num_rows;
			if(runtime->clEnqueueNDRangeKernel(queue->command_queue, k->kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr) != CL_SUCCESS)
				throw Lumerin::Exception("clEnqueueNDRangeKernel failed");
			std::vector<uint64_t> words(num_rows * max_words);
			if(runtime->clEnqueueReadBuffer(queue->command_queue, results_buffer.opencl_mem, CL_TRUE, 0, words.size() * 8, words.data(), 0, nullptr, nullptr) != CL_SUCCESS)
				throw Lumerin::Exception("clEnqueueReadBuffer failed");

			num_run += batch.cases.size();
			size_t row_index = 0;
			for(size_t kc : batch.cases)
			{
				const Case& c = cases[kc];
				const TypeRef r = c.vm->findDefinition(c.sig)->returnType();
				for(size_t i = 0; i < c.rows.size(); ++i, ++row_index)
				{
					size_t n = 0;
					std::vector<Leaf> leaves;
					const std::string device_result = readResult(*r, &words[row_index * max_words], n, leaves);
					std::string row_text;
					for(const std::string& a : c.rows[i])
						row_text += a + " ";
					EXPECT_TRUE(resultsMatch(c.jit_results[i], device_result, leaves))
						<< c.source << "\narguments: " << row_text << "\nJIT: " << c.jit_results[i] << "\nOpenCL: " << device_result;
				}
			}
		}
		catch(Lumerin::Exception& e)
		{
			ADD_FAILURE() << "OpenCL build or run failed: " << e.what() << "\n" << log << "\n" << source;
		}
	}
	return num_run;
}

} // namespace OpenCLTestHarness
} // namespace Virel
