/*
 * Checks how the interpreter state locates arguments through frame start indices, indents by frame
 * depth and limits evaluation steps.
 */
#include "lang/vm/InterpreterState.h"

#include <gtest/gtest.h>

using namespace Virel;

TEST(InterpreterStateTest, FramesArgumentsAndIndentation)
{
	InterpreterState state;
	ASSERT_EQ(state.func_args_start.size(), 1u); // A frame for code that asks for one.
	EXPECT_EQ(indentString(state), "  ");
	EXPECT_TRUE(state.capture_vars);
	EXPECT_FALSE(state.trace);

	state.argument_stack.push_back(new IntValue(1, true));
	state.argument_stack.push_back(new IntValue(2, true));
	// The second frame starts at index 1, so getArg(0) reads the value 2 and getArg(1) would need
	// index 2 of a two-element stack.
	state.func_args_start.push_back(1);
	EXPECT_EQ(static_cast<const IntValue&>(*state.getArg(0)).value, 2);
	EXPECT_EQ(indentString(state), "    ");
	try
	{
		state.getArg(1);
		FAIL();
	}
	catch(BaseException& e)
	{
		EXPECT_EQ(e.what(), "out of bounds");
	}
}

TEST(InterpreterStateTest, StepBudgetEndsTheEvaluation)
{
	InterpreterState state;
	state.max_steps = 3;
	// Exactly max_steps calls pass; the fourth throws.
	for(int i = 0; i < 3; ++i)
		state.countStep(BufferPosition());
	try
	{
		state.countStep(BufferPosition());
		FAIL();
	}
	catch(EvaluationLimitExcep& e)
	{
		EXPECT_EQ(e.what(), "Compile-time evaluation stopped after 3 steps.");
	}
}
