#pragma once

#include "lang/ast/ASTNode.h"
#include "lang/frontend/ExternalFunction.h"
#include "lang/frontend/FunctionSignature.h"
#include "lang/vm/BuiltInFunc.h"
#include <set>

namespace llvm
{
class DataLayout;
class Function;
class Module;
class StructType;
} // namespace llvm

namespace PlatformUtils
{
struct CPUInfo;
}

namespace Virel
{

class Variable;
struct CommonFunctions;

/// A function of a Virel program: a top-level def, an anonymous function written in place, a built-in's
/// definition or the wrapper of an external function.
class FunctionDefinition : public ASTNode
{
public:
	/// One argument of a definition.
	struct FunctionArg
	{
		FunctionArg() : use_count(0) {}
		FunctionArg(const TypeRef& type_, const std::string& name_) : type(type_), name(name_), use_count(0) {}

		TypeRef type;
		std::string name;
		uint32_t use_count; // Filled by the CountArgumentUses pass.
	};

	/// The signature is the name with the arguments' types. Never fails.
	FunctionDefinition(const SourceLocation& loc, int32_t order_num_, const std::string& name, const std::vector<FunctionArg>& args_,
		const ASTNodeRef& body_, const TypeRef& declared_return_type_, const BuiltInFuncRef& built_in_func_impl_);
	/// A function value of this definition with its captured values.
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	size_t getCodeComplexity() const override;
	/// The call's value: the built-in's or the body's; argument i is at the frame start + i of the state.
	ValueRef invoke(InterpreterState& state);
	/// The captured variables in captured order: by source position, the first of each binding.
	std::vector<Variable*> getCapturedVars() const;
	/// Index of the variable's binding in getCapturedVars(); 0 when it is not there.
	size_t capturedVarIndex(const Variable& var) const;
	/// Leaves the capturing set of every variable still in the captured-variable set.
	~FunctionDefinition();

	/// A closure type of the argument types and returnType(); null while returnType() is.
	TypeRef type() const override;
	/// The body becomes the new child.
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override { return true; }
	bool isProvenDefined() const override { return true; }

	/// The declared return type, else the body's type; null when neither is known.
	TypeRef returnType() const;
	/// A def with type parameters: a template that the built-in factory instantiates.
	bool isGenericFunction() const { return !generic_type_param_names.empty(); }

	// LLVM side (FunctionDefinitionLLVM.cpp).
	/// Builds the closure object of this definition in the function being emitted.
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	/// The plain or closure form of the definition's LLVM function, declared on first use with its attributes.
	llvm::Function* getOrInsertLLVMFunction(llvm::Module& module, bool takes_captured_variables);
	/// Emits the body into the form's function; the plain form becomes built_llvm_function.
	llvm::Function* emitLLVMFunctionBody(llvm::Module& module, const PlatformUtils::CPUInfo* cpu_info, const llvm::DataLayout& data_layout,
		const CommonFunctions& common_functions, TypeRefSet& destructors_called_types, bool emit_trace_code, bool takes_captured_variables);
	/// LLVM argument position of declared argument i (after the result pointer when there is one).
	unsigned llvmArgIndex(unsigned i) const;
	/// LLVM argument position of the closure form's captured-variable structure pointer.
	unsigned capturedVarStructArgIndex() const;
	/// The structure of the captured values, one field per captured variable in captured order.
	TypeRef getCapturedVarStructLLVMType() const;
	/// The signature's symbol name, with the copy suffix of a cloned anonymous function: the base of its LLVM names.
	std::string llvmSymbolName() const { return sig.symbolName() + copy_suffix; }
	/// The closure object's structure symbolName + "_closure": { i64 count, i64 flags, function, destructor, captured
	/// values }, made on first use.
	llvm::StructType* getClosureLLVMType(llvm::Module& module) const;

	std::vector<FunctionArg> args;
	ASTNodeRef body; // Null for a built-in or external definition.
	TypeRef declared_return_type; // Null when the source gives none.
	std::vector<std::string> generic_type_param_names;
	FunctionSignature sig;
	BuiltInFuncRef built_in_func_impl;
	ExternalFunctionRef external_function;
	bool is_used_as_value; // A Variable names this global function as a value.
	llvm::Function* built_llvm_function; // The plain form, once emitted; owned by the module.
	bool is_anon_func;
	uint32_t copies_made = 0; // Clones of this anonymous function so far, numbered in their suffixes.
	std::string copy_suffix; // Of a clone of an anonymous function: appended to its LLVM names (llvmSymbolName).
	uint32_t num_uses; // Calls bound to this definition.
	int32_t order_num; // Lower is earlier in the source; -1 for external definitions.
	bool noinline;
	uint64_t stack_frame_size; // All ones until the compiled function's frame size is known.
	std::set<Variable*> captured_vars; // Not owned; kept in step with Variable::capturing_defs.
	// Types that closures made inside this definition, at any depth, may carry out of it: what the anonymous
	// functions inside capture, and the arguments of calls whose result may hold a closure (TypeCheck).
	TypeRefSet captured_types;
};

typedef Reference<FunctionDefinition> FunctionDefinitionRef;

} // namespace Virel
