// FunctionTable::findOrMakeFunction: the rules that turn a call signature into an existing definition, a
// built-in definition made on demand, or an instantiation of a generic definition.

#include "lang/ast/PassContext.h"
#include "lang/vm/FunctionTable.h"
#include "lang/vm/GetTupleElementBuiltInFunc.h"
#include "lang/vm/CollectionBuiltInFuncs.h"
#include "lang/vm/ConversionBuiltInFuncs.h"
#include "lang/vm/EqualityBuiltInFunc.h"
#include "lang/vm/IterateBuiltInFunc.h"
#include "lang/vm/MapFoldBuiltInFuncs.h"
#include "lang/vm/GetVectorElementBuiltInFunc.h"
#include "lang/vm/MathBuiltInFuncs.h"
#include "lang/vm/VectorBuiltInFuncs.h"
#include "lang/vm/UpdateElementBuiltInFunc.h"
#include "utils/StringUtils.h"

namespace Virel
{

namespace
{

typedef std::vector<FunctionDefinition::FunctionArg> ArgList;

// A definition without body for a built-in: order -1, so that code of any order may call it.
FunctionDefinitionRef makeBuiltInDef(const std::string& name, const ArgList& args, const TypeRef& return_type, BuiltInFunc* built_in,
	const SourceLocation& loc = invalidBufferPosition())
{
	// Takes over a built_in fresh from new, so the caller must neither keep nor delete it. The
	// body stays a null reference, as the built-in does the work.
	return new FunctionDefinition(loc, -1, name, args, ASTNodeRef(), return_type, BuiltInFuncRef(built_in));
}

bool isRealKind(uint32_t kind) { return kind == Type::FloatKind || kind == Type::DoubleKind; }

// Float, double, or a vector of either.
bool isRealOrRealVector(const Type& t)
{
	return isRealKind(t.kind) || (t.kind == Type::VectorTypeKind && isRealKind(static_cast<const VectorType&>(t).elem_type->kind));
}

bool isIntOrIntVector(const Type& t)
{
	return t.kind == Type::IntKind || (t.kind == Type::VectorTypeKind && static_cast<const VectorType&>(t).elem_type->kind == Type::IntKind);
}

// The cast is unchecked, so the caller must have seen VectorTypeKind first. The result refers into
// t's own type object and lives no longer than that.
const TypeRef& vectorElemType(const TypeRef& t) { return static_cast<const VectorType&>(*t).elem_type; }

// A definition with the single argument "x".
FunctionDefinitionRef makeUnaryDef(const std::string& name, const TypeRef& arg_type, const TypeRef& return_type, BuiltInFunc* built_in)
{
	return makeBuiltInDef(name, ArgList{ FunctionDefinition::FunctionArg(arg_type, "x") }, return_type, built_in);
}

// The one-argument math, conversion and length built-ins; null when none applies.
FunctionDefinitionRef makeUnaryBuiltIn(const std::string& name, const TypeRef& t, bool real_is_double)
{
	// A name that matches nothing in its branch falls through to the length test: length of a
	// vector of float enters here, finds no name and is answered below.
	if(isRealOrRealVector(*t))
	{
		if(name == "floor") return makeUnaryDef(name, t, t, new FloorBuiltInFunc(t));
		if(name == "ceil") return makeUnaryDef(name, t, t, new CeilBuiltInFunc(t));
		if(name == "sqrt") return makeUnaryDef(name, t, t, new SqrtBuiltInFunc(t));
		if(name == "sin") return makeUnaryDef(name, t, t, new SinBuiltInFunc(t));
		if(name == "cos") return makeUnaryDef(name, t, t, new CosBuiltInFunc(t));
		if(name == "exp") return makeUnaryDef(name, t, t, new ExpBuiltInFunc(t));
		if(name == "log") return makeUnaryDef(name, t, t, new LogBuiltInFunc(t));
		if(name == "abs") return makeUnaryDef(name, t, t, new AbsBuiltInFunc(t));
		if(name == "truncateToInt") return makeUnaryDef(name, t, TruncateToIntBuiltInFunc::getReturnType(t), new TruncateToIntBuiltInFunc(t));
		if(name == "sign") return makeUnaryDef(name, t, t, new SignBuiltInFunc(t));
	}
	else if(isIntOrIntVector(*t))
	{
		if(name == "toFloat" || (name == "toReal" && !real_is_double))
			return makeUnaryDef(name, t, ToFloatBuiltInFunc::getReturnType(t), new ToFloatBuiltInFunc(t));
		if(name == "toDouble" || (name == "toReal" && real_is_double))
			return makeUnaryDef(name, t, ToDoubleBuiltInFunc::getReturnType(t), new ToDoubleBuiltInFunc(t));
		// Each of these two takes just the other width, so toInt64 of a 64-bit integer ends as
		// null. The kind test keeps out int vectors, which share this branch, before the cast to
		// Int.
		if(t->kind == Type::IntKind && name == "toInt64" && static_cast<const Int&>(*t).num_bits == 32)
			return makeUnaryDef(name, t, new Int(64, true), new ToInt64BuiltInFunc(t));
		if(t->kind == Type::IntKind && name == "toInt32" && static_cast<const Int&>(*t).num_bits == 64)
			return makeUnaryDef(name, t, new Int(32, true), new ToInt32BuiltInFunc(t));
	}
	else if(t->kind == Type::OpaqueTypeKind && name == "toInt")
		return makeUnaryDef(name, t, new Int(64, true), new ToIntBuiltInFunc());

	if(name == "length" && (t->kind == Type::ArrayKind || t->kind == Type::VArrayKind || t->kind == Type::TupleTypeKind || t->kind == Type::VectorTypeKind))
		return makeUnaryDef(name, t, new Int(64, true), new LengthBuiltInFunc(t));
	// Null is no error: findOrMakeFunction goes on to the eN rule and the generics.
	return FunctionDefinitionRef();
}

// Tells e0 and e12 from other names that start with e: exp and elem fail at their second
// character, a lone e at the length test. The number is checked against the vector's size later,
// in findOrMakeFunction.
bool isENName(const std::string& name)
{
	if(name.size() < 2 || name[0] != 'e')
		return false;
	for(size_t i = 1; i < name.size(); ++i)
		if(name[i] < '0' || name[i] > '9')
			return false;
	return true;
}

} // namespace

// Rules run from specific to general: a stored definition, built-ins by argument count, eN, then
// generics, so a built-in that fits hides a generic of the same name. Definitions that equal calls
// may share go in defs_by_sig and are found by the lookup next time; those completed per call go
// in lists of their own. An order_limit of -1 lifts the ordering rule for stored definitions but
// turns generic instantiation off. Null means that no rule applied.
FunctionDefinitionRef FunctionTable::findOrMakeFunction(const FunctionSignature& sig, const SourceLocation& call_loc, int32_t order_limit)
{
	// Exact lookup. A definition of the same order as the caller counts as later: no function calls itself.
	const auto existing = defs_by_sig.find(sig);
	if(existing != defs_by_sig.end())
	{
		const FunctionDefinitionRef& def = existing->second;
		// With order_limit 5, a definition of order 4 is returned, while orders 5 and 6 throw.
		// Built-ins carry -1 and so pass even a limit of 0.
		if(order_limit == -1 || def->order_num < order_limit)
			return def;
		throw ExceptionWithPosition("Tried to refer to a function defined later: " + sig.toString() + locationString(call_loc) +
			"\ntried to call function defined later: ", errorContext(*def));
	}

	const size_t n = sig.param_types.size();
	const std::string& name = sig.name;

	if(n == 0 && (name == "floatNaN" || name == "doubleNaN" || name == "realNaN"))
	{
		const bool is_double = name == "doubleNaN" || (name == "realNaN" && real_is_double);
		// Both arms are wrapped in TypeRef because the conditional operator needs a common type,
		// which Double* and Float* lack.
		const TypeRef t = is_double ? TypeRef(new Double()) : TypeRef(new Float());
		FunctionDefinitionRef def = makeBuiltInDef(name, ArgList(), t, new NaNBuiltInFunc(t));
		defs_by_sig.insert(std::make_pair(sig, def));
		return def;
	}

	if(n == 1)
	{
		FunctionDefinitionRef def = makeUnaryBuiltIn(name, sig.param_types[0], real_is_double);
		if(def.nonNull())
		{
			defs_by_sig.insert(std::make_pair(sig, def));
			return def;
		}
	}

	if(n == 2)
	{
		const TypeRef& a = sig.param_types[0];
		const TypeRef& b = sig.param_types[1];
		// Returns by value, so a temporary passed in lives on in the caller's reference. The
		// insert meets no older entry, because the lookup at the top has missed for sig.
		const auto store = [this, &sig](const FunctionDefinitionRef& def) {
			defs_by_sig.insert(std::make_pair(sig, def));
			return def;
		};
		const auto two_args = [&a, &b](const char* name_a, const char* name_b) {
			return ArgList{ FunctionDefinition::FunctionArg(a, name_a), FunctionDefinition::FunctionArg(b, name_b) };
		};

		if((name == "__compare_equal" || name == "__compare_not_equal") && a->requiresCompareEqualFunction())
		{
			// Both arguments take the first one's type.
			const ArgList args{ FunctionDefinition::FunctionArg(a, "a"), FunctionDefinition::FunctionArg(a, "b") };
			FunctionDefinitionRef def = makeBuiltInDef(name, args, new Bool(), new CompareEqualBuiltInFunc(a, name == "__compare_not_equal"));
			store(def);
			top_level_defs.push_back(def.getPointer());
			return def;
		}
		if(name == "map" && a->kind == Type::FunctionKind && b->kind == Type::ArrayKind)
		{
			const Function& f = static_cast<const Function&>(*a);
			const Array& array_type = static_cast<const Array&>(*b);
			// From here on the call is taken as the built-in map: a mismatch throws and does not
			// fall through to a generic named map. The count is tested first because arg_types[0]
			// is read next.
			if(f.arg_types.size() != 1)
				throw ExceptionWithPosition("Function argument to map must take one argument.", errorContext(call_loc));
			if(typesDiffer(*f.arg_types[0], *array_type.elem_type))
				throw ExceptionWithPosition("Function argument to map must take same argument type as array element.\nFunction type: " + a->toString() +
					",\n array_elem_type: " + array_type.elem_type->toString(), errorContext(call_loc));
			// One definition per binding, named apart like shuffle's: the binder stores the call's function in the
			// built-in, so two calls of one signature with different functions must not share it.
			FunctionDefinitionRef def = makeBuiltInDef("map_" + std::to_string(map_fold_defs.size()) + "_", two_args("f", "array"),
				new Array(f.return_type, array_type.num_elems), new ArrayMapBuiltInFunc(b, a));
			// Not entered in defs_by_sig, so the next call of this signature misses the lookup and
			// gets its own definition. The number in the name is the list's size before this push.
			map_fold_defs.push_back(def);
			return def;
		}
		if(b->kind == Type::IntKind)
		{
			if(name == "elem" && a->kind == Type::ArrayKind)
				return store(makeBuiltInDef(name, two_args("array", "index"), static_cast<const Array&>(*a).elem_type, new ArraySubscriptBuiltInFunc(a, b)));
			if(name == "elem" && a->kind == Type::VArrayKind)
				return store(makeBuiltInDef(name, two_args("varray", "index"), static_cast<const VArray&>(*a).elem_type, new VArraySubscriptBuiltInFunc(a, b)));
			if(name == "inBounds" && a->kind == Type::ArrayKind)
				return store(makeBuiltInDef(name, two_args("array", "index"), new Bool(), new ArrayInBoundsBuiltInFunc(a, b)));
			if(name == "inBounds" && a->kind == Type::VectorTypeKind)
				return store(makeBuiltInDef(name, two_args("vector", "index"), new Bool(), new VectorInBoundsBuiltInFunc(a, b)));
			if(name == "elem" && a->kind == Type::VectorTypeKind)
				return store(makeBuiltInDef(name, two_args("vector", "index"), vectorElemType(a), new VectorSubscriptBuiltInFunc(a, b)));
		}
		if(name == "elem" && a->kind == Type::ArrayKind && b->kind == Type::VectorTypeKind && vectorElemType(b)->kind == Type::IntKind)
		{
			// The result has one lane per index: an array of 16 floats read with a four-lane index
			// vector gives a vector of four floats.
			const TypeRef result = new VectorType(static_cast<const Array&>(*a).elem_type, static_cast<const VectorType&>(*b).num_elems);
			return store(makeBuiltInDef(name, two_args("array", "index_vector"), result, new ArraySubscriptBuiltInFunc(a, b)));
		}
		const ArgList xy{ FunctionDefinition::FunctionArg(a, "x"), FunctionDefinition::FunctionArg(b, "y") };
		const bool same_real_scalars = isRealKind(a->kind) && typesEqual(*a, *b);
		if(same_real_scalars && name == "pow")
			return store(makeBuiltInDef(name, xy, a, new PowBuiltInFunc(a)));
		if(same_real_scalars && name == "_frem_")
			return store(makeBuiltInDef(name, xy, a, new FRemBuiltInFunc(a)));
		if(a->kind == Type::VectorTypeKind && b->kind == Type::VectorTypeKind)
		{
			const TypeRef& elem = vectorElemType(a);
			// Stands before the typesEqual test, as the two vectors may differ in type and width.
			// The element type comes from the first and the lane count from the second: eight
			// floats with a four-lane mask give four floats.
			if(name == "shuffle" && vectorElemType(b)->kind == Type::IntKind)
			{
				// One definition per binding: the binder sets its mask.
				const TypeRef result = new VectorType(elem, static_cast<const VectorType&>(*b).num_elems);
				FunctionDefinitionRef def = makeBuiltInDef("shuffle_" + std::to_string(shuffle_defs.size()) + "_", xy, result, new ShuffleBuiltInFunc(a, b), call_loc);
				shuffle_defs.push_back(def);
				return def;
			}
			if(typesEqual(*a, *b))
			{
				// min and max also take integer vectors; pow, _frem_ and the dot names below need
				// float or double lanes.
				const bool numeric = isRealKind(elem->kind) || elem->kind == Type::IntKind;
				if(numeric && name == "min")
					return store(makeBuiltInDef(name, xy, a, new VectorMinBuiltInFunc(a)));
				if(numeric && name == "max")
					return store(makeBuiltInDef(name, xy, a, new VectorMaxBuiltInFunc(a)));
				if(isRealKind(elem->kind))
				{
					if(name == "pow")
						return store(makeBuiltInDef(name, xy, a, new PowBuiltInFunc(a)));
					if(name == "_frem_")
						return store(makeBuiltInDef(name, xy, a, new FRemBuiltInFunc(a)));
					if(name == "dot")
						return store(makeBuiltInDef(name, xy, elem, new DotProductBuiltInFunc(a, ~(uint32_t)0)));
					// The length test comes first so that name[3] exists. dot3 passes 3 to the
					// built-in, whereas dot0, dot5 and dot12 match nothing here.
					if(name.size() == 4 && name.compare(0, 3, "dot") == 0 && name[3] >= '1' && name[3] <= '4')
						return store(makeBuiltInDef(name, xy, elem, new DotProductBuiltInFunc(a, (uint32_t)(name[3] - '0'))));
				}
			}
		}
		if(name == "makeVArray" && b->kind == Type::IntKind)
		{
			// The emitted body compares the count with 64-bit constants, so a narrower integer is
			// refused here and not widened.
			if(static_cast<const Int&>(*b).num_bits != 64)
				throw ExceptionWithPosition("second argument to makeVArray() must have type int64.", errorContext(call_loc));
			const TypeRef varray_type = new VArray(a);
			return store(makeBuiltInDef(name, two_args("element", "count"), varray_type, new MakeVArrayBuiltInFunc(varray_type)));
		}
		if(name == "elem" && a->kind == Type::TupleTypeKind && b->kind == Type::IntKind)
		{
			// One definition per binding: the binder sets its index and return type.
			ArgList args{ FunctionDefinition::FunctionArg(a, "tuple"), FunctionDefinition::FunctionArg(b, "index") };
			FunctionDefinitionRef def = makeBuiltInDef(name, args, TypeRef(), new GetTupleElementBuiltInFunc(a));
			// The index value is no part of the signature: elements 0 and 1 of a tuple<int, float>
			// would share one entry in defs_by_sig although their types differ. The return type is
			// null until the binder sets it.
			tuple_elem_defs.push_back(def);
			return def;
		}
	}

	// Expects f(State, int, invariants...) returning tuple<State, bool>. For iterate(f, s, a) n is
	// 3, there is one invariant, and f must take three arguments; with n equal to 2 the invariant
	// list is empty.
	if(n >= 2 && name == "iterate" && sig.param_types[0]->kind == Type::FunctionKind)
	{
		const TypeRef& f_type = sig.param_types[0];
		const Function& f = static_cast<const Function&>(*f_type);
		const TypeRef& state_type = sig.param_types[1];
		const std::vector<TypeRef> invariant_types(sig.param_types.begin() + 2, sig.param_types.end());
		// Always throws, so each check may rely on those before it. The argument count has to be
		// tested first, since later checks index arg_types.
		const auto fail = [&call_loc](const std::string& msg) { throw ExceptionWithPosition(msg, errorContext(call_loc)); };
		if(f.arg_types.size() != 2 + invariant_types.size())
			fail("function argument to iterate must have 2 + 'num invariant data args' args.");
		if(typesDiffer(*f.arg_types[0], *state_type))
			fail("First argument type to function argument to iterate must be same as initial_state type.");
		if(f.arg_types[1]->kind != Type::IntKind)
			fail("second argument type to function argument to iterate must be int.");
		for(size_t i = 0; i < invariant_types.size(); ++i)
			if(typesDiffer(*f.arg_types[2 + i], *invariant_types[i]))
				fail("Argument type to function argument to iterate must be same as invariant_data type.");
		const TypeRef& ret = f.return_type;
		// The chain stops at the first failure, which keeps it from dereferencing a null return
		// type, casting another kind to TupleType or indexing a tuple of the wrong size.
		if(ret.isNull() || ret->kind != Type::TupleTypeKind || static_cast<const TupleType&>(*ret).component_types.size() != 2 ||
			typesDiffer(*static_cast<const TupleType&>(*ret).component_types[0], *state_type) ||
			static_cast<const TupleType&>(*ret).component_types[1]->kind != Type::BoolKind)
			fail("function argument to iterate must return tuple<State, bool>");
		ArgList args{ FunctionDefinition::FunctionArg(f_type, "f"), FunctionDefinition::FunctionArg(state_type, "initial_state") };
		for(const TypeRef& t : invariant_types)
			args.push_back(FunctionDefinition::FunctionArg(t, "invariant_data"));
		FunctionDefinitionRef def = makeBuiltInDef(name, args, state_type, new IterateBuiltInFunc(f_type, state_type, invariant_types));
		defs_by_sig.insert(std::make_pair(sig, def));
		return def;
	}

	// Needs f(State, Elem) returning State: folding an array of floats into an int takes f(int,
	// float) returning int. Once the first two kinds fit, a mismatch throws.
	if(n == 3 && name == "fold" && sig.param_types[0]->kind == Type::FunctionKind && sig.param_types[1]->kind == Type::ArrayKind)
	{
		const TypeRef& f_type = sig.param_types[0];
		const Function& f = static_cast<const Function&>(*f_type);
		const TypeRef& array_type = sig.param_types[1];
		const TypeRef& state_type = sig.param_types[2];
		const auto fail = [&call_loc](const std::string& msg) { throw ExceptionWithPosition(msg, errorContext(call_loc)); };
		if(f.arg_types.size() != 2)
			fail("function argument to fold must have 2 args.");
		if(typesDiffer(*f.arg_types[0], *state_type))
			fail("First argument type to function argument to fold must be same as initial_state type.");
		if(typesDiffer(*f.arg_types[1], *static_cast<const Array&>(*array_type).elem_type))
			fail("Second argument type to function argument to fold must be same as array element type.");
		if(f.return_type.isNull() || typesDiffer(*f.return_type, *state_type))
			fail("Function argument to fold return type must be same as initial_state type.");
		const ArgList args{ FunctionDefinition::FunctionArg(f_type, "f"), FunctionDefinition::FunctionArg(array_type, "array"),
			FunctionDefinition::FunctionArg(state_type, "initial_state") };
		// One definition per binding, as for map.
		FunctionDefinitionRef def = makeBuiltInDef("fold_" + std::to_string(map_fold_defs.size()) + "_", args, state_type,
			new ArrayFoldBuiltInFunc(f_type, array_type, state_type));
		// The list is shared with map, and so is the numbering: a map followed by a fold gives
		// map_0_ and fold_1_.
		map_fold_defs.push_back(def);
		return def;
	}

	if(n == 3 && name == "update" && sig.param_types[0]->kind == Type::ArrayKind && sig.param_types[1]->kind == Type::IntKind)
	{
		const TypeRef& a = sig.param_types[0];
		// The array keeps its type through an update, so the new value must have exactly the
		// element type.
		if(typesDiffer(*sig.param_types[2], *static_cast<const Array&>(*a).elem_type))
			throw ExceptionWithPosition("Invalid argument types for update.", errorContext(call_loc));
		ArgList args{ FunctionDefinition::FunctionArg(a, "c"), FunctionDefinition::FunctionArg(sig.param_types[1], "index"),
			FunctionDefinition::FunctionArg(sig.param_types[2], "newval") };
		FunctionDefinitionRef def = makeBuiltInDef(name, args, a, new UpdateElementBuiltInFunc(a));
		defs_by_sig.insert(std::make_pair(sig, def));
		return def;
	}

	if(isENName(name))
	{
		// Other argument counts throw here, before generics are looked at. A single argument that
		// is not a vector does go on to them.
		if(n != 1)
			throw ExceptionWithPosition("eN() functions must take one argument.  (While trying to find function " + sig.toString() + ")",
				errorContext(call_loc));
		const TypeRef& a = sig.param_types[0];
		if(a->kind == Type::VectorTypeKind)
		{
			const VectorType& vec_type = static_cast<const VectorType&>(*a);
			const int index = stringToInt(name.substr(1));
			// On a vector of four, e3 is accepted and e4 throws. The sign is tested before the
			// cast to unsigned.
			if(index < 0 || (uint32_t)index >= vec_type.num_elems)
				throw ExceptionWithPosition("eN function has N >= vector size.", errorContext(call_loc));
			FunctionDefinitionRef def = makeBuiltInDef(name, ArgList{ FunctionDefinition::FunctionArg(a, "vec") }, vec_type.elem_type,
				new GetVectorElementBuiltInFunc(a, (uint32_t)index));
			addFunctionDefinition(def);
			return def;
		}
	}

	// Generic instantiation: the first generic definition of this name, defined before the caller, whose
	// argument types match.
	const auto by_name = defs_by_name.find(name);
	if(by_name == defs_by_name.end())
		return FunctionDefinitionRef();
	const std::vector<FunctionDefinitionRef> candidates = by_name->second; // Instantiation appends to the vector.
	for(const FunctionDefinitionRef& d : candidates)
	{
		// A generic whose order is not below the caller's is passed over silently, in contrast to
		// the throw after the exact lookup. With order_limit -1 each candidate is skipped.
		if(order_limit == -1 || d->order_num >= order_limit || !d->isGenericFunction() || d->args.size() != n)
			continue;
		std::vector<TypeRef> bindings;
		bool match = true;
		for(size_t i = 0; i < n && match; ++i)
			match = d->args[i].type->matchTypes(sig.param_types[i], bindings);
		// bindings is indexed by type parameter and filled across the arguments. A slot left null
		// is a parameter that no argument settled, which rules the candidate out.
		for(const TypeRef& binding : bindings)
			if(binding.isNull())
				match = false;
		if(!match)
			continue;
		FunctionDefinitionRef def = instantiateGenericFunction(*this, *d, bindings);
		addFunctionDefinition(def);
		return def;
	}
	return FunctionDefinitionRef();
}

// Replaces the type parameters in the signature, copies the body, then binds the copy. The result
// keeps def's location, order and name, so the order rule treats it like the generic. def is not
// changed, and the caller has to add the result to the table.
FunctionDefinitionRef instantiateGenericFunction(FunctionTable& table, const FunctionDefinition& def, const std::vector<TypeRef>& bindings)
{
	const auto bind = [&bindings](const TypeRef& t) -> TypeRef {
		if(t.nonNull() && t->kind == Type::TypeParameterKind)
		{
			const uint32_t index = static_cast<const TypeParameter&>(*t).index;
			// With bindings {int, float}, parameter 1 becomes float. An index past the end leaves
			// the parameter in place, and a null type, such as an undeclared return type, passes
			// through.
			if(index < bindings.size())
				return bindings[index];
		}
		return t;
	};

	ArgList args;
	for(const FunctionDefinition::FunctionArg& arg : def.args)
		args.push_back(FunctionDefinition::FunctionArg(bind(arg.type), arg.name));
	ASTNodeRef body;
	if(def.body.nonNull())
	{
		// Each instantiation needs nodes of its own, because the bind pass below ties the tree to
		// one set of arguments.
		CloneMap clone_map;
		body = def.body->clone(clone_map);
	}
	FunctionDefinitionRef new_def = new FunctionDefinition(def.location, def.order_num, def.sig.name, args, body, bind(def.declared_return_type),
		BuiltInFuncRef());
	if(body.nonNull())
	{
		// Binds the copied body to the new definition's arguments.
		PassContext context(PassKind_Bind, &table);
		context.func_def_stack.push_back(new_def.getPointer());
		std::vector<ASTNode*> stack;
		new_def->traverse(context, stack);
	}
	return new_def;
}

} // namespace Virel
