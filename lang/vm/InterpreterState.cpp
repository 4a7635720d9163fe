/*
 * Keeps the argument frames and the step and memory budgets of one evaluation.
 */
#include "lang/vm/InterpreterState.h"

namespace Virel
{

InterpreterState::InterpreterState()
	: trace(false), trace_stream(nullptr), capture_vars(true), steps(0), max_steps(DEFAULT_MAX_STEPS), memory(0),
	  max_memory(DEFAULT_MAX_MEMORY)
{
	func_args_start.push_back(0);
}

InterpreterState::~InterpreterState() {}

void InterpreterState::countStep(const BufferPosition& pos)
{
	++steps;
	// The step numbered max_steps still passes; the next one throws.
	if(steps > max_steps)
		throw EvaluationLimitExcep("Compile-time evaluation stopped after " + std::to_string(max_steps) + " steps.", pos);
}

void InterpreterState::countMemory(uint64_t bytes, const BufferPosition& pos)
{
	// Compared by subtraction so that a huge request cannot wrap the sum; memory stays within
	// max_memory because it grows only after this check.
	if(bytes > max_memory - memory)
		throw EvaluationLimitExcep("Compile-time evaluation needs more than " + std::to_string(max_memory >> 20) + " MB of memory.", pos);
	memory += bytes;
}

void InterpreterState::countElements(uint64_t count, const BufferPosition& pos)
{
	// Dividing first avoids overflow in the product. By default 16777216 elements fit; a larger
	// count becomes max_memory + 1, which is refused.
	countMemory(count > max_memory / ELEMENT_COST ? max_memory + 1 : count * ELEMENT_COST, pos);
}

const ValueRef& InterpreterState::getArg(size_t i) const
{
	if(func_args_start.empty() || func_args_start.back() + i >= argument_stack.size())
		throw BaseException("out of bounds");
	return argument_stack[func_args_start.back() + i];
}

std::string indentString(const InterpreterState& state)
{
	return std::string(2 * state.func_args_start.size(), ' ');
}

} // namespace Virel
