// A module split into parts: which entries share a part, what each part holds, objects that are the same at every
// build, and a program of many parts whose every entry computes what the same formula does in C++.

#include "lang/vm/PartitionedCodeGen.h"

#include "lang/frontend/BaseException.h"
#include "lang/frontend/Type.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/VirtualMachine.h"
#include "utils/PlatformUtils.h"

#include <gtest/gtest.h>

#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Object/ObjectFile.h>
#include <llvm/Support/MemoryBuffer.h>
#include <llvm/Target/TargetMachine.h>

#include <map>
#include <string>

using namespace llvm;

namespace
{

/// double h(double), internal, and entries e0..e5(double): each a chain of steps on its argument ending in a call of
/// h; e0 also calls e1.
struct SixEntryModule
{
	// A step is a multiply and an add, so an entry has 300 step instructions plus its call of h
	// and its return, 302 together. The extra call and add in e0 make it 304.
	static const int STEPS = 150; // Two instructions each.

	SixEntryModule() : module("m", context)
	{
		IRBuilder<> b(context);
		Type* d = b.getDoubleTy();
		FunctionType* type = FunctionType::get(d, { d }, false);
		h = Function::Create(type, Function::InternalLinkage, "h", module);
		b.SetInsertPoint(BasicBlock::Create(context, "entry", h));
		b.CreateRet(b.CreateFMul(h->getArg(0), h->getArg(0)));
		// The functions are declared before their bodies are written, because the body of e0 needs
		// entries[1] to exist when it calls it.
		for(int k = 0; k < 6; ++k)
			entries.push_back(Function::Create(type, Function::ExternalLinkage, "e" + std::to_string(k), module));
		for(int k = 0; k < 6; ++k)
		{
			Function* f = entries[k];
			b.SetInsertPoint(BasicBlock::Create(context, "entry", f));
			Value* v = f->getArg(0);
			// The factor depends on k, so the entries have different bodies: e2 multiplies by
			// 1.002 at each step and adds 0, 0.5, 1.0 and so on up to 74.5.
			for(int i = 0; i < STEPS; ++i)
				v = b.CreateFAdd(b.CreateFMul(v, ConstantFP::get(d, 1.0 + k * 1e-3)), ConstantFP::get(d, i * 0.5));
			v = b.CreateCall(h, { v });
			if(k == 0)
				v = b.CreateFAdd(v, b.CreateCall(entries[1], { f->getArg(0) }));
			b.CreateRet(v);
		}
	}

	// The set is ordered by pointer, not by name, so no test may take e0 .. e5 order from
	// iterating it.
	std::set<const Function*> entrySet() const { return std::set<const Function*>(entries.begin(), entries.end()); }

	// The context is declared before the module because the module is built on it and must be
	// destroyed first. h and entries are plain pointers to functions that the module owns.
	LLVMContext context;
	Module module;
	Function* h;
	std::vector<Function*> entries;
};

std::unique_ptr<TargetMachine> makeTargetMachine(std::string& error) { return LLVMBuildUtils::makeTargetMachine(false, error); }

} // namespace

TEST(PartitionedCodeGenTest, EntriesThatReachEachOtherShareAPartAndEveryPartHoldsWhatItReaches)
{
	LLVMBuildUtils::initialiseLLVM();
	SixEntryModule m;

	const std::vector<PartitionedCodeGen::Part> parts = PartitionedCodeGen::partitionModule(m.module, m.entrySet(), 3);
	ASSERT_EQ(parts.size(), 3u);
	// Maps an entry's name to its part. emplace reports false for a name already there, which is
	// how an entry listed in two parts is found.
	std::map<std::string, size_t> part_of;
	for(size_t p = 0; p < parts.size(); ++p)
	{
		// h is internal and called by each entry, so a part can only call it if it holds h itself.
		EXPECT_TRUE(parts[p].members.count("h")) << p;
		for(const std::string& e : parts[p].entry_names)
		{
			EXPECT_TRUE(part_of.emplace(e, p).second) << e << " is in two parts";
			EXPECT_TRUE(parts[p].members.count(e)) << e;
		}
	}
	// Together with the emplace check this shows that no entry is lost or repeated. It has to come
	// before the next line, where operator[] would insert 0 for a missing name and let two missing
	// entries compare equal.
	EXPECT_EQ(part_of.size(), 6u);
	EXPECT_EQ(part_of["e0"], part_of["e1"]);
	// e0 with e1 is the largest group and goes alone into the first part; the other four fill the two others.
	EXPECT_EQ(parts[0].entry_names, (std::vector<std::string>{ "e0", "e1" }));
	// By instruction count the split is even: e0 with e1 is 304 + 302 = 606, and two of the
	// remaining entries are 604.
	EXPECT_EQ(parts[1].entry_names.size(), 2u);
	EXPECT_EQ(parts[2].entry_names.size(), 2u);

	// Too little code for another part, or a limit of one: a single part with everything.
	EXPECT_EQ(PartitionedCodeGen::partitionModule(m.module, m.entrySet(), 1).size(), 1u);
	// Two entries of 302 instructions stay together although the limit would allow eight parts:
	// the limit is an upper bound, not a target.
	EXPECT_EQ(PartitionedCodeGen::partitionModule(m.module, { m.entries[2], m.entries[3] }, 8).size(), 1u);
	// With no entries there is nothing to build, and the result is no part at all, not one empty
	// part.
	EXPECT_TRUE(PartitionedCodeGen::partitionModule(m.module, {}, 8).empty());
}

