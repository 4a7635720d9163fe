/*
 * Turns the scalar constants of the syntax tree into interpreter values, types, source text and
 * OpenCL C text. Every method here works from the constant stored in the node and leaves it
 * unchanged, so the order of calls does not matter. Source text and OpenCL text are separate
 * outputs, because the language's width suffixes and non-finite numbers need a different spelling
 * in OpenCL C. Integers take part in the TypeCheck pass as well, where the stored number is
 * compared with the declared width and signedness.
 */
#include "lang/ast/ScalarLiterals.h"

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/BracketLiterals.h"
#include "lang/ast/ConstantFolding.h"
#include "lang/ast/IntArithmetic.h"
#include "lang/ast/IntervalSet.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/NamedConstant.h"
#include "lang/ast/PassContext.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/frontend/Token.h"
#include "lang/vm/CheckedCast.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/FunctionTable.h"
#include "lang/vm/GetTupleElementBuiltInFunc.h"
#include "lang/vm/InterpreterState.h"
#include <algorithm>
#include <limits>

#include "utils/StringUtils.h"
#include <cmath>

namespace Virel
{

// FloatLiteral

FloatLiteral::FloatLiteral(float value_, const SourceLocation& loc) : ASTNode(FloatLiteralType, loc), value(value_) { can_constant_fold = true; }

// A new value object is made on every run, so two evaluations of the same literal do not share
// one.
ValueRef FloatLiteral::exec(InterpreterState&) { return new FloatValue(value); }
// Each call makes a new type object. Two calls therefore give different pointers, and types have
// to be compared by content.
TypeRef FloatLiteral::type() const { return new Float(); }
ASTNodeRef FloatLiteral::clone(CloneMap& clone_map) { return recordClone(clone_map, this, new FloatLiteral(value, location)); }

void FloatLiteral::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Float literal: " << sourceString() << "\n";
}

std::string FloatLiteral::sourceString() const { return floatLiteralString(value); }

// Folding can make infinities, which have no literal in OpenCL C.
std::string FloatLiteral::emitOpenCLCode(OpenCLEmitParams&)
{
	// NaN has no literal, so the built-in nan function produces it. A uint argument selects the
	// overload that returns a float. The sign and payload bits of the original NaN are not carried
	// over.
	if(std::isnan(value))
		return "nan((uint)0)";
	// The brackets keep the minus sign attached to its operand: text with another minus in front
	// would otherwise read as the decrement operator.
	if(std::isinf(value))
		return value > 0 ? "INFINITY" : "(-INFINITY)";
	return sourceString();
}

// DoubleLiteral

DoubleLiteral::DoubleLiteral(double value_, const SourceLocation& loc) : ASTNode(DoubleLiteralType, loc), value(value_) { can_constant_fold = true; }

ValueRef DoubleLiteral::exec(InterpreterState&) { return new DoubleValue(value); }
TypeRef DoubleLiteral::type() const { return new Double(); }
ASTNodeRef DoubleLiteral::clone(CloneMap& clone_map) { return recordClone(clone_map, this, new DoubleLiteral(value, location)); }

void DoubleLiteral::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Double literal: " << sourceString() << "\n";
}

std::string DoubleLiteral::sourceString() const { return doubleLiteralString(value); }

std::string DoubleLiteral::emitOpenCLCode(OpenCLEmitParams&)
{
	// The ulong argument selects the overload of nan that returns a double, where the float
	// literal passes a uint.
	if(std::isnan(value))
		return "nan((ulong)0)";
	// INFINITY is a float constant in OpenCL C. The cast gives the expression the type double, and
	// widening an infinity loses nothing.
	if(std::isinf(value))
		return value > 0 ? "((double)INFINITY)" : "(-(double)INFINITY)";
	return sourceString();
}

// IntLiteral

IntLiteral::IntLiteral(int64_t value_, uint32_t num_bits_, bool is_signed_, const SourceLocation& loc)
	: ASTNode(IntLiteralType, loc), value(value_), num_bits(num_bits_), is_signed(is_signed_), promotable(true)
{
	can_constant_fold = true;
}

// Signedness is passed on but num_bits is not, so the width is known from type() and not from the
// interpreter value.
ValueRef IntLiteral::exec(InterpreterState&) { return new IntValue(value, is_signed); }
TypeRef IntLiteral::type() const { return new Int(num_bits, is_signed); }
ASTNodeRef IntLiteral::clone(CloneMap& clone_map)
{
	IntLiteral* copy = new IntLiteral(value, num_bits, is_signed, location);
	// The constructor sets promotable to true, so the flag has to be copied by hand. Without this,
	// a copy of a folded value could be promoted although the original must keep its type.
	copy->promotable = promotable;
	return recordClone(clone_map, this, copy);
}

