/*
 * Collects what LLVM reports during code generation: frame sizes go into the caller's map, error
 * texts into a string that is read back through the context.
 */
#include "lang/vm/StackSizeDiagnosticHandler.h"

#include <llvm/IR/DiagnosticInfo.h>
#include <llvm/IR/DiagnosticPrinter.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/Support/raw_ostream.h>

StackSizeDiagnosticHandler::StackSizeDiagnosticHandler(StackSizeMap* stack_sizes_)
:	stack_sizes(stack_sizes_)
{}

bool StackSizeDiagnosticHandler::handleDiagnostics(const llvm::DiagnosticInfo& info)
{
	// Stack-size reports are taken before the severity test, so they never reach the error text,
	// even when no map was given.
	if(const auto* stack_size = llvm::dyn_cast<llvm::DiagnosticInfoStackSize>(&info))
	{
		if(stack_sizes)
			stack_sizes->emplace(&stack_size->getFunction(), stack_size->getStackSize()); // The first report stays.
		return true;
	}

	if(info.getSeverity() == llvm::DS_Error)
	{
		std::string text;
		llvm::raw_string_ostream stream(text);
		llvm::DiagnosticPrinterRawOStream printer(stream);
		info.print(printer);
		stream.flush();
		// The separator goes before each text but the first, so the result has no trailing
		// newline.
		if(!errors.empty())
			errors += "\n";
		errors += text;
	}
	return true;
}

void StackSizeDiagnosticHandler::install(llvm::LLVMContext& context, StackSizeMap* stack_sizes)
{
	context.setDiagnosticHandler(std::make_unique<StackSizeDiagnosticHandler>(stack_sizes), /*RespectFilters=*/false);
}

std::string StackSizeDiagnosticHandler::errorsOf(const llvm::LLVMContext& context)
{
	// A null or foreign handler makes the cast null, which gives an empty string.
	const auto* handler = dynamic_cast<const StackSizeDiagnosticHandler*>(context.getDiagHandlerPtr());
	return handler ? handler->getErrors() : std::string();
}
