#include "lang/ast/BracketLiterals.h"

namespace Virel
{

namespace
{

/// The construction checks shared by the array, varray and vector literals; `what` starts the messages.
void checkElements(const std::string& what, const std::vector<ASTNodeRef>& elems, bool has_int_suffix, int32_t int_suffix, const ASTNode& node)
{
	if(has_int_suffix)
	{
		if(int_suffix < 1)
			throw ExceptionWithPosition(what + " literal int suffix must be > 0.", errorContext(node));
		if(elems.size() != 1)
			throw ExceptionWithPosition(what + " literal with int suffix must have only one explicit elem.", errorContext(node));
	}
	if(elems.empty())
		throw ExceptionWithPosition(what + " literal can't be empty.", errorContext(node));
}

void replaceElement(std::vector<ASTNodeRef>& elems, ASTNode* old_child, const ASTNodeRef& new_child)
{
	for(ASTNodeRef& e : elems)
		if(e.getPointer() == old_child)
		{
			e = new_child;
			return;
		}
}

std::vector<ASTNodeRef> cloneElements(const std::vector<ASTNodeRef>& elems, CloneMap& clone_map)
{
	std::vector<ASTNodeRef> copies;
	for(const ASTNodeRef& e : elems)
		copies.push_back(e->clone(clone_map));
	return copies;
}

void printElements(int depth, std::ostream& s, const char* title, const std::vector<ASTNodeRef>& elems)
{
	printMargin(depth, s);
	s << title << "\n";
	for(const ASTNodeRef& e : elems)
		e->print(depth + 1, s);
}

std::string bracketSource(const std::vector<ASTNodeRef>& elems, const char* suffix, bool has_int_suffix, int32_t int_suffix)
{
	return "[" + joinSourceStrings(elems) + "]" + suffix + (has_int_suffix ? std::to_string(int_suffix) : std::string());
}

bool allConstant(const std::vector<ASTNodeRef>& elems)
{
	for(const ASTNodeRef& e : elems)
		if(!e->isConstant())
			return false;
	return true;
}

} // namespace

// ArrayLiteral

ArrayLiteral::ArrayLiteral(const std::vector<ASTNodeRef>& elems, const SourceLocation& loc, bool has_int_suffix_, int32_t int_suffix_)
	: ASTNode(ArrayLiteralType, loc), elements(elems), has_int_suffix(has_int_suffix_), int_suffix(int_suffix_)
{
	checkElements("Array", elements, has_int_suffix, int_suffix, *this);
}

TypeRef ArrayLiteral::type() const
{
	const TypeRef elem_type = elements[0]->type();
	if(elem_type.isNull())
		return TypeRef();
	TypeRef t = new Array(elem_type, numElementsInValue());
	t->address_space = "__constant";
	return t;
}

void ArrayLiteral::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceElement(elements, old_child, new_child); }

ASTNodeRef ArrayLiteral::clone(CloneMap& clone_map)
{
	const std::vector<ASTNodeRef> copies = cloneElements(elements, clone_map);
	return recordClone(clone_map, this, new ArrayLiteral(copies, location, has_int_suffix, int_suffix));
}

void ArrayLiteral::print(int depth, std::ostream& s) const { printElements(depth, s, "Array literal", elements); }
std::string ArrayLiteral::sourceString() const { return bracketSource(elements, "a", has_int_suffix, int_suffix); }
bool ArrayLiteral::isConstant() const { return allConstant(elements); }

// VArrayLiteral

VArrayLiteral::VArrayLiteral(const std::vector<ASTNodeRef>& elems, const SourceLocation& loc, bool has_int_suffix_, int32_t int_suffix_)
	: ASTNode(VArrayLiteralType, loc), elements(elems), has_int_suffix(has_int_suffix_), int_suffix(int_suffix_), make_varray_func(nullptr),
	  heap_allocated(false)
{
	checkElements("VArray", elements, has_int_suffix, int_suffix, *this);
}

