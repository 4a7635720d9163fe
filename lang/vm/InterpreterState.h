#pragma once

#include "lang/frontend/BaseException.h"
#include "lang/frontend/Value.h"
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Virel
{

/// The tree-walking interpreter's argument stack and frames, for one compile-time evaluation (one fold, one
/// proof, one built-in set-up). Made with one frame entry 0, so code that asks for the current frame finds one.
class InterpreterState
{
public:
	/// Calls one evaluation may make before it is stopped (see countStep).
	static const uint64_t DEFAULT_MAX_STEPS = 1 << 22;
	/// Bytes one evaluation may make values of before it is stopped (see countMemory).
	static const uint64_t DEFAULT_MAX_MEMORY = uint64_t(256) << 20;
	/// What countMemory charges for one element of a collection value.
	static const uint64_t ELEMENT_COST = 16;

	InterpreterState();
	~InterpreterState();

	/// Counts one evaluation step (a call, a loop iteration). Throws EvaluationLimitExcep once the budget is
	/// spent, so that no constant expression can keep the compiler busy without end.
	void countStep(const BufferPosition& pos);
	/// Counts the bytes of a value about to be made (a collection: its element count times ELEMENT_COST; a string: its
	/// length). Throws EvaluationLimitExcep once the budget is spent, before the value is made, so that no constant
	/// expression can exhaust the compiler's memory. A position without a buffer is filled in by the calling call.
	void countMemory(uint64_t bytes, const BufferPosition& pos);
	void countElements(uint64_t count, const BufferPosition& pos);

	/// Argument i of the running call. Throws BaseException "out of bounds" when there is no such argument.
	const ValueRef& getArg(size_t i) const;

	std::vector<ValueRef> argument_stack; // Arguments of all active calls, then a closure's captured values.
	std::vector<uint64_t> func_args_start; // Per active call, innermost last: index of its first argument.
	bool trace; // Let clauses print their values.
	std::ostream* trace_stream; // Not owned; null when made.
	bool capture_vars; // Anonymous functions evaluated to values capture their variables.
	uint64_t steps; // Taken so far.
	uint64_t max_steps;
	uint64_t memory; // Counted so far.
	uint64_t max_memory;
};

/// Two spaces per frame entry: the indentation of the trace.
std::string indentString(const InterpreterState& state);

/// A compile-time evaluation ran out of steps. Not dropped by constant folding, so it ends the compilation
/// with its message instead of leaving a silently unfolded (or endless) subtree.
class EvaluationLimitExcep : public ExceptionWithPosition
{
public:
	EvaluationLimitExcep(const std::string& message, const BufferPosition& position) : ExceptionWithPosition(message, position) {}
};

} // namespace Virel
