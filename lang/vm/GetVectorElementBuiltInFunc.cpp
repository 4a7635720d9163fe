/*
 * Interprets an element read from a vector value at a fixed index, refusing an index beyond its
 * elements.
 */
#include "lang/vm/GetVectorElementBuiltInFunc.h"

#include "lang/vm/CheckedCast.h"
#include "lang/vm/InterpreterState.h"

namespace Virel
{

ValueRef GetVectorElementBuiltInFunc::invoke(InterpreterState& state)
{
	const VectorValue* vec = checkedCast<VectorValue>(state.getArg(0));
	if(index >= vec->e.size())
		throw BaseException("Index out of bounds");
	return vec->e[index];
}

} // namespace Virel
