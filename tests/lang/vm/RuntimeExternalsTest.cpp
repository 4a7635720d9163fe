/*
 * Tests the table of runtime functions from three sides: the data of its entries, the interpreter
 * forms on boxed values, and the native forms called from JIT-compiled code. The interpreter tests
 * look an entry up by its signature text and call it, turning a language exception into text where
 * an error is expected. The compiled test instead registers the native addresses under symbol
 * names, builds a small module that declares the same names, and lets the JIT join the two. There
 * the order matters: symbols first, then engine, optimisation, finalising and the call, with the
 * engine destroyed before the context.
 */
#include "lang/vm/RuntimeExternals.h"

#include "lang/frontend/BaseException.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/RuntimeLibrary.h"
#include "lang/vm/StackSizeDiagnosticHandler.h"

#include <gtest/gtest.h>

#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <map>

using namespace Virel;

namespace
{

const uint64_t U = ExternalFunction::UNKNOWN_BOUND;

// Matches the whole signature text exactly. Without a match the handle is null, so a caller must
// test it before use.
ExternalFunctionRef find(const std::vector<ExternalFunctionRef>& externals, const std::string& signature)
{
	for(const ExternalFunctionRef& f : externals)
		if(f->sig.toString() == signature)
			return f;
	return ExternalFunctionRef();
}

// Builds the table anew for each call. A missing entry or one without an interpreter form throws
// std::runtime_error, which callForError does not catch, so a mistyped signature fails the test
// instead of passing for an expected error text.
ValueRef call(const std::string& signature, const std::vector<ValueRef>& args)
{
	// find returns its own handle because the table is a temporary that is gone after this
	// statement.
	ExternalFunctionRef f = find(VirelRuntime::makeRuntimeExternals(), signature);
	if(f.isNull() || !f->interpreted_func)
		throw std::runtime_error("no interpreter form for " + signature);
	return f->interpreted_func(args);
}

// Gives the text of the BaseException that the call throws, or "no error" when it returns, so that
// a missing error shows up in the failed comparison.
std::string callForError(const std::string& signature, const std::vector<ValueRef>& args)
{
	try
	{
		call(signature, args);
	}
	catch(BaseException& e)
	{
		return e.what();
	}
	return "no error";
}

} // namespace

