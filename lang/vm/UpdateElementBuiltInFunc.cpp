/*
 * Interprets the array update by copying the element references and replacing one; both static
 * bounds throw.
 */
#include "lang/vm/UpdateElementBuiltInFunc.h"

#include "lang/vm/CheckedCast.h"
#include "lang/vm/InterpreterState.h"

namespace Virel
{

ValueRef UpdateElementBuiltInFunc::invoke(InterpreterState& state)
{
	const IntValue* index = checkedCast<IntValue>(state.getArg(1));
	const ArrayValue* array = checkedCast<ArrayValue>(state.getArg(0));
	// The sign is tested first, since a negative index cast to unsigned would be huge; an empty
	// array rejects every index.
	if(index->value < 0 || (uint64_t)index->value >= array->e.size())
		throw BaseException("Index out of bounds");
	state.countElements(array->e.size(), BufferPosition());
	// Only the references are copied, so the argument array stays unchanged.
	std::vector<ValueRef> elems = array->e;
	elems[index->value] = state.getArg(2);
	return new ArrayValue(elems);
}

uint64_t UpdateElementBuiltInFunc::getTimeBound(GetTimeBoundParams&) const
{
	throw BaseException("UpdateElementBuiltInFunc::getTimeBound: unimplemented");
}

GetSpaceBoundResults UpdateElementBuiltInFunc::getSpaceBound(GetSpaceBoundParams&) const
{
	throw BaseException("UpdateElementBuiltInFunc::getTimeBound: unimplemented");
}

} // namespace Virel
