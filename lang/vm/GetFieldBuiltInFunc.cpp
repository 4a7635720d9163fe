/*
 * Interprets a field read by taking the value at a fixed index, refusing an index beyond the
 * structure's fields.
 */
#include "lang/vm/GetFieldBuiltInFunc.h"

#include "lang/vm/CheckedCast.h"
#include "lang/vm/InterpreterState.h"

namespace Virel
{

ValueRef GetFieldBuiltInFunc::invoke(InterpreterState& state)
{
	const StructureValue* s = checkedCast<StructureValue>(state.getArg(0));
	if(index >= s->fields.size())
		throw BaseException("Index out of bounds");
	return s->fields[index];
}

} // namespace Virel
