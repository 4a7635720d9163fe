// Emission of the whole program into one LLVM module.

#include "lang/vm/FunctionTable.h"

#include "lang/ast/LLVMEmitParams.h"
#include "lang/frontend/TypeLowering.h"
#include "utils/PlatformUtils.h"

namespace Virel
{

// Runs in two stages: function bodies first, then the decrementor and destructor of each counted
// type those bodies gathered in types. Reversing them would leave the type loop with an empty set.
void FunctionTable::emitLLVMCode(llvm::Module& module, const llvm::DataLayout& data_layout, const CommonFunctions& common_functions, bool emit_trace_code)
{
	PlatformUtils::CPUInfo cpu_info;
	try
	{
		PlatformUtils::getCPUInfo(cpu_info);
	}
	catch(PlatformUtils::PlatformUtilsExcep& e)
	{
		throw BaseException("Failed to read the processor description: " + e.what());
	}

	// Starts empty and is handed to each body emission below; only the last loop reads it.
	TypeRefSet types;
	for(const auto& entry : defs_by_sig)
	{
		FunctionDefinition& def = *entry.second;
		// Neither kind gets a body here: a generic definition is a pattern without concrete types,
		// and an external one is implemented elsewhere.
		if(def.isGenericFunction() || def.external_function.nonNull())
			continue;
		// A named function used as a value is emitted twice, plain for direct calls and again with
		// captured variables for closures; an anonymous one gets the closure form alone.
		if(!def.is_anon_func)
			def.emitLLVMFunctionBody(module, &cpu_info, data_layout, common_functions, types, emit_trace_code, /*takes_captured_variables=*/false);
		if(def.is_anon_func || def.is_used_as_value)
			def.emitLLVMFunctionBody(module, &cpu_info, data_layout, common_functions, types, emit_trace_code, /*takes_captured_variables=*/true);
	}
	for(const FunctionDefinitionRef& def : anon_func_defs)
		def->emitLLVMFunctionBody(module, &cpu_info, data_layout, common_functions, types, emit_trace_code, /*takes_captured_variables=*/true);
	// Per-call built-in definitions, which are not in defs_by_sig. Tuple element access is emitted inline at each call.
	for(const std::vector<FunctionDefinitionRef>* defs : { &shuffle_defs, &map_fold_defs })
		for(const FunctionDefinitionRef& def : *defs)
			def->emitLLVMFunctionBody(module, &cpu_info, data_layout, common_functions, types, emit_trace_code, /*takes_captured_variables=*/false);

	for(const TypeRef& t : types)
		if(t->hasDestructor())
		{
			emitDecrementorForType(module, common_functions, *t);
			emitDestructorForType(module, *t);
		}
}

} // namespace Virel