TypeRef VArrayLiteral::type() const
{
	const TypeRef elem_type = elements[0]->type();
	return elem_type.isNull() ? TypeRef() : TypeRef(new VArray(elem_type));
}

void VArrayLiteral::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceElement(elements, old_child, new_child); }

ASTNodeRef VArrayLiteral::clone(CloneMap& clone_map)
{
	const std::vector<ASTNodeRef> copies = cloneElements(elements, clone_map);
	return recordClone(clone_map, this, new VArrayLiteral(copies, location, has_int_suffix, int_suffix));
}

void VArrayLiteral::print(int depth, std::ostream& s) const { printElements(depth, s, "VArray literal", elements); }
std::string VArrayLiteral::sourceString() const { return bracketSource(elements, "va", has_int_suffix, int_suffix); }
bool VArrayLiteral::isConstant() const { return allConstant(elements); }

// VectorLiteral

VectorLiteral::VectorLiteral(const std::vector<ASTNodeRef>& elems, const SourceLocation& loc, bool has_int_suffix_, int32_t int_suffix_)
	: ASTNode(VectorLiteralType, loc), elements(elems), has_int_suffix(has_int_suffix_), int_suffix(int_suffix_)
{
	checkElements("Vector", elements, has_int_suffix, int_suffix, *this);
}

TypeRef VectorLiteral::type() const
{
	const TypeRef first = elements[0]->type();
	if(first.isNull())
		return TypeRef();
	if(has_int_suffix)
		return new VectorType(first, (uint32_t)int_suffix);

	if(first->kind == Type::IntKind)
	{
		// An int vector written beside a float or double element takes that element's type.
		for(const ASTNodeRef& e : elements)
		{
			const TypeRef t = e->type();
			if(t.isNull())
				return TypeRef();
			if(t->kind == Type::DoubleKind)
				return new VectorType(new Double(), (uint32_t)elements.size());
			if(t->kind == Type::FloatKind)
				return new VectorType(new Float(), (uint32_t)elements.size());
		}
	}
	return new VectorType(first, (uint32_t)elements.size());
}

void VectorLiteral::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceElement(elements, old_child, new_child); }

ASTNodeRef VectorLiteral::clone(CloneMap& clone_map)
{
	const std::vector<ASTNodeRef> copies = cloneElements(elements, clone_map);
	return recordClone(clone_map, this, new VectorLiteral(copies, location, has_int_suffix, int_suffix));
}

void VectorLiteral::print(int depth, std::ostream& s) const { printElements(depth, s, "Vector literal", elements); }
std::string VectorLiteral::sourceString() const { return bracketSource(elements, "v", has_int_suffix, int_suffix); }
bool VectorLiteral::isConstant() const { return allConstant(elements); }

// TupleLiteral

TupleLiteral::TupleLiteral(const std::vector<ASTNodeRef>& elems, const SourceLocation& loc) : ASTNode(TupleLiteralType, loc), elements(elems)
{
	if(elements.empty())
		throw ExceptionWithPosition("Tuple literal can't be empty.", errorContext(*this));
}

TypeRef TupleLiteral::type() const
{
	std::vector<TypeRef> types;
	for(const ASTNodeRef& e : elements)
	{
		const TypeRef t = e->type();
		if(t.isNull())
			return TypeRef();
		types.push_back(t);
	}
	return new TupleType(types);
}

void TupleLiteral::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceElement(elements, old_child, new_child); }

ASTNodeRef TupleLiteral::clone(CloneMap& clone_map)
{
	const std::vector<ASTNodeRef> copies = cloneElements(elements, clone_map);
	return recordClone(clone_map, this, new TupleLiteral(copies, location));
}

void TupleLiteral::print(int depth, std::ostream& s) const { printElements(depth, s, "Tuple literal", elements); }
std::string TupleLiteral::sourceString() const { return "[" + joinSourceStrings(elements) + "]t"; }
bool TupleLiteral::isConstant() const { return allConstant(elements); }

} // namespace Virel
