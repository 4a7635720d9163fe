#pragma once

#include "lang/frontend/ExternalFunction.h"
#include "lang/frontend/FunctionSignature.h"
#include "lang/frontend/SourceBuffer.h"
#include "lang/vm/FunctionDefinition.h"
#include "utils/RefCounted.h"
#include "utils/Reference.h"
#include <vector>

namespace Virel
{

/// Told about each parsed buffer's function definitions before the function table receives them.
class SourceParseHook : public RefCounted
{
public:
	virtual ~SourceParseHook() {}
	virtual void bufferParsed(std::vector<FunctionDefinitionRef>& func_defs, SourceBufferRef& buffer) = 0;
};

typedef Reference<SourceParseHook> SourceParseHookRef;

/// Everything a VirtualMachine is built from.
class VMConstructionArgs
{
public:
	VMConstructionArgs()
		: skip_domain_checks(false), emit_trace_code(false), buildLLVMCode(true), floating_point_literals_default_to_double(true),
		  int_literal_to_double_first(true), real_is_double(true), opencl_double_support(true), emit_comments(true), emit_in_bound_asserts(false),
		  emit_opencl_printf_calls(true), small_code_model(false), do_constant_folding(true) {}

	std::vector<ExternalFunctionRef> external_functions; // Native functions offered to Virel code.
	std::vector<SourceBufferRef> source_buffers; // Lexed and parsed in this order.
	std::vector<FunctionSignature> entry_point_sigs; // Roots of the use analysis; the functions callers ask for.
	std::vector<FunctionDefinitionRef> preconstructed_func_defs; // Added to the table before anything else.
	bool skip_domain_checks; // No CheckDomains pass.
	bool emit_trace_code; // Compiled code prints float let values.
	std::vector<SourceParseHookRef> source_parse_hooks;
	bool buildLLVMCode; // When false no native code is built.
	bool floating_point_literals_default_to_double;
	bool int_literal_to_double_first; // Order of the int-literal retries of call binding.
	bool real_is_double;
	bool opencl_double_support;
	bool emit_comments;
	bool emit_in_bound_asserts;
	bool emit_opencl_printf_calls;
	bool small_code_model;
	bool do_constant_folding;
};

} // namespace Virel
