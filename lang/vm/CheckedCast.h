/*
 * Turns a generic interpreter value into a concrete value class after comparing its run-time kind
 * tag with the tag that a compile-time table gives for that class. A mismatch raises an exception,
 * so callers need no null test on the result.
 */
#pragma once

#include "lang/frontend/BaseException.h"
#include "lang/frontend/Value.h"

namespace Virel
{

// Left undefined, so checkedCast to a class without a specialization below fails to compile.
template <class T> struct ValueKindOf;
template <> struct ValueKindOf<IntValue> { static const uint32_t kind = Value::IntValueKind; };
template <> struct ValueKindOf<FloatValue> { static const uint32_t kind = Value::FloatValueKind; };
template <> struct ValueKindOf<DoubleValue> { static const uint32_t kind = Value::DoubleValueKind; };
template <> struct ValueKindOf<BoolValue> { static const uint32_t kind = Value::BoolValueKind; };
template <> struct ValueKindOf<StringValue> { static const uint32_t kind = Value::StringValueKind; };
template <> struct ValueKindOf<CharValue> { static const uint32_t kind = Value::CharValueKind; };
template <> struct ValueKindOf<StructureValue> { static const uint32_t kind = Value::StructureValueKind; };
template <> struct ValueKindOf<FunctionValue> { static const uint32_t kind = Value::FunctionValueKind; };
template <> struct ValueKindOf<ArrayValue> { static const uint32_t kind = Value::ArrayValueKind; };
template <> struct ValueKindOf<VArrayValue> { static const uint32_t kind = Value::VArrayValueKind; };
template <> struct ValueKindOf<VectorValue> { static const uint32_t kind = Value::VectorValueKind; };
template <> struct ValueKindOf<TupleValue> { static const uint32_t kind = Value::TupleValueKind; };

/// The value as T when its kind is T's; otherwise BaseException "Type error." (a null value included).
template <class T> T* checkedCast(const ValueRef& v)
{
	// The null test comes first, as value_kind is read through the pointer.
	if(v.isNull() || v->value_kind != ValueKindOf<T>::kind)
		throw BaseException("Type error.");
	// The pointer holds no reference of its own, so v or another reference must keep the object
	// alive.
	return static_cast<T*>(v.getPointer());
}

} // namespace Virel
