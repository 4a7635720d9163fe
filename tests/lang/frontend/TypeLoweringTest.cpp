// Lowering of the types to LLVM IR and OpenCL C, and the module's reference-counting functions, run through the JIT.

#include "lang/frontend/TypeLowering.h"

#include "lang/ast/LLVMEmitParams.h"
#include "lang/frontend/BaseException.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/StackSizeDiagnosticHandler.h"

#include <gtest/gtest.h>

#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Target/TargetMachine.h>

#include <memory>
#include <vector>

using namespace Virel;

namespace
{

// Each call returns a new type object, so setting address_space on one result, as the OpenCL name
// test does, leaves the others unchanged.
TypeRef f32() { return new Float(); }
TypeRef f64() { return new Double(); }
TypeRef i32() { return new Int(32, true); }
TypeRef str() { return new String(); }
Reference<StructureType> structure(const std::string& name, const std::vector<TypeRef>& types, const std::vector<std::string>& names)
{
	return new StructureType(name, types, names);
}

// The stream may buffer, and os.str() flushes into s before handing it back; returning s directly
// could lose text.
std::string llvmText(llvm::Type* t)
{
	std::string s;
	llvm::raw_string_ostream os(s);
	t->print(os);
	return os.str();
}

// Names come in the function's layout order, so a comparison checks the order of the blocks as
// well as their presence.
std::vector<std::string> blockNames(llvm::Function* f)
{
	std::vector<std::string> names;
	for(llvm::BasicBlock& b : *f)
		names.push_back(b.getName().str());
	return names;
}

/// Names of the functions the function calls directly, in order.
std::vector<std::string> callees(llvm::Function* f)
{
	// Counts call instructions in the IR, not calls made at run time: a call inside a loop body
	// appears once. A call through a pointer has no called function and is listed as <indirect>.
	std::vector<std::string> names;
	for(llvm::BasicBlock& b : *f)
		for(llvm::Instruction& i : b)
			if(auto* call = llvm::dyn_cast<llvm::CallInst>(&i))
				names.push_back(call->getCalledFunction() ? call->getCalledFunction()->getName().str() : "<indirect>");
	return names;
}

} // namespace

TEST(TypeLoweringTest, OpenCLTypeNames)
{
	// Left without an address space, an array is named as a __constant pointer. The next two types
	// set __global explicitly, which replaces that default for the array and is put in front of
	// the plain float.
	const TypeRef array8 = new Array(f32(), 8);
	TypeRef global_array = new Array(f32(), 8);
	global_array->address_space = "__global";
	TypeRef global_float = f32();
	global_float->address_space = "__global";
	const struct
	{
		TypeRef type;
		const char* name;
	} cases[] = {
		{ array8, "__constant float*" },
		{ global_array, "__global float*" },
		{ global_float, "__global float" },
		{ new VectorType(f64(), 2), "double2" },
		{ new Int(16, false), "ushort" },
		{ new Int(64, true), "long" },
		{ new Int(32, false), "uint" },
		{ new VArray(i32()), "int*" },
		{ new OpaqueType(), "void*" },
		{ new TupleType({ f32(), i32() }), "tuple_float__int_" },
		{ structure("vec2", { f32() }, { "x" }), "vec2" },
		{ new TypeParameter("T", 0), "T" },
		{ str(), "string" },
	};
	for(const auto& c : cases)
		EXPECT_EQ(c.type->OpenCLCType(), c.name) << c.type->toString();

	// An 8-bit Int can be constructed; the error comes only when its OpenCL name is requested.
	try
	{
		Int(8, true).OpenCLCType();
		FAIL();
	}
	catch(BaseException& e)
	{
		EXPECT_EQ(e.what(), "No OpenCL type for int with num bits=8");
	}
	EXPECT_THROW(makeGenericClosureType()->OpenCLCType(), BaseException);
}