void IntLiteral::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Int literal: " << value << ", signed: " << (is_signed ? 1 : 0) << "\n";
}

std::string IntLiteral::sourceString() const
{
	// A signed 32-bit number is the plain case and gets no suffix. The value 5 is written as 5
	// when signed 32-bit, 5u when unsigned 32-bit, 5i16 when signed 16-bit and 5u64 when unsigned
	// 64-bit.
	const std::string digits = int64ToString(value);
	if(num_bits == 32)
		return is_signed ? digits : digits + "u";
	return digits + (is_signed ? "i" : "u") + std::to_string(num_bits);
}

// The digits of the value in its own width and signedness. The most negative values are written as a difference,
// since their digits alone do not fit the signed type.
std::string IntLiteral::emitOpenCLCode(OpenCLEmitParams&)
{
	// The stored number is signed, so it is reinterpreted before printing. A stored -1 becomes
	// 4294967295u at 32 bits and 18446744073709551615u at 64 bits. Widths below 64 go through
	// uint32_t, which drops the upper half.
	if(!is_signed)
		return uint64ToString(num_bits == 64 ? (uint64_t)value : (uint64_t)(uint32_t)value) + "u";
	if(num_bits == 64 && value == std::numeric_limits<int64_t>::min())
		return "(-9223372036854775807L - 1L)";
	// C reads -2147483648 as a minus applied to 2147483648, which is too large for int and would
	// make the whole expression a long. Computing -2147483647 - 1 gives the same number and stays
	// an int.
	if(num_bits == 32 && value == std::numeric_limits<int32_t>::min())
		return "(-2147483647 - 1)";
	return int64ToString(value);
}

// BoolLiteral

BoolLiteral::BoolLiteral(bool value_, const SourceLocation& loc) : ASTNode(BoolLiteralType, loc), value(value_) { can_constant_fold = true; }

ValueRef BoolLiteral::exec(InterpreterState&) { return new BoolValue(value); }
TypeRef BoolLiteral::type() const { return new Bool(); }
ASTNodeRef BoolLiteral::clone(CloneMap& clone_map) { return recordClone(clone_map, this, new BoolLiteral(value, location)); }

void BoolLiteral::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Bool literal: " << boolToString(value) << "\n";
}

std::string BoolLiteral::sourceString() const { return boolToString(value); }

std::string BoolLiteral::emitOpenCLCode(OpenCLEmitParams&) { return boolToString(value); }

// StringLiteral

StringLiteral::StringLiteral(const std::string& value_, const SourceLocation& loc) : ASTNode(StringLiteralType, loc), value(value_), heap_allocated(false)
{
	can_constant_fold = true;
}

ValueRef StringLiteral::exec(InterpreterState&) { return new StringValue(value); }
TypeRef StringLiteral::type() const { return new String(); }
// The copy goes through the constructor, so heap_allocated starts false again even when the
// original had it set.
ASTNodeRef StringLiteral::clone(CloneMap& clone_map) { return recordClone(clone_map, this, new StringLiteral(value, location)); }

void StringLiteral::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "String literal: '" << value << "'\n";
}

std::string StringLiteral::sourceString() const { return "\"" + value + "\""; }

GetSpaceBoundResults StringLiteral::getSpaceBound(GetSpaceBoundParams&) const
{
	// The second figure grows with the text: a heap string of 3 bytes gives 3 + 24 = 27. Before
	// heap_allocated is set both figures are zero, so the bound has to be asked for after LLVM
	// emission.
	return heap_allocated ? GetSpaceBoundResults(1024, value.size() + 24) : GetSpaceBoundResults(0, 0);
}

// CharLiteral

CharLiteral::CharLiteral(const std::string& value_, const SourceLocation& loc) : ASTNode(CharLiteralType, loc), value(value_) { can_constant_fold = true; }

ValueRef CharLiteral::exec(InterpreterState&) { return new CharValue(value); }
TypeRef CharLiteral::type() const { return new CharType(); }
ASTNodeRef CharLiteral::clone(CloneMap& clone_map) { return recordClone(clone_map, this, new CharLiteral(value, location)); }

void CharLiteral::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Char literal: '" << value << "'\n";
}

std::string CharLiteral::sourceString() const { return "'" + value + "'"; }

void IntLiteral::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	// A literal that its type cannot hold would silently change value when narrowed.
	if(context.pass_kind == PassKind_TypeCheck)
	{
		// A signed 16-bit type holds -32768 to 32767, so a literal of 40000 with that type ends
		// the pass with an error at its own source position.
		const Int t(num_bits, is_signed);
		if(!intFitsType(value, t))
			throw ExceptionWithPosition("Int literal " + std::to_string(value) + " does not fit in type " + t.toString() + ".", errorContext(*this));
	}
}

} // namespace Virel
