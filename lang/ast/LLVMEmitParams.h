#pragma once

#include "lang/frontend/Type.h"

#include <llvm/IR/IRBuilder.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace llvm
{
class DataLayout;
class Function;
class Instruction;
class LLVMContext;
class Module;
class Value;
} // namespace llvm

namespace PlatformUtils
{
struct CPUInfo;
}

namespace Virel
{

class ASTNode;
class FunctionDefinition;
class LetBlock;
class LetNode;
class VArrayLiteral;

/// The run-time functions that emitted code calls, found by the virtual machine before emission, and the increment
/// functions that emitRefCountingFunctions makes in the module. Nothing here is owned.
struct CommonFunctions
{
	CommonFunctions()
		: allocateStringFunc(nullptr), freeStringFunc(nullptr), allocateVArrayFunc(nullptr), freeVArrayFunc(nullptr), allocateClosureFunc(nullptr),
		  freeClosureFunc(nullptr), incrStringRefCountLLVMFunc(nullptr), incrVArrayRefCountLLVMFunc(nullptr), incrClosureRefCountLLVMFunc(nullptr)
	{}

	FunctionDefinition* allocateStringFunc;
	FunctionDefinition* freeStringFunc;
	FunctionDefinition* allocateVArrayFunc;
	FunctionDefinition* freeVArrayFunc;
	FunctionDefinition* allocateClosureFunc;
	FunctionDefinition* freeClosureFunc;
	llvm::Function* incrStringRefCountLLVMFunc;
	llvm::Function* incrVArrayRefCountLLVMFunc;
	llvm::Function* incrClosureRefCountLLVMFunc;
};

/// Everything an emitter of one function body needs; lives while that body is emitted.
struct LLVMEmitParams
{
	LLVMEmitParams()
		: currently_building_func_def(nullptr), cpu_info(nullptr), builder(nullptr), module(nullptr), currently_building_func(nullptr), context(nullptr),
		  target_data(nullptr), destructors_called_types(nullptr), emit_refcounting_code(true), emit_trace_code(false)
	{}

	FunctionDefinition* currently_building_func_def;
	const PlatformUtils::CPUInfo* cpu_info;
	llvm::IRBuilder<>* builder;
	llvm::Module* module;
	llvm::Function* currently_building_func;
	llvm::LLVMContext* context;
	const llvm::DataLayout* target_data;
	std::vector<LetBlock*> let_block_stack; // Innermost last.
	std::map<const LetNode*, llvm::Value*> let_values;
	std::vector<std::pair<VArrayLiteral*, llvm::Value*>> stack_allocated_varrays;
	CommonFunctions common_functions;
	std::vector<llvm::Value*> argument_values; // While not empty, argument i of the function reads entry i.
	TypeRefSet* destructors_called_types; // Types whose decr_ and destructor_ functions the code calls.
	bool emit_refcounting_code; // A variable use of a counted type takes a reference.
	bool emit_trace_code;
};

/// The comment as a metadata kind name: empty stays empty; a first character that is not an ASCII letter becomes 'z'
/// and every character that is not a letter, digit or '_' becomes '_'.
std::string makeMetadataKindName(const std::string& comment);

/// Attaches the comment to the instruction as metadata (a node holding the comment as a string). Does nothing when
/// the value is not an instruction (a folded constant) or the comment is empty.
void attachCommentMetadata(LLVMEmitParams& params, llvm::Value* instruction, const std::string& comment);

/// Releases a value of the node's type: the decrement when the type is heap-allocated, else the destructor call.
void emitValueCleanup(LLVMEmitParams& params, const ASTNode& node, llvm::Value* value, const std::string& comment);
/// The same for a value of a known type.
void emitValueCleanup(LLVMEmitParams& params, const Type& type, llvm::Value* value, const std::string& comment);

/// Whether a value of type t can hold a closure: t is a function type or has one as an element, field or component
/// at any depth.
bool mayHoldClosure(const Type& t);

/// Whether a value of type t made in the function being emitted may leave it through the function's result (and so
/// must live on the heap rather than in the stack frame): the result's type is or holds t, or the result may hold a
/// closure and the definition's captured types (what closures that can leave it may carry) are or hold t.
bool mayEscapeViaResult(const LLVMEmitParams& params, const TypeRef& t);

/// An alloca at the start of the entry block of the function being emitted, so that stack space is made once per
/// call however often the emitting code runs.
llvm::AllocaInst* createEntryBlockAlloca(LLVMEmitParams& params, llvm::Type* type, llvm::Value* array_size, const std::string& name);

/// The module's declaration of void tracePrintFloat(i8*, float).
llvm::FunctionCallee getOrInsertTracePrintFloat(llvm::Module& module);
/// Emits tracePrintFloat(name, value) with the name as a constant global string.
void emitTracePrintFloat(LLVMEmitParams& params, const std::string& name, llvm::Value* value);

} // namespace Virel
