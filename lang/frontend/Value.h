#pragma once

#include "utils/RefCounted.h"
#include "utils/Reference.h"
#include <cstdint>
#include <string>
#include <vector>

namespace Virel
{

class FunctionDefinition;

/// An immutable interpreter value, tagged with its kind. Composite values hold counted member references.
class Value : public RefCounted
{
public:
	enum ValueKind : uint32_t
	{
		IntValueKind = 0,
		FloatValueKind = 1,
		DoubleValueKind = 2,
		BoolValueKind = 3,
		StringValueKind = 4,
		CharValueKind = 5,
		StructureValueKind = 7,
		FunctionValueKind = 8,
		ArrayValueKind = 9,
		VArrayValueKind = 10,
		VectorValueKind = 11,
		TupleValueKind = 12
	};

	explicit Value(uint32_t value_kind_) : value_kind(value_kind_) {}
	virtual ~Value() {}

	/// Text form for messages and debugging; "Value" unless a class gives its own.
	virtual std::string toString() const { return "Value"; }

	uint32_t value_kind;
};

typedef Reference<Value> ValueRef;

/// An int carries its signedness but not its width; the width belongs to its type.
class IntValue : public Value
{
public:
	IntValue(int64_t value_, bool is_signed_) : Value(IntValueKind), value(value_), is_signed(is_signed_) {}
	int64_t value;
	bool is_signed;
};

class FloatValue : public Value
{
public:
	explicit FloatValue(float value_) : Value(FloatValueKind), value(value_) {}
	std::string toString() const override;
	float value;
};

class DoubleValue : public Value
{
public:
	explicit DoubleValue(double value_) : Value(DoubleValueKind), value(value_) {}
	std::string toString() const override;
	double value;
};

class BoolValue : public Value
{
public:
	explicit BoolValue(bool value_) : Value(BoolValueKind), value(value_) {}
	bool value;
};

class StringValue : public Value
{
public:
	explicit StringValue(const std::string& value_) : Value(StringValueKind), value(value_) {}
	std::string value; // UTF-8
protected:
	StringValue(uint32_t kind, const std::string& value_) : Value(kind), value(value_) {}
};

/// One character as its one to four UTF-8 bytes.
class CharValue : public StringValue
{
public:
	explicit CharValue(const std::string& value_) : StringValue(CharValueKind, value_) {}
};

/// The field values of a structure, in field order. Does not carry its structure type.
class StructureValue : public Value
{
public:
	explicit StructureValue(const std::vector<ValueRef>& fields_) : Value(StructureValueKind), fields(fields_) {}
	std::string toString() const override;
	std::vector<ValueRef> fields;
};

/// A function value: the definition it calls (not owned) and its captured values (null when none).
class FunctionValue : public Value
{
public:
	FunctionValue(FunctionDefinition* func_def_, const Reference<StructureValue>& captured_vars_)
		: Value(FunctionValueKind), func_def(func_def_), captured_vars(captured_vars_) {}
	std::string toString() const override { return "Function"; }
	FunctionDefinition* func_def;
	Reference<StructureValue> captured_vars;
};

class ArrayValue : public Value
{
public:
	explicit ArrayValue(const std::vector<ValueRef>& e_) : Value(ArrayValueKind), e(e_) {}
	std::string toString() const override;
	std::vector<ValueRef> e;
};

class VArrayValue : public Value
{
public:
	explicit VArrayValue(const std::vector<ValueRef>& e_) : Value(VArrayValueKind), e(e_) {}
	std::string toString() const override;
	std::vector<ValueRef> e;
};

class VectorValue : public Value
{
public:
	explicit VectorValue(const std::vector<ValueRef>& e_) : Value(VectorValueKind), e(e_) {}
	std::string toString() const override;
	std::vector<ValueRef> e;
};

class TupleValue : public Value
{
public:
	explicit TupleValue(const std::vector<ValueRef>& e_) : Value(TupleValueKind), e(e_) {}
	std::string toString() const override;
	std::vector<ValueRef> e;
};

} // namespace Virel
