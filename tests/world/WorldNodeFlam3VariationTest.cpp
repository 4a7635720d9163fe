/*
 * Checks how a flam3_variation node is read from and written to XML, cloned, and turned into
 * OpenCL and Virel source. A test builds a node with makeVariation or reads one from text, hands
 * it a builder from makeBuilder, and compares the builder's text, counters and lists after
 * emitOpenCLCode. The builder accumulates: a successful emission advances its counters and appends
 * to its lists, so the order of emissions decides the expected names and indices. The last test
 * works on the shipped transform library instead of the shared test registry and feeds the emitted
 * Virel to the real parser.
 */
#include "world/WorldNodeFlam3Variation.h"

#include "lang/ast/BufferRoot.h"
#include "lang/frontend/BaseException.h"
#include "lang/frontend/LangParser.h"
#include "lang/frontend/Lexer.h"
#include "lang/frontend/Token.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeReal.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Nebulith;

namespace
{

const TransformRegistry& testLibrary()
{
	// Loaded at the first call and shared by later ones. The static reference keeps the registry
	// alive until the program ends, so the raw pointers handed to the builders stay valid.
	static const TransformRegistryRef registry =
		new TransformRegistry(std::string(NEBULITH_TEST_DATA_DIR) + "/world/variation_library.xml");
	return *registry;
}

Reference<WorldNodeFlam3Variation> makeVariation(const std::string& name, const std::string& def_name,
	const std::vector<std::pair<std::string, double>>& params)
{
	Reference<WorldNodeFlam3Variation> v = new WorldNodeFlam3Variation(name);
	v->variation_name = new WorldNodeString("variation_name", def_name);
	// The nodes keep the order of the list. Tests depend on that when they index params and
	// compare static_float_values.
	for(const auto& p : params)
		v->params.push_back(new WorldNodeReal(p.first, p.second));
	return v;
}

OpenCLSourceBuilder makeBuilder(bool use_double, bool emit_text)
{
	// The constructor is given a non-const pointer, hence the cast. The registry is shared between
	// tests, so an emission that changed it would show in tests that run later.
	return OpenCLSourceBuilder(const_cast<TransformRegistry*>(&testLibrary()), use_double, emit_text);
}

// Serves both as the expected output of the writer and as the input of the reader, so it has to
// match the writer's layout exactly: one tab per level, no trailing zeros (-2, not -2.0), and a
// newline at the end.
const char* const jitter_xml =
	"<flam3_variation name=\"Jitter\">\n"
	"\t<string name=\"variation_name\">jitter</string>\n"
	"\t<params>\n"
	"\t\t<real name=\"jitter\">0.75</real>\n"
	"\t\t<real name=\"jitter_amount\">-2</real>\n"
	"\t</params>\n"
	"</flam3_variation>\n";

} // namespace

TEST(WorldNodeFlam3VariationTest, WriteAndRead)
{
	Reference<WorldNodeFlam3Variation> v = makeVariation("Jitter", "jitter", { { "jitter", 0.75 }, { "jitter_amount", -2 } });
	EXPECT_EQ(WorldTest::writeNode(*v), jitter_xml);

	WorldNodeFlam3Variation read;
	WorldTest::readNode(read, jitter_xml);
	EXPECT_EQ(read.name, "Jitter");
	EXPECT_EQ(read.variationName(), "jitter");
	EXPECT_EQ(read.variation_name->name, "variation_name");
	// ASSERT rather than EXPECT, because the lines below index params[1] and must not run on a
	// shorter list.
	ASSERT_EQ(read.params.size(), 2u);
	EXPECT_EQ(read.params[1]->name, "jitter_amount");
	EXPECT_EQ(read.params[1].downcast<WorldNodeReal>()->value, -2.0);
	// Writing the read node again catches a loss that the single checks above do not look at, such
	// as the value of the first parameter.
	EXPECT_EQ(WorldTest::writeNode(read), jitter_xml);

	// Without parameters there is no params element, and none reads back as no parameters; without a name
	// no name attribute.
	Reference<WorldNodeFlam3Variation> bare = makeVariation("", "linear", {});
	// The second argument is the indentation level: 1 puts one tab before the outer element and
	// two before its child.
	const std::string bare_xml = WorldTest::writeNode(*bare, 1);
	EXPECT_EQ(bare_xml, "\t<flam3_variation>\n\t\t<string name=\"variation_name\">linear</string>\n\t</flam3_variation>\n");
	WorldNodeFlam3Variation bare_read;
	WorldTest::readNode(bare_read, bare_xml);
	EXPECT_TRUE(bare_read.params.empty());
	EXPECT_EQ(bare_read.name, "");
}