TEST(RuntimeExternalsTest, ThirteenExternalsWithTheirTypesBoundsAndFlags)
{
	const struct
	{
		// Only the start of the signature text. The freeClosure row stops at the parenthesis and
		// leaves the closure type to the checks after the loop.
		const char* signature;
		// Null skips the comparison of the result's text, as for allocateClosure, whose result
		// type is examined field by field below.
		const char* result;
		// Compared by address. toString is overloaded, so its row must pick the uint32_t form with
		// a cast before converting. The freeVArray row expects freeString, which releases both
		// kinds of block.
		void* native;
		bool interpreted;
		uint64_t time, stack, heap;
		bool side_effects, allocation;
	} rows[] = {
		{ "allocateString(opaque)", "string", (void*)&VirelRuntime::allocateString, false, U, U, U, true, true },
		{ "freeString(string)", "int", (void*)&VirelRuntime::freeString, false, U, U, U, true, false },
		{ "length(string)", "int64", (void*)&VirelRuntime::length, true, U, 1024, 0, false, false },
		{ "concatStrings(string, string)", "string", (void*)&VirelRuntime::concatStrings, true, U, U, U, true, true },
		{ "toString(char)", "string", (void*)static_cast<VirelRuntime::String* (*)(uint32_t)>(&VirelRuntime::toString),
			true, 1000, 1024, 28, true, true },
		{ "codePoint(char)", "int", (void*)&VirelRuntime::codePoint, true, 16, 1024, 0, false, false },
		{ "elem(string, int64)", "char", (void*)&VirelRuntime::elem, true, U, 1024, 0, false, false },
		{ "compareEqualString(string, string)", "bool", (void*)&VirelRuntime::compareEqualString, true, U, 1024, 0,
			false, false },
		{ "compareNotEqualString(string, string)", "bool", (void*)&VirelRuntime::compareNotEqualString, true, U, 1024, 0,
			false, false },
		{ "allocateVArray(int64, int64)", "varray<int>", (void*)&VirelRuntime::allocateVArray, true, U, U, U, true, true },
		{ "freeVArray(varray<int>)", "int", (void*)&VirelRuntime::freeString, false, U, U, U, true, false },
		{ "allocateClosure(int64)", nullptr, (void*)&VirelRuntime::allocateClosure, true, U, U, U, true, true },
		{ "freeClosure(", "int", (void*)&VirelRuntime::freeClosure, false, U, U, U, true, false },
	};
	const std::vector<ExternalFunctionRef> externals = VirelRuntime::makeRuntimeExternals();
	// Stops the test on a different size, since the loop below indexes thirteen entries and pairs
	// them with the rows by position.
	ASSERT_EQ(13u, externals.size());
	for(size_t i = 0; i < 13; ++i)
	{
		const auto& row = rows[i];
		const ExternalFunction& f = *externals[i];
		// Position 0 means that the signature begins with the row's text; a match further on would
		// not do.
		EXPECT_EQ(0u, f.sig.toString().find(row.signature)) << f.sig.toString();
		if(row.result)
		{
			EXPECT_EQ(row.result, f.return_type->toString()) << row.signature;
		}
		EXPECT_EQ(row.native, f.func) << row.signature;
		EXPECT_EQ(row.interpreted, f.interpreted_func != nullptr) << row.signature;
		EXPECT_EQ(row.time, f.time_bound) << row.signature;
		EXPECT_EQ(row.stack, f.stack_size_bound) << row.signature;
		EXPECT_EQ(row.heap, f.heap_size_bound) << row.signature;
		EXPECT_EQ(row.side_effects, f.has_side_effects) << row.signature;
		EXPECT_EQ(row.allocation, f.is_allocation_function) << row.signature;
	}

	// The closure type: no arguments, an int result, captured variables.
	for(size_t i : { 11, 12 })
	{
		// Entry 11 returns the closure and entry 12 takes it as its first parameter; both must
		// show the same type.
		const Type& t = i == 11 ? *externals[i]->return_type : *externals[i]->sig.param_types[0];
		// Must hold before the static_cast, which does not check the kind itself.
		ASSERT_EQ(Type::FunctionKind, t.kind);
		const Function& closure = static_cast<const Function&>(t);
		EXPECT_TRUE(closure.arg_types.empty());
		EXPECT_EQ("int", closure.return_type->toString());
		EXPECT_TRUE(closure.takes_captured_variables);
	}
}

