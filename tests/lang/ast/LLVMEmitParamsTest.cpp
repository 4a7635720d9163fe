#include "lang/ast/LLVMEmitParams.h"

#include "lang/ast/ScalarLiterals.h"
#include "lang/vm/FunctionDefinition.h"

#include <gtest/gtest.h>

#include <llvm/IR/Instructions.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

using namespace Virel;

TEST(LLVMEmitParamsTest, MetadataKindNames)
{
	EXPECT_EQ(makeMetadataKindName("Set initial ref count to 1"), "Set_initial_ref_count_to_1");
	EXPECT_EQ(makeMetadataKindName("1 byte"), "z_byte");
	EXPECT_EQ(makeMetadataKindName("GetField S.a result increment"), "GetField_S_a_result_increment");
	EXPECT_EQ(makeMetadataKindName(""), "");
}

TEST(LLVMEmitParamsTest, CommentsBecomeMetadataOfTheInstruction)
{
	llvm::LLVMContext context;
	llvm::Module module("m", context);
	llvm::Function* f = llvm::Function::Create(llvm::FunctionType::get(llvm::Type::getVoidTy(context), false), llvm::Function::ExternalLinkage, "f", module);
	llvm::IRBuilder<> builder(llvm::BasicBlock::Create(context, "entry", f));
	LLVMEmitParams params;
	params.builder = &builder;
	params.module = &module;
	params.context = &context;
	llvm::Instruction* ret = builder.CreateRetVoid();
	attachCommentMetadata(params, ret, "a comment");
	llvm::MDNode* node = ret->getMetadata("a_comment");
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(llvm::cast<llvm::MDString>(node->getOperand(0))->getString(), "a comment");
	attachCommentMetadata(params, builder.getInt32(1), "constants carry no comment"); // No instruction: nothing happens.
}

TEST(LLVMEmitParamsTest, ValuesEscapeOnlyThroughTheResultType)
{
	const auto def = [](const TypeRef& ret) {
		return FunctionDefinitionRef(new FunctionDefinition(invalidBufferPosition(), 0, "f", {}, new IntLiteral(1, 32, true, invalidBufferPosition()), ret, BuiltInFuncRef()));
	};
	const TypeRef string_type = new String();
	LLVMEmitParams params;

	FunctionDefinitionRef returns_string = def(string_type);
	params.currently_building_func_def = returns_string.getPointer();
	EXPECT_TRUE(mayEscapeViaResult(params, string_type));

	FunctionDefinitionRef returns_int = def(new Int());
	params.currently_building_func_def = returns_int.getPointer();
	EXPECT_FALSE(mayEscapeViaResult(params, string_type));

	FunctionDefinitionRef returns_strings = def(new VArray(string_type));
	params.currently_building_func_def = returns_strings.getPointer();
	EXPECT_TRUE(mayEscapeViaResult(params, string_type));

	// A returned closure may carry what its anonymous functions capture.
	FunctionDefinitionRef returns_closure = def(new Function({}, new Int(), true));
	params.currently_building_func_def = returns_closure.getPointer();
	EXPECT_FALSE(mayEscapeViaResult(params, string_type));
	returns_closure->captured_types.insert(string_type);
	EXPECT_TRUE(mayEscapeViaResult(params, string_type));
}

// Closures held inside a returned aggregate, at any depth, carry what they capture out of the function too.
TEST(LLVMEmitParamsTest, CapturedValuesEscapeThroughClosuresInsideResultAggregates)
{
	const TypeRef string_type = new String();
	const TypeRef closure = new Function({}, new Int(), true);
	const TypeRef results[] = {
		new StructureType("S", { closure }, { "g" }),
		new TupleType({ closure, new Int() }),
		new Array(closure, 2),
		new VArray(closure),
		new StructureType("T", { new Int(), new TupleType({ new Int(), new Array(closure, 1) }) }, { "a", "b" }),
	};
	LLVMEmitParams params;
	for(const TypeRef& r : results)
	{
		FunctionDefinitionRef f(new FunctionDefinition(invalidBufferPosition(), 0, "f", {}, new IntLiteral(1, 32, true, invalidBufferPosition()), r, BuiltInFuncRef()));
		params.currently_building_func_def = f.getPointer();
		EXPECT_FALSE(mayEscapeViaResult(params, string_type)) << r->toString();
		f->captured_types.insert(string_type);
		EXPECT_TRUE(mayEscapeViaResult(params, string_type)) << r->toString();
	}
}
