#pragma once

#include <llvm/IR/DiagnosticHandler.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace llvm
{
class Function;
class LLVMContext;
}

/// Frame size in bytes of each generated function that has a frame.
typedef std::unordered_map<const llvm::Function*, uint64_t> StackSizeMap;

/// Diagnostic handler of a VirtualMachine's LLVM context. It records the stack-size reports that the code generator
/// makes for functions with the attribute "warn-stack-size"="0", and the text of every error, which the caller turns
/// into an exception once the LLVM call has returned. Every diagnostic counts as handled: LLVM would otherwise print
/// it, and end the process on an error.
class StackSizeDiagnosticHandler : public llvm::DiagnosticHandler
{
public:
	explicit StackSizeDiagnosticHandler(StackSizeMap* stack_sizes);

	bool handleDiagnostics(const llvm::DiagnosticInfo& info) override;

	/// The error diagnostics so far, one per line; empty when there were none.
	const std::string& getErrors() const { return errors; }

	/// Installs a new handler on the context (diagnostic filters not respected, so every diagnostic arrives).
	static void install(llvm::LLVMContext& context, StackSizeMap* stack_sizes);

	/// The errors recorded by the handler installed on the context; empty when there is none or it is of another class.
	static std::string errorsOf(const llvm::LLVMContext& context);

private:
	StackSizeMap* stack_sizes; // Not owned.
	std::string errors;
};
