#pragma once

#include "lang/frontend/Value.h"
#include "utils/RefCounted.h"
#include "utils/Reference.h"
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace llvm
{
class Module;
class Type;
class Value;
} // namespace llvm

namespace Virel
{

struct LLVMEmitParams;
typedef LLVMEmitParams EmitLLVMCodeParams;

class Type;
typedef Reference<Type> TypeRef;

/// Strict weak order of types by Type::lessThan, for sets and maps of types.
struct TypeRefLessThan
{
	bool operator()(const TypeRef& a, const TypeRef& b) const;
};
typedef std::set<TypeRef, TypeRefLessThan> TypeRefSet;

/// A Virel type. Immutable once handed on, except that its maker may set the address-space word first.
class Type : public RefCounted
{
public:
	enum TypeKind : uint32_t
	{
		TypeParameterKind = 0,
		FloatKind = 1,
		DoubleKind = 2,
		IntKind = 3,
		StringKind = 4,
		CharTypeKind = 5,
		BoolKind = 6,
		MapKind = 7,
		ArrayKind = 8,
		VArrayKind = 9,
		FunctionKind = 10,
		StructureTypeKind = 11,
		VectorTypeKind = 12,
		OpaqueTypeKind = 13,
		SumTypeKind = 14,
		TupleTypeKind = 16
	};

	explicit Type(uint32_t kind_) : kind(kind_) {}
	virtual ~Type() {}

	/// The type as written in Virel.
	virtual std::string toString() const = 0;
	/// Kind first, then the kind's own fields; the address space takes no part.
	virtual bool lessThan(const Type& other) const = 0;
	/// Whether a value of type `other` may stand where this type is declared. Binds type parameters: the
	/// bindings are indexed by type-parameter index, null for unbound ones. Bindings made before a mismatch stay.
	virtual bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const = 0;

	// Lowering to LLVM IR and OpenCL C, and reference-counting code; filled in by the back end.
	virtual llvm::Type* LLVMType(llvm::Module& module) const;
	virtual std::string OpenCLCType() const;
	virtual bool OpenCLPassByPointer() const { return false; }
	/// False: generated code passes and returns values through a pointer to caller-provided memory.
	virtual bool passByValue() const { return true; }
	/// The interpreter's value of an undefined result; null for kinds without one.
	virtual ValueRef getInvalidValue() const { return ValueRef(); }
	virtual llvm::Value* getInvalidLLVMValue(llvm::Module& module) const;
	virtual void emitIncrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const {}
	virtual void emitDecrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const {}
	virtual void emitDestructorCall(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const {}
	/// The value owns references that must be released when it dies.
	virtual bool hasDestructor() const { return false; }
	virtual void getTypesNeedingDestructors(TypeRefSet& types) const {}
	/// An element, field or component is equivalent to t or contains it.
	virtual bool containsType(const Type& t) const { return false; }
	/// The value is a pointer to a reference-counted heap object (string, varray, closure).
	virtual bool isHeapAllocated() const { return false; }
	/// == and != on the type become calls of the equality functions.
	virtual bool requiresCompareEqualFunction() const { return false; }
	/// Bytes counted by the space bounds.
	virtual uint64_t memSize() const = 0;

	std::string address_space; // Empty, or an OpenCL qualifier such as "__constant" or "__global".
	uint32_t kind;

protected:
	/// The address space and a blank, or nothing: the prefix of array, structure and opaque texts.
	std::string addressSpacePrefix() const { return address_space.empty() ? std::string() : address_space + " "; }
};

/// Neither orders before the other.
bool typesEqual(const Type& a, const Type& b);
bool typesDiffer(const Type& a, const Type& b);
/// A type text (or a text made of type texts, such as a signature) without the OpenCL address-space qualifiers at any
/// depth: an array literal's type is "__constant array<...>". For names that equal types must share, and messages.
std::string withoutAddressSpaces(const std::string& text);

/// A generic function's type parameter; all type parameters are equivalent in the ordering.
class TypeParameter : public Type
{
public:
	TypeParameter(const std::string& name_, uint32_t index_) : Type(TypeParameterKind), name(name_), index(index_) {}
	std::string toString() const override { return name; }
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	uint64_t memSize() const override { return 0; }