TEST(TypeLoweringTest, OpenCLStructureAndTupleDefinitions)
{
	const Reference<StructureType> vec2 = structure("vec2", { f32(), f32() }, { "x", "y" });
	EXPECT_EQ(vec2->getOpenCLCConstructor({}, false), "vec2 vec2_float__float_(float x, float y) { vec2 s_; s_.x = x; s_.y = y; return s_; }\n\n");
	EXPECT_EQ(vec2->getOpenCLCDefinition({}), "typedef struct vec2\n{\n\tfloat x;\n\tfloat y;\n} vec2;\n\n");
	// A name found in the reserved set gets the _MODIFIED_ suffix both in the struct tag and in
	// the typedef, so the two stay in step.
	const Reference<StructureType> reserved = structure("float", { i32() }, { "a" });
	EXPECT_EQ(reserved->getOpenCLCDefinition({ "float" }), "typedef struct float_MODIFIED_\n{\n\tint a;\n} float_MODIFIED_;\n\n");

	// The tuple constructor takes its structure field by const pointer and copies it through a
	// dereference, while the float is passed by value. The field in the definition is still a full
	// vec2, not a pointer.
	const Reference<TupleType> tuple = new TupleType({ TypeRef(vec2), f32() });
	EXPECT_EQ(tuple->getOpenCLCConstructor(true), "// Constructor for tuple<vec2, float>\n"
												  "tuple_vec2__float_ tuple_vec2__float__cnstr(const vec2* const  field_0, float field_1) "
												  "{ tuple_vec2__float_ s_; s_.field_0 = *field_0; s_.field_1 = field_1; return s_; }\n\n");
	EXPECT_EQ(tuple->getOpenCLCDefinition(false), "typedef struct\n{\n\tvec2 field_0;\n\tfloat field_1;\n} tuple_vec2__float_;\n\n");
	// C needs a complete type for a field held by value, so the tuple has to be defined ahead of
	// S. The float field contributes no dependency.
	const std::vector<TypeRef> deps = structure("S", { TypeRef(tuple), f32() }, { "t", "f" })->getDependencyTupleTypes();
	ASSERT_EQ(deps.size(), 1u);
	EXPECT_EQ(deps[0]->toString(), "tuple<vec2, float>");
}

TEST(TypeLoweringTest, LLVMTypes)
{
	// The context is declared before the module so that it is destroyed after it; a module must
	// not outlive its context.
	llvm::LLVMContext context;
	llvm::Module module("m", context);
	EXPECT_EQ(llvmText(VectorType(f64(), 2).LLVMType(module)), "<2 x double>");
	EXPECT_EQ(llvmText(Int(16, false).LLVMType(module)), "i16");
	EXPECT_EQ(llvmText(Bool().LLVMType(module)), "i1");
	EXPECT_EQ(llvmText(CharType().LLVMType(module)), "i32");
	EXPECT_EQ(llvmText(Array(f32(), 8).LLVMType(module)), "[8 x float]");
	EXPECT_EQ(llvmText(TupleType({ f32(), i32() }).LLVMType(module)), "{ float, i32 }");
	EXPECT_EQ(llvmText(OpaqueType().LLVMType(module)), "i32*");
	EXPECT_EQ(llvmText(String().LLVMType(module)), "%string*");
	EXPECT_EQ(TypeParameter("T", 0).LLVMType(module), nullptr);

	// Named structures exist once per module.
	llvm::Type* a = VArray(f32()).LLVMType(module);
	// LLVM does not merge named structures: creating a second one under a taken name yields a
	// distinct, renamed type. Equal pointers therefore show that the first one was found and
	// reused.
	EXPECT_EQ(VArray(f32()).LLVMType(module), a);
	EXPECT_EQ(llvmText(a), "%varray_float_*");
	EXPECT_EQ(llvmText(llvm::cast<llvm::PointerType>(a)->getPointerElementType()->getStructName().str() == "varray_float_" ? a : nullptr), "%varray_float_*");
	// A function value is a pointer to a closure structure of five fields. Fields 2 and 3 are
	// function pointers, and both take the captured variables as a pointer to a common base
	// structure, last in the parameter list.
	llvm::StructType* closure = llvm::cast<llvm::StructType>(llvm::cast<llvm::PointerType>(Function({ f32() }, i32(), true).LLVMType(module))->getPointerElementType());
	EXPECT_EQ(closure->getName(), "function_float__int_closure");
	ASSERT_EQ(closure->getNumElements(), 5u);
	EXPECT_EQ(llvmText(closure->getElementType(2)), "i32 (float, %base_captured_var_struct*)*");
	EXPECT_EQ(llvmText(closure->getElementType(3)), "void (%base_captured_var_struct*)*");

	// A structure result goes through a leading pointer; structure arguments are pointers.
	const TypeRef s = structure("S", { f32() }, { "a" });
	EXPECT_EQ(llvmText(llvmFunctionType({ s, f32() }, false, s, module)), "void (%S*, %S*, float)");

	// Undefined results: signalling NaN for floats, zero for ints.
	const llvm::ConstantFP* nan = llvm::cast<llvm::ConstantFP>(Float().getInvalidLLVMValue(module));
	EXPECT_TRUE(nan->getValueAPF().isSignaling());
	EXPECT_TRUE(llvm::cast<llvm::ConstantInt>(Int(64, true).getInvalidLLVMValue(module))->isZero());
	EXPECT_TRUE(llvm::isa<llvm::UndefValue>(Bool().getInvalidLLVMValue(module)));
}