TEST(WorldNodeFlam3VariationTest, ReaderTakesChildrenByTagAndPosition)
{
	// The first string child, whatever its name; the params from the first real on, every sibling element
	// whatever its tag, comments skipped.
	WorldNodeFlam3Variation v;
	WorldTest::readNode(v,
		"<flam3_variation><real name=\"stray\">1</real><string name=\"other\">linear</string><string>jitter</string>"
		"<params><int name=\"skipped\">3</int><real name=\"a\">1</real><!-- c --><vec2 name=\"b\">2</vec2></params>"
		"</flam3_variation>");
	EXPECT_EQ(v.variationName(), "linear");
	EXPECT_EQ(v.variation_name->name, "other");
	// Of the three elements in params, the int stands before the first real and is dropped, while
	// the vec2 stands after it and is read as a real. That leaves a and b.
	ASSERT_EQ(v.params.size(), 2u);
	EXPECT_EQ(v.params[0]->name, "a");
	EXPECT_EQ(v.params[1]->name, "b");
	EXPECT_EQ(v.params[1].downcast<WorldNodeReal>()->value, 2.0);
}

TEST(WorldNodeFlam3VariationTest, ReaderErrors)
{
	// Starts with the quote that closes the name, so a case can end in the bare name, as in 'x('
	// below.
	const std::string rule = "': a name must consist of letters, digits and '_' and not start with a digit.";
	// One case per way to fail: no string child, a parameter name that is no identifier, and a
	// value that is no number. The position in the first message is that of the flam3_variation
	// element, since there is no child to point at.
	const std::pair<const char*, std::string> cases[] = {
		{ "<flam3_variation name=\"v\">\n\t<params/>\n</flam3_variation>",
			"Missing string element with the variation's name (in element 'flam3_variation', around line 1, column 1)." },
		{ "<flam3_variation><string>linear</string><params><real name=\"x(\">1</real></params></flam3_variation>",
			"Invalid parameter name 'x(" + rule },
		{ "<flam3_variation><string>linear</string><params><real name=\"linear\">one</real></params></flam3_variation>",
			"Failed to convert 'one' to a double." },
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.first);
		WorldNodeFlam3Variation v;
		EXPECT_EQ(WorldTest::readError(v, c.first), c.second);
	}

	// A variation name that is not an identifier is read as it is; a build finds no definition of that name.
	for(const char* name : { "a b", "", "x);evil(" })
	{
		WorldNodeFlam3Variation v;
		EXPECT_EQ(WorldTest::readError(v, "<flam3_variation><string>" + std::string(name) + "</string></flam3_variation>"), "<no exception>");
		EXPECT_EQ(v.variationName(), name);
		OpenCLSourceBuilder builder = makeBuilder(false, true);
		// The lookup error goes to standard output, so capturing has to start before the emission.
		// GetCapturedStdout ends the capture, which lets the next pass of the loop start its own.
		testing::internal::CaptureStdout();
		EXPECT_EQ(v.emitOpenCLCode(builder), "");
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: could not find required transform '" + std::string(name) + "'.\n");
		// A failed lookup adds no text, so a name with blanks or brackets does not end up in the
		// generated source.
		EXPECT_EQ(builder.source, "");
	}
}

TEST(WorldNodeFlam3VariationTest, CloneAndSubtree)
{
	Reference<WorldNodeFlam3Variation> v = makeVariation("Jitter", "jitter", { { "jitter", 0.75 }, { "jitter_amount", -2 } });
	Reference<WorldNodeFlam3Variation> copy = v->clone().downcast<WorldNodeFlam3Variation>();
	EXPECT_EQ(WorldTest::writeNode(*copy), jitter_xml);
	// A parameter and the variation name are separate child nodes, so one of each is changed in
	// the copy to show that neither is shared with the original.
	copy->params[0].downcast<WorldNodeReal>()->value = 5;
	copy->variation_name->value = "linear";
	EXPECT_EQ(v->params[0].downcast<WorldNodeReal>()->value, 0.75);
	EXPECT_EQ(v->variationName(), "jitter");
	// The second parameter was not changed, so its independence has to be checked by address.
	EXPECT_NE(copy->params[1].getPointer(), v->params[1].getPointer());

	std::vector<WorldNode*> subtree;
	v->getSubtree(subtree);
	// The order is part of the expectation: the node itself, then the name, then the parameters as
	// they stand in params.
	EXPECT_EQ(subtree, (std::vector<WorldNode*>{ v.getPointer(), v->variation_name.getPointer(), v->params[0].getPointer(),
						   v->params[1].getPointer() }));
	EXPECT_EQ(v->getType(), 10);
	EXPECT_EQ(v->typeName(), "flam3_variation");
}

