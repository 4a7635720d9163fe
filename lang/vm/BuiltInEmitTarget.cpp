/*
 * Helpers shared by the built-ins that emit code: mapping types to LLVM, reaching arguments,
 * testing the processor and wrapping integers to their width.
 */
#include "lang/vm/BuiltInEmitTarget.h"

#include "utils/PlatformUtils.h"

#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/Module.h>

namespace Virel
{

llvm::Type* builtInLLVMType(const Type& t, llvm::Module& module)
{
	llvm::LLVMContext& c = module.getContext();
	switch(t.kind)
	{
	case Type::FloatKind:
		return llvm::Type::getFloatTy(c);
	case Type::DoubleKind:
		return llvm::Type::getDoubleTy(c);
	case Type::IntKind:
		return llvm::Type::getIntNTy(c, static_cast<const Int&>(t).num_bits);
	case Type::BoolKind:
		return llvm::Type::getInt1Ty(c);
	case Type::VectorTypeKind:
	{
		const VectorType& v = static_cast<const VectorType&>(t);
		return llvm::FixedVectorType::get(builtInLLVMType(*v.elem_type, module), v.num_elems);
	}
	default:
		return t.LLVMType(module);
	}
}

llvm::Value* builtInArg(const BuiltInEmitTarget& target, size_t i)
{
	// The index counts LLVM arguments, so behind a return-space pointer the first operand is 1.
	return target.func->getArg((unsigned)i);
}

bool hasSSE41(const BuiltInEmitTarget& target)
{
	return target.cpu_info != nullptr && target.cpu_info->sse4_1;
}

int64_t normalisedIntValue(int64_t value, const Type& int_type)
{
	const Int& t = static_cast<const Int&>(int_type);
	// Returns early because shifting a 64-bit one by 64 would be undefined.
	if(t.num_bits >= 64)
		return value;
	const uint64_t mask = ((uint64_t)1 << t.num_bits) - 1;
	const uint64_t low = (uint64_t)value & mask;
	if(!t.is_signed)
		return (int64_t)low;
	// Flipping and then subtracting the sign bit extends it: for 8 bits, 200 becomes 72, then 72 -
	// 128 = -56.
	const uint64_t sign = (uint64_t)1 << (t.num_bits - 1);
	return (int64_t)((low ^ sign) - sign);
}

} // namespace Virel
