#pragma once

#include "lang/ast/ASTNode.h"
#include "utils/RefCounted.h"
#include "utils/Reference.h"

namespace Virel
{

class FunctionTable;

/// The work of a definition without a body: evaluation, the LLVM body of the definition's function, and the
/// passes' questions. Operations that belong to later stages throw an internal error until provided.
class BuiltInFunc : public RefCounted
{
public:
	enum Kind : uint32_t
	{
		ConstructorKind = 0,
		GetFieldKind = 1,
		UpdateElementKind = 2,
		GetTupleElementKind = 3,
		GetVectorElementKind = 4,
		ArrayMapKind = 5,
		ArrayFoldKind = 6,
		ArraySubscriptKind = 7,
		VArraySubscriptKind = 8,
		MakeVArrayKind = 9,
		VectorSubscriptKind = 10,
		ArrayInBoundsKind = 11,
		VectorInBoundsKind = 12,
		IterateKind = 13,
		DotProductKind = 14,
		VectorMinKind = 15,
		VectorMaxKind = 16,
		ShuffleKind = 17,
		PowKind = 18,
		SqrtKind = 19,
		ExpKind = 20,
		LogKind = 21,
		SinKind = 22,
		CosKind = 23,
		AbsKind = 24,
		FloorKind = 25,
		CeilKind = 26,
		SignKind = 27,
		FRemKind = 28,
		TruncateToIntKind = 29,
		ToFloatKind = 30,
		ToDoubleKind = 31,
		ToInt64Kind = 32,
		ToInt32Kind = 33,
		ToIntKind = 34,
		LengthKind = 35,
		CompareEqualKind = 36,
		NaNKind = 37
	};

	explicit BuiltInFunc(Kind kind_) : builtin_kind(kind_) {}
	virtual ~BuiltInFunc() {}

	/// The call's value; argument i is at the current frame start + i of the state's argument stack.
	virtual ValueRef invoke(InterpreterState& state);
	/// Emits the body of the definition's LLVM function; null when the result went into the return space.
	virtual llvm::Value* emitLLVMCode(LLVMEmitParams& params) const;
	/// An argument that calls this built-in counts as expensive for the inliner.
	virtual bool callIsExpensive() const { return true; }
	virtual uint64_t getTimeBound(GetTimeBoundParams& params) const;
	virtual GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const;
	/// Marks the definitions the built-in calls as used.
	virtual void deadFunctionEliminationTraverse(PassContext& context, std::vector<ASTNode*>& stack) const {}
	/// Makes the definitions the built-in calls.
	virtual void linkInFunctions(FunctionTable& function_table) const {}
	virtual size_t getCodeComplexity() const { return 1; }

	Kind builtin_kind;

protected:
	[[noreturn]] void notImplemented(const char* operation) const;
};

typedef BuiltInFunc::Kind BuiltInFuncKind;
typedef Reference<BuiltInFunc> BuiltInFuncRef;

} // namespace Virel
