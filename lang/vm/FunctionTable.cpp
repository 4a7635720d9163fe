/*
 * Registers top-level functions and named constants and finds functions again by signature or by
 * name. Each accepted function goes into the signature map, the per-name overload list and the
 * ordered top-level list, and these must stay in step. Parsed definitions and external wrappers
 * share one entry point, so both meet the same duplicate check.
 */
#include "lang/vm/FunctionTable.h"

namespace Virel
{

FunctionTable::FunctionTable(bool int_literal_to_double_first_, bool real_is_double_)
	: int_literal_to_double_first(int_literal_to_double_first_), real_is_double(real_is_double_) {}

void FunctionTable::addFunctionDefinition(const FunctionDefinitionRef& def)
{
	// Checked before any container is touched, so a refused definition leaves the table unchanged.
	const auto existing = defs_by_sig.find(def->sig);
	if(existing != defs_by_sig.end())
		throw ExceptionWithPosition("Function " + def->sig.toString() + " already defined: " + errorContextString(*def) + "\nalready defined here: ",
			errorContext(*existing->second));
	defs_by_name[def->sig.name].push_back(def);
	defs_by_sig.insert(std::make_pair(def->sig, def));
	top_level_defs.push_back(def.getPointer());
}

void FunctionTable::addTopLevelDefs(const std::vector<ASTNodeRef>& defs)
{
	for(const ASTNodeRef& node : defs)
	{
		// Nodes of other kinds are skipped without an error. A throw partway through keeps the
		// nodes already added.
		if(node->node_type == FunctionDefinitionType)
			addFunctionDefinition(node.downcast<FunctionDefinition>());
		else if(node->node_type == NamedConstantType)
		{
			const NamedConstantRef constant = node.downcast<NamedConstant>();
			// Constants are keyed by name alone, so unlike functions they can't be overloaded by
			// type.
			const auto existing = named_constants.find(constant->name);
			if(existing != named_constants.end())
				throw ExceptionWithPosition("Named constant with name '" + constant->name + "' already defined." + errorContextString(*constant) +
					"\nalready defined here: ", errorContext(*existing->second));
			named_constants[constant->name] = constant;
			top_level_defs.push_back(node);
		}
	}
}

void FunctionTable::addExternalFunctions(const std::vector<ExternalFunctionRef>& externals)
{
	for(const ExternalFunctionRef& external : externals)
	{
		std::vector<FunctionDefinition::FunctionArg> args;
		for(size_t i = 0; i < external->sig.param_types.size(); ++i)
			args.push_back(FunctionDefinition::FunctionArg(external->sig.param_types[i], "arg_" + std::to_string(i)));
		// Null body and null built-in: external_function, set next, is what gives this definition
		// its implementation.
		FunctionDefinitionRef def = new FunctionDefinition(invalidBufferPosition(), -1, external->sig.name, args, ASTNodeRef(), external->return_type,
			BuiltInFuncRef());
		def->external_function = external;
		addFunctionDefinition(def);
	}
}

FunctionDefinitionRef FunctionTable::findBySignature(const FunctionSignature& sig) const
{
	const auto it = defs_by_sig.find(sig);
	return it == defs_by_sig.end() ? FunctionDefinitionRef() : it->second;
}

void FunctionTable::findCandidates(const std::string& name, std::vector<FunctionDefinitionRef>& candidates_out) const
{
	const auto it = defs_by_name.find(name);
	// The list is copied, so later additions to the table don't reach it. On a miss the old
	// contents remain, so a caller reusing a vector must clear it first.
	if(it != defs_by_name.end())
		candidates_out = it->second;
}

} // namespace Virel
