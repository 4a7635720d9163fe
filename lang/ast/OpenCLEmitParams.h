#pragma once

#include "lang/frontend/Type.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace Virel
{

/// What the OpenCL C emitters of one program share.
struct OpenCLEmitParams
{
	OpenCLEmitParams() : uid(0), emit_comments(true), emit_in_bound_asserts(false) {}

	std::string file_scope_code; // Declarations at file scope: prototypes, constant arrays.
	std::string file_scope_func_defs; // Helper functions made during emission.
	std::vector<std::string> blocks; // Statement blocks, innermost last.
	TypeRefSet tuple_types_used;
	std::unordered_set<std::string> opencl_c_keywords;
	uint32_t uid; // Next number for a unique local name.
	bool emit_comments;
	bool emit_in_bound_asserts;
	std::unordered_set<std::string> builtin_text_functions; // Functions the built-in text defines.

	/// The current uid in decimal; uid is incremented.
	std::string takeUID() { return std::to_string(uid++); }
};

} // namespace Virel
