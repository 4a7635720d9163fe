/*
 * Interprets a constant tuple access and bounds its space by the element type's size.
 */
#include "lang/vm/GetTupleElementBuiltInFunc.h"

#include "lang/vm/CheckedCast.h"
#include "lang/vm/InterpreterState.h"

namespace Virel
{

ValueRef GetTupleElementBuiltInFunc::invoke(InterpreterState& state)
{
	const TupleValue* tuple = checkedCast<TupleValue>(state.getArg(0));
	if(index >= tuple->e.size())
		throw BaseException("Index out of bounds");
	return tuple->e[index];
}

GetSpaceBoundResults GetTupleElementBuiltInFunc::getSpaceBound(GetSpaceBoundParams&) const
{
	const TupleType& t = static_cast<const TupleType&>(*tuple_type);
	// The unset index, all ones, lies beyond the component types and gives 0 here, without an
	// out-of-range read.
	return GetSpaceBoundResults(0, index < t.component_types.size() ? t.component_types[index]->memSize() : 0);
}

} // namespace Virel