// Heap objects' payloads lie where the x86-64 data layout puts them: a vector is aligned to its size rounded up to a
// power of two, so a varray's elements follow the 24-byte header only when aligned to at most 8 bytes, and a
// closure's captured values follow its 32 bytes when aligned to at most 32.
TEST(TypeLoweringTest, HeapObjectLayoutsFollowTheDataLayout)
{
	llvm::LLVMContext context;
	llvm::Module module("m", context);
	// Targets have to be registered before a target machine can be looked up.
	LLVMBuildUtils::initialiseLLVM();
	std::string error;
	const std::unique_ptr<llvm::TargetMachine> target = LLVMBuildUtils::makeTargetMachine(false, error);
	ASSERT_TRUE(target) << error;
	// Sizes and alignments are answered from the module's data layout; without this line they
	// would come from LLVM's defaults instead of the target's rules.
	module.setDataLayout(target->createDataLayout());

	// The offset is the 24-byte header rounded up to the element's alignment. Three floats take 12
	// bytes but are aligned to 16, so each element occupies 16 and the payload starts at 32; eight
	// doubles need 64, so it starts at 64. A tuple of two doubles is also 16 bytes but aligned to
	// 8, and stays at 24. The 64-bit header fields keep the object's alignment at 8 or more, even
	// for floats.
	const struct
	{
		TypeRef elem;
		uint64_t offset, elem_size, alignment;
		bool plain;
	} varrays[] = {
		{ f32(), 24, 4, 8, true },
		{ str(), 24, 8, 8, true },
		{ new TupleType({ f64(), f64() }), 24, 16, 8, true },
		{ new VectorType(f32(), 2), 24, 8, 8, true },
		{ new VectorType(f32(), 3), 32, 16, 16, false },
		{ new VectorType(f32(), 4), 32, 16, 16, false },
		{ new VectorType(i32(), 8), 32, 32, 32, false },
		{ new VectorType(f64(), 8), 64, 64, 64, false },
		{ new VectorType(f64(), 16), 128, 128, 128, false },
	};
	for(const auto& c : varrays)
	{
		const HeapObjectLayout l = varrayObjectLayout(module, VArray(c.elem));
		EXPECT_EQ(l.payload_offset, c.offset) << c.elem->toString();
		EXPECT_EQ(l.elem_size, c.elem_size) << c.elem->toString();
		EXPECT_EQ(l.alignment, c.alignment) << c.elem->toString();
		EXPECT_EQ(l.fitsPlainAllocation(), c.plain) << c.elem->toString();
	}

	llvm::Type* i64 = llvm::Type::getInt64Ty(context);
	llvm::Type* i8_ptr = llvm::Type::getInt8PtrTy(context);
	// Sizes include padding at the end: one captured float ends at byte 36, rounded up to 40. In
	// the last row the captured structure is aligned to 64 and starts there; its int is followed
	// by padding up to the vector at 64, making it 128 bytes and the object 192. A 32-byte
	// alignment leaves the offset at 32 but no longer fits a plain allocation, while 16 still
	// does.
	const struct
	{
		std::vector<TypeRef> captured;
		uint64_t offset, size, alignment;
		bool plain;
	} closures[] = {
		{ {}, 32, 32, 8, true },
		{ { f32() }, 32, 40, 8, true },
		{ { new VectorType(f32(), 4) }, 32, 48, 16, true },
		{ { new VectorType(i32(), 8) }, 32, 64, 32, false },
		{ { i32(), new VectorType(f64(), 8) }, 64, 192, 64, false },
	};
	for(const auto& c : closures)
	{
		std::vector<llvm::Type*> fields;
		for(const TypeRef& t : c.captured)
			fields.push_back(t->LLVMType(module));
		// Mirrors a closure object: two 64-bit integers and two pointers make the 32-byte header,
		// and the captured values follow as a nested structure, whose own alignment decides where
		// it starts.
		llvm::StructType* object = llvm::StructType::get(context, { i64, i64, i8_ptr, i8_ptr, llvm::StructType::get(context, fields) });
		const HeapObjectLayout l = closureObjectLayout(module, object);
		EXPECT_EQ(l.payload_offset, c.offset) << c.size;
		EXPECT_EQ(l.size, c.size) << c.size;
		EXPECT_EQ(l.alignment, c.alignment) << c.size;
		EXPECT_EQ(l.fitsPlainAllocation(), c.plain) << c.size;
	}
}