TEST(PartitionedCodeGenTest, ManySmallEntriesAreWorthSeveralParts)
{
	// 24 entries of 11 instructions: little code, but each entry is optimised and compiled whole.
	LLVMContext context;
	Module module("m", context);
	IRBuilder<> b(context);
	Type* d = b.getDoubleTy();
	// The whole module is 24 x 11 = 264 instructions, less than a single entry of SixEntryModule,
	// so a split based on instruction count alone would not pass this test.
	std::set<const Function*> entries;
	for(int k = 0; k < 24; ++k)
	{
		Function* f = Function::Create(FunctionType::get(d, { d }, false), Function::ExternalLinkage, "e" + std::to_string(k), module);
		b.SetInsertPoint(BasicBlock::Create(context, "entry", f));
		Value* v = f->getArg(0);
		for(int i = 0; i < 5; ++i)
			v = b.CreateFAdd(b.CreateFMul(v, ConstantFP::get(d, 1.5)), ConstantFP::get(d, k + i));
		b.CreateRet(v);
		entries.insert(f);
	}
	const std::vector<PartitionedCodeGen::Part> parts = PartitionedCodeGen::partitionModule(module, entries, 8);
	// The number of parts is left open, but the entries must be spread evenly: 4 parts must hold 6
	// each. As the division drops its remainder, 5 parts could not pass with the 24 entries in
	// them, since 5 x 4 is only 20.
	ASSERT_GE(parts.size(), 2u);
	for(const PartitionedCodeGen::Part& part : parts)
		EXPECT_EQ(part.entry_names.size(), 24 / parts.size());
}

TEST(PartitionedCodeGenTest, PartObjectsAreTheSameAtEveryBuild)
{
	LLVMBuildUtils::initialiseLLVM();
	SixEntryModule m;
	const std::vector<PartitionedCodeGen::Part> parts = PartitionedCodeGen::partitionModule(m.module, m.entrySet(), 3);
	// Both builds start from the same module and the same parts, so the first must leave them fit
	// to be built again.
	std::vector<PartitionedCodeGen::PartObject> first = PartitionedCodeGen::buildParts(m.module, parts, makeTargetMachine);
	std::vector<PartitionedCodeGen::PartObject> second = PartitionedCodeGen::buildParts(m.module, parts, makeTargetMachine);
	ASSERT_EQ(first.size(), 3u);
	ASSERT_EQ(second.size(), 3u);
	for(size_t p = 0; p < first.size(); ++p)
	{
		// The error is asserted before the object is used, because ASSERT_EQ leaves the test and
		// the buffers are only dereferenced after a build without error.
		ASSERT_EQ(first[p].error, "");
		ASSERT_EQ(second[p].error, "");
		EXPECT_EQ(first[p].object->getBuffer(), second[p].object->getBuffer()) << p;
	}
}

TEST(PartitionedCodeGenTest, AModuleCheckThatFailsEndsTheBuildOnceThePartsThreadsHaveEnded)
{
	LLVMBuildUtils::initialiseLLVM();
	SixEntryModule m;
	const std::vector<PartitionedCodeGen::Part> parts = PartitionedCodeGen::partitionModule(m.module, m.entrySet(), 3);
	ASSERT_EQ(parts.size(), 3u);
	// Counts the calls of the check over both builds below that pass one.
	int checks = 0;
	try
	{
		PartitionedCodeGen::buildParts(m.module, parts, makeTargetMachine, [&checks]() {
			++checks;
			throw Virel::BaseException("refused");
		});
		// Reached only if buildParts returns normally, which would mean that the exception of the
		// check was swallowed.
		ADD_FAILURE() << "built";
	}
	catch(Virel::BaseException& e)
	{
		EXPECT_EQ(e.what(), "refused");
	}
	// The check runs once for the build, not once for each of the three parts.
	EXPECT_EQ(checks, 1);

	// A check that passes changes nothing in the objects.
	std::vector<PartitionedCodeGen::PartObject> checked = PartitionedCodeGen::buildParts(m.module, parts, makeTargetMachine, [&checks]() { ++checks; });
	std::vector<PartitionedCodeGen::PartObject> unchecked = PartitionedCodeGen::buildParts(m.module, parts, makeTargetMachine);
	// One call from the refused build and one from the build that passed; the build without a
	// check adds none. The same module and parts are used again after the refusal.
	EXPECT_EQ(checks, 2);
	ASSERT_EQ(checked.size(), 3u);
	for(size_t p = 0; p < checked.size(); ++p)
	{
		ASSERT_EQ(checked[p].error, "");
		EXPECT_EQ(checked[p].object->getBuffer(), unchecked[p].object->getBuffer()) << p;
	}
}

