// OpenCL C forms of the expression nodes, let blocks, bracket literals, named constants and buffer roots.

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/BitwiseExpression.h"
#include "lang/ast/BooleanExpressions.h"
#include "lang/ast/BracketLiterals.h"
#include "lang/ast/BufferRoot.h"
#include "lang/ast/ComparisonExpression.h"
#include "lang/ast/DivExpression.h"
#include "lang/ast/IfExpression.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/NamedConstant.h"
#include "lang/ast/OpenCLEmitParams.h"
#include "lang/ast/OpenCLTypes.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/vm/FunctionDefinition.h"
#include "utils/StringUtils.h"

namespace Virel
{

namespace
{

// Looks inside arrays, vectors, tuples and structures, so one unsupported component rules out the
// whole type: a tuple of an int and a string gives false. Kinds not listed count as supported, so
// a new kind without an OpenCL C form has to be added here.
bool typeHasOpenCLForm(const Type& t)
{
	switch(t.kind)
	{
	case Type::StringKind:
	case Type::CharTypeKind:
	case Type::VArrayKind:
	case Type::MapKind:
	case Type::FunctionKind:
	case Type::SumTypeKind:
		return false;
	case Type::ArrayKind: return typeHasOpenCLForm(*static_cast<const Array&>(t).elem_type);
	case Type::VectorTypeKind: return typeHasOpenCLForm(*static_cast<const VectorType&>(t).elem_type);
	case Type::TupleTypeKind:
		for(const TypeRef& c : static_cast<const TupleType&>(t).component_types)
			if(!typeHasOpenCLForm(*c))
				return false;
		return true;
	case Type::StructureTypeKind:
		for(const TypeRef& c : static_cast<const StructureType&>(t).component_types)
			if(!typeHasOpenCLForm(*c))
				return false;
		return true;
	default: return true;
	}
}

// The two operands' code, the right one's produced first.
std::string binaryOpenCL(ASTNode& a, ASTNode& b, const std::string& op, OpenCLEmitParams& params)
{
	// The order decides which operand takes the lower uids and whose statements land first in the
	// block. The parentheses keep the tree's grouping whatever the C precedence of op.
	const std::string right = b.emitOpenCLCode(params);
	const std::string left = a.emitOpenCLCode(params);
	return "(" + left + op + right + ")";
}

// An argument of structure or tuple type arrives as a pointer.
std::string derefIfPointerArgument(const ASTNode& node, const std::string& code)
{
	// Needed wherever the code is assigned to a variable of the value type: for such an argument p
	// the result is "*p", and other code passes through unchanged.
	const TypeRef t = node.type();
	return (t.nonNull() && t->OpenCLPassByPointer() && isArgumentVariable(node)) ? "*" + code : code;
}

} // namespace

std::string openCLTypeName(OpenCLEmitParams& params, const TypeRef& type, const ASTNode& node)
{
	if(type.isNull())
		throw ExceptionWithPosition("Error while emitting OpenCL C: unknown type.", errorContext(node));
	if(!typeHasOpenCLForm(*type))
		throw ExceptionWithPosition("Error while emitting OpenCL C: type " + type->toString() + " has no OpenCL C form.", errorContext(node));
	// Recorded after the check above, so a rejected tuple type never enters the set from here.
	if(type->kind == Type::TupleTypeKind)
		params.tuple_types_used.insert(type);
	return type->OpenCLCType();
}

bool isArgumentVariable(const ASTNode& node)
{
	return node.node_type == VariableType && static_cast<const Variable&>(node).binding_type == ArgumentVariable;
}

OpenCLBlockResult emitOpenCLInOwnBlock(ASTNode& node, OpenCLEmitParams& params)
{
	// Statements the node emits land in this fresh block instead of the caller's, which lets the
	// caller decide where they go, for instance inside one branch of an if.
	params.blocks.push_back(std::string());
	OpenCLBlockResult r;
	try
	{
		r.expr = node.emitOpenCLCode(params);
	}
	catch(...)
	{
		// Restores the block depth before the error travels on, so that an outer handler finds the
		// stack as it was.
		params.blocks.pop_back();
		throw;
	}
	r.statements = params.blocks.back();
	params.blocks.pop_back();
	return r;
}

void appendToInnermostBlock(OpenCLEmitParams& params, const std::string& text)
{
	// Expressions that need statements can only be emitted while some caller has a block open; at
	// file scope there is none.
	if(params.blocks.empty())
		throw BaseException("Internal error: no statement block open for OpenCL C emission.");
	params.blocks.back() += text;
}

// Variable

std::string Variable::emitOpenCLCode(OpenCLEmitParams& params)
{
	// Captured variables are read through the closure struct, by their index in the last entry of
	// enclosing_lambdas. This test precedes the others because it changes where the value lives,
	// not just its spelling.
	if(isCaptured())
		return "cap_var_struct->captured_var_" + std::to_string(enclosing_lambdas.back()->capturedVarIndex(*this));
	if(binding_type == BoundToGlobalDefVariable)
		throw ExceptionWithPosition("Error while emitting OpenCL C: function values are not supported in OpenCL C (" + name + ").", errorContext(*this));
	// Let variables and named constants are declared through the same function, so a name altered
	// to avoid a keyword still matches its declaration.
	return makeOpenCLCSafeName(params.opencl_c_keywords, name);
}

std::string StringLiteral::emitOpenCLCode(OpenCLEmitParams&)
{
	throw ExceptionWithPosition("Error while emitting OpenCL C: strings have no OpenCL C form.", errorContext(*this));
}

// Operators

std::string AdditionExpression::emitOpenCLCode(OpenCLEmitParams& params) { return binaryOpenCL(*a, *b, " + ", params); }
std::string SubtractionExpression::emitOpenCLCode(OpenCLEmitParams& params) { return binaryOpenCL(*a, *b, " - ", params); }

// Emits the left operand first, the reverse of binaryOpenCL. With uid at 0 and two simple let
// blocks as operands, the left one becomes let_result_0 here, while in an addition the right one
// does.
std::string MulExpression::emitOpenCLCode(OpenCLEmitParams& params)
{
	const std::string left = a->emitOpenCLCode(params);
	const std::string right = b->emitOpenCLCode(params);
	return "(" + left + " * " + right + ")";
}

std::string DivExpression::emitOpenCLCode(OpenCLEmitParams& params) { return binaryOpenCL(*a, *b, " / ", params); }
std::string BinaryBitwiseExpression::emitOpenCLCode(OpenCLEmitParams& params) { return binaryOpenCL(*a, *b, " " + bitwiseOpText(op) + " ", params); }
std::string BinaryBooleanExpr::emitOpenCLCode(OpenCLEmitParams& params) { return binaryOpenCL(*a, *b, op == BOOLEAN_OR ? " || " : " && ", params); }
std::string ComparisonExpression::emitOpenCLCode(OpenCLEmitParams& params) { return binaryOpenCL(*a, *b, getOperatorText(), params); }
// The spaces matter: negating twice gives " -  - x", whereas without them the two signs would join
// into the decrement operator "--".
std::string UnaryMinusExpression::emitOpenCLCode(OpenCLEmitParams& params) { return " - " + expr->emitOpenCLCode(params); }
// Needs no parentheses of its own, because binary operators and conditional expressions bring
// theirs, as in "!(a && b)".
std::string LogicalNegationExpr::emitOpenCLCode(OpenCLEmitParams& params) { return "!" + expr->emitOpenCLCode(params); }

// If

std::string IfExpression::emitOpenCLCode(OpenCLEmitParams& params)
{
	// Each branch gets its own block so that its statements run only when that branch is taken.
	const OpenCLBlockResult then_r = emitOpenCLInOwnBlock(*then_expr, params);
	const OpenCLBlockResult else_r = emitOpenCLInOwnBlock(*else_expr, params);
	const std::string a = derefIfPointerArgument(*then_expr, then_r.expr);
	const std::string b = derefIfPointerArgument(*else_expr, else_r.expr);
	// Emitted straight into the enclosing block. Any statements it needs are therefore already
	// there when the if text is appended below, and run before the test.
	const std::string cond = condition->emitOpenCLCode(params);
	// With no statements on either side a conditional expression is enough, and no uid is used.
	if(then_r.statements.empty() && else_r.statements.empty())
		return "(" + cond + " ? " + a + " : " + b + ")";

	// Otherwise the result goes through a variable declared ahead of the if. With uid at 4, both
	// branches assign if_res_4 and the caller receives that name as the expression.
	const std::string name = "if_res_" + params.takeUID();
	std::string s = openCLTypeName(params, type(), *this) + " " + name + ";\n";
	s += "if(" + cond + ") {\n";
	appendTabbed(s, then_r.statements, 1);
	s += "\t" + name + " = " + a + ";\n";
	s += "} else {\n";
	appendTabbed(s, else_r.statements, 1);
	s += "\t" + name + " = " + b + ";\n";
	s += "}\n";
	appendToInnermostBlock(params, s);
	return name;
}

// Let

std::string LetNode::emitOpenCLCode(OpenCLEmitParams& params) { return value->emitOpenCLCode(params); }

// Turns the let block into a braced C block that leaves its value in a variable. With uid at 0,
// binding x to y and returning x + y declares let_result_0, opens a brace, declares x = y, assigns
// let_result_0 = (x + y), closes the brace and returns "let_result_0".
std::string LetBlock::emitOpenCLCode(OpenCLEmitParams& params)
{
	const std::string result = "let_result_" + params.takeUID();
	// The result is declared outside the braces because the caller reads it after they close; the
	// let variables stay inside, where their names cannot clash with those of a neighbouring
	// block.
	std::string s = openCLTypeName(params, type(), *this) + " " + result + ";\n{\n";
	for(const LetNodeRef& let : lets)
	{
		// Statements of a let go just before its declaration, so they can use the variables of
		// earlier lets.
		const OpenCLBlockResult r = emitOpenCLInOwnBlock(*let, params);
		appendTabbed(s, r.statements, 1);
		const TypeRef let_type = let->type();
		if(let->vars.size() > 1)
		{
			// The tuple is stored once and then taken apart, so its expression is evaluated once
			// however many variables there are. Variable j reads field_j.
			const std::string v = "let_var_value_" + params.takeUID();
			s += "\t" + openCLTypeName(params, let_type, *let) + " " + v + " = " + r.expr + ";\n";
			// Relies on a let with several variables having a tuple type with at least as many
			// components.
			const TupleType& tuple = static_cast<const TupleType&>(*let_type);
			for(size_t j = 0; j < let->vars.size(); ++j)
				s += "\t" + openCLTypeName(params, tuple.component_types[j], *let) + " " + makeOpenCLCSafeName(params.opencl_c_keywords, let->vars[j].name) +
					" = " + v + ".field_" + std::to_string(j) + ";\n";
		}
		else
			s += "\t" + openCLTypeName(params, let_type, *let) + " " + makeOpenCLCSafeName(params.opencl_c_keywords, let->vars[0].name) + " = " +
				derefIfPointerArgument(*let->value, r.expr) + ";\n";
	}
	// Emitted after the lets and placed inside the same braces, so the body's statements see all
	// the let variables.
	const OpenCLBlockResult body = emitOpenCLInOwnBlock(*expr, params);
	appendTabbed(s, body.statements, 1);
	s += "\t" + result + " = " + body.expr + ";\n}\n";
	appendToInnermostBlock(params, s);
	return result;
}

// Bracket literals

namespace
{

std::string constantArrayDefinition(ArrayLiteral& literal, OpenCLEmitParams& params, const std::string& name)
{
	// The first element decides the type of the whole array, so the literal must have at least one
	// element.
	const TypeRef elem_type = literal.elements[0]->type();
	if(elem_type.isNull() || (elem_type->kind != Type::FloatKind && elem_type->kind != Type::IntKind))
		throw ExceptionWithPosition("Array literal must be of int or float type for OpenCL emission currently.", errorContext(literal));
	// The array is a file-scope constant: run-time elements cannot initialise it.
	for(const ASTNodeRef& e : literal.elements)
		if(!e->isConstant())
			throw ExceptionWithPosition("Error while emitting OpenCL C: array literal elements must be constant.", errorContext(literal));
	std::vector<std::string> inits;
	// With a suffix the first element is emitted once and its text repeated: element 7 and suffix
	// 3 give {7, 7, 7}.
	if(literal.has_int_suffix)
		inits.assign((size_t)literal.int_suffix, literal.elements[0]->emitOpenCLCode(params));
	else
		for(const ASTNodeRef& e : literal.elements)
			inits.push_back(e->emitOpenCLCode(params));
	std::string s = std::string("__constant ") + (elem_type->kind == Type::FloatKind ? "float " : "int ") + name + "[] = {";
	for(size_t i = 0; i < inits.size(); ++i)
		s += (i ? ", " : "") + inits[i];
	return s + "};\n";
}

} // namespace

std::string ArrayLiteral::emitOpenCLCode(OpenCLEmitParams& params)
{
	// The definition goes to file scope, and the expression is just its name. A fresh uid per
	// literal keeps equal literals from defining the same name twice.
	const std::string name = "array_literal_" + params.takeUID();
	params.file_scope_code += constantArrayDefinition(*this, params, name);
	return name;
}

std::string ArrayLiteral::emitOpenCLCodeForNamedConstant(OpenCLEmitParams& params, const std::string& name)
{
	// Uses the constant's own name, takes no uid and returns the text, so the caller chooses where
	// it goes.
	return constantArrayDefinition(*this, params, name);
}

std::string VArrayLiteral::emitOpenCLCode(OpenCLEmitParams&)
{
	throw ExceptionWithPosition("Error while emitting OpenCL C: varray literals have no OpenCL C form.", errorContext(*this));
}

std::string VectorLiteral::emitOpenCLCode(OpenCLEmitParams& params)
{
	const TypeRef elem_type = elements[0]->type();
	// Ints of another width are refused here, before the type name is built by adding the element
	// count to the scalar's name.
	const bool ok = elem_type.nonNull() && (elem_type->kind == Type::FloatKind || elem_type->kind == Type::DoubleKind ||
		(elem_type->kind == Type::IntKind && static_cast<const Int&>(*elem_type).num_bits == 32));
	if(!ok)
		throw ExceptionWithPosition("Only vectors of float or int32 supported for OpenCL currently.", errorContext(*this));
	const std::string elem = elem_type->OpenCLCType();
	// An OpenCL vector literal with a single scalar copies it into all components, so one element
	// is enough: suffix 4 on a float x gives "((float4)(x))".
	if(has_int_suffix)
		return "((" + elem + std::to_string(int_suffix) + ")(" + elements[0]->emitOpenCLCode(params) + "))";
	std::string s = "((" + elem + std::to_string(elements.size()) + ")(";
	for(size_t i = 0; i < elements.size(); ++i)
		s += (i ? ", " : "") + elements[i]->emitOpenCLCode(params);
	return s + "))";
}

// C has no expression for this here, so a variable is declared and filled field by field, and its
// name is returned. A block must be open to take those statements.
std::string TupleLiteral::emitOpenCLCode(OpenCLEmitParams& params)
{
	const TypeRef tuple_type = type();
	const std::string type_name = openCLTypeName(params, tuple_type, *this);
	const std::string name = "tuple_" + params.takeUID();
	std::string s = type_name + " " + name + ";\n";
	for(size_t i = 0; i < elements.size(); ++i)
	{
		// Each element's statements are placed directly before the assignment of its field, which
		// keeps the elements in source order.
		const OpenCLBlockResult r = emitOpenCLInOwnBlock(*elements[i], params);
		s += r.statements;
		s += name + ".field_" + std::to_string(i) + " = " + derefIfPointerArgument(*elements[i], r.expr) + ";\n";
	}
	appendToInnermostBlock(params, s);
	return name;
}

// Named constants and buffer roots

std::string NamedConstant::emitOpenCLCode(OpenCLEmitParams& params)
{
	const std::string safe_name = makeOpenCLCSafeName(params.opencl_c_keywords, name);
	// An array cannot be initialised from another array's name in C, so the literal is defined
	// directly under the constant's name. The text goes to file_scope_code, and the empty return
	// leaves only a blank line in the buffer's output.
	if(value_expr->node_type == ArrayLiteralType)
	{
		params.file_scope_code += static_cast<ArrayLiteral&>(*value_expr).emitOpenCLCodeForNamedConstant(params, safe_name);
		return std::string();
	}
	const std::string type_name = openCLTypeName(params, type(), *this);
	// A trial block: file scope has no place for statements, so whatever lands in it shows that
	// the value cannot be written as a plain initialiser.
	params.blocks.push_back(std::string());
	const std::string value = value_expr->emitOpenCLCode(params);
	const bool needs_statements = !params.blocks.back().empty();
	params.blocks.pop_back();
	if(needs_statements)
		throw ExceptionWithPosition("Error while emitting OpenCL C: the value of named constant " + name + " needs statements.", errorContext(*this));
	return type_name + " __constant " + safe_name + " = " + value + ";";
}

std::string BufferRoot::emitOpenCLCode(OpenCLEmitParams& params)
{
	std::string s;
	// Definitions are written in source tree order. Emitting one may also add to file_scope_code,
	// which is not part of the returned text.
	for(const ASTNodeRef& node : top_level_defs)
		s += node->emitOpenCLCode(params) + "\n";
	return s;
}

} // namespace Virel
