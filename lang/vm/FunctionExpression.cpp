#include "lang/vm/FunctionExpression.h"

#include "lang/ast/Variable.h"
#include "lang/vm/FunctionDefinition.h"

namespace Virel
{

FunctionExpression::FunctionExpression(const SourceLocation& loc)
	: ASTNode(FunctionExpressionType, loc), static_target_function(nullptr), proven_defined(false) {}

FunctionExpression::FunctionExpression(const SourceLocation& loc, const std::string& name, const ASTNodeRef& arg0)
	: ASTNode(FunctionExpressionType, loc), argument_expressions({ arg0 }), static_function_name(name), static_target_function(nullptr),
	  proven_defined(false) {}

FunctionExpression::FunctionExpression(const SourceLocation& loc, const std::string& name, const ASTNodeRef& arg0, const ASTNodeRef& arg1)
	: ASTNode(FunctionExpressionType, loc), argument_expressions({ arg0, arg1 }), static_function_name(name), static_target_function(nullptr),
	  proven_defined(false) {}

TypeRef FunctionExpression::type() const
{
	if(static_target_function != nullptr)
		return static_target_function->returnType();
	if(get_func_expr.isNull())
		return TypeRef();
	const TypeRef callee_type = get_func_expr->type();
	if(callee_type.isNull())
		return TypeRef();
	if(callee_type->kind != Type::FunctionKind)
		throw ExceptionWithPosition("expression does not have function type.", errorContext(*this));
	return static_cast<const Function&>(*callee_type).return_type;
}

void FunctionExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(get_func_expr.getPointer() == old_child)
	{
		get_func_expr = new_child;
		return;
	}
	for(ASTNodeRef& arg : argument_expressions)
		if(arg.getPointer() == old_child)
		{
			arg = new_child;
			return;
		}
}

ASTNodeRef FunctionExpression::clone(CloneMap& clone_map)
{
	FunctionExpression* call = new FunctionExpression(location);
	ASTNodeRef call_ref(call); // Frees the copy if cloning a child throws.
	if(get_func_expr.nonNull())
		call->get_func_expr = get_func_expr->clone(clone_map);
	for(const ASTNodeRef& arg : argument_expressions)
		call->argument_expressions.push_back(arg->clone(clone_map));
	call->static_function_name = static_function_name;
	call->static_target_function = static_target_function;
	clone_map[this] = call;
	return call_ref;
}

void FunctionExpression::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "FunctionExpr, ";
	if(!static_function_name.empty())
		s << "static_function_name: " << static_function_name;
	if(get_func_expr.nonNull())
	{
		s << "get_func_expr: \n";
		get_func_expr->print(depth + 1, s);
	}
	if(static_target_function != nullptr)
		s << "; target: " << static_target_function->sig.toString() << "\n";
	for(const ASTNodeRef& arg : argument_expressions)
		arg->print(depth + 1, s);
}

std::string FunctionExpression::sourceString() const
{
	std::string callee;
	if(!static_function_name.empty())
		callee = static_function_name;
	else if(get_func_expr.nonNull() && get_func_expr->node_type == VariableType)
		callee = static_cast<const Variable&>(*get_func_expr).name;
	else if(get_func_expr.nonNull())
		callee = "(" + get_func_expr->sourceString() + ")";
	return callee + "(" + joinSourceStrings(argument_expressions) + ")";
}

bool FunctionExpression::isConstant() const
{
	if(static_target_function == nullptr)
		return false;
	for(const ASTNodeRef& arg : argument_expressions)
		if(!arg->isConstant())
			return false;
	return true;
}

bool FunctionExpression::isProvenDefined() const
{
	if(static_target_function != nullptr && static_target_function->sig.name == "elem")
		return proven_defined;
	return true;
}

size_t FunctionExpression::getCodeComplexity() const
{
	size_t sum = 1;
	for(const ASTNodeRef& arg : argument_expressions)
		sum += arg->getCodeComplexity();
	return sum;
}

} // namespace Virel
