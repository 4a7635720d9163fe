/*
 * Implements the bracketed literals for arrays, varrays, vectors and tuples, which share helpers
 * for checking, cloning, printing, evaluating and estimating cost. The first three come in two
 * forms: a list of elements, or one element with an int suffix that gives the repeat count. The
 * constructors reject an empty list, and the rest of the code depends on this when it reads
 * elements[0]. A pass goes through traverse, which visits the elements first and then type checks
 * or folds the literal; vectors promote their elements before that visit, and long varrays look up
 * a helper function.
 */
#include "lang/ast/BracketLiterals.h"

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

namespace Virel
{

namespace
{

/// The construction checks shared by the array, varray and vector literals; `what` starts the messages.
void checkElements(const std::string& what, const std::vector<ASTNodeRef>& elems, bool has_int_suffix, int32_t int_suffix, const ASTNode& node)
{
	// The suffix is a repeat count for a single element: [x]v4 is accepted, while [x]v0 and [x,
	// y]v4 are rejected. An empty list with a suffix fails here, with the message about one
	// explicit element.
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

// Compares node identity and replaces the first match only. If old_child is not in the list,
// nothing changes and no error is raised.
void replaceElement(std::vector<ASTNodeRef>& elems, ASTNode* old_child, const ASTNodeRef& new_child)
{
	for(ASTNodeRef& e : elems)
		if(e.getPointer() == old_child)
		{
			e = new_child;
			return;
		}
}

// Keeps the order of the elements, on which tuple types and values depend.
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

// The kind letters follow the bracket and the repeat count follows them, so a varray of x repeated
// 8 times gives [x]va8. Without a suffix the count is left out.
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
	// Reads the members, so it belongs in the body, after the initialiser list has set them.
	checkElements("Array", elements, has_int_suffix, int_suffix, *this);
}

// The first element alone determines the element type; the type check pass makes sure that the
// others agree. Null as long as that first type is unknown.
TypeRef ArrayLiteral::type() const
{
	const TypeRef elem_type = elements[0]->type();
	if(elem_type.isNull())
		return TypeRef();
	// A new Array object is made on each call, so setting the address space affects no type held
	// elsewhere.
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

// Unlike the array type, the varray type carries no length, so literals of 3 and of 300 equal
// elements have the same type.
TypeRef VArrayLiteral::type() const
{
	const TypeRef elem_type = elements[0]->type();
	return elem_type.isNull() ? TypeRef() : TypeRef(new VArray(elem_type));
}

void VArrayLiteral::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceElement(elements, old_child, new_child); }

// The clone starts with make_varray_func null and heap_allocated false, because the constructor
// sets them and they are not copied.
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
	// With a suffix the one explicit element gives the type and the suffix gives the width.
	if(has_int_suffix)
		return new VectorType(first, (uint32_t)int_suffix);

