/*
 * The interpreter's side of structure construction: reads as many arguments as struct_type has
 * components, without checking their types.
 */
#include "lang/vm/Constructor.h"

#include "lang/vm/InterpreterState.h"

namespace Virel
{

ValueRef Constructor::invoke(InterpreterState& state)
{
	std::vector<ValueRef> fields;
	for(size_t i = 0; i < struct_type->component_types.size(); ++i)
		fields.push_back(state.getArg(i));
	return new StructureValue(fields);
}

} // namespace Virel
