/*
 * Evaluates dot product, minimum, maximum and shuffle on vectors, once on interpreter values and
 * once as emitted LLVM instructions. The two paths are kept in step: they add products in the same
 * order and settle ties and NaNs the same way, so a change to one needs the same change in the
 * other. Minimum and maximum share one template pair, told apart by a flag. The dot product's
 * shape and its count of used elements decide which order of additions both paths take.
 */
#include "lang/vm/VectorBuiltInFuncs.h"

#include "lang/vm/CheckedCast.h"
#include "lang/vm/InterpreterState.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/IntrinsicsX86.h>
#include <llvm/IR/Module.h>

namespace Virel
{

namespace
{

const VectorType& vecType(const TypeRef& t) { return static_cast<const VectorType&>(*t); }

// Checks only for too few elements, so that callers can index up to width; a longer vector passes.
const VectorValue* vectorArg(InterpreterState& state, size_t i, uint32_t width)
{
	const VectorValue* v = checkedCast<VectorValue>(state.getArg(i));
	if(v->e.size() < width)
		throw BaseException("Type error.");
	return v;
}

// The products of the used elements, then the sum in the documented order.
template <typename R, typename V>
R dotOf(const VectorValue& a, const VectorValue& b, uint32_t width, uint32_t used, bool pairwise)
{
	// Lanes from used upwards stay +0, because the pairwise sum below reads the full width
	// whatever used is.
	std::vector<R> p(width, (R)0);
	for(uint32_t i = 0; i < used; ++i)
		p[i] = checkedCast<V>(a.e[i])->value * checkedCast<V>(b.e[i])->value;
	// Floating-point addition is not associative, so the grouping is part of the result. With
	// width 4 and used 3 this is (p0 + p1) + (p2 + 0).
	if(pairwise)
		return width == 4 ? (R)((R)(p[0] + p[1]) + (R)(p[2] + p[3])) : (R)(p[0] + p[1]);
	if(used == 0)
		return (R)0;
	// Starts from the first product, not from zero: 0 + -0 is +0, which would lose the sign of a
	// negative zero.
	R sum = p[0];
	for(uint32_t i = 1; i < used; ++i)
		sum = sum + p[i];
	return sum;
}

// Four floats or two doubles, the shapes that the dpps and dppd instructions take; other shapes
// are summed from left to right.
bool isPairwiseDot(const VectorType& t)
{
	return (t.elem_type->kind == Type::FloatKind && t.num_elems == 4) || (t.elem_type->kind == Type::DoubleKind && t.num_elems == 2);
}

template <bool is_min>
ValueRef minMaxInvoke(const VectorType& t, InterpreterState& state)
{
	const VectorValue* a = vectorArg(state, 0, t.num_elems);
	const VectorValue* b = vectorArg(state, 1, t.num_elems);
	std::vector<ValueRef> results;
	results.reserve(t.num_elems);
	for(uint32_t i = 0; i < t.num_elems; ++i)
	{
		switch(t.elem_type->kind)
		{
		case Type::FloatKind:
		{
			const float x = checkedCast<FloatValue>(a->e[i])->value, y = checkedCast<FloatValue>(b->e[i])->value;
			// The second operand wins only on a strict comparison. Equal values, +0 against -0
			// included, and a NaN on either side give the first operand.
			results.push_back((is_min ? y < x : y > x) ? b->e[i] : a->e[i]);
			break;
		}
		case Type::DoubleKind:
		{
			const double x = checkedCast<DoubleValue>(a->e[i])->value, y = checkedCast<DoubleValue>(b->e[i])->value;
			results.push_back((is_min ? y < x : y > x) ? b->e[i] : a->e[i]);
			break;
		}
		case Type::IntKind:
		{
			const IntValue* x = checkedCast<IntValue>(a->e[i]);
			const IntValue* y = checkedCast<IntValue>(b->e[i]);
			// Both sides are normalised to the element type before comparing, and the result is
			// built from the normalised value.
			const int64_t xv = normalisedIntValue(x->value, *t.elem_type), yv = normalisedIntValue(y->value, *t.elem_type);
			const bool y_less = static_cast<const Int&>(*t.elem_type).is_signed ? yv < xv : (uint64_t)yv < (uint64_t)xv;
			// Greater is derived as neither less nor equal, so the signed or unsigned choice is
			// made once, in y_less.
			const bool take_y = is_min ? y_less : (!y_less && xv != yv);
			results.push_back(new IntValue(take_y ? yv : xv, x->is_signed));
			break;
		}
		default:
			throw BaseException("Invalid type.");
		}
	}
	return new VectorValue(results);
}

template <bool is_min>
llvm::Value* minMaxEmit(const VectorType& t, const BuiltInEmitTarget& target)
{
	llvm::IRBuilder<>& builder = *target.builder;
	llvm::Value* a = builtInArg(target, 0);
	llvm::Value* b = builtInArg(target, 1);
	llvm::Value* take_b;
	switch(t.elem_type->kind)
	{
	case Type::FloatKind:
	case Type::DoubleKind:
		// Ordered comparisons are false when either side is NaN, so the select below yields a, as
		// in minMaxInvoke.
		take_b = is_min ? builder.CreateFCmpOLT(b, a) : builder.CreateFCmpOGT(b, a);
		break;
	case Type::IntKind:
		if(static_cast<const Int&>(*t.elem_type).is_signed)
			take_b = is_min ? builder.CreateICmpSLT(b, a) : builder.CreateICmpSGT(b, a);
		else
			take_b = is_min ? builder.CreateICmpULT(b, a) : builder.CreateICmpUGT(b, a);
		break;
	default:
		throw BaseException(is_min ? "Internal error - VectorMinBuiltInFunc" : "Internal error - VectorMaxBuiltInFunc");
	}
	return builder.CreateSelect(take_b, b, a);
}

} // namespace

uint64_t VectorBuiltInFunc::getTimeBound(GetTimeBoundParams&) const
{
	return vecType(vector_type).num_elems;
}

uint32_t DotProductBuiltInFunc::usedElements() const
{
	const uint32_t width = vecType(vector_type).num_elems;
	// 0xFFFFFFFF selects the whole vector, and a count above the width is cut to it. Zero is kept,
	// and gives a dot product of zero.
	return (num_elems != 0xFFFFFFFFu && num_elems < width) ? num_elems : width;
}

uint8_t DotProductBuiltInFunc::dotProductMask() const
{
	const uint32_t k = usedElements();
	// The high four bits choose the lanes to multiply, the low four the lanes that receive the
	// sum. For k = 3: (8 - 1) << 4 is 0x70, and with 15 it is 0x7F. The emitter asks for the mask
	// only for pairwise shapes, so k is at most 4 and the value fits the byte.
	return (uint8_t)((((1u << k) - 1) << 4) | 15);
}

ValueRef DotProductBuiltInFunc::invoke(InterpreterState& state)
{
	const VectorType& t = vecType(vector_type);
	const VectorValue* a = vectorArg(state, 0, t.num_elems);
	const VectorValue* b = vectorArg(state, 1, t.num_elems);
	const uint32_t used = usedElements();
	if(t.elem_type->kind == Type::FloatKind)
		return new FloatValue(dotOf<float, FloatValue>(*a, *b, t.num_elems, used, isPairwiseDot(t)));
	if(t.elem_type->kind == Type::DoubleKind)
		return new DoubleValue(dotOf<double, DoubleValue>(*a, *b, t.num_elems, used, isPairwiseDot(t)));
	throw BaseException("Type error.");
}

llvm::Value* DotProductBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	const VectorType& t = vecType(vector_type);
	llvm::IRBuilder<>& builder = *target.builder;
	llvm::Value* a = builtInArg(target, 0);
	llvm::Value* b = builtInArg(target, 1);
	const uint32_t used = usedElements();
	if(isPairwiseDot(t) && hasSSE41(target))
	{
		const llvm::Intrinsic::ID id = t.elem_type->kind == Type::FloatKind ? llvm::Intrinsic::x86_sse41_dpps : llvm::Intrinsic::x86_sse41_dppd;
		llvm::Function* dp = llvm::Intrinsic::getDeclaration(target.module, id);
		llvm::Value* res = builder.CreateCall(dp, { a, b, builder.getInt8(dotProductMask()) }, "Vector_res");
		// The mask writes the sum to every result lane, so reading lane 0 is enough.
		return builder.CreateExtractElement(res, builder.getInt32(0));
	}
	llvm::Type* elem = a->getType()->getScalarType();
	if(isPairwiseDot(t))
	{
		// The instructions' order, with +0 for the lanes left out.
		std::vector<llvm::Value*> p;
		for(uint32_t i = 0; i < t.num_elems; ++i)
			p.push_back(i < used ? builder.CreateFMul(builder.CreateExtractElement(a, builder.getInt32(i)),
									   builder.CreateExtractElement(b, builder.getInt32(i)))
								 : llvm::ConstantFP::get(elem, 0.0));
		if(t.num_elems == 2)
			return builder.CreateFAdd(p[0], p[1]);
		return builder.CreateFAdd(builder.CreateFAdd(p[0], p[1]), builder.CreateFAdd(p[2], p[3]));
	}
	if(used == 0)
		return llvm::ConstantFP::get(elem, 0.0);
	// At least one element is used here. The chain begins with the first product, like the
	// left-to-right sum in dotOf.
	llvm::Value* acc = builder.CreateFMul(builder.CreateExtractElement(a, builder.getInt32(0)), builder.CreateExtractElement(b, builder.getInt32(0)));
	for(uint32_t i = 1; i < used; ++i)
		acc = builder.CreateFAdd(acc, builder.CreateFMul(builder.CreateExtractElement(a, builder.getInt32(i)),
										  builder.CreateExtractElement(b, builder.getInt32(i))));
	return acc;
}