	std::string name;
	uint32_t index; // Into the generic function's type-parameter list.
};

class Float : public Type
{
public:
	Float() : Type(FloatKind) {}
	std::string toString() const override { return "float"; }
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	ValueRef getInvalidValue() const override;
	uint64_t memSize() const override { return 4; }
};

class Double : public Type
{
public:
	Double() : Type(DoubleKind) {}
	std::string toString() const override { return "double"; }
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	ValueRef getInvalidValue() const override;
	uint64_t memSize() const override { return 8; }
};

class Int : public Type
{
public:
	explicit Int(uint32_t num_bits_ = 32, bool is_signed_ = true) : Type(IntKind), num_bits(num_bits_), is_signed(is_signed_) {}
	std::string toString() const override;
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	ValueRef getInvalidValue() const override;
	uint64_t memSize() const override { return (num_bits + 7) / 8; }

	uint32_t num_bits; // 16, 32 or 64.
	bool is_signed;
};

class String : public Type
{
public:
	String() : Type(StringKind) {}
	std::string toString() const override { return "string"; }
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	void emitIncrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const override;
	void emitDecrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const override;
	bool hasDestructor() const override { return true; }
	bool isHeapAllocated() const override { return true; }
	bool requiresCompareEqualFunction() const override { return true; }
	uint64_t memSize() const override { return 24; }
};

class CharType : public Type
{
public:
	CharType() : Type(CharTypeKind) {}
	std::string toString() const override { return "char"; }
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	uint64_t memSize() const override { return 1; }
};

class Bool : public Type
{
public:
	Bool() : Type(BoolKind) {}
	std::string toString() const override { return "bool"; }
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	uint64_t memSize() const override { return 1; }
};

class Map : public Type
{
public:
	Map(const TypeRef& from_type_, const TypeRef& to_type_) : Type(MapKind), from_type(from_type_), to_type(to_type_) {}
	std::string toString() const override;
	bool lessThan(const Type& other) const override;
	/// Throws BaseException "Map::matchTypes: unimplemented.".
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	bool passByValue() const override { return false; }
	bool requiresCompareEqualFunction() const override { return true; }
	uint64_t memSize() const override { return 24; }

	TypeRef from_type; // Key type.
	TypeRef to_type; // Value type.
};

/// Fixed-size array.
class Array : public Type
{
public:
	Array(const TypeRef& elem_type_, uint64_t num_elems_) : Type(ArrayKind), elem_type(elem_type_), num_elems(num_elems_) {}
	std::string toString() const override;
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	bool passByValue() const override { return false; }
	/// Releases every element, when the elements have destructors.
	void emitDestructorCall(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const override;
	bool hasDestructor() const override { return elem_type->hasDestructor(); }
	void getTypesNeedingDestructors(TypeRefSet& types) const override;
	bool containsType(const Type& t) const override;
	bool requiresCompareEqualFunction() const override { return true; }
	uint64_t memSize() const override { return 24; }

	TypeRef elem_type;
	uint64_t num_elems;
};

/// Reference-counted variable-length array.
class VArray : public Type
{
public:
	explicit VArray(const TypeRef& elem_type_) : Type(VArrayKind), elem_type(elem_type_) {}
	std::string toString() const override;
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	void emitIncrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const override;
	void emitDecrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const override;
	void emitDestructorCall(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const override;
	bool hasDestructor() const override { return true; }
	void getTypesNeedingDestructors(TypeRefSet& types) const override;
	bool containsType(const Type& t) const override;
	bool isHeapAllocated() const override { return true; }
	bool requiresCompareEqualFunction() const override { return true; }
	uint64_t memSize() const override { return 24; }

	TypeRef elem_type;
};

/// A function value's type. With takes_captured_variables the function is a closure whose captured-variable
/// structure is passed as a hidden trailing argument; the flag takes no part in text, ordering or matching.
class Function : public Type
{
public:
	Function(const std::vector<TypeRef>& arg_types_, const TypeRef& return_type_, bool takes_captured_variables_)
		: Type(FunctionKind), return_type(return_type_), arg_types(arg_types_), takes_captured_variables(takes_captured_variables_) {}
	std::string toString() const override;
	bool lessThan(const Type& other) const override;
	/// Argument types only; the return types are not compared.
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	void emitIncrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const override;
	void emitDecrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const override;
	bool hasDestructor() const override { return true; }
	bool isHeapAllocated() const override { return true; }
	bool requiresCompareEqualFunction() const override { return true; }
	uint64_t memSize() const override { return 24; }

