// The LLVM side of function definitions: the two forms of a definition's LLVM function, body emission, and closure
// objects for functions used as values.

#include "lang/vm/FunctionDefinitionLLVM.h"

#include "lang/ast/LLVMEmitParams.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/Variable.h"
#include "lang/frontend/TypeLowering.h"
#include "lang/vm/CountedLoop.h"
#include "lang/vm/FunctionDefinition.h"
#include "utils/StringUtils.h"

#include <llvm/IR/Attributes.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DataLayout.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Module.h>

#include <algorithm>
#include <iterator>

namespace Virel
{

// The index isn't checked against the upper end here: n must be below the function's argument
// count. That count includes the leading return pointer and the trailing captured-values argument
// in the forms that have them.
llvm::Argument* getNthArg(llvm::Function* f, int n) { return f->getArg(n <= 0 ? 0 : (unsigned)n); }

namespace
{

// Whether values of the type hold bools in their own memory (not behind a heap pointer).
bool holdsBoolsInPlace(const Type& type)
{
	switch(type.kind)
	{
	case Type::BoolKind: return true;
	// The element type alone decides, whatever the length; nested arrays and aggregates are
	// followed down to their leaves.
	case Type::ArrayKind: return holdsBoolsInPlace(*static_cast<const Array&>(type).elem_type);
	case Type::StructureTypeKind:
	case Type::TupleTypeKind:
		// Tuples and structures differ only in where their component list lives. One bool at some
		// depth is enough to make the whole aggregate answer true.
		for(const TypeRef& c : type.kind == Type::TupleTypeKind ? static_cast<const TupleType&>(type).component_types : static_cast<const StructureType&>(type).component_types)
			if(holdsBoolsInPlace(*c))
				return true;
		return false;
	// A kind not listed answers false without a look at its parts, so emitValueCopy() then copies
	// it whole. A new kind that stores bools inline needs a case here.
	default: return false;
	}
}

// Copies the elements of an array one by one, in a loop: unrolled, a long array would take an instruction pair
// per element.
class ArrayElementCopy : public LoopBodyEmitter
{
public:
	// The array type and the params are held by reference, so both must outlive the loop emission.
	// emitValueCopy() keeps this object on its own stack for just that long.
	ArrayElementCopy(const Array& array_, llvm::Type* llvm_type_, llvm::Value* dest_, llvm::Value* src_, LLVMEmitParams& params_)
		: array(array_), llvm_type(llvm_type_), dest(dest_), src(src_), params(params_)
	{
	}
	void emitLoopBody(llvm::IRBuilder<>& b, llvm::Module&, llvm::Value* i) override
	{
		// The leading zero index steps through the pointer to the array itself; the second index
		// then picks element i. The element copy goes back through emitValueCopy(), so a long
		// array of long bool arrays becomes nested loops.
		llvm::Value* const zero = b.getInt64(0);
		emitValueCopy(*array.elem_type, b.CreateInBoundsGEP(llvm_type, dest, { zero, i }),
			b.CreateInBoundsGEP(llvm_type, src, { zero, i }), params);
	}

private:
	const Array& array;
	llvm::Type* llvm_type;
	llvm::Value* dest;
	llvm::Value* src;
	LLVMEmitParams& params;
};

} // namespace

// Reference counts are left alone: a caller whose copy must own what it refers to raises them
// itself, as emitLLVMCode() does for captured values. Distinct src and dest must not overlap,
// since the array case uses memcpy.
void emitValueCopy(const Type& type, llvm::Value* dest, llvm::Value* src, LLVMEmitParams& params)
{
	llvm::IRBuilder<>& b = *params.builder;
	llvm::Type* t = type.LLVMType(*params.module);
	// Bools are i1 in memory, whose byte LLVM leaves partly unspecified: the optimiser turns a copy of an aggregate
	// holding them into byte stores that may set the other bits (a stored true copied as 0xFF), which a later i1
	// load misreads. Such aggregates are copied member by member, each bool as an i1.
	if(type.kind != Type::BoolKind && holdsBoolsInPlace(type))
	{
		if(type.kind == Type::ArrayKind)
		{
			const Array& a = static_cast<const Array&>(type);
			// Up to 16 elements are copied by unrolled code, and 17 or more by a loop. The test is
			// made afresh at each nesting level: 4 rows of 100 bools give four unrolled row
			// copies, each of them a loop of 100.
			if(a.num_elems > 16)
			{
				ArrayElementCopy body(a, t, dest, src, params);
				emitCountedLoop(b, *params.module, b.getInt64(0), b.getInt64(a.num_elems), body);
			}
			else
				for(uint64_t i = 0; i < a.num_elems; ++i)
					emitValueCopy(*a.elem_type, b.CreateConstInBoundsGEP2_64(t, dest, 0, i), b.CreateConstInBoundsGEP2_64(t, src, 0, i), params);
		}
		else
		{
			const std::vector<TypeRef>& c = type.kind == Type::TupleTypeKind ? static_cast<const TupleType&>(type).component_types
																			  : static_cast<const StructureType&>(type).component_types;
			// Component i is taken to be field i of the LLVM struct, so the type's lowering must
			// keep the components in order and add no fields between them.
			for(size_t i = 0; i < c.size(); ++i)
				emitValueCopy(*c[i], b.CreateStructGEP(t, dest, (unsigned)i), b.CreateStructGEP(t, src, (unsigned)i), params);
		}
	}
	else if(type.kind == Type::ArrayKind)
	{
		// Size and alignment come from the module's data layout, which must therefore be set for
		// the target before code is emitted. For [3 x float] the allocation size is 12 bytes, and
		// the copy covers exactly that.
		const llvm::DataLayout& layout = params.module->getDataLayout();
		const llvm::Align align = layout.getABITypeAlign(t);
		b.CreateMemCpy(dest, align, src, align, layout.getTypeAllocSize(t).getFixedSize(), /*isVolatile=*/false);
	}
	else
		b.CreateStore(b.CreateLoad(t, src), dest);
}

// Layout of the closure object: field 0 is the reference count, 1 the flags, 2 the function
// pointer, 3 the destructor pointer and 4 the struct of captured values. emitLLVMCode() fills the
// fields by these indices, so the two must change together.
llvm::StructType* FunctionDefinition::getClosureLLVMType(llvm::Module& module) const
{
	llvm::LLVMContext& context = module.getContext();
	const std::string name = llvmSymbolName() + "_closure";
	// Named struct types live in the context, and creating a second one under a taken name would
	// yield a distinct, renamed type. The lookup keeps one closure type per symbol name.
	if(llvm::StructType* existing = llvm::StructType::getTypeByName(context, name))
		return existing;
	const TypeRef function_type = type();
	if(function_type.isNull())
		throw ExceptionWithPosition("Interal error: return type was NULL.", errorContext(*this));
	// The two pointer types are taken from the generic closure struct, so that a pointer to this
	// specific closure can be cast to the generic one and still be called and destroyed through
	// fields 2 and 3.
	llvm::StructType* generic_struct = llvm::cast<llvm::StructType>(llvm::cast<llvm::PointerType>(function_type->LLVMType(module))->getPointerElementType());
	llvm::Type* i64 = llvm::Type::getInt64Ty(context);
	return llvm::StructType::create(context, { i64, i64, generic_struct->getElementType(2), generic_struct->getElementType(3),
		getCapturedVarStructLLVMType()->LLVMType(module) }, name);
}

// Field i holds the variable at index i of getCapturedVars(). The store loop in emitLLVMCode()
// relies on this same order, so the list must not change between building the type and filling it.
TypeRef FunctionDefinition::getCapturedVarStructLLVMType() const
{
	std::vector<TypeRef> field_types;
	std::vector<std::string> field_names;
	const std::vector<Variable*> vars = getCapturedVars();
	for(size_t i = 0; i < vars.size(); ++i)
	{
		const TypeRef t = vars[i]->type();
		// A capture whose type is still unknown can't be laid out, so emission stops here and no
		// partial struct is built.
		if(t.isNull())
			throw ExceptionWithPosition("Error: field type for captured var is null.", errorContext(*this));
		field_types.push_back(t);
		field_names.push_back("captured_var_" + std::to_string(i));
	}
	return new StructureType(llvmSymbolName() + "_captured_var_struct", field_types, field_names);
}

// Maps a source argument index to an LLVM argument index. A result not passed by value takes LLVM
// argument 0 as its return pointer, which moves the first source argument from 0 to 1. An unknown
// return type counts as passed by value.
unsigned FunctionDefinition::llvmArgIndex(unsigned i) const
{
	const TypeRef r = returnType();
	return i + ((r.nonNull() && !r->passByValue()) ? 1 : 0);
}

// The captured values follow the last declared argument: with two arguments and a return pointer
// the index is 3, without the pointer it is 2.
unsigned FunctionDefinition::capturedVarStructArgIndex() const { return llvmArgIndex((unsigned)args.size()); }

// Gives the LLVM declaration of the plain form or the closure form, creating it if the module
// lacks it. No body is emitted here, so calls and closures can refer to functions whose code comes
// later, and repeated calls are harmless.
llvm::Function* FunctionDefinition::getOrInsertLLVMFunction(llvm::Module& module, bool takes_captured_variables)
{
	const TypeRef r = returnType();
	if(r.isNull())
		throw ExceptionWithPosition("Interal error: return type was NULL.", errorContext(*this));
	// The suffix keeps the two forms apart as symbols, because their argument lists differ: the
	// closure form takes one more argument, for the captured values.
	const std::string name = llvmSymbolName() + (takes_captured_variables ? "_with_cap_var_struct_arg" : "");
	// Called at every call site: a function that already has its attributes (all carry nounwind, which a plain
	// declaration of an external lacks) is complete.
	if(llvm::Function* done = module.getFunction(name))
		if(done->hasFnAttribute(llvm::Attribute::NoUnwind))
			return done;
	llvm::LLVMContext& context = module.getContext();
	llvm::FunctionType* function_type = llvmFunctionType(sig.param_types, takes_captured_variables, r, module);

	llvm::AttrBuilder fn_attrs(context);
	fn_attrs.addAttribute(llvm::Attribute::NoUnwind);
	if(noinline)
		fn_attrs.addAttribute(llvm::Attribute::NoInline);
	// Memory attributes are considered just for results passed by value. A function that returns
	// through a pointer writes memory, so calling it read-only would let the optimiser drop or
	// move that write.
	if(r->passByValue())
	{
		// Code that handles reference-counted objects writes their counts (and may allocate or free them), wherever
		// the objects are reached from, so such functions get no memory attribute. The closure form reads captured
		// values, which may be such objects.
		bool touches_heap = takes_captured_variables || involvesHeapTypes(*r);
		bool has_pointer_args = takes_captured_variables;
		for(const TypeRef& t : sig.param_types)
		{
			// An argument that is a pointer, either to a by-value-excluded object or to a heap
			// object, means the function may read memory, which rules out readnone.
			if(!t->passByValue() || t->isHeapAllocated())
				has_pointer_args = true;
			if(involvesHeapTypes(*t))
				touches_heap = true;
		}
		const bool side_effects = external_function.nonNull() && (external_function->has_side_effects || external_function->is_allocation_function);
		// For example, a function from two ints to an int gets readnone, and one that also takes a
		// fixed array by pointer gets readonly. With heap types or a side-effecting external there
		// is no memory attribute at all.
		if(!touches_heap && !side_effects)
			fn_attrs.addAttribute(has_pointer_args ? llvm::Attribute::ReadOnly : llvm::Attribute::ReadNone);
	}

	llvm::Function* f = nullptr;
	// An earlier declaration under this name is completed in place. Creating another function with
	// a taken name would make LLVM rename it, and the call would then refer to the wrong symbol.
	if(llvm::GlobalValue* existing = module.getNamedValue(name))
	{
		f = llvm::dyn_cast<llvm::Function>(existing);
		if(!f)
			throw ExceptionWithPosition("Internal error while building function '" + sig.toString() + "', result was not a function.", errorContext(*this));
	}
	else
		f = llvm::Function::Create(function_type, llvm::GlobalValue::ExternalLinkage, name, module);

	llvm::AttributeList attributes = llvm::AttributeList::get(context, llvm::AttributeList::FunctionIndex, fn_attrs);
	llvm::AttrBuilder ret_attrs(context);
	if(external_function.nonNull() && external_function->is_allocation_function)
		ret_attrs.addAttribute(llvm::Attribute::NoAlias);
	// A bool is an i1 that the calling convention widens. The zeroext attribute fixes how the
	// upper bits are filled, and the same is done for bool arguments below, so that caller and
	// callee agree.
	if(r->kind == Type::BoolKind)
		ret_attrs.addAttribute(llvm::Attribute::ZExt);
	if(ret_attrs.hasAttributes())
		attributes = attributes.addRetAttributes(context, ret_attrs);
	// This replaces the whole attribute list, parameter attributes included, so the per-argument
	// attributes below must be added after it.
	f->setAttributes(attributes);
	f->setCallingConv(llvm::CallingConv::C);

	unsigned index = 0;
	if(!r->passByValue())
	{
		llvm::Argument* ret = f->getArg(index++);
		ret->setName("ret");
		// The sret attribute carries the pointee type, which LLVM needs in order to know the size
		// and layout of the result memory.
		ret->addAttr(llvm::Attribute::getWithStructRetType(context, r->LLVMType(module)));
		ret->addAttr(llvm::Attribute::NoAlias);
	}
	// The index carries on from the return pointer, so source argument i lands where
	// llvmArgIndex() says. The second bound stops the loop if the LLVM function has fewer
	// arguments than the definition.
	for(size_t i = 0; i < args.size() && index < f->arg_size(); ++i, ++index)
	{
		llvm::Argument* a = f->getArg(index);
		a->setName(args[i].name);
		if(!args[i].type->passByValue())
		{
			// These are promises to the optimiser: the body must not write through the argument,
			// and memory reached through it must not be modified by another path during the call.
			a->addAttr(llvm::Attribute::ReadOnly);
			a->addAttr(llvm::Attribute::NoAlias);
		}
		if(args[i].type->kind == Type::BoolKind)
			a->addAttr(llvm::Attribute::ZExt);
	}
	if(takes_captured_variables && index < f->arg_size())
	{
		llvm::Argument* hidden = f->getArg(index);
		hidden->setName("hidden");
		hidden->addAttr(llvm::Attribute::ReadOnly);
		hidden->addAttr(llvm::Attribute::NoAlias);
	}
	return f;
}

// Emits the body of one form and returns its function. The plain form and the closure form are
// separate functions, so a definition needing both has this called once for each.
llvm::Function* FunctionDefinition::emitLLVMFunctionBody(llvm::Module& module, const PlatformUtils::CPUInfo* cpu_info, const llvm::DataLayout& data_layout,
	const CommonFunctions& common_functions, TypeRefSet& destructors_called_types, bool emit_trace_code, bool takes_captured_variables)
{
	llvm::Function* f = getOrInsertLLVMFunction(module, takes_captured_variables);
	if(!f->empty())
		return f; // Emitted already.
	llvm::LLVMContext& context = module.getContext();
	llvm::IRBuilder<> builder(llvm::BasicBlock::Create(context, "entry", f));

	// The params point at the local builder and at this function, so they are valid just during
	// this call. Nested emission reads the current definition and function from them, for instance
	// to find arguments by index.
	LLVMEmitParams params;
	params.currently_building_func_def = this;
	params.cpu_info = cpu_info;
	params.builder = &builder;
	params.module = &module;
	params.currently_building_func = f;
	params.context = &context;
	params.target_data = &data_layout;
	params.common_functions = common_functions;
	params.destructors_called_types = &destructors_called_types;
	params.emit_refcounting_code = true;
	params.emit_trace_code = emit_trace_code;

	const TypeRef r = returnType();
	if(built_in_func_impl.nonNull())
	{
		// With a result returned by pointer, the returned value is ignored: the built-in must
		// itself have written the result through argument 0.
		llvm::Value* v = built_in_func_impl->emitLLVMCode(params);
		if(r->passByValue())
			builder.CreateRet(v);
		else
			builder.CreateRetVoid();
	}
	else if(body.nonNull())
	{
		if(r->passByValue())
			builder.CreateRet(body->emitLLVMCode(params, nullptr));
		else
		{
			llvm::Value* p = f->getArg(0);
			// The return pointer is offered as the destination, so that the body can build its
			// result in place.
			llvm::Value* v = body->emitLLVMCode(params, p);
			// Getting the same pointer back means the result is already there. Otherwise the
			// body's value lies elsewhere and is copied into the return memory before the return.
			if(v != p)
			{
				const TypeRef body_type = body->type();
				if(body_type.isNull())
					throw ExceptionWithPosition("Internal error: body type was null.", errorContext(*this));
				emitValueCopy(*body_type, p, v, params);
			}
			builder.CreateRetVoid();
		}
	}
	else
		throw ExceptionWithPosition("Internal error: function '" + sig.toString() + "' has no body to emit.", errorContext(*this));

	// Only the plain form is the definition's function: an entry point that is also used as a value must still
	// hand out the function of the plain calling convention.
	if(!takes_captured_variables)
		built_llvm_function = f;
	return f;
}

// Emits the creation of a closure for this definition: choose its memory, fill the header, copy in
// the captured values, then attach their destructor. The result is cast to the generic closure
// pointer, so users of the value need to know just the function type.
llvm::Value* FunctionDefinition::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	llvm::Module& module = *params.module;
	llvm::LLVMContext& context = module.getContext();
	llvm::IRBuilder<>& builder = *params.builder;

