#include "lang/vm/PartitionedCodeGen.h"

#include "lang/frontend/BaseException.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/StackSizeDiagnosticHandler.h"
#include "utils/Timer.h"

#include <llvm/Bitcode/BitcodeReader.h>
#include <llvm/Bitcode/BitcodeWriter.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/LegacyPassManager.h>
#include <llvm/IR/Module.h>
#include <llvm/MC/MCContext.h>
#include <llvm/Support/MemoryBuffer.h>
#include <llvm/Support/SmallVectorMemoryBuffer.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Target/TargetMachine.h>
#include <llvm/Transforms/Utils/Cloning.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

namespace PartitionedCodeGen
{

namespace
{

/// Adds the global values that the constant refers to, looking through constant expressions and aggregates.
void addReferencedGlobals(const llvm::Constant* c, std::vector<const llvm::GlobalValue*>& out, std::set<const llvm::Constant*>& seen)
{
	if(const auto* g = llvm::dyn_cast<llvm::GlobalValue>(c))
	{
		out.push_back(g);
		return;
	}
	if(!seen.insert(c).second)
		return;
	for(const llvm::Use& op : c->operands())
		if(const auto* oc = llvm::dyn_cast<llvm::Constant>(op.get()))
			addReferencedGlobals(oc, out, seen);
}

/// The global values that the function's instructions or the variable's initialiser refer to directly.
std::vector<const llvm::GlobalValue*> directReferences(const llvm::GlobalValue* g)
{
	std::vector<const llvm::GlobalValue*> refs;
	std::set<const llvm::Constant*> seen;
	if(const auto* f = llvm::dyn_cast<llvm::Function>(g))
	{
		for(const llvm::BasicBlock& block : *f)
			for(const llvm::Instruction& inst : block)
				for(const llvm::Use& op : inst.operands())
					if(const auto* c = llvm::dyn_cast<llvm::Constant>(op.get()))
						addReferencedGlobals(c, refs, seen);
	}
	else if(const auto* v = llvm::dyn_cast<llvm::GlobalVariable>(g))
	{
		if(v->hasInitializer())
			addReferencedGlobals(v->getInitializer(), refs, seen);
	}
	std::sort(refs.begin(), refs.end());
	refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
	return refs;
}

/// Everything the global value reaches, itself included: the functions it calls or takes the address of and the
/// global variables it uses, transitively. The direct references of each value are worked out once.
std::set<const llvm::GlobalValue*> reachableFrom(const llvm::GlobalValue* root,
	std::map<const llvm::GlobalValue*, std::vector<const llvm::GlobalValue*>>& references)
{
	std::set<const llvm::GlobalValue*> reached;
	std::vector<const llvm::GlobalValue*> worklist{ root };
	while(!worklist.empty())
	{
		const llvm::GlobalValue* g = worklist.back();
		worklist.pop_back();
		if(!reached.insert(g).second)
			continue;
		auto found = references.find(g);
		if(found == references.end())
			found = references.emplace(g, directReferences(g)).first;
		worklist.insert(worklist.end(), found->second.begin(), found->second.end());
	}
	return reached;
}

/// The instruction count of every function of the module (LLVM counts them anew at each call).
typedef std::unordered_map<const llvm::GlobalValue*, uint64_t> InstructionCounts;

InstructionCounts countInstructions(const llvm::Module& module)
{
	InstructionCounts counts;
	for(const llvm::Function& f : module)
		counts[&f] = f.getInstructionCount();
	return counts;
}

uint64_t instructionCount(const InstructionCounts& counts, const llvm::GlobalValue* g)
{
	const auto found = counts.find(g);
	return found == counts.end() ? 0 : found->second;
}

uint64_t instructionCount(const InstructionCounts& counts, const std::set<const llvm::GlobalValue*>& members)
{
	uint64_t n = 0;
	for(const llvm::GlobalValue* g : members)
		n += instructionCount(counts, g);
	return n;
}

unsigned findRoot(std::vector<unsigned>& parent, unsigned i)
{
	while(parent[i] != i)
		i = parent[i] = parent[parent[i]];
	return i;
}

/// Reads the module's bitcode in the context and keeps what the part holds: the other definitions become declarations
/// before they are read, and the declarations nothing uses go.
llvm::Expected<std::unique_ptr<llvm::Module>> readPart(const llvm::SmallVector<char, 0>& bitcode, const Part& part, llvm::LLVMContext& context)
{
	llvm::Expected<std::unique_ptr<llvm::Module>> lazy =
		llvm::getLazyBitcodeModule(llvm::MemoryBufferRef(llvm::StringRef(bitcode.data(), bitcode.size()), "part"), context);
	if(!lazy)
		return lazy;
	llvm::Module& module = **lazy;
	for(llvm::Function& f : module)
		if(!f.isDeclaration() && !part.members.count(f.getName().str()))
			f.deleteBody();
	for(llvm::GlobalVariable& v : module.globals())
		if(v.hasInitializer() && !part.members.count(v.getName().str()))
		{
			v.setInitializer(nullptr);
			v.setLinkage(llvm::GlobalValue::ExternalLinkage);
		}
	if(llvm::Error error = module.materializeAll())
		return error;
	for(auto it = module.global_begin(); it != module.global_end();)
	{
		llvm::GlobalVariable& v = *it++;
		if(v.isDeclaration() && v.use_empty())
			v.eraseFromParent();
	}
	for(auto it = module.begin(); it != module.end();)
	{
		llvm::Function& f = *it++;
		if(f.isDeclaration() && f.use_empty())
			f.eraseFromParent();
	}
	return lazy;
}

/// Functions of at most this many instructions that are not entries are inlined before the passes run.
const unsigned SMALL_HELPER_INSTRUCTIONS = 4;

/// Inlines every call of a small function that is no entry (wrappers of intrinsics and element reads), and deletes
/// the functions left unused: each would otherwise go through the function passes on its own before the inliner
/// takes it in.
void inlineSmallHelpers(llvm::Module& module, const std::set<const llvm::Function*>& entries)
{
	for(int round = 0; round < 4; ++round)
	{
		std::vector<llvm::CallBase*> calls;
		for(llvm::Function& f : module)
		{
			if(f.isDeclaration() || entries.count(&f) || f.hasFnAttribute(llvm::Attribute::NoInline) || f.getInstructionCount() > SMALL_HELPER_INSTRUCTIONS)
				continue;
			for(llvm::User* user : f.users())
				if(auto* call = llvm::dyn_cast<llvm::CallBase>(user))
					if(call->getCalledFunction() == &f && call->getFunction() != &f)
						calls.push_back(call);
		}
		if(calls.empty())
			break;
		for(llvm::CallBase* call : calls)
		{
			llvm::InlineFunctionInfo info;
			llvm::InlineFunction(*call, info);
		}
	}
	for(auto it = module.begin(); it != module.end();)
	{
		llvm::Function& f = *it++;
		if(!f.isDeclaration() && !entries.count(&f) && f.use_empty())
			f.eraseFromParent();
	}
}

/// The module's bitcode, handed from the calling thread to the parts' threads once it is written.
struct BitcodeHandOver
{
	llvm::SmallVector<char, 0> bitcode;
	std::mutex mutex;
	std::condition_variable changed;
	bool written = false;
	bool cancelled = false;

