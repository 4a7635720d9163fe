// LLVM IR of the arithmetic, division, comparison, bitwise, boolean and unary operators.

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/BitwiseExpression.h"
#include "lang/ast/BooleanExpressions.h"
#include "lang/ast/ComparisonExpression.h"
#include "lang/ast/DivExpression.h"
#include "lang/ast/LLVMEmitParams.h"

#include <llvm/IR/Constants.h>

namespace Virel
{

namespace
{

// False for a vector of floats; callers that accept vectors pass the result of scalarKind instead.
bool isFloatingKind(uint32_t kind) { return kind == Type::FloatKind || kind == Type::DoubleKind; }

/// The element kind of a vector type, else the type's own kind.
uint32_t scalarKind(const Type& t) { return t.kind == Type::VectorTypeKind ? static_cast<const VectorType&>(t).elem_type->kind : t.kind; }

// True for an unsigned int, or a vector of unsigned ints: those compare and divide as unsigned.
bool isUnsignedInt(const Type& t)
{
	// Signedness is a property of the element, so a vector has to be unwrapped before the cast to
	// Int.
	const Type& scalar = t.kind == Type::VectorTypeKind ? *static_cast<const VectorType&>(t).elem_type : t;
	return scalar.kind == Type::IntKind && !static_cast<const Int&>(scalar).is_signed;
}

// The cast is unchecked: call it only when the type is known to be a vector.
unsigned vectorWidth(const TypeRef& t) { return static_cast<const VectorType&>(*t).num_elems; }

// Called ahead of the switch on the type, so an unresolved type ends in an error at the node
// instead of a null access.
TypeRef requireType(const ASTNode& node)
{
	const TypeRef t = node.type();
	if(t.isNull())
		throw ExceptionWithPosition("Internal error: operand type unknown in code emission.", errorContext(node));
	return t;
}

} // namespace

llvm::Value* AdditionExpression::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	const TypeRef t = requireType(*this);
	// The right operand is emitted first, so its instructions precede the left's in the block. The
	// instruction built afterwards still takes them as left, right.
	llvm::Value* right = b->emitLLVMCode(params, nullptr);
	llvm::Value* left = a->emitLLVMCode(params, nullptr);
	const uint32_t k = (t->kind == Type::VectorTypeKind) ? scalarKind(*t) : t->kind;
	if(t->kind != Type::VectorTypeKind && !isFloatingKind(k) && k != Type::IntKind)
		throw ExceptionWithPosition("Unknown type for AdditionExpression code emission", errorContext(*this));
	// LLVM's arithmetic instructions work on vectors element by element, so the element kind alone
	// picks the instruction.
	if(isFloatingKind(k))
		return params.builder->CreateFAdd(left, right);
	// One instruction serves signed and unsigned ints, since two's complement addition gives the
	// same bits: in 32 bits both -1 + 1 and 4294967295 + 1 give 0.
	if(k == Type::IntKind)
		return params.builder->CreateAdd(left, right);
	throw ExceptionWithPosition("Unknown type for AdditionExpression code emission", errorContext(*this));
}

llvm::Value* SubtractionExpression::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	const TypeRef t = requireType(*this);
	llvm::Value* right = b->emitLLVMCode(params, nullptr);
	llvm::Value* left = a->emitLLVMCode(params, nullptr);
	// The element kind for a vector, so scalars and vectors share the branches below.
	const uint32_t k = scalarKind(*t);
	if(isFloatingKind(k))
		return params.builder->CreateFSub(left, right);
	if(k == Type::IntKind)
		return params.builder->CreateSub(left, right);
	throw ExceptionWithPosition("Unknown type for SubtractionExpression code emission", errorContext(*this));
}

llvm::Value* MulExpression::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	const TypeRef t = requireType(*this);
	llvm::IRBuilder<>& builder = *params.builder;
	// A non-vector result means both operands are scalars. A vector result may still have one
	// scalar operand, which needs widening first.
	if(t->kind != Type::VectorTypeKind)
	{
		llvm::Value* right = b->emitLLVMCode(params, nullptr);
		llvm::Value* left = a->emitLLVMCode(params, nullptr);
		if(isFloatingKind(t->kind))
			return builder.CreateFMul(left, right);
		if(t->kind == Type::IntKind)
			return builder.CreateMul(left, right);
		throw ExceptionWithPosition("Unknown type for MulExpression code emission", errorContext(*this));
	}
	const TypeRef left_type = requireType(*a);
	const TypeRef right_type = requireType(*b);
	// Scalar times vector. LLVM needs both operands to have the same type, so the scalar is copied
	// into every lane: 2 times <1, 2, 3> becomes <2, 2, 2> times <1, 2, 3>. The width comes from
	// the other operand.
	if(isFloatingKind(left_type->kind) || left_type->kind == Type::IntKind)
	{
		llvm::Value* splat = builder.CreateVectorSplat(vectorWidth(right_type), a->emitLLVMCode(params, nullptr));
		llvm::Value* right = b->emitLLVMCode(params, nullptr);
		return left_type->kind == Type::IntKind ? builder.CreateMul(splat, right) : builder.CreateFMul(splat, right);
	}
	// The mirrored case, vector times scalar; the width now comes from the left operand.
	if(isFloatingKind(right_type->kind) || right_type->kind == Type::IntKind)
	{
		llvm::Value* splat = builder.CreateVectorSplat(vectorWidth(left_type), b->emitLLVMCode(params, nullptr));
		llvm::Value* left = a->emitLLVMCode(params, nullptr);
		return right_type->kind == Type::IntKind ? builder.CreateMul(left, splat) : builder.CreateFMul(left, splat);
	}
	// Both operands are vectors here and multiply lane by lane.
	llvm::Value* right = b->emitLLVMCode(params, nullptr);
	llvm::Value* left = a->emitLLVMCode(params, nullptr);
	const uint32_t k = scalarKind(*t);
	if(isFloatingKind(k))
		return builder.CreateFMul(left, right);
	if(k == Type::IntKind)
		return builder.CreateMul(left, right);
	throw ExceptionWithPosition("Unknown type for MulExpression code emission", errorContext(*this));
}

