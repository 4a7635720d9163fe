#include "lang/vm/RuntimeExternals.h"

#include "lang/frontend/BaseException.h"
#include "lang/vm/RuntimeLibrary.h"

#include <gtest/gtest.h>

using namespace Virel;

namespace
{

const uint64_t U = ExternalFunction::UNKNOWN_BOUND;

ExternalFunctionRef find(const std::vector<ExternalFunctionRef>& externals, const std::string& signature)
{
	for(const ExternalFunctionRef& f : externals)
		if(f->sig.toString() == signature)
			return f;
	return ExternalFunctionRef();
}

ValueRef call(const std::string& signature, const std::vector<ValueRef>& args)
{
	ExternalFunctionRef f = find(VirelRuntime::makeRuntimeExternals(), signature);
	if(f.isNull() || !f->interpreted_func)
		throw std::runtime_error("no interpreter form for " + signature);
	return f->interpreted_func(args);
}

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
		const char* signature;
		const char* result;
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
	ASSERT_EQ(13u, externals.size());
	for(size_t i = 0; i < 13; ++i)
	{
		const auto& row = rows[i];
		const ExternalFunction& f = *externals[i];
		EXPECT_EQ(0u, f.sig.toString().find(row.signature)) << f.sig.toString();
		if(row.result)
			EXPECT_EQ(row.result, f.return_type->toString()) << row.signature;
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
		const Type& t = i == 11 ? *externals[i]->return_type : *externals[i]->sig.param_types[0];
		ASSERT_EQ(Type::FunctionKind, t.kind);
		const Function& closure = static_cast<const Function&>(t);
		EXPECT_TRUE(closure.arg_types.empty());
		EXPECT_EQ("int", closure.return_type->toString());
		EXPECT_TRUE(closure.takes_captured_variables);
	}
}

TEST(RuntimeExternalsTest, InterpreterFormsOfTheStringFunctions)
{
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

	EXPECT_EQ(0x20AC, call("codePoint(char)", { new CharValue("\xE2\x82\xAC") }).downcast<IntValue>()->value);

	ValueRef c = call("elem(string, int64)", { s, new IntValue(1, true) });
	EXPECT_EQ(Value::CharValueKind, c->value_kind);
	EXPECT_EQ("\xC3\xA9", c.downcast<CharValue>()->value);

	EXPECT_TRUE(call("compareEqualString(string, string)", { s, t }).downcast<BoolValue>()->value);
	EXPECT_FALSE(call("compareEqualString(string, string)", { s, u }).downcast<BoolValue>()->value);
	EXPECT_FALSE(call("compareNotEqualString(string, string)", { s, t }).downcast<BoolValue>()->value);
	EXPECT_TRUE(call("compareNotEqualString(string, string)", { s, u }).downcast<BoolValue>()->value);

	EXPECT_TRUE(call("allocateVArray(int64, int64)", { new IntValue(4, true), new IntValue(2, true) }).isNull());
}

TEST(RuntimeExternalsTest, InterpreterErrors)
{
	const ValueRef abc = new StringValue("abc");
	EXPECT_EQ("out of bounds", callForError("elem(string, int64)", { abc, new IntValue(3, true) }));
	EXPECT_EQ("out of bounds", callForError("elem(string, int64)", { abc, new IntValue(-1, true) }));
	EXPECT_EQ("Invalid Unicode character", callForError("codePoint(char)", { new CharValue("") }));
	EXPECT_EQ("Type error.", callForError("length(string)", { new IntValue(3, true) }));
	EXPECT_EQ("Type error.", callForError("concatStrings(string, string)", { abc }));
}