	// The scan stops at the first float or double, so int, int, float gives a vector of 3 floats.
	// An element of unknown type met before that makes the whole type unknown. If the first
	// element is not an int, its type is taken without looking at the rest.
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
	// Tuples have no suffix form, so only the empty list has to be ruled out.
	if(elements.empty())
		throw ExceptionWithPosition("Tuple literal can't be empty.", errorContext(*this));
}

// Each element contributes its own type, in order, so elements may differ. One unknown element
// type makes the tuple type unknown, since a partial list would describe a shorter tuple.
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

// ---- passes and interpreter ----

namespace
{

std::vector<ValueRef> evalElements(const ASTNode& node, const std::vector<ASTNodeRef>& elements, bool has_int_suffix, int32_t int_suffix,
	InterpreterState& state)
{
	std::vector<ValueRef> values;
	// The count is reported before any element is evaluated or the result vector is allocated, so
	// an error raised there comes ahead of the work. The max keeps a negative suffix from turning
	// into a huge unsigned number.
	state.countElements(has_int_suffix ? (uint64_t)std::max(int_suffix, 0) : elements.size(), errorContext(node));
	if(has_int_suffix)
		values.assign((size_t)int_suffix, elements[0]->exec(state)); // Evaluated once, repeated.
	else
		for(const ASTNodeRef& e : elements)
			values.push_back(e->exec(state));
	return values;
}

// Tries to fold each element in place and tells whether all of them gave true; callers store the
// answer in can_constant_fold.
bool foldElements(ASTNode& node, std::vector<ASTNodeRef>& elements, PassContext& context, std::vector<ASTNode*>& stack)
{
	bool all = true;
	// The call stands to the left of && on purpose: with the operands swapped, the first element
	// that gives false would stop the folding of those after it.
	for(ASTNodeRef& e : elements)
		all = foldChildIfConstant(e, context, stack) && all;
	return all;
}

// Keeps the literal on the stack while its elements are visited, so that an element can find its
// parent and have itself replaced.
void traverseElements(ASTNode& node, std::vector<ASTNodeRef>& elements, PassContext& context, std::vector<ASTNode*>& stack)
{
	stack.push_back(&node);
	for(size_t i = 0; i < elements.size(); ++i)
	{
		// A counted copy of the reference, not an alias of the slot: if the element replaces
		// itself during its traversal, the slot changes but the old node stays alive until the
		// call returns.
		const ASTNodeRef e = elements[i];
		e->traverse(context, stack);
	}
	stack.pop_back();
}

// The first element sets the required type and the message names the index of the first one that
// differs. For int, int, float it reports element 2.
void checkSameElementTypes(const ASTNode& node, const std::vector<ASTNodeRef>& elements, const char* what)
{
	const TypeRef t0 = elements[0]->type();
	if(t0.isNull())
		throw ExceptionWithPosition("Unknown operand type.", errorContext(node));
	for(size_t i = 0; i < elements.size(); ++i)
	{
		const TypeRef t = elements[i]->type();
		if(t.isNull() || typesDiffer(*t, *t0))
			throw ExceptionWithPosition(std::string(what) + " element " + std::to_string(i) + " did not have required type " + t0->toString() + ".", errorContext(node));
	}
}

uint64_t elementsTimeBound(const std::vector<ASTNodeRef>& elements, bool has_int_suffix, int32_t int_suffix, GetTimeBoundParams& params)
{
	// The element is evaluated once and then repeated, so its bound counts once and each repeat
	// adds one: a bound of 5 with suffix 100 gives 105, not 500.
	if(has_int_suffix)
		return elements[0]->getTimeBound(params) + (uint64_t)int_suffix;
	uint64_t sum = 0;
	for(const ASTNodeRef& e : elements)
		sum += e->getTimeBound(params);
	return sum;
}

// A repeated element is evaluated once and so needs its space once; listed elements add up.
GetSpaceBoundResults elementsSpaceBound(const std::vector<ASTNodeRef>& elements, bool has_int_suffix, GetSpaceBoundParams& params)
{
	if(has_int_suffix)
		return elements[0]->getSpaceBound(params);
	GetSpaceBoundResults r;
	for(const ASTNodeRef& e : elements)
		r += e->getSpaceBound(params);
	return r;
}

} // namespace

ValueRef ArrayLiteral::exec(InterpreterState& state) { return new ArrayValue(evalElements(*this, elements, has_int_suffix, int_suffix, state)); }

void ArrayLiteral::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	// The elements come first, so their types are settled and their own subexpressions folded
	// before the literal is checked or folded.
	traverseElements(*this, elements, context, stack);
	if(context.pass_kind == PassKind_TypeCheck)
		checkSameElementTypes(*this, elements, "Array");
	else if(context.pass_kind == PassKind_ConstantFold)
		can_constant_fold = foldElements(*this, elements, context, stack);
}

uint64_t ArrayLiteral::getTimeBound(GetTimeBoundParams& params) const { return elementsTimeBound(elements, has_int_suffix, int_suffix, params); }
GetSpaceBoundResults ArrayLiteral::getSpaceBound(GetSpaceBoundParams& params) const { return elementsSpaceBound(elements, has_int_suffix, params); }

ValueRef VArrayLiteral::exec(InterpreterState& state) { return new VArrayValue(evalElements(*this, elements, has_int_suffix, int_suffix, state)); }

void VArrayLiteral::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	// Only a repeat count above 16 needs the helper: [x]va16 does without it, [x]va17 looks it up.
	// Listed elements never use it, whatever their number.
	if(context.pass_kind == PassKind_Bind && context.function_table != nullptr && has_int_suffix && int_suffix > 16)
	{
		// Read before the elements are traversed. When the type is still unknown, make_varray_func
		// stays as it was.
		const TypeRef t0 = elements[0]->type();
		if(t0.nonNull())
			make_varray_func = context.function_table->findOrMakeFunction(FunctionSignature("makeVArray", { t0, new Int(64, true) }), invalidBufferPosition(), -1).getPointer();
	}
	// Runs for every pass kind, including the bind pass handled above.
	traverseElements(*this, elements, context, stack);
	if(context.pass_kind == PassKind_TypeCheck)
		checkSameElementTypes(*this, elements, "VArray");
	else if(context.pass_kind == PassKind_ConstantFold)
		can_constant_fold = foldElements(*this, elements, context, stack);
	else if(context.pass_kind == PassKind_CollectUsedDefinitions && make_varray_func != nullptr)
		context.used_set.insert(make_varray_func);
}