llvm::Value* DivExpression::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	const TypeRef t = requireType(*this);
	llvm::IRBuilder<>& builder = *params.builder;
	const TypeRef divisor_type = requireType(*b);
	// A vector divided by a floating-point scalar: the divisor is copied into each lane, as in
	// multiplication. The order is kept because division does not commute.
	if(t->kind == Type::VectorTypeKind && isFloatingKind(divisor_type->kind))
	{
		llvm::Value* splat = builder.CreateVectorSplat(vectorWidth(requireType(*a)), b->emitLLVMCode(params, nullptr));
		llvm::Value* left = a->emitLLVMCode(params, nullptr);
		return builder.CreateFDiv(left, splat);
	}
	llvm::Value* right = b->emitLLVMCode(params, nullptr);
	llvm::Value* left = a->emitLLVMCode(params, nullptr);
	const uint32_t k = scalarKind(*t);
	if(isFloatingKind(k))
		return builder.CreateFDiv(left, right);
	// Unlike addition, division depends on the sign. The 32-bit pattern 0xFFFFFFFE divided by 2
	// gives -1 as signed but 2147483647 as unsigned. Signed division rounds toward zero, so -7 / 2
	// is -3.
	if(k == Type::IntKind)
		return isUnsignedInt(*t) ? builder.CreateUDiv(left, right) : builder.CreateSDiv(left, right);
	throw ExceptionWithPosition("Internal error: unknown type for DivExpression code emission", errorContext(*this));
}

llvm::Value* ComparisonExpression::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	llvm::Value* left = a->emitLLVMCode(params, nullptr);
	llvm::Value* right = b->emitLLVMCode(params, nullptr);
	// The operand's type, not the node's own, selects the predicate. Only the left one is read, so
	// both operands must already have the same type.
	const TypeRef t = requireType(*a);
	llvm::IRBuilder<>& builder = *params.builder;
	const uint32_t op = token->type;
	const uint32_t k = t->kind == Type::VectorTypeKind ? scalarKind(*t) : t->kind;
	if(isFloatingKind(k))
	{
		// The ordered predicates are false when either operand is NaN, so for NaN both x < y and x
		// >= y are false.
		llvm::CmpInst::Predicate p;
		switch(op)
		{
		case 25: p = llvm::CmpInst::FCMP_OLT; break;
		case 26: p = llvm::CmpInst::FCMP_OGT; break;
		case 27: p = llvm::CmpInst::FCMP_OLE; break;
		case 28: p = llvm::CmpInst::FCMP_OGE; break;
		case 29: p = llvm::CmpInst::FCMP_OEQ; break;
		case 30: p = llvm::CmpInst::FCMP_UNE; break; // True for NaN operands, as in IEEE arithmetic and the interpreter.
		default: throw ExceptionWithPosition("Unsupported token type for comparison.", errorContext(*this));
		}
		return builder.CreateFCmp(p, left, right);
	}
	if(k == Type::IntKind)
	{
		// Ordering depends on the sign: the 32-bit pattern 0xFFFFFFFF is below 1 when signed and
		// above it when unsigned. Equality compares bits, so cases 29 and 30 need no such choice.
		const bool is_unsigned = isUnsignedInt(*t);
		llvm::CmpInst::Predicate p;
		switch(op)
		{
		case 25: p = is_unsigned ? llvm::CmpInst::ICMP_ULT : llvm::CmpInst::ICMP_SLT; break;
		case 26: p = is_unsigned ? llvm::CmpInst::ICMP_UGT : llvm::CmpInst::ICMP_SGT; break;
		case 27: p = is_unsigned ? llvm::CmpInst::ICMP_ULE : llvm::CmpInst::ICMP_SLE; break;
		case 28: p = is_unsigned ? llvm::CmpInst::ICMP_UGE : llvm::CmpInst::ICMP_SGE; break;
		case 29: p = llvm::CmpInst::ICMP_EQ; break;
		case 30: p = llvm::CmpInst::ICMP_NE; break;
		default: throw ExceptionWithPosition("Unsupported token type for comparison", errorContext(*this));
		}
		return builder.CreateICmp(p, left, right);
	}
	// Bools have no ordering here; just the equality and inequality tokens are accepted.
	if(k == Type::BoolKind)
	{
		if(op == 29)
			return builder.CreateICmpEQ(left, right);
		if(op == 30)
			return builder.CreateICmpNE(left, right);
		throw ExceptionWithPosition("Unsupported token type for comparison", errorContext(*this));
	}
	throw ExceptionWithPosition("ComparisonExpression type invalid", errorContext(*this));
}