ValueRef VectorMinBuiltInFunc::invoke(InterpreterState& state) { return minMaxInvoke<true>(vecType(vector_type), state); }

llvm::Value* VectorMinBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const { return minMaxEmit<true>(vecType(vector_type), target); }

ValueRef VectorMaxBuiltInFunc::invoke(InterpreterState& state) { return minMaxInvoke<false>(vecType(vector_type), state); }

llvm::Value* VectorMaxBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const { return minMaxEmit<false>(vecType(vector_type), target); }

ValueRef ShuffleBuiltInFunc::invoke(InterpreterState& state)
{
	const VectorValue* x = checkedCast<VectorValue>(state.getArg(0));
	const VectorValue* indices = checkedCast<VectorValue>(state.getArg(1));
	std::vector<ValueRef> results;
	// The result is as long as the index vector, not the source: three indices into an
	// eight-element vector give three elements.
	results.reserve(indices->e.size());
	for(const ValueRef& index : indices->e)
	{
		const int64_t m = checkedCast<IntValue>(index)->value;
		if(m < 0 || (uint64_t)m >= x->e.size())
			throw BaseException("invalid index");
		results.push_back(x->e[m]);
	}
	return new VectorValue(results);
}

llvm::Value* ShuffleBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	const uint32_t width = vecType(vector_type).num_elems;
	std::vector<int> m;
	// With no mask given, each result lane takes element 0, at the width of the index type.
	if(mask.empty())
		m.assign(vecType(index_type).num_elems, 0);
	for(int32_t index : mask)
	{
		// The mask is constant in the emitted instruction, so a bad index is reported while
		// emitting, with the source position, whereas invoke finds it at run time.
		if(index < 0 || (uint32_t)index >= width)
			throw ExceptionWithPosition("Shuffle mask index " + std::to_string(index) + " out of bounds: ", target.position);
		m.push_back(index);
	}
	llvm::Value* a = builtInArg(target, 0);
	// Both operands are the same vector; as each index is below the width, only the first is ever
	// read.
	return target.builder->CreateShuffleVector(a, a, m, "shuffle");
}

} // namespace Virel
