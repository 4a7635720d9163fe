// The shipped standard library data/virel_stdlib.txt: it must lex and parse, in both precisions, and define
// what generated transform code calls without taking a signature that the generators or externals provide.
// Type checking of the bodies waits for the compiler.

#include "lang/ast/BufferRoot.h"
#include "lang/frontend/BaseException.h"
#include "lang/frontend/LangParser.h"
#include "lang/frontend/Lexer.h"
#include "lang/frontend/SourceBuffer.h"
#include "lang/vm/FunctionDefinition.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace Virel;

namespace
{

const char* stdlibPath() { return NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt"; }

struct ParsedStdlib
{
	bool ok = false;
	StructureTypeMap structure_types;
	std::vector<Reference<StructureType>> structures;
	std::vector<FunctionDefinitionRef> defs;
	std::vector<std::string> signatures; // FunctionSignature::toString of each definition, in order.
};

// Parses the library as the virtual machine's source loading does; the switches follow the precision
// (the CPU build uses real = double with double literals, a single-precision device float for both).
ParsedStdlib parseStdlib(bool real_is_double)
{
	ParsedStdlib result;
	try
	{
		SourceBufferRef buffer = SourceBuffer::loadFromDisk(stdlibPath());
		std::vector<TokenRef> tokens;
		Lexer::process(buffer, tokens);
		LangParser parser(real_is_double, real_is_double);
		uint32_t order_num = 0;
		Reference<BufferRoot> root = parser.parseBuffer(tokens, buffer, result.structure_types, result.structures, order_num);
		for(const ASTNodeRef& node : root->top_level_defs)
		{
			EXPECT_EQ(node->node_type, FunctionDefinitionType) << "only function and structure definitions belong here";
			if(node->node_type != FunctionDefinitionType)
				continue;
			FunctionDefinitionRef def = node.downcast<FunctionDefinition>();
			result.defs.push_back(def);
			result.signatures.push_back(def->sig.toString());
		}
		result.ok = true;
	}
	catch(BaseException& e)
	{
		ADD_FAILURE() << e.messageWithPosition();
	}
	return result;
}

bool contains(const std::vector<std::string>& list, const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); }

} // namespace

TEST(StdlibParseTest, ParsesWithVec2InBothPrecisions)
{
	const struct
	{
		bool real_is_double;
		const char* field_type;
	} cases[] = { { true, "vector<double, 2>" }, { false, "vector<float, 2>" } };
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.field_type);
		const ParsedStdlib lib = parseStdlib(c.real_is_double);
		ASSERT_TRUE(lib.ok);
		// Generated code and the OpenCL emitters rely on exactly this structure.
		ASSERT_EQ(lib.structure_types.count("vec2"), 1u);
		const StructureType& vec2 = *lib.structure_types.at("vec2");
		ASSERT_EQ(vec2.component_names, std::vector<std::string>({ "v" }));
		EXPECT_EQ(vec2.component_types[0]->toString(), c.field_type);
	}
}

TEST(StdlibParseTest, DefinesWhatGeneratedCodeUses)
{
	const ParsedStdlib lib = parseStdlib(true);
	ASSERT_TRUE(lib.ok);
	const char* expected[] = {
		"vec2(vector<double, 2>)", // constructor made from the structure
		"v(vec2)",
		"vec2(double, double)",
		"x(vec2)",
		"y(vec2)",
		"dot(vec2, vec2)",
		"length(vec2)",
		"op_add(vec2, vec2)",
		"op_sub(vec2, vec2)",
		"op_mul(vec2, double)",
		"op_mul(double, vec2)",
		"op_div(vec2, double)",
		"op_unary_minus(vec2)",
	};
	for(const char* sig : expected)
		EXPECT_TRUE(contains(lib.signatures, sig)) << sig;

	// The function table refuses a second definition of a signature.
	const std::set<std::string> unique(lib.signatures.begin(), lib.signatures.end());
	EXPECT_EQ(unique.size(), lib.signatures.size());
}

TEST(StdlibParseTest, LeavesGeneratedAndExternalNamesFree)
{
	// The CPU generator adds its own fmod buffer and both builds register these externals before any source
	// buffer; a definition of the same signature in the library would be refused as a duplicate.
	const std::set<std::string> taken = { "fmod", "tan", "asin", "acos", "atan", "sinh", "asinh", "cosh", "acosh", "tanh",
		"atanh", "atan2", "mod", "isFinite", "isNaN", "isNAN", "real_spline_eval", "vec2_spline_eval", "Ei_internal",
		"Li_internal", "crackle_internal", "crackle_old_internal", "affine2_init_result" };
	for(bool real_is_double : { true, false })
	{
		const ParsedStdlib lib = parseStdlib(real_is_double);
		ASSERT_TRUE(lib.ok);
		for(const FunctionDefinitionRef& def : lib.defs)
			EXPECT_EQ(taken.count(def->sig.name), 0u) << def->sig.toString();
		EXPECT_EQ(lib.structure_types.count("affine2_init_result"), 0u);
	}
}
