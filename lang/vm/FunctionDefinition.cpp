#include "lang/vm/FunctionDefinition.h"

#include "lang/ast/Variable.h"
#include "utils/StringUtils.h"

namespace Virel
{

namespace
{

std::vector<TypeRef> argTypes(const std::vector<FunctionDefinition::FunctionArg>& args)
{
	std::vector<TypeRef> types;
	for(const FunctionDefinition::FunctionArg& arg : args)
		types.push_back(arg.type);
	return types;
}

std::string joinNames(const std::vector<std::string>& names, const std::string& separator)
{
	std::string s;
	for(size_t i = 0; i < names.size(); ++i)
	{
		if(i > 0)
			s += separator;
		s += names[i];
	}
	return s;
}

} // namespace

FunctionDefinition::FunctionDefinition(const SourceLocation& loc, int32_t order_num_, const std::string& name, const std::vector<FunctionArg>& args_,
	const ASTNodeRef& body_, const TypeRef& declared_return_type_, const BuiltInFuncRef& built_in_func_impl_)
	: ASTNode(FunctionDefinitionType, loc), args(args_), body(body_), declared_return_type(declared_return_type_), sig(name, argTypes(args_)),
	  built_in_func_impl(built_in_func_impl_), is_used_as_value(false), built_llvm_function(nullptr), is_anon_func(false), num_uses(0),
	  order_num(order_num_), noinline(false), stack_frame_size(~(uint64_t)0)
{}

FunctionDefinition::~FunctionDefinition()
{
	for(Variable* var : captured_vars)
		var->capturing_defs.erase(this);
}

TypeRef FunctionDefinition::returnType() const
{
	if(declared_return_type.nonNull())
		return declared_return_type;
	return body.nonNull() ? body->type() : TypeRef();
}

TypeRef FunctionDefinition::type() const
{
	const TypeRef ret = returnType();
	if(ret.isNull())
		return TypeRef();
	return new Function(sig.param_types, ret, /*takes_captured_variables=*/true);
}

void FunctionDefinition::replaceChild(ASTNode*, ASTNodeRef new_child) { body = new_child; }

ASTNodeRef FunctionDefinition::clone(CloneMap& clone_map)
{
	const ASTNodeRef body_copy = body.nonNull() ? body->clone(clone_map) : ASTNodeRef();
	FunctionDefinition* def = new FunctionDefinition(location, order_num, sig.name, args, body_copy, declared_return_type, built_in_func_impl);
	def->captured_types = captured_types;
	def->is_anon_func = is_anon_func;
	def->is_used_as_value = is_used_as_value;
	return recordClone(clone_map, this, def);
}

void FunctionDefinition::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	const TypeRef ret = returnType();
	s << "FunctionDef (" << toHexString((uint64_t)this) << "): " << sig.toString() << " " << (ret.nonNull() ? ret->toString() : "[Unknown ret type]");
	if(declared_return_type.nonNull())
		s << " (Declared ret type: " << declared_return_type->toString() << ")";
	s << "\n";
	if(built_in_func_impl.nonNull())
	{
		printMargin(depth + 1, s);
		s << "Built in Implementation.\n";
	}
	else if(body.nonNull())
		body->print(depth + 1, s);
	else
	{
		printMargin(depth + 1, s);
		s << "Null body.\n";
	}
}

std::string FunctionDefinition::sourceString() const
{
	std::string s = is_anon_func ? "\\" : "def " + sig.name;
	if(isGenericFunction())
		s += "<" + joinNames(generic_type_param_names, ", ") + ">";
	s += "(";
	for(size_t i = 0; i < args.size(); ++i)
	{
		if(i > 0)
			s += ", ";
		s += args[i].type->toString() + " " + args[i].name;
	}
	s += ") ";
	if(declared_return_type.nonNull())
		s += declared_return_type->toString() + " ";
	s += ": ";
	s += body.nonNull() ? body->sourceString() : " [NULL BODY]";
	return s;
}

} // namespace Virel
