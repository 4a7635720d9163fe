/*
 * Builds virtual machines from short source strings and checks what construction reports or keeps:
 * duplicate definitions, a parse failure, the definitions left after pruning, and the limit on
 * expression nesting. Strings become construction arguments in makeArgs, which numbers the buffers
 * from 0, so buffer1 in an expected message is the second string. Most tests that expect a failure
 * go through compileError, which turns an exception into plain strings to compare. LLVM code stays
 * off unless a test turns it on.
 */
#include "lang/vm/VirtualMachine.h"

#include <gtest/gtest.h>

using namespace Virel;

namespace
{

VMConstructionArgs makeArgs(const std::vector<std::string>& sources)
{
	VMConstructionArgs args;
	// The pruning test relies on this when it expects a null llvm_context and no JIT sections; a
	// test that runs code must set it to true.
	args.buildLLVMCode = false;
	for(size_t i = 0; i < sources.size(); ++i)
		args.source_buffers.push_back(new SourceBuffer("buffer" + std::to_string(i), sources[i]));
	return args;
}

TypeRef intType() { return new Int(32, true); }

// The message and the source text under the error's position.
struct CompileError
{
	std::string message;
	std::string marked;
	std::string buffer_name;
};

// Builds a machine only to see how that fails. A build that succeeds yields the message "no error"
// and does not fail the test, so callers have to compare the message or the buffer name.
CompileError compileError(const VMConstructionArgs& args)
{
	try
	{
		VirtualMachine vm(args);
	}
	catch(ExceptionWithPosition& e)
	{
		CompileError err{ e.what(), "", "" };
		if(e.position().buffer.nonNull())
		{
			// A length running past the end of the source is clipped by substr, but a start past
			// the end throws std::out_of_range.
			err.marked = e.position().buffer->source().substr(e.position().char_index, e.position().len);
			err.buffer_name = e.position().buffer->name();
		}
		return err;
	}
	catch(BaseException& e)
	{
		return CompileError{ "unpositioned: " + e.what(), "", "" };
	}
	return CompileError{ "no error", "", "" };
}

} // namespace

TEST(VirtualMachineTest, DuplicateFunctionNamesBothPositions)
{
	const VMConstructionArgs args = makeArgs({ "def f(int x) int : x\n", "def g(int x) int : x\ndef f(int y) int : y\n" });
	try
	{
		VirtualMachine vm(args);
		FAIL() << "expected a duplicate error";
	}
	catch(ExceptionWithPosition& e)
	{
		// The message quotes the new definition; the exception's own position is the earlier one.
		const std::string prefix = "Function f(int) already defined: \nbuffer1, line 2:\n";
		EXPECT_EQ(e.what().substr(0, prefix.size()), prefix);
		EXPECT_NE(e.what().find("\nalready defined here: "), std::string::npos);
		// Asserted, since the next check dereferences the buffer.
		ASSERT_TRUE(e.position().buffer.nonNull());
		EXPECT_EQ(e.position().buffer->name(), "buffer0");
	}
}

TEST(VirtualMachineTest, DuplicateNamedConstant)
{
	const CompileError err = compileError(makeArgs({ "k = 1\n", "k = 2\n" }));
	const std::string prefix = "Named constant with name 'k' already defined.\nbuffer1, line 1:\n";
	EXPECT_EQ(err.message.substr(0, prefix.size()), prefix);
	EXPECT_NE(err.message.find("\nalready defined here: "), std::string::npos);
	EXPECT_EQ(err.buffer_name, "buffer0");
}

TEST(VirtualMachineTest, ParseErrorOfALaterBufferPassesThroughWithHooksToldAboutEarlierOnes)
{
	struct CountingHook : public SourceParseHook
	{
		void bufferParsed(std::vector<FunctionDefinitionRef>& func_defs, SourceBufferRef& buffer) override
		{
			names.push_back(buffer->name() + ":" + std::to_string(func_defs.size()));
		}
		std::vector<std::string> names;
	};
	// The first buffer also holds a constant, yet its expected entry is buffer0:1, as func_defs
	// lists functions only.
	VMConstructionArgs args = makeArgs({ "def f() int : 1\nk = 3\n", "def g() int : 2\n", "def h( : 3\n" });
	Reference<CountingHook> hook = new CountingHook();
	args.source_parse_hooks.push_back(hook.getPointer());
	const CompileError err = compileError(args);
	EXPECT_EQ(err.buffer_name, "buffer2");
	EXPECT_NE(err.message, "no error");
	EXPECT_EQ(hook->names, (std::vector<std::string>{ "buffer0:1", "buffer1:1" }));
}

TEST(VirtualMachineTest, PruningKeepsOnlyWhatEntryPointsReach)
{
	VMConstructionArgs args = makeArgs({ "def unused(int x) int : x\ndef f(int x) int : x\n" });
	args.entry_point_sigs.push_back(FunctionSignature("f", { intType() }));
	args.entry_point_sigs.push_back(FunctionSignature("nosuch", {})); // Ignored.
	VirtualMachine vm(args);
	EXPECT_TRUE(vm.findDefinition(FunctionSignature("f", { intType() })).nonNull());
	EXPECT_TRUE(vm.findDefinition(FunctionSignature("unused", { intType() })).isNull());
	// Non-function nodes compare as an empty string, which passes; the cast is made only after the
	// type check.
	for(const ASTNodeRef& node : vm.function_table.top_level_defs)
		EXPECT_NE(node->node_type == FunctionDefinitionType ? static_cast<FunctionDefinition&>(*node).sig.name : "", "unused");
	// The run-time's allocation functions stay for emitted code.
	EXPECT_TRUE(vm.findDefinition(FunctionSignature("allocateString", { new OpaqueType() })).nonNull());
	EXPECT_TRUE(vm.findDefinition(FunctionSignature("length", { new String() })).isNull());
	EXPECT_EQ(vm.llvm_context, nullptr);
	EXPECT_TRUE(vm.jit_sections.empty());
}

// Operator chains nest the syntax tree one level per operator, so a long chain is refused like deep parentheses
// before any pass walks it; a chain within the limit builds and runs.
TEST(VirtualMachineTest, LongOperatorChainsAreRefusedBeforeThePassesRecurse)
{
	// The first x is in the prefix, so the loop starts at 1: chain(3, "+") ends in x+x+x, three
	// terms and two operators.
	const auto chain = [](int terms, const std::string& op) {
		std::string s = "def f(int x) int : x";
		for(int i = 1; i < terms; ++i)
			s += op + "x";
		return s;
	};
	VirtualMachine::init();
	const char* ops[] = { "+", "-", "*", " & ", " | ", " ^ ", " << ", " / " };
	for(const char* op : ops)
	{
		VMConstructionArgs args = makeArgs({ chain(32000, op) });
		args.buildLLVMCode = true;
		args.entry_point_sigs.push_back(FunctionSignature("f", { intType() }));
		const CompileError err = compileError(args);
		EXPECT_EQ(err.message, "Error occurred while parsing function 'f': Expression nested too deeply.") << op;
	}
	VMConstructionArgs args = makeArgs({ chain(200, "+") });
	args.buildLLVMCode = true;
	args.entry_point_sigs.push_back(FunctionSignature("f", { intType() }));
	VirtualMachine vm(args);
	typedef int32_t (*Fn)(int32_t);
	// The function type must match f's signature of 32-bit integers. With x = 3, 200 terms sum to
	// 600.
	EXPECT_EQ(reinterpret_cast<Fn>(vm.getJittedFunction(args.entry_point_sigs[0]))(3), 600);
}
