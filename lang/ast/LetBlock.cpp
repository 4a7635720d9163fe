#include "lang/ast/LetBlock.h"

#include "utils/StringUtils.h"

namespace Virel
{

// LetNode

LetNode::LetNode(const std::vector<LetNodeVar>& vars_, const ASTNodeRef& value_, const SourceLocation& loc)
	: ASTNode(LetNodeType, loc), value(value_), vars(vars_), trace_printed(false) {}

TypeRef LetNode::type() const { return value->type(); }

void LetNode::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(value.getPointer() == old_child)
		value = new_child;
}

ASTNodeRef LetNode::clone(CloneMap& clone_map)
{
	const ASTNodeRef value_copy = value->clone(clone_map);
	return recordClone(clone_map, this, new LetNode(vars, value_copy, location));
}

void LetNode::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Let node (" << toHexString((uint64_t)this) << "), var_name = '" << (vars.empty() ? std::string() : vars[0].name) << "'\n";
	value->print(depth + 1, s);
}

std::string LetNode::sourceString() const
{
	std::string s;
	for(size_t i = 0; i < vars.size(); ++i)
	{
		if(i > 0)
			s += ", ";
		s += vars[i].name;
	}
	return s + " = " + value->sourceString();
}

// LetBlock

LetBlock::LetBlock(const ASTNodeRef& body_, const std::vector<LetNodeRef>& lets_, const SourceLocation& loc)
	: ASTNode(LetBlockType, loc), lets(lets_), expr(body_) {}

TypeRef LetBlock::type() const { return expr->type(); }

void LetBlock::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(expr.getPointer() == old_child)
		expr = new_child;
}

ASTNodeRef LetBlock::clone(CloneMap& clone_map)
{
	std::vector<LetNodeRef> lets_copy;
	for(const LetNodeRef& let : lets)
		lets_copy.push_back(let->clone(clone_map).downcast<LetNode>());
	const ASTNodeRef body_copy = expr->clone(clone_map);
	return recordClone(clone_map, this, new LetBlock(body_copy, lets_copy, location));
}

void LetBlock::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Let Block.  (" << toHexString((uint64_t)this) << ") lets:\n";
	for(const LetNodeRef& let : lets)
		let->print(depth + 1, s);
	printMargin(depth, s);
	s << "in:\n";
	expr->print(depth + 1, s);
}

std::string LetBlock::sourceString() const
{
	std::string s = "let\n";
	for(const LetNodeRef& let : lets)
		s += "\t" + let->sourceString() + "\n";
	return s + "in\n\t" + expr->sourceString();
}

bool LetBlock::isConstant() const
{
	for(const LetNodeRef& let : lets)
		if(!let->value->isConstant())
			return false;
	return expr->isConstant();
}

size_t LetBlock::getCodeComplexity() const
{
	size_t sum = 1 + expr->getCodeComplexity();
	for(const LetNodeRef& let : lets)
		sum += let->getCodeComplexity();
	return sum;
}

} // namespace Virel
