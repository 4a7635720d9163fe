/*
 * Compares two values of one type, by recursion over the values in the interpreter and by a
 * function per type in compiled code. emitLLVMBody writes such a function's body and hands
 * elements and fields to emitCompareEqualLLVMCode, which compares scalars inline and calls a
 * function named by signature for other types. Those callees have to exist and survive:
 * linkInCompareFunctions puts them in the function table for a type and its components, and
 * deadFunctionEliminationTraverse marks the components' functions as used. The time bound follows
 * the same type structure, but refuses strings and varrays, whose length the type does not give.
 */
#include "lang/vm/EqualityBuiltInFunc.h"

#include "lang/ast/PassContext.h"
#include "lang/vm/CheckedCast.h"
#include "lang/vm/FunctionTable.h"
#include "lang/vm/InterpreterState.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/Module.h>

namespace Virel
{

namespace
{

const char* const invalid_args = "CompareEqualBuiltInFunc::invoke(): Invalid args.";

// Compares position i with its own type types[i], for structures and tuples. The loop is bounded
// by a alone, so the caller must first have checked that b and types are as long.
template <typename V>
bool pairwiseEqual(const std::vector<ValueRef>& a, const std::vector<ValueRef>& b, const std::vector<TypeRef>& types)
{
	for(size_t i = 0; i < a.size(); ++i)
		if(!compareEqualValues(*types[i], a[i], b[i]))
			return false;
	return true;
}

// As pairwiseEqual, but with one type for every position. b must be at least as long as a; two
// empty lists are equal.
bool elementsEqual(const std::vector<ValueRef>& a, const std::vector<ValueRef>& b, const Type& elem_type)
{
	for(size_t i = 0; i < a.size(); ++i)
		if(!compareEqualValues(elem_type, a[i], b[i]))
			return false;
	return true;
}

// The element and field types whose own equality functions a comparison of t calls.
std::vector<TypeRef> componentTypes(const Type& t, const char* unhandled_prefix)
{
	switch(t.kind)
	{
	// A string is compared by a function of its own and a vector by a single instruction on all
	// lanes, so neither needs functions for its components.
	case Type::StringKind:
	case Type::VectorTypeKind: return {};
	case Type::ArrayKind: return { static_cast<const Array&>(t).elem_type };
	case Type::VArrayKind: return { static_cast<const VArray&>(t).elem_type };
	case Type::StructureTypeKind: return static_cast<const StructureType&>(t).component_types;
	case Type::TupleTypeKind: return static_cast<const TupleType&>(t).component_types;
	default: throw BaseException(std::string(unhandled_prefix) + t.toString());
	}
}

// Equality (or its negation) of two loaded scalars or vectors.
llvm::Value* compareLoaded(llvm::IRBuilder<>& b, const Type& t, llvm::Value* x, llvm::Value* y, bool not_equal)
{
	const Type& scalar = t.kind == Type::VectorTypeKind ? *static_cast<const VectorType&>(t).elem_type : t;
	// The two real predicates are exact opposites even for NaN: the ordered "equal" is false and
	// the unordered "not equal" is true. This agrees with the interpreter, which negates the C++
	// comparison.
	if(scalar.kind == Type::FloatKind || scalar.kind == Type::DoubleKind)
		return not_equal ? b.CreateFCmpUNE(x, y) : b.CreateFCmpOEQ(x, y);
	return not_equal ? b.CreateICmpNE(x, y) : b.CreateICmpEQ(x, y);
}

// The loop over count elements at the element pointers of a and b, leaving at the first unequal pair.
llvm::Value* emitElementLoop(const BuiltInEmitTarget& target, const Type& elem_type, llvm::Value* count, llvm::Value* len_equal,
	const std::function<llvm::Value*(llvm::Value*, llvm::Value*)>& elem_ptr_a, const std::function<llvm::Value*(llvm::Value*, llvm::Value*)>& elem_ptr_b,
	llvm::Value* a, llvm::Value* b, bool not_equal)
{
	llvm::IRBuilder<>& builder = *target.builder;
	llvm::LLVMContext& c = builder.getContext();
	llvm::Function* f = builder.GetInsertBlock()->getParent();
	llvm::BasicBlock* condition = llvm::BasicBlock::Create(c, "condition", f);
	llvm::BasicBlock* loop_body = llvm::BasicBlock::Create(c, "loop_body", f);
	llvm::BasicBlock* notequal = llvm::BasicBlock::Create(c, "elems_notequal_BB", f);
	llvm::BasicBlock* equal = llvm::BasicBlock::Create(c, "elems_equal_BB", f);
	llvm::BasicBlock* after = llvm::BasicBlock::Create(c, "after_loop", f);

	// The result goes through a stack slot because "after_loop" is reached from two blocks. It
	// starts as the answer for "all elements equal", which also serves a count of zero. For [1, 2]
	// against [1, 5] with not_equal set, it starts false and becomes true at index 1.
	llvm::Value* res_space = builder.CreateAlloca(builder.getInt1Ty(), nullptr, "res_space");
	builder.CreateStore(builder.getInt1(!not_equal), res_space);
	llvm::BasicBlock* before = builder.GetInsertBlock();
	// len_equal is null when the type fixes the length. Otherwise unequal lengths go straight to
	// the unequal result and no element is read, so count need only be valid for both sides when
	// the lengths agree.
	if(len_equal)
		builder.CreateCondBr(len_equal, condition, notequal);
	else
		builder.CreateBr(condition);

	builder.SetInsertPoint(condition);
	llvm::PHINode* index = builder.CreatePHI(builder.getInt64Ty(), 2, "loop_index_var");
	index->addIncoming(builder.getInt64(0), before);
	builder.CreateCondBr(builder.CreateICmpNE(count, index, "loopcond"), loop_body, after);

	builder.SetInsertPoint(loop_body);
	// Elements are tested for equality even when not_equal is set; the negation lies only in the
	// constants stored in res_space. An array's not-equal function thus calls its elements' equal
	// function.
	llvm::Value* elems_equal = emitCompareEqualLLVMCode(target, elem_type, elem_ptr_a(a, index), elem_ptr_b(b, index), false);
	builder.CreateCondBr(elems_equal, equal, notequal);

	builder.SetInsertPoint(notequal);
	builder.CreateStore(builder.getInt1(not_equal), res_space);
	builder.CreateBr(after);

	builder.SetInsertPoint(equal);
	llvm::Value* next = builder.CreateAdd(index, builder.getInt64(1), "next_var");
	// The back edge leaves from the "equal" block, not from loop_body, so the PHI has to name that
	// block as predecessor.
	index->addIncoming(next, equal);
	builder.CreateBr(condition);

	builder.SetInsertPoint(after);
	return builder.CreateLoad(builder.getInt1Ty(), res_space);
}

// Compares all fields without branching or stopping early. Equality joins the field results with
// and; inequality asks each field for inequality and joins with or, so {1, 2} against {1, 3} gives
// false or true, which is true. Field i of the LLVM struct must correspond to types[i].
llvm::Value* emitFieldwise(const BuiltInEmitTarget& target, const std::vector<TypeRef>& types, llvm::Value* a, llvm::Value* b, bool not_equal)
{
	llvm::IRBuilder<>& builder = *target.builder;
	// Without fields, the loop below would leave r null; two empty structures count as equal.
	if(types.empty())
		return builder.getInt1(!not_equal);
	llvm::Type* struct_type = a->getType()->getPointerElementType();
	llvm::Value* r = nullptr;
	for(size_t i = 0; i < types.size(); ++i)
	{
		llvm::Value* c = emitCompareEqualLLVMCode(target, *types[i], builder.CreateStructGEP(struct_type, a, (unsigned)i),
			builder.CreateStructGEP(struct_type, b, (unsigned)i), not_equal);
		r = r ? (not_equal ? builder.CreateOr(r, c) : builder.CreateAnd(r, c)) : c;
	}
	return r;
}

llvm::Value* emitArrayCompare(const BuiltInEmitTarget& target, const Array& t, llvm::Value* a, llvm::Value* b, bool not_equal)
{
	llvm::Type* array_type = a->getType()->getPointerElementType();
	const auto elem_ptr = [&target, array_type](llvm::Value* base, llvm::Value* i) {
		// a and b point to whole arrays, so the first index 0 steps through the pointer and i then
		// selects the element.
		return target.builder->CreateInBoundsGEP(array_type, base, { target.builder->getInt64(0), i });
	};
	return emitElementLoop(target, *t.elem_type, target.builder->getInt64(t.num_elems), nullptr, elem_ptr, elem_ptr, a, b, not_equal);
}

llvm::Value* emitVArrayCompare(const BuiltInEmitTarget& target, const VArray& t, llvm::Value* a, llvm::Value* b, bool not_equal)
{
	llvm::IRBuilder<>& builder = *target.builder;
	llvm::Type* object_type = a->getType()->getPointerElementType();
	// Field 1 of the varray object is its length and field 3 its element data. A change to that
	// layout must be carried through here as well as in the length built-in.
	llvm::Value* len_a = builder.CreateLoad(builder.getInt64Ty(), builder.CreateStructGEP(object_type, a, 1));
	llvm::Value* len_b = builder.CreateLoad(builder.getInt64Ty(), builder.CreateStructGEP(object_type, b, 1));
	llvm::Value* same_len = builder.CreateICmpEQ(len_a, len_b, "compare_len_res");
	llvm::Type* data_type = object_type->getStructElementType(3);
	const auto elem_ptr = [&builder, object_type, data_type](llvm::Value* base, llvm::Value* i) {
		return builder.CreateInBoundsGEP(data_type, builder.CreateStructGEP(object_type, base, 3), { builder.getInt64(0), i });
	};
	// len_a can serve as the count for both sides, since the loop is entered only if same_len
	// holds.
	return emitElementLoop(target, *t.elem_type, len_a, same_len, elem_ptr, elem_ptr, a, b, not_equal);
}

// Marks both the equal and the not-equal function, whichever the caller needs: array loops call
// the equal one even for inequality, whereas field comparisons call the one that matches their own
// sense.
void markCompareFunctionsUsed(PassContext& context, const TypeRef& t)
{
	if(!t->requiresCompareEqualFunction() || !context.function_table)
		return;
	for(const char* name : { "__compare_equal", "__compare_not_equal" })
	{
		// This only looks the function up and skips one that is not found; making the entries is
		// the job of linkInCompareFunctions.
		const FunctionDefinitionRef def = context.function_table->findBySignature(FunctionSignature(name, { t, t }));
		if(def.nonNull())
			markNodeUsed(context, def.getPointer());
	}
}

} // namespace

// The interpreter's recursive comparison. t decides which value class both sides are cast to, and
// compound types recurse with their element or field types. Reals use the C++ comparison, so a NaN
// differs from itself and 0.0 equals -0.0.
bool compareEqualValues(const Type& t, const ValueRef& a, const ValueRef& b)
{
	switch(t.kind)
	{
	case Type::FloatKind: return checkedCast<FloatValue>(a)->value == checkedCast<FloatValue>(b)->value;
	case Type::DoubleKind: return checkedCast<DoubleValue>(a)->value == checkedCast<DoubleValue>(b)->value;
	case Type::IntKind: return checkedCast<IntValue>(a)->value == checkedCast<IntValue>(b)->value;
	case Type::BoolKind: return checkedCast<BoolValue>(a)->value == checkedCast<BoolValue>(b)->value;
	case Type::StringKind: return checkedCast<StringValue>(a)->value == checkedCast<StringValue>(b)->value;
	case Type::CharTypeKind: return checkedCast<CharValue>(a)->value == checkedCast<CharValue>(b)->value;
	case Type::ArrayKind:
	{
		const Array& at = static_cast<const Array&>(t);
		const ArrayValue* x = checkedCast<ArrayValue>(a);
		const ArrayValue* y = checkedCast<ArrayValue>(b);
		// An array's length is part of its type, so a value of another size is an error, not an
		// unequal result. The check also keeps elementsEqual from indexing past the end of y.
		if(x->e.size() != at.num_elems || y->e.size() != at.num_elems)
			throw BaseException(invalid_args);
		return elementsEqual(x->e, y->e, *at.elem_type);
	}
	case Type::VArrayKind:
	{
		const VArrayValue* x = checkedCast<VArrayValue>(a);
		const VArrayValue* y = checkedCast<VArrayValue>(b);
		// Varrays of one type may differ in length, which simply makes them unequal. The size test
		// must come first because elementsEqual relies on equal sizes.
		return x->e.size() == y->e.size() && elementsEqual(x->e, y->e, *static_cast<const VArray&>(t).elem_type);
	}
	case Type::StructureTypeKind:
	{
		const std::vector<TypeRef>& fields = static_cast<const StructureType&>(t).component_types;
		const StructureValue* x = checkedCast<StructureValue>(a);
		const StructureValue* y = checkedCast<StructureValue>(b);
		if(x->fields.size() != fields.size() || y->fields.size() != fields.size())
			throw BaseException(invalid_args);
		return pairwiseEqual<StructureValue>(x->fields, y->fields, fields);
	}
	case Type::VectorTypeKind:
	{
		const VectorType& vt = static_cast<const VectorType&>(t);
		const VectorValue* x = checkedCast<VectorValue>(a);
		const VectorValue* y = checkedCast<VectorValue>(b);
		if(x->e.size() != vt.num_elems || y->e.size() != vt.num_elems)
			throw BaseException(invalid_args);
		return elementsEqual(x->e, y->e, *vt.elem_type);
	}
	case Type::TupleTypeKind:
	{
		const std::vector<TypeRef>& components = static_cast<const TupleType&>(t).component_types;
		const TupleValue* x = checkedCast<TupleValue>(a);
		const TupleValue* y = checkedCast<TupleValue>(b);
		if(x->e.size() != components.size() || y->e.size() != components.size())
			throw BaseException(invalid_args);
		return pairwiseEqual<TupleValue>(x->e, y->e, components);
	}
	default:
		throw BaseException("CompareEqualBuiltInFunc::invoke(): unhandled type " + t.toString());
	}
}

ValueRef CompareEqualBuiltInFunc::invoke(InterpreterState& state)
{
	const bool equal = compareEqualValues(*type, state.getArg(0), state.getArg(1));
	// Inequality is the negation of the whole result, so any single unequal component makes it
	// true.
	return new BoolValue(is_compare_not_equal ? !equal : equal);
}

// Counts the scalar comparisons of the longest case, with no allowance for stopping early. An
// array of 4 structures, each a float and a vector of 3 floats, gives 4 * (1 + 3) = 16. A string
// or varray nested at any depth makes the whole bound throw.
uint64_t getCompareEqualTimeBound(const Type& t)
{
	switch(t.kind)
	{
	case Type::FloatKind:
	case Type::DoubleKind:
	case Type::IntKind:
	case Type::CharTypeKind:
	case Type::BoolKind: return 1;
	case Type::ArrayKind: return getCompareEqualTimeBound(*static_cast<const Array&>(t).elem_type) * static_cast<const Array&>(t).num_elems;
	case Type::VectorTypeKind:
		return getCompareEqualTimeBound(*static_cast<const VectorType&>(t).elem_type) * static_cast<const VectorType&>(t).num_elems;
	case Type::StructureTypeKind:
	case Type::TupleTypeKind:
	{
		const std::vector<TypeRef>& types = t.kind == Type::StructureTypeKind ? static_cast<const StructureType&>(t).component_types
																			   : static_cast<const TupleType&>(t).component_types;
		uint64_t sum = 0;
		for(const TypeRef& c : types)
			sum += getCompareEqualTimeBound(*c);
		return sum;
	}
	case Type::StringKind: throw BaseException("Unable to bound time of compare function for string type.");
	case Type::VArrayKind: throw BaseException("Unable to bound time of compare function for varray type.");
	default: throw BaseException("getCompareEqualTimeBound(): unhandled type " + t.toString());
	}
}

uint64_t CompareEqualBuiltInFunc::getTimeBound(GetTimeBoundParams&) const
{
	return getCompareEqualTimeBound(*type);
}

void CompareEqualBuiltInFunc::deadFunctionEliminationTraverse(PassContext& context, std::vector<ASTNode*>&) const
{
	// Only the direct components are marked, since the body for this type calls no functions of
	// deeper levels itself.
	for(const TypeRef& c : componentTypes(*type, "CompareEqualBuiltInFunc::deadFunctionEliminationTraverse(): unhandled type "))
		markCompareFunctionsUsed(context, c);
}

void CompareEqualBuiltInFunc::linkInFunctions(FunctionTable& function_table) const
{
	linkInCompareFunctions(function_table, type);
}

// Makes both functions for t before descending, so an array of tuples gets its own pair first and
// then the tuple's, where the tuple requires one. The early return ends the recursion and keeps
// scalars, which componentTypes would refuse, from reaching it.
void linkInCompareFunctions(FunctionTable& table, const TypeRef& t)
{
	if(!t->requiresCompareEqualFunction())
		return;
	table.findOrMakeFunction(FunctionSignature("__compare_equal", { t, t }), invalidBufferPosition(), -1);
	table.findOrMakeFunction(FunctionSignature("__compare_not_equal", { t, t }), invalidBufferPosition(), -1);
	for(const TypeRef& c : componentTypes(*t, "linkInCompareFunctions(): unhandled type "))
		linkInCompareFunctions(table, c);
}

// The symbol comes from a signature with t twice, so it must match the symbol under which the
// callee is defined. The parameter types are taken from a and b as passed: the caller decides
// between pointer and loaded value, and that choice has to fit the callee. The result is an i1.
llvm::Value* emitCompareFunctionCall(const BuiltInEmitTarget& target, const std::string& name, const TypeRef& t, llvm::Value* a, llvm::Value* b)
{
	const std::string symbol = FunctionSignature(name, { t, t }).symbolName();
	llvm::FunctionType* ft = llvm::FunctionType::get(target.builder->getInt1Ty(), { a->getType(), b->getType() }, false);
	llvm::FunctionCallee callee = target.module->getOrInsertFunction(symbol, ft);
	return target.builder->CreateCall(callee, { a, b });
}

// pa and pb always point to where the elements are stored, whatever elem_type is. This function
// loads them where the comparison takes a value and passes the pointers on where it takes an
// address. It opens no new blocks, so the caller's insertion block stays the same.
llvm::Value* emitCompareEqualLLVMCode(const BuiltInEmitTarget& target, const Type& elem_type, llvm::Value* pa, llvm::Value* pb, bool not_equal)
{
	llvm::IRBuilder<>& b = *target.builder;
	const auto load = [&b](llvm::Value* p) { return b.CreateLoad(p->getType()->getPointerElementType(), p); };
	// FunctionSignature takes TypeRefs, which cannot be built from a const Type; the cast serves
	// only that.
	const TypeRef t(const_cast<Type*>(&elem_type));
	const char* generated = not_equal ? "__compare_not_equal" : "__compare_equal";
	switch(elem_type.kind)
	{
	case Type::FloatKind:
	case Type::DoubleKind:
	case Type::IntKind:
	case Type::BoolKind:
	case Type::CharTypeKind:
		return compareLoaded(b, elem_type, load(pa), load(pb), not_equal);
	case Type::StringKind:
		return emitCompareFunctionCall(target, not_equal ? "compareNotEqualString" : "compareEqualString", t, load(pa), load(pb));
	case Type::VectorTypeKind:
	case Type::VArrayKind:
		// Passed by value: the generated function takes the loaded vector or varray pointer.
		return emitCompareFunctionCall(target, generated, t, load(pa), load(pb));
	case Type::ArrayKind:
	case Type::StructureTypeKind:
	case Type::TupleTypeKind:
		// These three are passed by address, matching emitLLVMBody, which takes its arguments for
		// them as pointers to the whole array or struct.
		return emitCompareFunctionCall(target, generated, t, pa, pb);
	default:
		throw BaseException("emitCompareEqualLLVMCode(): unhandled type " + elem_type.toString());
	}
}

// Here the operands are the function's own arguments, so strings, varrays and vectors arrive
// already loaded, unlike the element pointers given to emitCompareEqualLLVMCode. Scalar types have
// no case and throw, as they are compared inline there.
llvm::Value* CompareEqualBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::IRBuilder<>& builder = *target.builder;
	llvm::Value* a = builtInArg(target, 0);
	llvm::Value* b = builtInArg(target, 1);
	const bool neq = is_compare_not_equal;
	switch(type->kind)
	{
	case Type::StringKind:
		return emitCompareFunctionCall(target, neq ? "compareNotEqualString" : "compareEqualString", type, a, b);
	case Type::ArrayKind:
		return emitArrayCompare(target, static_cast<const Array&>(*type), a, b, neq);
	case Type::VArrayKind:
		return emitVArrayCompare(target, static_cast<const VArray&>(*type), a, b, neq);
	case Type::StructureTypeKind:
		return emitFieldwise(target, static_cast<const StructureType&>(*type).component_types, a, b, neq);
	case Type::TupleTypeKind:
		return emitFieldwise(target, static_cast<const TupleType&>(*type).component_types, a, b, neq);
	case Type::VectorTypeKind:
	{
		// Integer and bool elements compare with icmp, reals with fcmp.
		llvm::Value* c = compareLoaded(builder, *type, a, b, neq);
		// The comparison gives one bit per lane, reduced to a single i1. For (1, 2) against (1,
		// 3), equality has lanes true and false, whose and is false; inequality has false and
		// true, whose or is true.
		return neq ? builder.CreateOrReduce(c) : builder.CreateAndReduce(c);
	}
	default:
		throw BaseException("CompareEqualBuiltInFunc::emitLLVMCode(): unhandled type " + type->toString());
	}
}

} // namespace Virel
