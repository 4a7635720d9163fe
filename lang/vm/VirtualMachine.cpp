/*
 * Compiles Virel sources into a table of bound, checked and simplified definitions. Construction
 * parses the source buffers into function_table, then walks its top-level definitions with one
 * tree pass after another: binding, folding until nothing changes, type and domain checks, then
 * inlining and clean-up until nothing changes. Definitions the entry points do not reach are
 * dropped last, and native code or OpenCL C is made from the rest. The passes share a PassContext,
 * whose kind selects the work and whose tree_changed flag tells the loops whether another cycle is
 * due.
 */
#include "lang/vm/VirtualMachine.h"

#include "lang/ast/BufferRoot.h"
#include "lang/ast/PassContext.h"
#include "lang/frontend/LangParser.h"
#include "lang/frontend/Lexer.h"
#include "lang/frontend/Type.h"
#include "lang/vm/RuntimeExternals.h"
#include "utils/Timer.h"

#include <algorithm>
#include <unordered_set>

namespace Virel
{

VirtualMachine::VirtualMachine(const VMConstructionArgs& args_)
	: external_functions(args_.external_functions), function_table(args_.int_literal_to_double_first, args_.real_is_double), llvm_context(nullptr),
	  llvm_module(nullptr), llvm_exec_engine(nullptr), target_machine(nullptr), args(args_), engine_in_build(nullptr)
{
	// Rethrown as the class caught, so that lexer and parser errors leave as plain positioned errors.
	try
	{
		// Appended before loadSources, which registers the whole list in the function table;
		// buildNativeCode later declares the same list in the LLVM module.
		const std::vector<ExternalFunctionRef> runtime_externals = VirelRuntime::makeRuntimeExternals();
		external_functions.insert(external_functions.end(), runtime_externals.begin(), runtime_externals.end());

		const Timer front_end_timer;
		loadSources();
		phase_times.front_end = front_end_timer.elapsed();

		if(args.buildLLVMCode)
			buildNativeCode();
	}
	catch(ExceptionWithPosition& e)
	{
		// The destructor does not run for an object whose constructor throws, so whatever native
		// code exists by now has to be released here.
		releaseNativeCode();
		throw ExceptionWithPosition(e);
	}
	catch(BaseException& e)
	{
		releaseNativeCode();
		throw BaseException(e);
	}
}

VirtualMachine::~VirtualMachine() { releaseNativeCode(); }

FunctionDefinitionRef VirtualMachine::findDefinition(const FunctionSignature& sig) const { return function_table.findBySignature(sig); }

void VirtualMachine::loadSources()
{
	// Both live outside the buffer loop, so all buffers are parsed with the same structure map and
	// the same order counter.
	StructureTypeMap structure_types;
	uint32_t order_num = 0;

	for(const FunctionDefinitionRef& def : args.preconstructed_func_defs)
		function_table.addFunctionDefinition(def);
	function_table.addExternalFunctions(external_functions);

	LangParser parser(args.floating_point_literals_default_to_double, args.real_is_double);
	for(SourceBufferRef buffer : args.source_buffers)
	{
		std::vector<TokenRef> tokens;
		Lexer::process(buffer, tokens);
		const Reference<BufferRoot> root = parser.parseBuffer(tokens, buffer, structure_types, named_types, order_num);

		// Hooks see the functions as parsed, before they enter the table and before any pass has
		// touched them. Each hook gets a freshly built list, so changes to the list do not reach
		// the next hook.
		for(const SourceParseHookRef& hook : args.source_parse_hooks)
		{
			std::vector<FunctionDefinitionRef> func_defs;
			for(const ASTNodeRef& node : root->top_level_defs)
				if(node->node_type == FunctionDefinitionType)
					func_defs.push_back(node.downcast<FunctionDefinition>());
			hook->bufferParsed(func_defs, buffer);
		}

		function_table.addTopLevelDefs(root->top_level_defs);
	}

	runPassSchedule();
	pruneUnusedDefinitions();
	// Runs after pruning because runPass walks top_level_defs: anonymous functions inside dropped
	// definitions are not collected.
	runPass(PassKind_CollectAnonFunctions, /*with_table=*/true);
}

bool VirtualMachine::runPass(PassKind kind, bool with_table, bool check_bindings)
{
	PassContext context(kind, with_table ? &function_table : nullptr);
	context.check_bindings = check_bindings;
	std::vector<ASTNode*> stack;
	// By index, re-reading the length: definitions the pass adds (built-ins, instantiations) are walked too.
	for(size_t i = 0; i < function_table.top_level_defs.size(); ++i)
	{
		// A counted copy, not a reference into the vector: a pass that adds definitions may
		// reallocate top_level_defs during the walk.
		const ASTNodeRef def = function_table.top_level_defs[i];
		stack.clear();
		def->traverse(context, stack);
	}
	return context.tree_changed;
}

void VirtualMachine::runPassSchedule()
{
	runPass(PassKind_Bind, true);

	// Folding cycles. Every cycle that changes something makes the program smaller or more literal, but a
	// bound keeps a fault from turning into a compiler that never returns.
	for(int cycle = 0;; ++cycle)
	{
		// Tested before the cycle runs, so cycles 0 to 999 are allowed and the throw comes only
		// when the 1000th still changed something.
		if(cycle == MAX_PASS_CYCLES)
			throw BaseException("Constant folding did not settle after " + std::to_string(MAX_PASS_CYCLES) + " cycles.");
		bool changed = false;
		if(args.do_constant_folding)
			changed = runPass(PassKind_ConstantFold, true);
		// Runs in every cycle, whatever folding reported, since either pass can give the other new
		// work. With folding off, the loop ends once no literal is promoted.
		const bool promoted = runPass(PassKind_PromoteLiterals, false);
		if(!changed && !promoted)
			break;
	}

	// Folding may have replaced nodes since the first bind, so the trees are bound again, now with
	// check_bindings set, before their types are checked.
	runPass(PassKind_Bind, true, /*check_bindings=*/true);
	runPass(PassKind_TypeCheck, false);
	if(!args.skip_domain_checks)
		runPass(PassKind_CheckDomains, false);

	bool inlined = false;
	for(int cycle = 0;; ++cycle)
	{
		if(cycle == MAX_PASS_CYCLES)
			throw BaseException("Inlining and simplification did not settle after " + std::to_string(MAX_PASS_CYCLES) + " cycles.");
		// The three results are stored before they are tested; joining the calls with || would
		// skip the later ones as soon as one reported a change.
		const bool a = inlineCalls();
		const bool b = removeUnusedLets();
		const bool c = runPass(PassKind_SimplifyIf, false);
		// Accumulated over the cycles, because the last cycle always has a == false.
		inlined = inlined || a;
		if(!a && !b && !c)
			break;
	}
	// An inlined body brings its closures and the values they capture into its caller: the captured types, which
	// decide what is made on the heap, are gathered again from the trees as they are now.
	if(inlined)
		runPass(PassKind_TypeCheck, false);
}

// Counts over the whole program first, then inlines definition by definition with those counts.
// The context is new on each call, so counts from an earlier cycle, outdated by its inlining, are
// not reused.
bool VirtualMachine::inlineCalls()
{
	PassContext context(PassKind_CountFunctionCalls, &function_table);
	std::vector<ASTNode*> stack;
	for(size_t i = 0; i < function_table.top_level_defs.size(); ++i)
	{
		stack.clear();
		function_table.top_level_defs[i]->traverse(context, stack);
	}
	context.pass_kind = PassKind_CountArgumentUses;
	for(size_t i = 0; i < function_table.top_level_defs.size(); ++i)
	{
		stack.clear();
		function_table.top_level_defs[i]->traverse(context, stack);
	}
	for(size_t i = 0; i < function_table.top_level_defs.size(); ++i)
	{
		const ASTNodeRef def = function_table.top_level_defs[i];
		// The set covers one definition and is filled by a walk of it just before the inlining
		// walk. It is local to the loop body, so the pointer in the context is cleared before the
		// set dies.
		std::unordered_set<std::string> names_in_use;
		context.names_in_use = &names_in_use;
		context.pass_kind = PassKind_CollectNames;
		stack.clear();
		def->traverse(context, stack);
		context.pass_kind = PassKind_InlineCalls;
		stack.clear();
		def->traverse(context, stack);
		context.names_in_use = nullptr;
	}
	if(context.tree_changed)
		runPass(PassKind_Bind, true);
	return context.tree_changed;
}

// Collects and removes within one definition at a time, through one context. What a removal leaves
// unused is picked up by the next cycle of runPassSchedule, as the collecting walk is not repeated
// here.
bool VirtualMachine::removeUnusedLets()
{
	PassContext context(PassKind_CollectUsedLets);
	std::vector<ASTNode*> stack;
	for(size_t i = 0; i < function_table.top_level_defs.size(); ++i)
	{
		const ASTNodeRef def = function_table.top_level_defs[i];
		context.pass_kind = PassKind_CollectUsedLets;
		stack.clear();
		def->traverse(context, stack);
		context.pass_kind = PassKind_RemoveUnusedLets;
		stack.clear();
		def->traverse(context, stack);
	}
	return context.tree_changed;
}

// Marks from the entry points with a worklist, then sweeps the containers of function_table. An
// entry signature without a definition is skipped silently; with no entry points, only the
// allocation functions below survive.
void VirtualMachine::pruneUnusedDefinitions()
{
	PassContext context(PassKind_CollectUsedDefinitions, &function_table);
	for(const FunctionSignature& sig : args.entry_point_sigs)
	{
		const FunctionDefinitionRef def = function_table.findBySignature(sig);
		if(def.nonNull())
		{
			context.used_set.insert(def.getPointer());
			context.worklist.push_back(def.getPointer());
		}
	}
	std::vector<ASTNode*> stack;
	while(!context.worklist.empty())
	{
		ASTNode* node = context.worklist.back();
		context.worklist.pop_back();
		// A definition can be queued more than once, and recursive functions lead back to
		// themselves; walking each node once makes the loop end.
		if(context.walked_set.count(node))
			continue;
		context.walked_set.insert(node);
		stack.clear();
		node->traverse(context, stack);
	}

	// Emitted code may allocate and release wherever it likes: keep the run-time's allocation functions.
	const TypeRef int64_type = new Int(64, true);
	const TypeRef varray_int = new VArray(new Int(32, true));
	const TypeRef closure_type = new Function(std::vector<TypeRef>(), new Int(32, true), /*takes_captured_variables=*/true);
	// VirtualMachine::build looks up these six functions and throws when one is missing, so the
	// two lists must stay in step.
	const FunctionSignature allocation_sigs[] = {
		FunctionSignature("allocateString", { new OpaqueType() }),
		FunctionSignature("freeString", { new String() }),
		FunctionSignature("allocateVArray", { int64_type, int64_type }),
		FunctionSignature("freeVArray", { varray_int }),
		FunctionSignature("allocateClosure", { int64_type }),
		FunctionSignature("freeClosure", { closure_type }),
	};
	for(const FunctionSignature& sig : allocation_sigs)
	{
		const FunctionDefinitionRef def = findDefinition(sig);
		if(def.nonNull())
			context.used_set.insert(def.getPointer());
	}

	std::vector<ASTNodeRef> kept;
	for(const ASTNodeRef& node : function_table.top_level_defs)
		if(context.used_set.count(node.getPointer()))
			kept.push_back(node);
	function_table.top_level_defs.swap(kept);

	// Swept as well, or findBySignature would still return definitions that top_level_defs no
	// longer holds. erase returns the next iterator, hence the increment in the other branch only.
	for(auto it = function_table.defs_by_sig.begin(); it != function_table.defs_by_sig.end();)
	{
		if(context.used_set.count(it->second.getPointer()))
			++it;
		else
			it = function_table.defs_by_sig.erase(it);
	}
	// The per-call definitions of calls that folding or a constant if removed go too: a fold's body may name a
	// function pruned above, and the definitions dropped with it.
	for(std::vector<FunctionDefinitionRef>* defs : { &function_table.shuffle_defs, &function_table.map_fold_defs })
		defs->erase(std::remove_if(defs->begin(), defs->end(), [&context](const FunctionDefinitionRef& d) { return !context.used_set.count(d.getPointer()); }),
			defs->end());
}

// releaseNativeCode, buildNativeCode, init and getJittedFunction: VirtualMachineNative.cpp.

} // namespace Virel