	const TypeRef function_type = type();
	if(function_type.isNull())
		throw ExceptionWithPosition("Interal error: return type was NULL.", errorContext(*this));
	llvm::PointerType* generic_ptr_type = llvm::cast<llvm::PointerType>(function_type->LLVMType(module));
	llvm::StructType* generic_struct = llvm::cast<llvm::StructType>(generic_ptr_type->getPointerElementType());
	llvm::Type* function_ptr_type = generic_struct->getElementType(2);
	llvm::Type* destructor_ptr_type = generic_struct->getElementType(3);
	llvm::FunctionType* destructor_type = llvm::cast<llvm::FunctionType>(llvm::cast<llvm::PointerType>(destructor_ptr_type)->getPointerElementType());
	const TypeRef captured_struct_type = getCapturedVarStructLLVMType();
	const StructureType& captured_struct = static_cast<const StructureType&>(*captured_struct_type);
	llvm::StructType* captured_llvm = llvm::cast<llvm::StructType>(captured_struct_type->LLVMType(module));

	const std::string symbol = llvmSymbolName();
	llvm::StructType* closure_struct = getClosureLLVMType(module);

	llvm::Value* closure;
	uint64_t flags;
	// A closure that can't leave through the function's result lives in the stack frame and
	// vanishes with it. One that might be returned has to outlive the frame, so it is allocated on
	// the heap.
	if(!mayEscapeViaResult(params, function_type))
	{
		// The alloca goes in the entry block because one emitted inside a loop would take new
		// stack space on every iteration.
		closure = createEntryBlockAlloca(params, closure_struct, builder.getInt32(1), "closure");
		flags = 0;
	}
	else
	{
		llvm::Function* allocate = params.common_functions.allocateClosureFunc->getOrInsertLLVMFunction(module, false);
		llvm::CallInst* call = emitClosureAllocation(builder, module, allocate, closure_struct, "base_closure_ptr");
		attachCommentMetadata(params, call, "alloc closure for " + symbol);
		llvm::Type* want = llvm::PointerType::get(closure_struct, 0);
		closure = call->getType() == want ? (llvm::Value*)call : builder.CreatePointerCast(call, want, "closure_pointer");
		flags = 1;
	}