namespace
{

// Global because the compiled code calls a bare function pointer that cannot carry state; the test
// sets it to zero before a new group of calls.
int frees = 0;
// Only counts and releases nothing, which lets the test pass objects living on its own stack. The
// int result matches the i32 result declared by makeFreeDef.
int recordingFree(void*)
{
	++frees;
	return 0;
}

// Overlays the 24-byte header that the compiled code reads, so field order and widths must match
// the emitted types.
struct Object
{
	int64_t count;
	// Holds the element count when the object is a varray.
	uint64_t length_or_flags;
	// For strings and varrays, 1 here marks a heap object that is handed to the free function at
	// its last release; 0 marks one that is not.
	uint64_t flags_or_function;
};

/// A module with the reference-counting functions of the given types, JIT-compiled; the run-time free functions are
/// recordingFree.
class RefCountingModule
{
public:
	explicit RefCountingModule(const std::vector<TypeRef>& types)
	{
		LLVMBuildUtils::initialiseLLVM();
		context = std::make_unique<llvm::LLVMContext>();
		StackSizeDiagnosticHandler::install(*context, &stack_sizes);
		auto owned = std::make_unique<llvm::Module>("VirelModule", *context);
		// Ownership moves into the JIT engine further down; this plain pointer stays usable only
		// while that engine lives.
		module = owned.get();
		const TypeRef int_type = i32();
		free_string = makeFreeDef("freeString", str());
		free_varray = makeFreeDef("freeVArray", new VArray(i32()));
		free_closure = makeFreeDef("freeClosure", makeGenericClosureType());
		// The common functions are stored as plain pointers, so the reference members of this
		// class keep the definitions alive.
		common.freeStringFunc = free_string.getPointer();
		common.freeVArrayFunc = free_varray.getPointer();
		common.freeClosureFunc = free_closure.getPointer();
		emitRefCountingFunctions(*module, common);
		// Starts with the requested types and adds the ones nested in them, such as the string
		// inside a tuple inside a varray, because an outer destructor calls the functions of its
		// elements. The loop walks the input vector, not the set being extended.
		TypeRefSet set(types.begin(), types.end());
		for(const TypeRef& t : types)
			t->getTypesNeedingDestructors(set);
		for(const TypeRef& t : set)
			if(t->hasDestructor())
			{
				getDecrementorFunction(*module, *t);
				emitDecrementorForType(*module, common, *t);
				emitDestructorForType(*module, *t);
			}
		// These must equal the names under which the compiled code refers to the free functions,
		// with punctuation turned into underscores: freeVArray of varray<int> ends in two, one for
		// the angle bracket and one for the parenthesis. All three lead to the same counter.
		for(const char* name : { "freeString_string_", "freeVArray_varray_int__", "freeClosure_function_int__" })
			LLVMBuildUtils::addSymbol(symbols, name, reinterpret_cast<void*>(&recordingFree));
		jit = LLVMBuildUtils::makeJITEngine(std::move(owned), false, &symbols);
		LLVMBuildUtils::verifyModule(*module);
	}

	// Separate from construction, so a test can inspect blocks and callees first; call it before
	// running any address.
	void finalise() { LLVMBuildUtils::finaliseCode(jit); }

	// The name must belong to a function in the module, since getFunction returns null for an
	// unknown one.
	void* address(const std::string& name) { return jit.engine->getPointerToFunction(module->getFunction(name)); }

	FunctionDefinitionRef makeFreeDef(const std::string& name, const TypeRef& arg)
	{
		// With a null body and no built-in function this is only a signature; the call is bound by
		// name to the symbol registered in the constructor.
		FunctionDefinitionRef def = new FunctionDefinition(invalidBufferPosition(), -1, name, { FunctionDefinition::FunctionArg(arg, "arg_0") }, ASTNodeRef(), i32(), BuiltInFuncRef());
		return def;
	}

	// Declared first and so destroyed last: the engine, declared further down, owns a module that
	// still needs this context when it is torn down.
	std::unique_ptr<llvm::LLVMContext> context;
	StackSizeMap stack_sizes;
	llvm::Module* module;
	SymbolMap symbols;
	JITEngine jit;
	CommonFunctions common;
	FunctionDefinitionRef free_string, free_varray, free_closure;
};

} // namespace

