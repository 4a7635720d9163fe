#pragma once

#include "lang/frontend/Type.h"
#include <cstdint>
#include <limits>

namespace Virel
{

// Int values of the interpreter are kept narrowed to their type: the low num_bits bits, sign-extended for a
// signed type and zero-extended for an unsigned one (a uint64 keeps its bit pattern). So folded constants,
// proofs and compiled code agree on every result.

/// v narrowed to num_bits (16, 32 or 64) bits of the given signedness.
inline int64_t narrowInt(int64_t v, uint32_t num_bits, bool is_signed)
{
	if(num_bits >= 64)
		return v;
	const uint64_t mask = (((uint64_t)1) << num_bits) - 1;
	const uint64_t low = (uint64_t)v & mask;
	if(!is_signed)
		return (int64_t)low;
	const uint64_t sign_bit = ((uint64_t)1) << (num_bits - 1);
	return (int64_t)((low ^ sign_bit) - sign_bit);
}

inline int64_t narrowInt(int64_t v, const Int& t) { return narrowInt(v, t.num_bits, t.is_signed); }

/// The smallest and largest value of the type, as narrowed values.
inline int64_t intTypeMin(const Int& t)
{
	if(!t.is_signed)
		return 0;
	return t.num_bits >= 64 ? std::numeric_limits<int64_t>::min() : -(((int64_t)1) << (t.num_bits - 1));
}

inline int64_t intTypeMax(const Int& t)
{
	if(t.num_bits >= 64)
		return t.is_signed ? std::numeric_limits<int64_t>::max() : -1; // A uint64's largest value is all ones.
	return t.is_signed ? (((int64_t)1) << (t.num_bits - 1)) - 1 : (((int64_t)1) << t.num_bits) - 1;
}

/// Whether the value is representable in the type (a uint64 takes every bit pattern).
inline bool intFitsType(int64_t v, const Int& t)
{
	if(t.num_bits >= 64)
		return true;
	return v >= intTypeMin(t) && v <= intTypeMax(t);
}

/// The type of an int-typed node, or null.
/// The pointer lives as long as the caller's reference: types are often made afresh by type().
inline const Int* asIntType(const TypeRef& t) { return (t.nonNull() && t->kind == Type::IntKind) ? static_cast<const Int*>(t.getPointer()) : nullptr; }
const Int* asIntType(TypeRef&& t) = delete;

} // namespace Virel