TEST(WorldNodeFlam3VariationTest, EmissionMatchesTheGoldenText)
{
	for(const bool use_double : { false, true })
	{
		SCOPED_TRACE(use_double ? "double" : "float");
		OpenCLSourceBuilder builder = makeBuilder(use_double, true);
		// The builder starts from values other than zero to show that names and offsets come from
		// its state. The golden files are compared as a whole and contain these numbers, so other
		// start values need other files.
		builder.function_counter = 3;
		builder.dynamic_float_counter = 10;
		builder.static_float_values.push_back(7.f);

		Reference<WorldNodeFlam3Variation> v = makeVariation("Jitter", "jitter", { { "jitter", 0.75 }, { "jitter_amount", -2 } });
		EXPECT_EQ(v->emitOpenCLCode(builder), "jitter_eval_3");
		EXPECT_EQ(builder.source, WorldTest::readDataFile(use_double ? "variation_jitter_double.cl" : "variation_jitter_float.cl"));

		// One number serves the whole variation: jitter_init_3 and jitter_eval_3 are both made
		// while the counter moves from 3 to 4.
		EXPECT_EQ(builder.function_counter, 4u);
		// The init result has two fields, w and a, and each takes one dynamic slot: 10 + 2 = 12.
		EXPECT_EQ(builder.dynamic_float_counter, 12u);
		// The two parameter values follow the 7 that was there before. They are stored as floats
		// in the double pass too.
		EXPECT_EQ(builder.static_float_values, (std::vector<float>{ 7.f, 0.75f, -2.f }));
		EXPECT_EQ(builder.init_function_names, (std::vector<std::string>{ "jitter_init_3" }));
		EXPECT_EQ(builder.init_result_structs, (std::set<std::string>{ "jitter_init_result" }));
		EXPECT_FALSE(builder.need_crackle_internal);
		EXPECT_FALSE(builder.need_crackle_old_internal);

		ASSERT_EQ(builder.virel_sources.size(), 2u);
		EXPECT_EQ(builder.virel_sources[0]->name(), "jitter_init_3 buffer");
		// The result struct leads the buffer of the init function, ahead of the function that
		// returns it.
		EXPECT_EQ(builder.virel_sources[0]->source(),
			"struct jitter_init_result\n{\nreal w, \nreal a\n}\n"
			"def jitter_init_3_virel(real jitter, real jitter_amount) jitter_init_result :\n"
			"\tjitter_init_result(jitter, jitter * jitter_amount)\n");
		EXPECT_EQ(builder.virel_sources[1]->name(), "jitter_eval_3 buffer");
		// The arguments are the point, then the fields of the init result in struct order, then
		// the random inputs. The call searched for below passes them in the same order.
		EXPECT_EQ(builder.virel_sources[1]->source(),
			"def jitter_eval_3_virel(vec2 p_in, real w, real a, real unit_rnd_0, real unit_rnd_1, real gauss_rnd_0) vec2 :\n"
			"\tp_in * w + vec2(unit_rnd_0 + unit_rnd_1, gauss_rnd_0) * a");

		// The functions that the OpenCL text calls are the compiled names of the entry signatures.
		ASSERT_EQ(builder.virel_entry_sigs.size(), 2u);
		const std::string r = use_double ? "double" : "float";
		// In the signatures real has become the concrete type of the pass, while vec2 keeps its
		// name in both.
		EXPECT_EQ(builder.virel_entry_sigs[0].toString(), "jitter_init_3_virel(" + r + ", " + r + ")");
		EXPECT_EQ(builder.virel_entry_sigs[1].toString(),
			"jitter_eval_3_virel(vec2, " + r + ", " + r + ", " + r + ", " + r + ", " + r + ")");
		// Ties the two outputs together: the OpenCL text has to call exactly the symbol that the
		// entry signature yields, or the call would name a function that does not exist.
		EXPECT_NE(builder.source.find(builder.virel_entry_sigs[0].symbolName() + "(jitter, jitter_amount);"), std::string::npos);
		EXPECT_NE(builder.source.find(builder.virel_entry_sigs[1].symbolName() + "(&p_in, w, a, unit_rnd_0, unit_rnd_1, gauss_rnd_0).v;"),
			std::string::npos);
	}
}

