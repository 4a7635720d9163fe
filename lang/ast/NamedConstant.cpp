#include "lang/ast/NamedConstant.h"

namespace Virel
{

NamedConstant::NamedConstant(const TypeRef& declared_type_, const std::string& name_, const ASTNodeRef& value_expr_, const SourceLocation& loc, int32_t order_num_)
	: ASTNode(NamedConstantType, loc), declared_type(declared_type_), name(name_), value_expr(value_expr_), order_num(order_num_) {}

TypeRef NamedConstant::type() const { return declared_type.nonNull() ? declared_type : value_expr->type(); }

void NamedConstant::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(value_expr.getPointer() == old_child)
		value_expr = new_child;
}

ASTNodeRef NamedConstant::clone(CloneMap& clone_map)
{
	const ASTNodeRef value_copy = value_expr->clone(clone_map);
	return recordClone(clone_map, this, new NamedConstant(declared_type, name, value_copy, location, order_num));
}

void NamedConstant::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Named constant.  name='" << name << "'\n";
	printMargin(depth, s);
	value_expr->print(depth + 1, s);
}

std::string NamedConstant::sourceString() const { return name + " = " + value_expr->sourceString(); }

} // namespace Virel