llvm::Value* BinaryBitwiseExpression::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	const TypeRef t = type();
	// Tests the kind of the type itself, so vectors are refused, and the cast to Int in the right
	// shift can rely on it.
	if(t.isNull() || t->kind != Type::IntKind)
		throw BaseException("Unknown type for BinaryBitwiseExpression code emission");
	llvm::Value* left = a->emitLLVMCode(params, nullptr);
	llvm::Value* right = b->emitLLVMCode(params, nullptr);
	llvm::IRBuilder<>& builder = *params.builder;
	switch(op)
	{
	case BITWISE_AND: return builder.CreateAnd(left, right);
	case BITWISE_OR: return builder.CreateOr(left, right);
	case BITWISE_XOR: return builder.CreateXor(left, right);
	case BITWISE_LEFT_SHIFT: return builder.CreateShl(left, right);
	case BITWISE_RIGHT_SHIFT:
		// Arithmetic for signed types, as the interpreter and constant folding shift; logical for unsigned ones.
		return static_cast<const Int*>(t.getPointer())->is_signed ? builder.CreateAShr(left, right) : builder.CreateLShr(left, right);
	default: throw BaseException("Internal error in BinaryBitwiseExpression code emission");
	}
}

llvm::Value* BinaryBooleanExpr::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	llvm::Value* right = b->emitLLVMCode(params, nullptr);
	llvm::Value* left = a->emitLLVMCode(params, nullptr);
	// Combines the two values with a plain bit operation and adds no branch, so the code of both
	// operands is executed.
	return op == BOOLEAN_AND ? params.builder->CreateAnd(left, right) : params.builder->CreateOr(left, right);
}

llvm::Value* UnaryMinusExpression::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	const TypeRef t = requireType(*expr);
	llvm::IRBuilder<>& builder = *params.builder;
	// A real negation rather than 0 - x, which would turn 0.0 into 0.0 instead of -0.0.
	if(isFloatingKind(t->kind))
		return builder.CreateFNeg(expr->emitLLVMCode(params, nullptr));
	if(t->kind == Type::IntKind)
		return builder.CreateNeg(expr->emitLLVMCode(params, nullptr));
	if(t->kind == Type::VectorTypeKind)
	{
		// Vectors are negated by multiplying with a constant vector of -1 that has the same lane
		// count and element type as the operand.
		const VectorType& v = static_cast<const VectorType&>(*t);
		const llvm::ElementCount count = llvm::ElementCount::getFixed(v.num_elems);
		switch(v.elem_type->kind)
		{
		case Type::FloatKind:
			return builder.CreateFMul(expr->emitLLVMCode(params, nullptr), llvm::ConstantVector::getSplat(count, llvm::ConstantFP::get(builder.getFloatTy(), -1.0)));
		case Type::DoubleKind:
			return builder.CreateFMul(expr->emitLLVMCode(params, nullptr), llvm::ConstantVector::getSplat(count, llvm::ConstantFP::get(builder.getDoubleTy(), -1.0)));
		case Type::IntKind:
		{
			// The constant takes the element's own LLVM type, so the widths match for ints of any
			// size. Multiplying by -1 wraps in two's complement just as negation does.
			llvm::Type* elem = v.elem_type->LLVMType(*params.module);
			return builder.CreateMul(expr->emitLLVMCode(params, nullptr), llvm::ConstantVector::getSplat(count, llvm::ConstantInt::getSigned(elem, -1)));
		}
		default: break;
		}
	}
	throw ExceptionWithPosition("UnaryMinusExpression type invalid!", errorContext(*this));
}

llvm::Value* LogicalNegationExpr::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	const TypeRef t = expr->type();
	// The instruction below flips every bit, which is a logical negation only for a one-bit value;
	// a wider 1 would become -2 and still count as true.
	if(t.isNull() || t->kind != Type::BoolKind)
		throw ExceptionWithPosition("LogicalNegationExpr type invalid!", errorContext(*this));
	return params.builder->CreateNot(expr->emitLLVMCode(params, nullptr));
}

} // namespace Virel