TEST(WorldNodeFlam3VariationTest, TwoVariationsOfOneTypeShareTheirStructure)
{
	OpenCLSourceBuilder builder = makeBuilder(false, true);
	Reference<WorldNodeFlam3Variation> a = makeVariation("", "linear", { { "linear", 1 } });
	Reference<WorldNodeFlam3Variation> b = makeVariation("", "linear", { { "linear", 2 } });
	EXPECT_EQ(a->emitOpenCLCode(builder), "linear_eval_0");
	EXPECT_EQ(b->emitOpenCLCode(builder), "linear_eval_1");
	// Two buffers per variation, init before eval, so indices 0 and 2 below are the init buffers
	// of a and b.
	ASSERT_EQ(builder.virel_sources.size(), 4u);
	// Searching backwards from position 0 can match at the start alone, which makes this a prefix
	// test.
	EXPECT_EQ(builder.virel_sources[0]->source().rfind("struct linear_init_result\n{\nreal w\n}\n", 0), 0u);
	// No struct in front this time: both variations return linear_init_result, and buffer 0 has
	// already defined it.
	EXPECT_EQ(builder.virel_sources[2]->source(), "def linear_init_1_virel(real linear) linear_init_result :\n\tlinear_init_result(linear)\n");
	// Each variation writes its w to a slot of its own, 0 for the first and 1 for the second, and
	// the second eval function reads slot 1 back.
	EXPECT_NE(builder.source.find("\tdynamic_float_data[0] = (float)init_result.w;"), std::string::npos);
	EXPECT_NE(builder.source.find("\tdynamic_float_data[1] = (float)init_result.w;"), std::string::npos);
	EXPECT_NE(builder.source.find("\tconst real w = dynamic_float_data[1];"), std::string::npos);
	EXPECT_EQ(builder.init_function_names, (std::vector<std::string>{ "linear_init_0", "linear_init_1" }));
	EXPECT_EQ(builder.dynamic_float_counter, 2u);
}

TEST(WorldNodeFlam3VariationTest, EmissionWithoutTextAllocatesTheSame)
{
	// The two builders differ in emit_text alone, so a difference in the counters or lists below
	// can come from nothing else.
	OpenCLSourceBuilder on = makeBuilder(false, true);
	OpenCLSourceBuilder off = makeBuilder(false, false);
	for(OpenCLSourceBuilder* builder : { &on, &off })
	{
		Reference<WorldNodeFlam3Variation> j = makeVariation("", "jitter", { { "jitter", 1 }, { "jitter_amount", 2 } });
		Reference<WorldNodeFlam3Variation> c = makeVariation("", "crackly", { { "crackly", 1 } });
		EXPECT_EQ(j->emitOpenCLCode(*builder), "jitter_eval_0");
		EXPECT_EQ(c->emitOpenCLCode(*builder), "crackly_eval_1");
	}
	EXPECT_EQ(off.source, "");
	EXPECT_NE(on.source, "");
	// Equal counters and values mean that what a run without text collects lines up with the
	// indices in the text of a full run over the same nodes.
	EXPECT_EQ(off.function_counter, on.function_counter);
	EXPECT_EQ(off.dynamic_float_counter, on.dynamic_float_counter);
	EXPECT_EQ(off.static_float_values, on.static_float_values);
	EXPECT_EQ(off.init_function_names, on.init_function_names);
	EXPECT_EQ(off.init_result_structs, on.init_result_structs);
	// For the Virel buffers and signatures the number is compared, not the content.
	EXPECT_EQ(off.virel_sources.size(), on.virel_sources.size());
	EXPECT_EQ(off.virel_entry_sigs.size(), on.virel_entry_sigs.size());
	// crackly asks for the old variant alone, and the flag is set although no text is produced.
	EXPECT_FALSE(off.need_crackle_internal);
	EXPECT_TRUE(off.need_crackle_old_internal);
}

TEST(WorldNodeFlam3VariationTest, DefinitionWithoutInitText)
{
	OpenCLSourceBuilder builder = makeBuilder(false, true);
	Reference<WorldNodeFlam3Variation> v = makeVariation("", "noinit", { { "noinit", 0.5 } });
	EXPECT_EQ(v->emitOpenCLCode(builder), "noinit_eval_0");
	// Without an init step there are no fields to load from dynamic_float_data, so the eval
	// function passes just the point on.
	EXPECT_EQ(builder.source,
		"vec2r noinit_eval_0(const vec2r p_in, " + getKernelParamDeclaration() + ")\n"
		"{\n"
		"\tconst uint base_dim = thread_data->d;\n"
		"\tthread_data->d = base_dim + 0;\n"
		"\treturn noinit_eval_0_virel_vec2_(&p_in).v;\n"
		"}\n"
		"\n");
	EXPECT_EQ(builder.static_float_values, (std::vector<float>{ 0.5f })); // The parameters are still emitted.
	EXPECT_TRUE(builder.init_function_names.empty());
	EXPECT_TRUE(builder.init_result_structs.empty());
	ASSERT_EQ(builder.virel_sources.size(), 1u);
	EXPECT_EQ(builder.virel_sources[0]->name(), "noinit_eval_0 buffer");
	// The symbol is the function name followed by the argument types, joined with underscores:
	// noinit_eval_0_virel(vec2) gives noinit_eval_0_virel_vec2_.
	EXPECT_EQ(builder.virel_entry_sigs[0].symbolName(), "noinit_eval_0_virel_vec2_");
}

