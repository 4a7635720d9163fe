#pragma once

#include "lang/vm/BuiltInEmitTarget.h"
#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

/// __compare_equal(a, b) and __compare_not_equal(a, b) on the types that need an equality function. Float and
/// double elements compare as the IEEE == does, in the interpreter and in compiled code alike: a NaN is unequal
/// to everything, so __compare_not_equal is always the negation of __compare_equal.
class CompareEqualBuiltInFunc : public BuiltInFunc
{
public:
	CompareEqualBuiltInFunc(const TypeRef& type_, bool is_compare_not_equal_) : BuiltInFunc(CompareEqualKind), type(type_), is_compare_not_equal(is_compare_not_equal_) {}

	ValueRef invoke(InterpreterState& state) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(0, 0); }
	/// Marks the element types' equality definitions as used.
	void deadFunctionEliminationTraverse(PassContext& context, std::vector<ASTNode*>& stack) const override;
	/// Makes the element types' equality definitions.
	void linkInFunctions(FunctionTable& function_table) const override;

	/// The i1 result; arguments 0 and 1 are the operands (pointers for arrays, structures and tuples).
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const;

	TypeRef type;
	bool is_compare_not_equal;
};

/// Recursive value equality of two interpreter values of type t.
bool compareEqualValues(const Type& t, const ValueRef& a, const ValueRef& b);

/// Compares two values of type elem_type held in memory at pa and pb; not_equal negates.
llvm::Value* emitCompareEqualLLVMCode(const BuiltInEmitTarget& target, const Type& elem_type, llvm::Value* pa, llvm::Value* pb, bool not_equal);

/// A call of the module function name(t, t) -> bool under its symbol name, declared on first use with the
/// operands' LLVM types.
llvm::Value* emitCompareFunctionCall(const BuiltInEmitTarget& target, const std::string& name, const TypeRef& t, llvm::Value* a, llvm::Value* b);

/// Makes __compare_equal and __compare_not_equal of t and, recursively, of its element types.
void linkInCompareFunctions(FunctionTable& table, const TypeRef& t);

uint64_t getCompareEqualTimeBound(const Type& t);

} // namespace Virel
