#pragma once

#include "lang/ast/ASTNode.h"
#include "lang/ast/NamedConstant.h"
#include "lang/frontend/ExternalFunction.h"
#include "lang/frontend/FunctionSignature.h"
#include "lang/vm/FunctionDefinition.h"
#include <map>
#include <string>
#include <vector>

namespace llvm
{
class DataLayout;
class Module;
} // namespace llvm

namespace Virel
{

struct CommonFunctions;

/// Strict order of signatures for the table's map (FunctionSignature::operator<).
struct FunctionSignatureLess
{
	bool operator()(const FunctionSignature& a, const FunctionSignature& b) const { return a < b; }
};

/// Everything a Virel program can call or name at top level: user definitions, external wrappers, built-in
/// definitions made on demand, named constants. Refuses duplicates with positioned errors.
class FunctionTable
{
public:
	FunctionTable(bool int_literal_to_double_first_, bool real_is_double_);

	/// Throws ExceptionWithPosition "Function <sig> already defined: ..." at the earlier definition.
	void addFunctionDefinition(const FunctionDefinitionRef& def);
	/// The top-level list of one parsed buffer: function definitions and named constants, in source order.
	void addTopLevelDefs(const std::vector<ASTNodeRef>& defs);
	/// One bodiless definition per external, its arguments named arg_0, arg_1, ...
	void addExternalFunctions(const std::vector<ExternalFunctionRef>& externals);

	/// The definition stored under an equal signature, or null.
	FunctionDefinitionRef findBySignature(const FunctionSignature& sig) const;
	/// Replaces `candidates_out` by the definitions of that name, when there are any; else leaves it alone.
	void findCandidates(const std::string& name, std::vector<FunctionDefinitionRef>& candidates_out) const;
	/// The definition a call of `sig` from code of definition order `order_limit` means: an existing one, a
	/// built-in made now, or an instantiation of a generic definition; null when nothing applies. Order limit
	/// -1 means no restriction (and no generic instantiation).
	FunctionDefinitionRef findOrMakeFunction(const FunctionSignature& sig, const SourceLocation& call_loc, int32_t order_limit);

	/// Emits every used definition into the module (plain form, and closure form for anonymous definitions and those
	/// used as values), then the decr_ and destructor_ functions of the types the code releases (FunctionTableLLVM.cpp).
	void emitLLVMCode(llvm::Module& module, const llvm::DataLayout& data_layout, const CommonFunctions& common_functions, bool emit_trace_code);

	std::vector<ASTNodeRef> top_level_defs; // FunctionDefinition and NamedConstant nodes, in order of acceptance.
	std::map<std::string, NamedConstantRef> named_constants;
	std::map<std::string, std::vector<FunctionDefinitionRef>> defs_by_name;
	std::map<FunctionSignature, FunctionDefinitionRef, FunctionSignatureLess> defs_by_sig;
	std::vector<FunctionDefinitionRef> anon_func_defs;
	std::vector<FunctionDefinitionRef> shuffle_defs;
	std::vector<FunctionDefinitionRef> tuple_elem_defs;
	std::vector<FunctionDefinitionRef> map_fold_defs; // One per binding of map or fold, named map_N_ / fold_N_; never in defs_by_sig.
	bool int_literal_to_double_first;
	bool real_is_double;
};

/// A concrete definition of the generic definition `def` with its type parameters bound; the copied body is
/// bound to the new definition's arguments.
FunctionDefinitionRef instantiateGenericFunction(FunctionTable& table, const FunctionDefinition& def, const std::vector<TypeRef>& bindings);

} // namespace Virel
