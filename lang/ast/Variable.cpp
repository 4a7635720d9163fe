#include "lang/ast/Variable.h"

#include "lang/ast/LetBlock.h"
#include "lang/ast/NamedConstant.h"
#include "lang/vm/FunctionDefinition.h"
#include "utils/StringUtils.h"

namespace Virel
{

Variable::Variable(const std::string& name_, const SourceLocation& loc)
	: ASTNode(VariableType, loc), name(name_), binding_type(UnboundVariable), bound_function(nullptr), bound_let_node(nullptr),
	  bound_named_constant(nullptr), arg_index(-1), let_var_index(-1)
{}

Variable::~Variable()
{
	for(FunctionDefinition* def : capturing_defs)
		def->captured_vars.erase(this);
}

TypeRef Variable::type() const
{
	switch(binding_type)
	{
	case BoundToGlobalDefVariable:
		return bound_function->type();
	case BoundToNamedConstant:
		return bound_named_constant->type();
	case ArgumentVariable:
		return bound_function->args[arg_index].type;
	case LetVariable:
	{
		const TypeRef let_type = bound_let_node->type();
		if(bound_let_node->vars.size() == 1)
			return let_type;
		if(let_type.nonNull() && let_type->kind == Type::TupleTypeKind)
		{
			const TupleType& tuple = static_cast<const TupleType&>(*let_type);
			if(let_var_index >= 0 && (size_t)let_var_index < tuple.component_types.size())
				return tuple.component_types[let_var_index];
		}
		return TypeRef();
	}
	default:
		return TypeRef();
	}
}

bool Variable::isConstant() const
{
	switch(binding_type)
	{
	case LetVariable: return bound_let_node->value->isConstant();
	case BoundToNamedConstant: return bound_named_constant->isConstant();
	default: return false;
	}
}

ASTNodeRef Variable::clone(CloneMap& clone_map)
{
	Variable* v = new Variable(name, location);
	v->binding_type = binding_type;
	v->bound_function = bound_function;
	v->bound_let_node = bound_let_node;
	v->bound_named_constant = bound_named_constant;
	v->arg_index = arg_index;
	v->let_var_index = let_var_index;
	v->enclosing_lambdas = enclosing_lambdas;
	return recordClone(clone_map, this, v);
}

void Variable::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Var '" << name << "' (" << toHexString((uint64_t)this) << "), free: " << boolToString(isCaptured()) << ", ";
	switch(binding_type)
	{
	case LetVariable:
		s << "bound to let node: " << toHexString((uint64_t)bound_let_node) << ", let_var_index=" << let_var_index << "\n";
		break;
	case ArgumentVariable:
		s << "bound to arg, function: " << toHexString((uint64_t)bound_function) << " (" << bound_function->sig.name << "), index=" << arg_index << "\n";
		break;
	case BoundToGlobalDefVariable:
		s << "bound to global function: " << toHexString((uint64_t)bound_function) << " (" << bound_function->sig.name << ")\n";
		break;
	case BoundToNamedConstant:
		s << "bound to named constant: " << toHexString((uint64_t)bound_named_constant) << "\n";
		break;
	default:
		s << "unbound\n";
	}
}

} // namespace Virel