uint64_t VArrayLiteral::getTimeBound(GetTimeBoundParams& params) const { return elementsTimeBound(elements, has_int_suffix, int_suffix, params); }
GetSpaceBoundResults VArrayLiteral::getSpaceBound(GetSpaceBoundParams& params) const
{
	// Starts from the space needed to evaluate the elements. The storage of the varray itself is
	// added only when heap_allocated is set.
	GetSpaceBoundResults r = elementsSpaceBound(elements, has_int_suffix, params);
	if(heap_allocated)
	{
		const TypeRef elem = elements[0]->type();
		// Heap-allocated elements count as 8 bytes each, as does an element of unknown type;
		// others count with their full size.
		const uint64_t elem_size = elem.nonNull() ? (elem->isHeapAllocated() ? 8 : elem->memSize()) : 8;
		r.stack_space += 1024;
		// A count of 100 with 8-byte elements adds 100 * 8 + 24 = 824 bytes.
		r.heap_space += numElementsInValue() * elem_size + 24;
	}
	return r;
}

ValueRef VectorLiteral::exec(InterpreterState& state) { return new VectorValue(evalElements(*this, elements, has_int_suffix, int_suffix, state)); }

void VectorLiteral::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	// Promotion happens before the elements are traversed and before the type check, which demands
	// that all elements have exactly the vector's element type.
	if(context.pass_kind == PassKind_PromoteLiterals)
	{
		// The whole list is scanned before anything is promoted, because a later element can
		// affect an earlier one: in [1, 2.5] the second decides about the first. Double takes
		// precedence over float when both occur.
		bool any_double = false, any_float = false;
		for(const ASTNodeRef& e : elements)
		{
			const TypeRef t = e->type();
			any_double = any_double || (t.nonNull() && t->kind == Type::DoubleKind);
			any_float = any_float || (t.nonNull() && t->kind == Type::FloatKind);
		}
		// Goes by reference, so that the promotion can work on the slot in the list and not on a
		// copy.
		for(ASTNodeRef& e : elements)
		{
			if(any_double)
				promoteNodeToDouble(e, context);
			else if(any_float)
				promoteNodeToFloat(e, context);
		}
	}
	traverseElements(*this, elements, context, stack);
	if(context.pass_kind == PassKind_TypeCheck)
	{
		// Must stay in scope for the whole check, as elem below is a reference into the object it
		// holds.
		const TypeRef t = type();
		if(t.isNull() || t->kind != Type::VectorTypeKind)
			throw ExceptionWithPosition("Vector type error.", errorContext(*this));
		const TypeRef& elem = static_cast<const VectorType&>(*t).elem_type;
		// The error is placed at the offending element, not at the literal.
		for(const ASTNodeRef& e : elements)
		{
			const TypeRef et = e->type();
			if(et.isNull() || typesDiffer(*et, *elem))
				throw ExceptionWithPosition("Vector element did not have required type " + elem->toString() + ".", errorContext(*e));
		}
		if(elem->kind != Type::IntKind && elem->kind != Type::FloatKind && elem->kind != Type::DoubleKind)
			throw ExceptionWithPosition("Vector types can only contain float, double or int elements.", errorContext(*this));
	}
	else if(context.pass_kind == PassKind_ConstantFold)
		can_constant_fold = foldElements(*this, elements, context, stack);
}

uint64_t VectorLiteral::getTimeBound(GetTimeBoundParams& params) const { return elementsTimeBound(elements, has_int_suffix, int_suffix, params); }
GetSpaceBoundResults VectorLiteral::getSpaceBound(GetSpaceBoundParams& params) const { return elementsSpaceBound(elements, has_int_suffix, params); }

// Passes no suffix, so the elements are evaluated one by one in order.
ValueRef TupleLiteral::exec(InterpreterState& state) { return new TupleValue(evalElements(*this, elements, false, 0, state)); }

// There is no type check branch here, since tuple elements may have different types.
void TupleLiteral::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	traverseElements(*this, elements, context, stack);
	if(context.pass_kind == PassKind_ConstantFold)
		can_constant_fold = foldElements(*this, elements, context, stack);
}

uint64_t TupleLiteral::getTimeBound(GetTimeBoundParams& params) const { return elementsTimeBound(elements, false, 0, params); }
GetSpaceBoundResults TupleLiteral::getSpaceBound(GetSpaceBoundParams& params) const { return elementsSpaceBound(elements, false, params); }

namespace
{

// Counts the elements as written; a repeat suffix does not multiply them.
size_t sumOfComplexities(const std::vector<ASTNodeRef>& elements)
{
	size_t sum = 0;
	for(const ASTNodeRef& e : elements)
		sum += e->getCodeComplexity();
	return sum;
}

} // namespace

// Adds nothing for the literal itself, unlike the three below: two elements of complexity 1 give 2
// here and 3 there.
size_t ArrayLiteral::getCodeComplexity() const { return sumOfComplexities(elements); }
size_t VArrayLiteral::getCodeComplexity() const { return 1 + sumOfComplexities(elements); }
size_t VectorLiteral::getCodeComplexity() const { return 1 + sumOfComplexities(elements); }
size_t TupleLiteral::getCodeComplexity() const { return 1 + sumOfComplexities(elements); }

} // namespace Virel