TEST(WorldNodeFlam3VariationTest, MissingDefinitionAndMissingParameters)
{
	OpenCLSourceBuilder builder = makeBuilder(false, true);
	Reference<WorldNodeFlam3Variation> v = makeVariation("", "nowhere", { { "nowhere", 1 } });
	testing::internal::CaptureStdout();
	const std::string result = v->emitOpenCLCode(builder);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: could not find required transform 'nowhere'.\n");
	EXPECT_EQ(result, "");
	EXPECT_EQ(builder.source, "");
	// The failed lookup leaves the builder as it was, with no number used up and no parameter
	// value stored.
	EXPECT_EQ(builder.function_counter, 0u);
	EXPECT_TRUE(builder.static_float_values.empty());

	// Too few parameters raise an exception, unlike the unknown definition above, which prints an
	// error and returns an empty name.
	Reference<WorldNodeFlam3Variation> short_params = makeVariation("J", "jitter", { { "jitter", 1 } });
	EXPECT_EQ(WorldTest::thrownMessage([&]() { short_params->emitOpenCLCode(builder); }),
		"Variation 'J' of transform 'jitter' has 1 parameters; its definition has 2 inputs.");
}

TEST(WorldNodeFlam3VariationTest, EmittedVirelOfTheShippedLibraryParses)
{
	// Every definition of the shipped library, emitted twice into one builder as a world would use it, parses
	// together with the standard library in both precisions.
	const TransformRegistryRef library = new TransformRegistry(std::string(NEBULITH_SOURCE_DIR) + "/data/standard_transforms.xml");
	// With an empty library the loops below would have no definition to check.
	ASSERT_GT(library->numDefinitions(), 0u);
	for(const bool use_double : { false, true })
	{
		SCOPED_TRACE(use_double ? "double" : "float");
		OpenCLSourceBuilder builder(library.getPointer(), use_double, true);
		// The second round emits each definition again under a new number, which covers structs
		// that are already defined when their variation comes up.
		for(int copy = 0; copy < 2; ++copy)
			for(const WorldNodeTransformDefRef& def : library->definitions_in_file_order)
			{
				Reference<WorldNodeFlam3Variation> v = new WorldNodeFlam3Variation(def->name);
				v->variation_name = new WorldNodeString("variation_name", def->name);
				// Clones, so that a variation shares no parameter node with the definition or with
				// the other round.
				for(const WorldNodeRef& input : def->input_params->children)
					v->params.push_back(input->clone());
				// Has to be read before the emission, which advances the counter.
				const std::string expected_name = def->name + "_eval_" + std::to_string(builder.function_counter);
				EXPECT_EQ(v->emitOpenCLCode(builder), expected_name);
			}
		EXPECT_TRUE(builder.need_crackle_internal);
		EXPECT_TRUE(builder.need_crackle_old_internal);

		Virel::LangParser parser(use_double, use_double);
		// These containers and the counter live across the whole loop, so a buffer can use structs
		// from buffers parsed before it.
		Virel::StructureTypeMap structure_types;
		std::vector<Reference<Virel::StructureType>> structures;
		uint32_t order_num = 0;
		std::vector<Virel::SourceBufferRef> buffers = { Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt") };
		// Standard library first, then the builder's buffers in emission order. A repeated
		// variation depends on the struct in an earlier buffer, so the order must stay.
		buffers.insert(buffers.end(), builder.virel_sources.begin(), builder.virel_sources.end());
		for(const Virel::SourceBufferRef& buffer : buffers)
		{
			SCOPED_TRACE(buffer->name());
			// Caught per buffer: one that fails is reported with its name and position, and the
			// loop goes on to the next.
			try
			{
				std::vector<Virel::TokenRef> tokens;
				Virel::Lexer::process(buffer, tokens);
				parser.parseBuffer(tokens, buffer, structure_types, structures, order_num);
			}
			catch(Virel::BaseException& e)
			{
				ADD_FAILURE() << e.messageWithPosition();
			}
		}
	}
}