	TypeRef return_type;
	std::vector<TypeRef> arg_types;
	bool takes_captured_variables;
};

class StructureType : public Type
{
public:
	StructureType(const std::string& name_, const std::vector<TypeRef>& component_types_, const std::vector<std::string>& component_names_)
		: Type(StructureTypeKind), name(name_), component_types(component_types_), component_names(component_names_) {}
	std::string toString() const override { return addressSpacePrefix() + name; }
	/// By name alone.
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	bool OpenCLPassByPointer() const override { return true; }
	bool passByValue() const override { return false; }
	void emitDestructorCall(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const override;
	bool hasDestructor() const override;
	void getTypesNeedingDestructors(TypeRefSet& types) const override;
	bool containsType(const Type& t) const override;
	bool requiresCompareEqualFunction() const override { return true; }
	uint64_t memSize() const override;

	// OpenCL C forms (TypeLowering.cpp). A name that is a reserved word gets "_MODIFIED_" appended here only.
	std::string getOpenCLCDefinition(const std::unordered_set<std::string>& reserved_words) const;
	std::string getOpenCLCConstructor(const std::unordered_set<std::string>& reserved_words, bool emit_comments) const;
	/// The field types that are tuples, in field order (direct fields only).
	std::vector<TypeRef> getDependencyTupleTypes() const;

	std::string name;
	std::vector<TypeRef> component_types; // Field types, in field order.
	std::vector<std::string> component_names; // Field names, one per field.
};

/// SIMD vector.
class VectorType : public Type
{
public:
	VectorType(const TypeRef& elem_type_, uint32_t num_elems_) : Type(VectorTypeKind), elem_type(elem_type_), num_elems(num_elems_) {}
	std::string toString() const override;
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	bool requiresCompareEqualFunction() const override { return true; }
	uint64_t memSize() const override { return elem_type->memSize() * num_elems; }

	TypeRef elem_type;
	uint32_t num_elems;
};

/// A pointer the language does not look into.
class OpaqueType : public Type
{
public:
	OpaqueType() : Type(OpaqueTypeKind) {}
	std::string toString() const override { return addressSpacePrefix() + "opaque"; }
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	uint64_t memSize() const override { return 8; }
};

/// One of several alternative types (written with "||"). Never matches anything.
class SumType : public Type
{
public:
	explicit SumType(const std::vector<TypeRef>& types_) : Type(SumTypeKind), types(types_) {}
	std::string toString() const override;
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override { return false; }
	bool passByValue() const override { return false; }
	uint64_t memSize() const override { return 0; }

	std::vector<TypeRef> types;
};

class TupleType : public Type
{
public:
	explicit TupleType(const std::vector<TypeRef>& component_types_) : Type(TupleTypeKind), component_types(component_types_) {}
	std::string toString() const override;
	bool lessThan(const Type& other) const override;
	bool matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const override;
	bool OpenCLPassByPointer() const override { return true; }
	bool passByValue() const override { return false; }
	void emitDestructorCall(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const override;
	/// True whatever the components are.
	bool hasDestructor() const override { return true; }
	void getTypesNeedingDestructors(TypeRefSet& types) const override;
	bool containsType(const Type& t) const override;
	bool requiresCompareEqualFunction() const override { return true; }
	uint64_t memSize() const override;

	// OpenCL C forms (TypeLowering.cpp).
	std::string getOpenCLCDefinition(bool emit_comments) const;
	std::string getOpenCLCConstructor(bool emit_comments) const;

	std::vector<TypeRef> component_types;
};

} // namespace Virel