	/// False when the build was given up before the bitcode was written.
	bool wait()
	{
		std::unique_lock<std::mutex> lock(mutex);
		changed.wait(lock, [this] { return written || cancelled; });
		return written;
	}

	void finish(bool write_done)
	{
		{
			std::lock_guard<std::mutex> lock(mutex);
			(write_done ? written : cancelled) = true;
		}
		changed.notify_all();
	}
};

/// One part in a context of its own: what needs no module (target machine, passes, subtarget) is made first, so that
/// it can happen while the module is checked and written; then the part is read, optimised and compiled.
class PartBuilder
{
public:
	/// False with the error in the result on failure. Nothing thrown leaves it.
	bool prepare(const TargetMachineFactory& make_target_machine, PartObject& result)
	{
		try
		{
			target_machine = make_target_machine(result.error);
			if(!target_machine)
				return false;
			StackSizeDiagnosticHandler::install(context, &stack_sizes);
			optimiser = std::make_unique<LLVMBuildUtils::ModuleOptimiser>(*target_machine);
			stream = std::make_unique<llvm::raw_svector_ostream>(object);
			llvm::MCContext* mc_context = nullptr;
			code_generation = std::make_unique<llvm::legacy::PassManager>();
			if(target_machine->addPassesToEmitMC(*code_generation, mc_context, *stream, /*DisableVerify=*/true))
			{
				result.error = "The LLVM target cannot emit machine code.";
				return false;
			}
			// The subtarget of the functions to come (they carry no processor or feature attributes of their own).
			llvm::Module scratch("subtarget", context);
			target_machine->getSubtargetImpl(*llvm::Function::Create(
				llvm::FunctionType::get(llvm::Type::getVoidTy(context), false), llvm::GlobalValue::ExternalLinkage, "f", scratch));
			return true;
		}
		catch(Virel::BaseException& e)
		{
			result.error = e.what();
			return false;
		}
		catch(std::exception& e)
		{
			result.error = std::string("Failed to build a part of the module: ") + e.what();
			return false;
		}
	}

