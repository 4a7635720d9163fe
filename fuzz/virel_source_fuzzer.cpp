// Virel source through the lexer, the parser and the passes without native code; a definition f() that survives
// is evaluated by the interpreter with a small step budget.

#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/InterpreterState.h"
#include "lang/vm/VirtualMachine.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Virel;
	const FunctionSignature entry("f", {});
	VMConstructionArgs args;
	args.buildLLVMCode = false;
	args.source_buffers.push_back(new SourceBuffer("fuzz", std::string(reinterpret_cast<const char*>(data), size)));
	args.entry_point_sigs.push_back(entry);
	try
	{
		VirtualMachineRef vm = new VirtualMachine(args);
		const FunctionDefinitionRef def = vm->findDefinition(entry);
		if(def.nonNull())
		{
			InterpreterState state;
			state.max_steps = 100000;
			state.func_args_start.push_back(0);
			def->invoke(state);
		}
	}
	catch(const BaseException&)
	{
	}
	return 0;
}