TEST(RuntimeExternalsTest, InterpreterFormsOfTheStringFunctions)
{
	// Two separate objects with equal text, so the equality checks below cannot succeed by
	// comparing handles. The text has six bytes but five characters.
	const ValueRef s = new StringValue("h\xC3\xA9llo");
	const ValueRef t = new StringValue("h\xC3\xA9llo");
	const ValueRef u = new StringValue("x");

	ValueRef len = call("length(string)", { s });
	ASSERT_EQ(Value::IntValueKind, len->value_kind);
	EXPECT_EQ(5, len.downcast<IntValue>()->value);
	EXPECT_TRUE(len.downcast<IntValue>()->is_signed);

	EXPECT_EQ("h\xC3\xA9llox", call("concatStrings(string, string)", { s, u }).downcast<StringValue>()->value);
	EXPECT_EQ("", call("concatStrings(string, string)", { new StringValue(""), new StringValue("") })
		.downcast<StringValue>()->value);

	ValueRef str = call("toString(char)", { new CharValue("\xC3\xA9") });
	EXPECT_EQ(Value::StringValueKind, str->value_kind);
	EXPECT_EQ("\xC3\xA9", str.downcast<StringValue>()->value);

	// The three bytes give 2, 02 and 2C as payload: 0x2000 + 0x80 + 0x2C = 0x20AC.
	EXPECT_EQ(0x20AC, call("codePoint(char)", { new CharValue("\xE2\x82\xAC") }).downcast<IntValue>()->value);

	// The index counts characters, so 1 gives the whole two-byte character and not its first byte.
	ValueRef c = call("elem(string, int64)", { s, new IntValue(1, true) });
	EXPECT_EQ(Value::CharValueKind, c->value_kind);
	EXPECT_EQ("\xC3\xA9", c.downcast<CharValue>()->value);

	EXPECT_TRUE(call("compareEqualString(string, string)", { s, t }).downcast<BoolValue>()->value);
	EXPECT_FALSE(call("compareEqualString(string, string)", { s, u }).downcast<BoolValue>()->value);
	EXPECT_FALSE(call("compareNotEqualString(string, string)", { s, t }).downcast<BoolValue>()->value);
	EXPECT_TRUE(call("compareNotEqualString(string, string)", { s, u }).downcast<BoolValue>()->value);

	// This interpreter form exists but yields a null handle, so its result must not be
	// dereferenced.
	EXPECT_TRUE(call("allocateVArray(int64, int64)", { new IntValue(4, true), new IntValue(2, true) }).isNull());
}

TEST(RuntimeExternalsTest, InterpreterErrors)
{
	const ValueRef abc = new StringValue("abc");
	// Index 3 is the first one past the three characters. The interpreter throws here, where the
	// native elem returns 0.
	EXPECT_EQ("out of bounds", callForError("elem(string, int64)", { abc, new IntValue(3, true) }));
	EXPECT_EQ("out of bounds", callForError("elem(string, int64)", { abc, new IntValue(-1, true) }));
	EXPECT_EQ("Invalid Unicode character", callForError("codePoint(char)", { new CharValue("") }));
	EXPECT_EQ("Type error.", callForError("length(string)", { new IntValue(3, true) }));
	// One argument too few gives the same error as an argument of the wrong kind.
	EXPECT_EQ("Type error.", callForError("concatStrings(string, string)", { abc }));
}