	/// Nothing thrown leaves it.
	void build(const llvm::SmallVector<char, 0>& bitcode, const Part& part, PartObject& result)
	{
		try
		{
			llvm::Expected<std::unique_ptr<llvm::Module>> parsed = readPart(bitcode, part, context);
			if(!parsed)
			{
				result.error = "Failed to read a part of the module: " + llvm::toString(parsed.takeError());
				return;
			}
			module = std::move(*parsed);

			Timer timer;
			std::set<const llvm::Function*> entries;
			for(const std::string& name : part.entry_names)
				if(const llvm::Function* f = module->getFunction(name))
					entries.insert(f);
			inlineSmallHelpers(*module, entries);
			optimiser->run(*module, entries);
			LLVMBuildUtils::verifyModule(*module);
			result.optimisation_time = timer.elapsed();
			timer.reset();

			LLVMBuildUtils::requestStackSizeReports(*module);
			code_generation->run(*module);
			code_generation.reset();
			const std::string diagnostics = StackSizeDiagnosticHandler::errorsOf(context);
			if(!diagnostics.empty())
			{
				result.error = "LLVM error: " + diagnostics;
				return;
			}
			stream.reset();
			result.object = std::make_unique<llvm::SmallVectorMemoryBuffer>(std::move(object), /*RequiresNullTerminator=*/false);
			for(const auto& entry : stack_sizes)
				result.stack_sizes[entry.first->getName().str()] = entry.second;
			result.code_generation_time = timer.elapsed();
		}
		catch(Virel::BaseException& e)
		{
			result.error = e.what();
		}
		catch(std::exception& e)
		{
			result.error = std::string("Failed to build a part of the module: ") + e.what();
		}
	}

private:
	// Destroyed in reverse order: the passes before the module and the stream they write to, all that before the
	// context, and the context before the target machine.
	std::unique_ptr<llvm::TargetMachine> target_machine;
	llvm::LLVMContext context;
	StackSizeMap stack_sizes;
	std::unique_ptr<llvm::Module> module;
	llvm::SmallVector<char, 0> object;
	std::unique_ptr<llvm::raw_svector_ostream> stream;
	std::unique_ptr<LLVMBuildUtils::ModuleOptimiser> optimiser;
	std::unique_ptr<llvm::legacy::PassManager> code_generation;
};

void prepareAndBuildPart(BitcodeHandOver& hand_over, const Part& part, const TargetMachineFactory& make_target_machine, PartObject& result)
{
	PartBuilder builder;
	if(builder.prepare(make_target_machine, result) && hand_over.wait())
		builder.build(hand_over.bitcode, part, result);
}

} // namespace

std::vector<Part> partitionModule(llvm::Module& module, const std::set<const llvm::Function*>& entry_functions, unsigned max_parts)
{
	// Parts name what they hold: give the nameless globals (private constants) names.
	for(llvm::GlobalVariable& v : module.globals())
		if(!v.hasName())
			v.setName("anonymous_global");
	for(llvm::Function& f : module)
		if(!f.hasName())
			f.setName("anonymous_function");

	const InstructionCounts counts = countInstructions(module);

	// Entries in module order, so that the parts do not depend on pointer values.
	std::vector<const llvm::Function*> entries;
	for(const llvm::Function& f : module)
		if(entry_functions.count(&f) && !f.isDeclaration())
			entries.push_back(&f);
	if(entries.empty())
		return {};

	std::map<const llvm::GlobalValue*, unsigned> entry_index;
	for(unsigned i = 0; i < entries.size(); ++i)
		entry_index[entries[i]] = i;
	std::vector<std::set<const llvm::GlobalValue*>> reached(entries.size());
	std::vector<unsigned> parent(entries.size());
	std::iota(parent.begin(), parent.end(), 0u);
	std::map<const llvm::GlobalValue*, std::vector<const llvm::GlobalValue*>> references;
	for(unsigned i = 0; i < entries.size(); ++i)
	{
		reached[i] = reachableFrom(entries[i], references);
		// An entry that reaches another must share its part: each entry is defined in one object only.
		for(const llvm::GlobalValue* g : reached[i])
		{
			const auto other = entry_index.find(g);
			if(other != entry_index.end())
				parent[findRoot(parent, i)] = findRoot(parent, other->second);
		}
	}

	struct Group
	{
		std::vector<unsigned> entries;
		std::set<const llvm::GlobalValue*> members;
		uint64_t instructions = 0;
	};
	std::map<unsigned, Group> groups_by_root;
	for(unsigned i = 0; i < entries.size(); ++i)
	{
		Group& group = groups_by_root[findRoot(parent, i)];
		group.entries.push_back(i);
		group.members.insert(reached[i].begin(), reached[i].end());
	}
	std::vector<Group> groups;
	uint64_t total = 0;
	for(auto& entry : groups_by_root)
	{
		entry.second.instructions = instructionCount(counts, entry.second.members) + ENTRY_INSTRUCTIONS * entry.second.entries.size();
		total += entry.second.instructions;
		groups.push_back(std::move(entry.second));
	}
	// Largest first; equal sizes in order of their first entry.
	std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.instructions > b.instructions; });

	const uint64_t wanted = std::max<uint64_t>(1, total / MIN_PART_INSTRUCTIONS);
	const size_t num_parts = (size_t)std::min<uint64_t>({ wanted, (uint64_t)std::max(1u, max_parts), (uint64_t)groups.size() });
	std::vector<Part> parts(num_parts);
	std::vector<std::vector<unsigned>> part_entries(num_parts);
	std::vector<std::set<const llvm::GlobalValue*>> part_members(num_parts);
	for(const Group& group : groups)
	{
		// The first of the smallest parts.
		size_t smallest = 0;
		for(size_t p = 1; p < num_parts; ++p)
			if(parts[p].instructions < parts[smallest].instructions)
				smallest = p;
		for(const llvm::GlobalValue* g : group.members)
			if(part_members[smallest].insert(g).second)
				parts[smallest].instructions += instructionCount(counts, g);
		parts[smallest].instructions += ENTRY_INSTRUCTIONS * group.entries.size();
		part_entries[smallest].insert(part_entries[smallest].end(), group.entries.begin(), group.entries.end());
	}
	for(size_t p = 0; p < num_parts; ++p)
	{
		std::sort(part_entries[p].begin(), part_entries[p].end());
		for(const unsigned i : part_entries[p])
			parts[p].entry_names.push_back(entries[i]->getName().str());
		for(const llvm::GlobalValue* g : part_members[p])
			if(!g->isDeclaration())
				parts[p].members.insert(g->getName().str());
	}
	return parts;
}

