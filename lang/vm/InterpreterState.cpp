#include "lang/vm/InterpreterState.h"

namespace Virel
{

InterpreterState::InterpreterState()
	: trace(false), trace_stream(nullptr), capture_vars(true), steps(0), max_steps(DEFAULT_MAX_STEPS)
{
	func_args_start.push_back(0);
}

InterpreterState::~InterpreterState() {}

void InterpreterState::countStep(const BufferPosition& pos)
{
	++steps;
	if(steps > max_steps)
		throw EvaluationLimitExcep("Compile-time evaluation stopped after " + std::to_string(max_steps) + " steps.", pos);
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