TEST(RuntimeExternalsTest, CompiledCodeCallsTheNativesBySymbolName)
{
	using llvm::ArrayType;
	using llvm::Attribute;
	using llvm::BasicBlock;
	using llvm::ConstantFP;
	using llvm::FunctionType;
	using llvm::IRBuilder;
	using llvm::LLVMContext;
	using llvm::Module;
	using llvm::PointerType;
	using llvm::StructType;
	LLVMBuildUtils::initialiseLLVM();
	SymbolMap symbols;
	std::map<std::string, std::string> symbol_names; // signature text -> symbol name
	for(const ExternalFunctionRef& f : VirelRuntime::makeRuntimeExternals())
	{
		LLVMBuildUtils::addSymbol(symbols, f->sig.symbolName(), f->func);
		symbol_names[f->sig.toString()] = f->sig.symbolName();
	}
	EXPECT_EQ(symbols["length_string_"], symbols["_length_string_"]);

	// The handler is given the map's address, so the map must live as long as code is generated
	// with this context.
	StackSizeMap stack_sizes;
	auto context = std::make_unique<LLVMContext>();
	StackSizeDiagnosticHandler::install(*context, &stack_sizes);
	auto owned_module = std::make_unique<Module>("VirelModule", *context);
	// Kept because ownership of the module moves into the engine below, while the module is still
	// needed for optimising.
	Module* module = owned_module.get();

	// The string object: count, length, flags, bytes.
	llvm::Type* i64 = llvm::Type::getInt64Ty(*context);
	llvm::Type* i8_ptr = llvm::Type::getInt8PtrTy(*context);
	llvm::Type* string_ptr = PointerType::getUnqual(StructType::create(*context,
		{ i64, i64, i64, ArrayType::get(llvm::Type::getInt8Ty(*context), 0) }, "string"));
	// Names the declaration as the table does. An unregistered signature throws from at(). The
	// types given must match the native function, since linking goes by name alone.
	auto declare = [&](const std::string& signature, llvm::Type* result, std::vector<llvm::Type*> args) {
		return llvm::Function::Create(FunctionType::get(result, args, false), llvm::Function::ExternalLinkage,
			symbol_names.at(signature), module);
	};
	llvm::Function* allocate_string = declare("allocateString(opaque)", string_ptr, { i8_ptr });
	llvm::Function* length = declare("length(string)", i64, { string_ptr });
	llvm::Function* concat = declare("concatStrings(string, string)", string_ptr, { string_ptr, string_ptr });
	llvm::Function* equal = declare("compareEqualString(string, string)", llvm::Type::getInt1Ty(*context), { string_ptr, string_ptr });
	// A native bool comes back zero-extended, and the declaration has to say so for caller and
	// callee to agree on the register.
	equal->addRetAttr(Attribute::ZExt);
	llvm::Function* free_string = declare("freeString(string)", llvm::Type::getInt32Ty(*context), { string_ptr });
	// Not one of the thirteen externals, so its name is written out and not taken from
	// symbol_names.
	llvm::Function* trace = llvm::Function::Create(FunctionType::get(llvm::Type::getVoidTy(*context),
		{ i8_ptr, llvm::Type::getFloatTy(*context) }, false), llvm::Function::ExternalLinkage, "tracePrintFloat", module);

	// int64 f(opaque text) = length(s) + 10 * length(s + s) + 100 * (s == s + s), tracing 0.5 as "x".
	IRBuilder<> b(*context);
	llvm::Function* f = llvm::Function::Create(FunctionType::get(i64, { i8_ptr }, false), llvm::Function::ExternalLinkage, "f", module);
	b.SetInsertPoint(BasicBlock::Create(*context, "entry", f));
	llvm::Value* s = b.CreateCall(allocate_string, { f->getArg(0) });
	llvm::Value* ss = b.CreateCall(concat, { s, s });
	llvm::Value* l = b.CreateCall(length, { s });
	llvm::Value* l2 = b.CreateCall(length, { ss });
	llvm::Value* eq = b.CreateZExt(b.CreateCall(equal, { s, ss }), i64);
	b.CreateCall(trace, { b.CreateGlobalStringPtr("x"), ConstantFP::get(llvm::Type::getFloatTy(*context), 0.5) });
	// Both strings are released only after the last call that reads them.
	b.CreateCall(free_string, { s });
	b.CreateCall(free_string, { ss });
	b.CreateRet(b.CreateAdd(l, b.CreateAdd(b.CreateMul(l2, b.getInt64(10)), b.CreateMul(eq, b.getInt64(100)))));

	JITEngine jit = LLVMBuildUtils::makeJITEngine(std::move(owned_module), false, &symbols);
	LLVMBuildUtils::verifyModule(*module);
	LLVMBuildUtils::optimiseModule(*module, *jit.target_machine, { f });
	// Comes after optimising, because changes to the IR no longer reach code already generated,
	// and before asking for the address.
	LLVMBuildUtils::finaliseCode(jit);
	auto* compiled = reinterpret_cast<int64_t (*)(const char*)>(jit.engine->getFunctionAddress("f"));
	ASSERT_NE(nullptr, compiled);

	testing::internal::CaptureStdout();
	// Three characters give 3, the doubled string 10 * 6 = 60, and the two differ, which adds 0.
	EXPECT_EQ(3 + 60, compiled("h\xC3\xA9y"));
	// Both lengths are 0, and an empty string equals itself doubled, which adds 100.
	EXPECT_EQ(100, compiled(""));
	EXPECT_EQ("x = 0.5\nx = 0.5\n", testing::internal::GetCapturedStdout());

	// The engine owns the module, which refers to the context, so the engine has to go first.
	jit.engine.reset();
	context.reset();
}