TEST(PartitionedCodeGenTest, SmallHelpersAreInlinedUnlessMarkedNotTo)
{
	LLVMBuildUtils::initialiseLLVM();
	for(const bool noinline : { false, true })
	{
		// A fresh module for each round, since the attribute is put on the function itself.
		SixEntryModule m;
		if(noinline)
			m.h->addFnAttr(Attribute::NoInline);
		const std::vector<PartitionedCodeGen::Part> parts = PartitionedCodeGen::partitionModule(m.module, m.entrySet(), 3);
		std::vector<PartitionedCodeGen::PartObject> objects = PartitionedCodeGen::buildParts(m.module, parts, makeTargetMachine);
		ASSERT_EQ(objects.size(), 3u);
		for(const PartitionedCodeGen::PartObject& part : objects)
		{
			ASSERT_EQ(part.error, "");
			// The object file only refers to the bytes it parses; objects owns them and outlives
			// it.
			Expected<std::unique_ptr<object::ObjectFile>> file = object::ObjectFile::createObjectFile(part.object->getMemBufferRef());
			ASSERT_TRUE(!!file);
			bool has_h = false;
			for(const object::SymbolRef& symbol : (*file)->symbols())
			{
				Expected<StringRef> name = symbol.getName();
				has_h = has_h || (name && *name == "h");
			}
			// Inlined into its callers, the internal h has no use left and its symbol disappears.
			// Marked noinline, it must show up in each part, as each has an entry that calls it.
			EXPECT_EQ(has_h, noinline);
		}
	}
}

// Twelve entry points of about 200 IR instructions each, all calling a helper that is not inlined, f0 also calling
// the entry f1: enough code for several parts.
TEST(PartitionedCodeGenTest, EveryEntryOfAManyPartProgramComputesItsFormula)
{
	Virel::VirtualMachine::init();
	const int entries = 12, steps = 100;
	std::string src = "def h(double x) !noinline double : x * 0.5 + 1.0\n";
	Virel::VMConstructionArgs args;
	// Counts down so that f1 is already defined when the text of f0 calls it. The signatures are
	// therefore stored in reverse, with f11 at index 0 and f0 at index 11.
	for(int k = entries - 1; k >= 0; --k)
	{
		const std::string K = std::to_string(k);
		src += "def f" + K + "(double x) double :\n\tlet\n\t\ta0 = x\n";
		// For k = 1 and i = 3 this writes "a3 = a2 * 1.01 + 4.0". A hundred such lines give the
		// 200 instructions of an entry.
		for(int i = 1; i <= steps; ++i)
			src += "\t\ta" + std::to_string(i) + " = a" + std::to_string(i - 1) + " * 1.01 + " + std::to_string(k + i) + ".0\n";
		src += "\tin\n\t\th(a" + std::to_string(steps) + ")" + (k == 0 ? " + f1(x)" : "") + "\n";
		args.entry_point_sigs.push_back(Virel::FunctionSignature("f" + K, { new Virel::Double() }));
	}
	args.source_buffers.push_back(new Virel::SourceBuffer("many parts", src));
	Virel::VirtualMachineRef vm = new Virel::VirtualMachine(args);
	if(PlatformUtils::getNumActiveProcessors() > 1)
		EXPECT_GT(vm->phase_times.parts, 1u);

	// Does the same operations in the same order as the generated text, with h written out in the
	// return, because the results are compared for equality without a tolerance.
	const auto formula = [&](int k, double x) {
		double a = x;
		for(int i = 1; i <= steps; ++i)
			a = a * 1.01 + (double)(k + i);
		return a * 0.5 + 1.0;
	};
	typedef double (*Fn)(double);
	for(int k = 0; k < entries; ++k)
	{
		// Undoes the reversed order of the signatures: f0 is at 12 - 1 - 0 = 11.
		const Fn f = reinterpret_cast<Fn>(vm->getJittedFunction(args.entry_point_sigs[entries - 1 - k]));
		for(double x : { 0.0, -1.5, 3.25 })
			EXPECT_EQ(f(x), formula(k, x) + (k == 0 ? formula(1, x) : 0.0)) << "f" << k << "(" << x << ")";
	}
}