std::vector<PartObject> buildParts(const llvm::Module& module, const std::vector<Part>& parts, const TargetMachineFactory& make_target_machine,
	const std::function<void()>& check_module)
{
	std::vector<PartObject> results(parts.size());
	BitcodeHandOver hand_over;
	std::vector<std::thread> threads;
	std::vector<size_t> on_this_thread;
	try
	{
		threads.reserve(parts.size());
		for(size_t p = 0; p < parts.size(); ++p)
		{
			try
			{
				threads.emplace_back([&, p]() { prepareAndBuildPart(hand_over, parts[p], make_target_machine, results[p]); });
			}
			catch(std::system_error&)
			{
				on_this_thread.push_back(p); // No thread to be had: the part is built here instead.
			}
		}
		if(check_module)
			check_module();
		if(!parts.empty())
		{
			// Without the symbol table of WriteBitcodeToFile, which serves link-time optimisation only.
			llvm::BitcodeWriter writer(hand_over.bitcode);
			writer.writeModule(module);
			writer.writeStrtab();
		}
	}
	catch(...)
	{
		hand_over.finish(/*write_done=*/false);
		for(std::thread& t : threads)
			t.join();
		throw;
	}
	hand_over.finish(/*write_done=*/true);
	for(const size_t p : on_this_thread)
		prepareAndBuildPart(hand_over, parts[p], make_target_machine, results[p]);
	for(std::thread& t : threads)
		t.join();
	return results;
}

} // namespace PartitionedCodeGen