	attachCommentMetadata(params, builder.CreateStore(builder.getInt64(1), builder.CreateStructGEP(closure_struct, closure, 0)), "Set initial ref count to 1");
	// The flags record where the closure lives: 0 for the stack, 1 for the heap.
	attachCommentMetadata(params, builder.CreateStore(builder.getInt64(flags), builder.CreateStructGEP(closure_struct, closure, 1)),
		"set initial flags to " + std::to_string(flags));
	// A closure stores the form with the extra argument, since code calling through a closure
	// passes the captured values along. This declares that form; its body comes from
	// emitLLVMFunctionBody().
	llvm::Function* closure_form = getOrInsertLLVMFunction(module, /*takes_captured_variables=*/true);
	attachCommentMetadata(params,
		builder.CreateStore(builder.CreatePointerCast(closure_form, function_ptr_type), builder.CreateStructGEP(closure_struct, closure, 2)),
		"Store function pointer in closure");

	// Captured values, each with a reference of the closure's own.
	const std::vector<Variable*> vars = getCapturedVars();
	llvm::Value* captured_ptr = builder.CreateStructGEP(closure_struct, closure, 4);
	for(size_t i = 0; i < vars.size(); ++i)
	{
		Variable* var = vars[i];
		const TypeRef var_type = var->type();
		llvm::Value* v = nullptr;

		// A variable that the function being emitted captures itself comes out of its own captured values.
		FunctionDefinition* outer_capturer = nullptr;
		const std::vector<FunctionDefinition*>& lambdas = var->enclosing_lambdas;
		const auto self = std::find(lambdas.begin(), lambdas.end(), this);
		// The search runs outwards from just before this definition, so the nearest capturer wins.
		// With enclosing lambdas {A, B, C} and this being C, B is tried first and then A.
		if(self != lambdas.end())
			for(auto it = std::make_reverse_iterator(self); it != lambdas.rend(); ++it)
				if((*it)->captured_vars.count(var))
				{
					outer_capturer = *it;
					break;
				}
		if(outer_capturer)
		{
			FunctionDefinition* current = params.currently_building_func_def;
			llvm::StructType* current_struct = llvm::cast<llvm::StructType>(current->getCapturedVarStructLLVMType()->LLVMType(module));
			// The captured values arrive in the last LLVM argument of the function being emitted.
			// Their address is worked out from that argument using the closure type of that
			// function, not of the closure being built.
			llvm::Value* arg = emitCapturedVarStructAddress(builder, module,
				params.currently_building_func->getArg(params.currently_building_func->arg_size() - 1), current->getClosureLLVMType(module),
				"actual_cap_var_struct_type");
			llvm::Value* field = builder.CreateStructGEP(current_struct, arg, (unsigned)outer_capturer->capturedVarIndex(*var));
			// Here and in the cases below, v is the value itself for types passed by value and an
			// address for the rest; the store step depends on this.
			v = var_type->passByValue() ? builder.CreateLoad(var_type->LLVMType(module), field) : field;
		}
		else if(var->binding_type == ArgumentVariable)
		{
			const unsigned index = params.currently_building_func_def->llvmArgIndex((unsigned)var->arg_index);
			// When argument values are supplied they stand in for the real arguments and are
			// indexed by source position. The LLVM arguments need the shifted index, which allows
			// for a return pointer.
			v = params.argument_values.empty() ? (llvm::Value*)params.currently_building_func->getArg(index) : params.argument_values[var->arg_index];
		}
		else if(var->binding_type == LetVariable)
		{
			const auto found = params.let_values.find(var->bound_let_node);
			if(found == params.let_values.end())
				throw ExceptionWithPosition("Internal error: captured let variable '" + var->name + "' has no value.", errorContext(*var));
			v = found->second;
			// A let clause that binds one variable holds that variable's value. One that
			// destructures holds the address of the whole tuple, so the variable's field is picked
			// out by its position, and loaded if it is passed by value.
			if(var->bound_let_node->vars.size() > 1)
			{
				llvm::Type* tuple_type = var->bound_let_node->type()->LLVMType(module);
				v = builder.CreateStructGEP(tuple_type, v, (unsigned)var->let_var_index);
				if(var_type->passByValue())
					v = builder.CreateLoad(var_type->LLVMType(module), v);
			}
		}
		else
			throw ExceptionWithPosition("Internal error: captured variable '" + var->name + "' has an unexpected binding.", errorContext(*var));

		llvm::Value* dest = builder.CreateStructGEP(captured_llvm, captured_ptr, (unsigned)i, "captured_var_" + std::to_string(i) + "_field_ptr");
		if(var_type->passByValue())
			attachCommentMetadata(params, builder.CreateStore(v, dest), "Store captured var " + std::to_string(i) + " in closure");
		else
			emitValueCopy(*var_type, dest, v, params);
		// The closure owns its copy, counted elements and fields included.
		emitIncrRefCountDeep(params, *var_type, v, "Capture of " + var->name);
		(void)captured_struct;
	}

