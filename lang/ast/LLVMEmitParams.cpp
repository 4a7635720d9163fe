/*
 * Helpers shared by the code that emits LLVM IR: they label instructions with comments, release
 * values, judge whether a value may outlive its function, and create stack slots and trace calls.
 * They work on the module, function and builder held in LLVMEmitParams, so the function being
 * built must be set before a stack slot is requested. The escape test leans towards true whenever
 * something is unknown.
 */
#include "lang/ast/LLVMEmitParams.h"

#include "lang/ast/ASTNode.h"
#include "lang/vm/FunctionDefinition.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/Instruction.h>
#include <llvm/IR/Metadata.h>
#include <llvm/IR/Module.h>

namespace Virel
{

namespace
{

// Explicit ranges keep the result independent of the locale and valid for negative chars, unlike
// std::isalpha.
bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string makeMetadataKindName(const std::string& comment)
{
	std::string s = comment;
	if(s.empty())
		return s;
	// The first character must be a letter, so even a digit or underscore is replaced: "3rd arg"
	// becomes "zrd_arg". Different comments can end up with the same name.
	if(!isASCIILetter(s[0]))
		s[0] = 'z';
	for(char& c : s)
		if(!isASCIILetter(c) && !isASCIIDigit(c) && c != '_')
			c = '_';
	return s;
}

void attachCommentMetadata(LLVMEmitParams& params, llvm::Value* value, const std::string& comment)
{
	// Metadata can be attached to instructions only; a null value, a constant or a function
	// argument is passed over. The node keeps the unaltered comment text, while the kind name is
	// the cleaned form.
	llvm::Instruction* instruction = llvm::dyn_cast_or_null<llvm::Instruction>(value);
	if(!instruction || comment.empty())
		return;
	llvm::LLVMContext& context = instruction->getContext();
	llvm::MDNode* node = llvm::MDNode::get(context, llvm::MDString::get(context, comment));
	instruction->setMetadata(makeMetadataKindName(comment), node);
}

void emitValueCleanup(LLVMEmitParams& params, const Type& type, llvm::Value* value, const std::string& comment)
{
	// A heap value may have other owners, so only its reference count is lowered; other values are
	// destroyed in place.
	if(type.isHeapAllocated())
		type.emitDecrRefCount(params, value, comment);
	else
		type.emitDestructorCall(params, value, comment);
}

void emitValueCleanup(LLVMEmitParams& params, const ASTNode& node, llvm::Value* value, const std::string& comment)
{
	const TypeRef type = node.type();
	if(type.nonNull())
		emitValueCleanup(params, *type, value, comment);
}

bool mayHoldClosure(const Type& t)
{
	switch(t.kind)
	{
	// Containers are searched recursively, so a tuple that holds an array of functions counts as
	// well.
	case Type::FunctionKind: return true;
	case Type::ArrayKind: return mayHoldClosure(*static_cast<const Array&>(t).elem_type);
	case Type::VArrayKind: return mayHoldClosure(*static_cast<const VArray&>(t).elem_type);
	case Type::StructureTypeKind:
		for(const TypeRef& c : static_cast<const StructureType&>(t).component_types)
			if(mayHoldClosure(*c))
				return true;
		return false;
	case Type::TupleTypeKind:
		for(const TypeRef& c : static_cast<const TupleType&>(t).component_types)
			if(mayHoldClosure(*c))
				return true;
		return false;
	case Type::SumTypeKind:
		for(const TypeRef& c : static_cast<const SumType&>(t).types)
			if(mayHoldClosure(*c))
				return true;
		return false;
	default: return false;
	}
}

bool mayEscapeViaResult(const LLVMEmitParams& params, const TypeRef& t)
{
	const FunctionDefinition* def = params.currently_building_func_def;
	if(!def || t.isNull())
		return true; // Without a known function nothing can be proven: the heap is always safe.
	const TypeRef r = def->returnType();
	if(r.isNull())
		return true;
	// The value can leave as the result itself or as a part of it.
	if(typesEqual(*r, *t) || r->containsType(*t))
		return true;
	if(!mayHoldClosure(*r))
		return false;
	// A returned closure carries its captured variables along, so their types count as leaving the
	// function even though the return type does not show them.
	for(const TypeRef& captured : def->captured_types)
		if(typesEqual(*captured, *t) || captured->containsType(*t))
			return true;
	return false;
}

llvm::AllocaInst* createEntryBlockAlloca(LLVMEmitParams& params, llvm::Type* type, llvm::Value* array_size, const std::string& name)
{
	// Entry-block slots are allocated once per call, whereas an alloca inside a loop would take
	// more stack on each round. The separate builder leaves the insertion point of params.builder
	// alone. New slots go to the front of the block, so array_size must be available there, such
	// as a constant or a function argument.
	llvm::BasicBlock& entry = params.currently_building_func->getEntryBlock();
	llvm::IRBuilder<> entry_builder(&entry, entry.getFirstInsertionPt());
	const unsigned address_space = params.module->getDataLayout().getAllocaAddrSpace();
	return entry_builder.CreateAlloca(type, address_space, array_size, name);
}

llvm::FunctionCallee getOrInsertTracePrintFloat(llvm::Module& module)
{
	llvm::LLVMContext& context = module.getContext();
	llvm::FunctionType* type = llvm::FunctionType::get(llvm::Type::getVoidTy(context),
		{ llvm::Type::getInt8PtrTy(context), llvm::Type::getFloatTy(context) }, /*isVarArg=*/false);
	// An existing declaration is reused, so this can be called for each trace.
	return module.getOrInsertFunction("tracePrintFloat", type);
}

void emitTracePrintFloat(LLVMEmitParams& params, const std::string& name, llvm::Value* value)
{
	// The text becomes a zero-terminated global string. The value must be an LLVM float to match
	// the declared signature.
	llvm::Value* text = params.builder->CreateGlobalStringPtr(name);
	params.builder->CreateCall(getOrInsertTracePrintFloat(*params.module), { text, value });
}

} // namespace Virel
