#pragma once

#include "lang/frontend/FunctionSignature.h"
#include "lang/frontend/Type.h"
#include "lang/frontend/Value.h"
#include "utils/RefCounted.h"
#include "utils/Reference.h"
#include <cstdint>
#include <vector>

namespace Virel
{

/// A native function made callable from Virel by the host program.
class ExternalFunction : public RefCounted
{
public:
	typedef ValueRef (*InterpreterFunc)(const std::vector<ValueRef>& args);

	/// Bounds of all ones mean "unknown".
	static const uint64_t UNKNOWN_BOUND = ~(uint64_t)0;

	ExternalFunction(void* func_, InterpreterFunc interpreted_func_, const FunctionSignature& sig_, const TypeRef& return_type_,
		uint64_t time_bound_, uint64_t stack_size_bound_, uint64_t heap_size_bound_)
		: func(func_), interpreted_func(interpreted_func_), sig(sig_), return_type(return_type_), has_side_effects(false),
		  is_allocation_function(false), time_bound(time_bound_), stack_size_bound(stack_size_bound_), heap_size_bound(heap_size_bound_) {}

	void* func; // Native code that compiled Virel calls; null when there is no native form.
	InterpreterFunc interpreted_func; // Null when the interpreter cannot evaluate it.
	FunctionSignature sig;
	TypeRef return_type;
	bool has_side_effects; // When false the function is marked as not writing memory.
	bool is_allocation_function; // When true the result is marked as not aliasing anything.
	uint64_t time_bound; // Cost of one call.
	uint64_t stack_size_bound; // Stack bytes of one call.
	uint64_t heap_size_bound; // Heap bytes one call allocates.
};

typedef Reference<ExternalFunction> ExternalFunctionRef;

} // namespace Virel