	// The destructor of the captured values.
	const std::string destructor_name = symbol + toHexString((uint64_t)this) + "_captured_var_struct_destructor";
	// The definition's own address is part of the name, so two definitions with the same symbol
	// name still get separate destructors.
	llvm::Function* destructor = llvm::cast<llvm::Function>(module.getOrInsertFunction(destructor_name, destructor_type).getCallee());
	// The body is filled in once per module, however many times closure creation is emitted for
	// this definition.
	if(destructor->empty())
	{
		destructor->addFnAttr(llvm::Attribute::NoUnwind);
		llvm::IRBuilder<> destructor_builder(llvm::BasicBlock::Create(context, "entry", destructor));
		llvm::Value* arg = emitCapturedVarStructAddress(destructor_builder, module, destructor->getArg(0), closure_struct, "actual_captured_var_struct");
		// The copied params get their own builder and function, so emitting the destructor leaves
		// the insertion point of the function in progress untouched.
		LLVMEmitParams destructor_params = params;
		destructor_params.builder = &destructor_builder;
		destructor_params.currently_building_func = destructor;
		captured_struct_type->emitDestructorCall(destructor_params, arg, "captured var struct destructor call");
		destructor_builder.CreateRetVoid();
	}
	attachCommentMetadata(params,
		builder.CreateStore(builder.CreatePointerCast(destructor, destructor_ptr_type), builder.CreateStructGEP(closure_struct, closure, 3)),
		"Store destructor in closure");

	return builder.CreatePointerCast(closure, generic_ptr_type, "base_closure_ptr");
}

} // namespace Virel