TEST(TypeLoweringTest, RefCountingFunctionsOfAModule)
{
	const TypeRef varray_string = new VArray(str());
	const TypeRef varray_tuple = new VArray(new TupleType({ str(), f32() }));
	const TypeRef mixed = structure("M", { f32(), str() }, { "f", "s" });
	const TypeRef floats = structure("F", { f32(), f32() }, { "a", "b" });
	RefCountingModule m({ str(), varray_string, varray_tuple, mixed, new TupleType({ f32(), f32() }), new VArray(f32()) });
	llvm::Module& module = *m.module;

	for(const char* name : { "incrStringRefCount", "incrVArrayRefCount", "incrClosureRefCount" })
		EXPECT_NE(module.getFunction(name), nullptr) << name;
	// The then branch handles the last reference, with an inner block for heap objects; the else
	// branch stores the lowered count.
	EXPECT_EQ(blockNames(module.getFunction("decr_string")), (std::vector<std::string>{ "entry", "then", "heap_allocated_then_BB", "else", "merge" }));
	EXPECT_EQ(callees(module.getFunction("destructor_string")), std::vector<std::string>());
	EXPECT_EQ(callees(module.getFunction("destructor_varray<string>")), std::vector<std::string>{ "decr_string" });
	EXPECT_EQ(blockNames(module.getFunction("destructor_varray<string>")), (std::vector<std::string>{ "entry", "loop", "afterloop", "merge" }));
	EXPECT_EQ(callees(module.getFunction("destructor_varray<float>")), std::vector<std::string>());
	EXPECT_EQ(callees(module.getFunction("destructor_M")), std::vector<std::string>{ "decr_string" });
	// A tuple of plain floats still gets a destructor, one that calls nothing, whereas the
	// structure of two floats reports that it has none.
	EXPECT_NE(module.getFunction("destructor_tuple<float, float>"), nullptr);
	EXPECT_EQ(callees(module.getFunction("destructor_tuple<float, float>")), std::vector<std::string>());
	// The varray's element tuple and its string got functions too.
	EXPECT_EQ(callees(module.getFunction("destructor_varray<tuple<string, float>>")), std::vector<std::string>{ "destructor_tuple<string, float>" });
	// A tuple lies inline in the varray and has no count of its own, so the loop calls its
	// destructor directly. A string element is a counted pointer and goes through decr_string.
	EXPECT_EQ(callees(module.getFunction("destructor_tuple<string, float>")), std::vector<std::string>{ "decr_string" });
	EXPECT_FALSE(floats->hasDestructor());

	m.finalise();
	typedef void (*Release)(void*);
	Release decr_string = reinterpret_cast<Release>(m.address("decr_string"));
	// Starts with three references and the heap flag set: the first release leaves 2 and frees
	// nothing. With the count put back to 1, the next release is the last and reaches the free
	// function.
	Object s = { 3, 0, 1 };
	frees = 0;
	decr_string(&s);
	EXPECT_EQ(s.count, 2);
	EXPECT_EQ(frees, 0);
	s.count = 1;
	decr_string(&s);
	EXPECT_EQ(frees, 1);
	EXPECT_EQ(s.count, 1); // Destroyed without being lowered to 0.
	// The count is 1 but the heap flag is 0, so the last release does not call the free function
	// and the counter stays at 1.
	Object stack_string = { 1, 0, 0 };
	decr_string(&stack_string);
	EXPECT_EQ(frees, 1);

	// destructor_varray<string> releases each element in index order; an empty varray releases nothing.
	struct
	{
		// The elements follow the 24-byte header without padding, which is where the compiled code
		// expects a varray of pointers to begin.
		Object header;
		void* elems[3];
	} v = { { 1, 3, 1 }, { nullptr, nullptr, nullptr } };
	// One object for each outcome: e0 is shared and drops from 2 to 1, e1 is the last reference to
	// a heap object and is freed, and e2 is a last reference without the heap flag. Together they
	// give exactly one free.
	Object e0 = { 2, 0, 1 }, e1 = { 1, 0, 1 }, e2 = { 1, 0, 0 };
	v.elems[0] = &e0;
	v.elems[1] = &e1;
	v.elems[2] = &e2;
	frees = 0;
	reinterpret_cast<Release>(m.address("destructor_varray<string>"))(&v);
	EXPECT_EQ(e0.count, 1);
	EXPECT_EQ(frees, 1);
	v.header.length_or_flags = 0;
	reinterpret_cast<Release>(m.address("destructor_varray<string>"))(&v);
	EXPECT_EQ(e0.count, 1);

	void (*incr)(void*) = reinterpret_cast<Release>(m.address("incrStringRefCount"));
	incr(&e0);
	EXPECT_EQ(e0.count, 2);
}
