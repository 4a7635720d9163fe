// Checks of the shipped transform library data/standard_transforms.xml: every init and eval text parses
// together with the standard library when wrapped as the CPU code generator and the OpenCL variation emitter
// wrap it; and, without a compiler, the parameter lists that other code builds by position, the names that end
// up in generated source, the random-number names of the eval texts and the shape of the init texts.
// Type checking of the texts waits for the compiler. The file is read with TinyXML directly.

#include "lang/ast/BufferRoot.h"
#include "lang/frontend/BaseException.h"
#include "lang/frontend/LangParser.h"
#include "lang/frontend/Lexer.h"
#include "lang/frontend/SourceBuffer.h"
#include "lang/frontend/Token.h"
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

struct TransformDefText
{
	std::string name;
	std::vector<std::string> inputs;
	std::vector<std::string> internals;
	std::string init_text;
	std::string eval_text;
	int num_unit_randoms = 0;
	int num_gauss_randoms = 0;
};

const char* libraryPath() { return NEBULITH_SOURCE_DIR "/data/standard_transforms.xml"; }

const TiXmlElement* findNamedChild(const TiXmlElement& parent, const char* tag, const std::string& name)
{
	for(const TiXmlElement* e = parent.FirstChildElement(tag); e; e = e->NextSiblingElement(tag))
	{
		const char* n = e->Attribute("name");
		if(n && name == n)
			return e;
	}
	return nullptr;
}

std::vector<std::string> paramNames(const TiXmlElement& def, const char* list_name)
{
	std::vector<std::string> names;
	const TiXmlElement* list = findNamedChild(def, "node", list_name);
	if(!list)
		return names;
	for(const TiXmlElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement())
		names.push_back(e->Attribute("name") ? e->Attribute("name") : "");
	return names;
}

std::string stringChild(const TiXmlElement& def, const char* name)
{
	const TiXmlElement* e = findNamedChild(def, "string", name);
	return (e && e->GetText()) ? e->GetText() : "";
}

int intChild(const TiXmlElement& def, const char* name)
{
	const TiXmlElement* e = findNamedChild(def, "int", name);
	return (e && e->GetText()) ? std::stoi(e->GetText()) : 0;
}

// Reads every definition as the library loader does: from the root's first transform_def on, every
// following sibling element. `condense` sets TinyXML's global white-space condensing for the read.
std::vector<TransformDefText> readLibrary(bool condense)
{
	const bool was_condensed = TiXmlBase::IsWhiteSpaceCondensed();
	TiXmlBase::SetCondenseWhiteSpace(condense);
	TiXmlDocument doc(libraryPath());
	const bool loaded = doc.LoadFile();
	TiXmlBase::SetCondenseWhiteSpace(was_condensed);
	if(!loaded)
	{
		ADD_FAILURE() << "XML error in " << libraryPath() << ": " << doc.ErrorDesc() << " at line " << doc.ErrorRow()
			<< ", col " << doc.ErrorCol();
		return {};
	}

	std::vector<TransformDefText> defs;
	const TiXmlElement* root = doc.RootElement();
	if(!root)
		return defs;
	for(const TiXmlElement* e = root->FirstChildElement("transform_def"); e; e = e->NextSiblingElement())
	{
		TransformDefText d;
		d.name = e->Attribute("name") ? e->Attribute("name") : "";
		d.inputs = paramNames(*e, "input_params");
		d.internals = paramNames(*e, "internal_params");
		d.init_text = stringChild(*e, "virel_init_function");
		d.eval_text = stringChild(*e, "virel_eval_function");
		d.num_unit_randoms = intChild(*e, "num_unit_randoms");
		d.num_gauss_randoms = intChild(*e, "num_gauss_randoms");
		defs.push_back(d);
	}
	return defs;
}

const std::vector<TransformDefText>& library()
{
	static const std::vector<TransformDefText> defs = readLibrary(true);
	return defs;
}

const TransformDefText* findDef(const std::string& name)
{
	for(const TransformDefText& d : library())
		if(d.name == name)
			return &d;
	return nullptr;
}

bool isPlainIdentifier(const std::string& s)
{
	if(s.empty() || (s[0] >= '0' && s[0] <= '9'))
		return false;
	for(char c : s)
		if(!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
			return false;
	return true;
}

struct LexedText
{
	std::string text;
	std::vector<Virel::TokenRef> tokens;
};

LexedText lex(const std::string& name, const std::string& text)
{
	LexedText result;
	result.text = text;
	Virel::SourceBufferRef buffer = new Virel::SourceBuffer(name, text);
	try
	{
		Virel::Lexer::process(buffer, result.tokens);
	}
	catch(Virel::BaseException& e)
	{
		ADD_FAILURE() << "lexing " << name << ": " << e.messageWithPosition();
	}
	return result;
}

const std::string& identifierText(const Virel::TokenRef& t) { return static_cast<const Virel::IdentifierToken*>(t.getPointer())->text; }

bool isIdentifier(const LexedText& lexed, size_t i) { return i < lexed.tokens.size() && lexed.tokens[i]->type == Virel::IDENTIFIER_TOKEN; }

// Names that the text uses as identifiers.
std::set<std::string> identifiersOf(const LexedText& lexed)
{
	std::set<std::string> names;
	for(size_t i = 0; i < lexed.tokens.size(); ++i)
		if(isIdentifier(lexed, i))
			names.insert(identifierText(lexed.tokens[i]));
	return names;
}

// Names that the text calls in the form name(...), which the binder resolves against local names first.
std::set<std::string> calledNamesOf(const LexedText& lexed)
{
	std::set<std::string> names;
	for(size_t i = 0; i + 1 < lexed.tokens.size(); ++i)
		if(isIdentifier(lexed, i) && lexed.tokens[i + 1]->type == Virel::OPEN_PARENTHESIS_TOKEN)
			names.insert(identifierText(lexed.tokens[i]));
	return names;
}

// The indices k of the names prefix + k that the text uses.
std::set<int> randomIndicesOf(const LexedText& lexed, const std::string& prefix)
{
	std::set<int> indices;
	for(const std::string& name : identifiersOf(lexed))
		if(name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size()
			&& name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
			indices.insert(std::stoi(name.substr(prefix.size())));
	return indices;
}

std::set<int> range(int n)
{
	std::set<int> r;
	for(int i = 0; i < n; ++i)
		r.insert(i);
	return r;
}

// One generated program: source buffers parsed in order with one structure map and order counter, as the
// virtual machine's source loading does. Returns the first error's message with its position, or "".
std::string parseProgram(const std::vector<Virel::SourceBufferRef>& buffers, bool real_is_double)
{
	Virel::LangParser parser(real_is_double, real_is_double);
	Virel::StructureTypeMap structure_types;
	std::vector<Reference<Virel::StructureType>> structures;
	uint32_t order_num = 0;
	try
	{
		for(const Virel::SourceBufferRef& buffer : buffers)
		{
			std::vector<Virel::TokenRef> tokens;
			Virel::Lexer::process(buffer, tokens);
			parser.parseBuffer(tokens, buffer, structure_types, structures, order_num);
		}
	}
	catch(Virel::BaseException& e)
	{
		return e.messageWithPosition();
	}
	return "";
}

std::vector<Virel::SourceBufferRef> librarySources(bool cpu)
{
	std::vector<Virel::SourceBufferRef> buffers = { Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt") };
	if(cpu)
		buffers.push_back(new Virel::SourceBuffer("fmod buffer", "def fmod(real x, real y) real : _frem_(x, y)"));
	return buffers;
}

// The CPU code generator's text for one variation instance: the init-result structure, then the init and eval
// functions whose bodies are the definition's texts after a let block of the bindings in scope.
std::string cpuVariationSource(const TransformDefText& d, int iterator, int variation)
{
	const std::string base = "xf" + std::to_string(iterator) + "_var" + std::to_string(variation);
	std::string s = "struct " + d.name + "_init_result { ";
	for(size_t i = 0; i < d.internals.size(); ++i)
		s += "real " + d.internals[i] + (i + 1 < d.internals.size() ? ", " : " ");
	s += "}\n";

	s += "def " + base + "_init(real time, array<real, 65536> input_real_data) " + d.name + "_init_result :\n\tlet\n";
	for(size_t i = 0; i < d.inputs.size(); ++i)
		s += "\t\t" + (d.inputs[i] == "log" ? std::string("log_") : d.inputs[i]) + " = real" + std::to_string(i) + "_eval(time, input_real_data)\n";
	s += "\tin\n" + d.init_text + "\n";

	s += "def " + base + "_eval(vec2 p_in, array<real, 65536> internal_real_data, array<real, 64> unit_rnd, array<real, 64> gauss_rnd) vec2 :\n\tlet\n";
	for(size_t k = 0; k < d.internals.size(); ++k)
		s += "\t\t" + d.internals[k] + " = (internal_real_data[" + std::to_string(k) + "])\n";
	for(int j = 0; j < d.num_unit_randoms; ++j)
		s += "\t\tunit_rnd_" + std::to_string(j) + " = unit_rnd[" + std::to_string(j) + "]\n";
	for(int j = 0; j < d.num_gauss_randoms; ++j)
		s += "\t\tgauss_rnd_" + std::to_string(j) + " = gauss_rnd[" + std::to_string(j) + "]\n";
	s += "\tin\n" + d.eval_text + "\n";
	return s;
}

// The parameter functions that the CPU init functions call, real0_eval ... real(n-1)_eval.
std::string cpuParameterSource(size_t n)
{
	std::string s;
	for(size_t i = 0; i < n; ++i)
		s += "def real" + std::to_string(i) + "_eval(real time, array<real, 65536> input_real_data) real : (input_real_data[" + std::to_string(i) + "])\n";
	return s;
}

// The OpenCL variation emitter's Virel texts: a buffer with the structure and an init function that takes the
// inputs as arguments, and a buffer with an eval function that takes the point, the internal values and the
// random numbers; each body stands one tab after its head.
std::string openCLInitSource(const TransformDefText& d, int n)
{
	std::string s = "struct " + d.name + "_init_result\n{\n";
	for(size_t i = 0; i < d.internals.size(); ++i)
		s += "real " + d.internals[i] + (i + 1 < d.internals.size() ? ", " : "") + "\n";
	s += "}\n";
	s += "def " + d.name + "_init_" + std::to_string(n) + "_virel(";
	for(size_t i = 0; i < d.inputs.size(); ++i)
		s += (i ? ", real " : "real ") + d.inputs[i];
	s += ") " + d.name + "_init_result :\n\t" + d.init_text + "\n";
	return s;
}

std::string openCLEvalSource(const TransformDefText& d, int n)
{
	std::string s = "def " + d.name + "_eval_" + std::to_string(n) + "_virel(vec2 p_in";
	for(const std::string& q : d.internals)
		s += ", real " + q;
	for(int i = 0; i < d.num_unit_randoms; ++i)
		s += ", real unit_rnd_" + std::to_string(i);
	for(int j = 0; j < d.num_gauss_randoms; ++j)
		s += ", real gauss_rnd_" + std::to_string(j);
	s += ") vec2 :\n\t" + d.eval_text;
	return s;
}

} // namespace

TEST(TransformTextsTest, DefinitionsNamedElsewhereHaveTheirInputsInOrder)
{
	// The random presets, the flam3 importer and the code generators build or pair the parameters of these
	// definitions by position, so the lists must be exactly these.
	const std::map<std::string, std::vector<std::string>> expected = {
		{ "linear", { "linear" } },
		{ "spherical", { "spherical" } },
		{ "bubble", { "bubble" } },
		{ "horseshoe", { "horseshoe" } },
		{ "eyefish", { "eyefish" } },
		{ "sinusoidal", { "sinusoidal" } },
		{ "radial_gaussian", { "radial_gaussian", "radial_gaussian_angle" } },
		{ "curl", { "curl", "curl_c1", "curl_c2" } },
		{ "waves2", { "waves2", "waves2_scalex", "waves2_scaley", "waves2_freqx", "waves2_freqy" } },
		{ "coth_spiral", { "coth_spiral", "coth_spiral_a" } },
		{ "mobius", { "mobius", "Re_A", "Im_A", "Re_B", "Im_B", "Re_C", "Im_C", "Re_D", "Im_D" } },
		{ "pre_blur", { "pre_blur" } },
		{ "gaussian", { "gaussian" } },
		{ "log", { "log_" } },
		{ "crackle", { "crackle", "crackle_cellsize", "crackle_power", "crackle_distort", "crackle_scale", "crackle_z" } },
		{ "crackle_old", { "crackle_old", "crackle_old_cellsize", "crackle_old_power", "crackle_old_distort", "crackle_old_scale",
			"crackle_old_z" } },
	};
	for(const auto& entry : expected)
	{
		const TransformDefText* d = findDef(entry.first);
		ASSERT_NE(d, nullptr) << entry.first;
		EXPECT_EQ(d->inputs, entry.second) << entry.first;
	}
}

TEST(TransformTextsTest, NamesArePlainUniqueIdentifiers)
{
	ASSERT_FALSE(library().empty());
	std::set<std::string> def_names;
	for(const TransformDefText& d : library())
	{
		SCOPED_TRACE(d.name);
		EXPECT_TRUE(isPlainIdentifier(d.name));
		EXPECT_TRUE(def_names.insert(d.name).second) << "a second definition of a name replaces the first";

		// Every definition carries its weight under its own name; "log" spells it "log_" so that the
		// generated binding does not hide the built-in log.
		const std::string weight = d.name == "log" ? "log_" : d.name;
		EXPECT_NE(std::find(d.inputs.begin(), d.inputs.end(), weight), d.inputs.end());

		std::set<std::string> seen;
		for(const std::string& p : d.inputs)
		{
			EXPECT_TRUE(isPlainIdentifier(p)) << p;
			EXPECT_NE(p, "log") << "the code generator rebinds a parameter named log as log_";
			EXPECT_TRUE(seen.insert(p).second) << "duplicate input " << p;
		}
		seen.clear();
		for(const std::string& q : d.internals)
		{
			EXPECT_TRUE(isPlainIdentifier(q)) << q;
			EXPECT_TRUE(seen.insert(q).second) << "duplicate internal value " << q;
			// The eval function's own arguments and bindings.
			EXPECT_TRUE(q != "p_in" && q != "internal_real_data" && q != "unit_rnd" && q != "gauss_rnd") << q;
			EXPECT_NE(q.compare(0, 9, "unit_rnd_"), 0) << q;
			EXPECT_NE(q.compare(0, 10, "gauss_rnd_"), 0) << q;
		}
	}
}

TEST(TransformTextsTest, TextsDoNotCallNamesThatTheirBindingsHide)
{
	// A call f(...) of a name that a let binding of the wrapper holds is taken as a call of that local value.
	for(const TransformDefText& d : library())
	{
		SCOPED_TRACE(d.name);
		const std::set<std::string> init_calls = calledNamesOf(lex(d.name + " init", d.init_text));
		for(const std::string& p : d.inputs)
			EXPECT_EQ(init_calls.count(p), 0u) << p;
		const std::set<std::string> eval_calls = calledNamesOf(lex(d.name + " eval", d.eval_text));
		for(const std::string& q : d.internals)
			EXPECT_EQ(eval_calls.count(q), 0u) << q;
	}
}

TEST(TransformTextsTest, EvalTextsUseExactlyTheirRandomNumbers)
{
	for(const TransformDefText& d : library())
	{
		SCOPED_TRACE(d.name);
		EXPECT_GE(d.num_unit_randoms, 0);
		EXPECT_GE(d.num_gauss_randoms, 0);
		const LexedText eval = lex(d.name + " eval", d.eval_text);
		EXPECT_EQ(randomIndicesOf(eval, "unit_rnd_"), range(d.num_unit_randoms));
		EXPECT_EQ(randomIndicesOf(eval, "gauss_rnd_"), range(d.num_gauss_randoms));

		// Neither the point nor the random numbers are in scope of the init text.
		const std::set<std::string> init_names = identifiersOf(lex(d.name + " init", d.init_text));
		EXPECT_EQ(init_names.count("p_in"), 0u);
		EXPECT_TRUE(randomIndicesOf(lex(d.name + " init", d.init_text), "unit_rnd_").empty());
		EXPECT_TRUE(randomIndicesOf(lex(d.name + " init", d.init_text), "gauss_rnd_").empty());
	}
}

TEST(TransformTextsTest, InitTextsBuildTheirResultWithOneValuePerInternal)
{
	// Form: name_init_result(v0, ..., vn-1) with one top-level argument per internal value, in field order.
	for(const TransformDefText& d : library())
	{
		SCOPED_TRACE(d.name);
		const LexedText init = lex(d.name + " init", d.init_text);
		ASSERT_GE(init.tokens.size(), 3u);
		ASSERT_TRUE(isIdentifier(init, 0));
		EXPECT_EQ(identifierText(init.tokens[0]), d.name + "_init_result");
		ASSERT_EQ(init.tokens[1]->type, (uint32_t)Virel::OPEN_PARENTHESIS_TOKEN);
		EXPECT_EQ(init.tokens.back()->type, (uint32_t)Virel::CLOSE_PARENTHESIS_TOKEN);

		// Top-level commas between the outer parentheses; the closing one must be the last token.
		int depth = 1;
		size_t commas = 0;
		for(size_t i = 2; i < init.tokens.size(); ++i)
		{
			const uint32_t t = init.tokens[i]->type;
			if(t == Virel::OPEN_PARENTHESIS_TOKEN || t == Virel::OPEN_SQUARE_BRACKET_TOKEN)
				++depth;
			else if(t == Virel::CLOSE_PARENTHESIS_TOKEN || t == Virel::CLOSE_SQUARE_BRACKET_TOKEN)
			{
				--depth;
				EXPECT_TRUE(depth > 0 || i + 1 == init.tokens.size()) << "text goes on after the result";
			}
			else if(t == Virel::COMMA_TOKEN && depth == 1)
				++commas;
		}
		const size_t args = init.tokens.size() == 3 ? 0 : commas + 1;
		EXPECT_EQ(args, d.internals.size());
	}
}

TEST(TransformTextsTest, CrackleTextsCallTheirNatives)
{
	// The OpenCL build links in each native only when an eval text names it.
	const TransformDefText* crackle = findDef("crackle");
	const TransformDefText* crackle_old = findDef("crackle_old");
	ASSERT_TRUE(crackle && crackle_old);
	EXPECT_EQ(calledNamesOf(lex("crackle", crackle->eval_text)), std::set<std::string>({ "crackle_internal" }));
	EXPECT_EQ(calledNamesOf(lex("crackle_old", crackle_old->eval_text)), std::set<std::string>({ "crackle_old_internal" }));
}

TEST(TransformTextsTest, TextsParseAsTheCpuGeneratorWrapsThem)
{
	// The library loader reads with white space condensed, which joins each text into one line; the texts
	// must read the same without it.
	for(bool condense : { true, false })
	{
		const std::vector<TransformDefText> defs = readLibrary(condense);
		ASSERT_FALSE(defs.empty());
		size_t max_inputs = 0;
		for(const TransformDefText& d : defs)
			max_inputs = std::max(max_inputs, d.inputs.size());

		for(const TransformDefText& d : defs)
		{
			SCOPED_TRACE(d.name + (condense ? " (condensed)" : ""));
			std::vector<Virel::SourceBufferRef> buffers = librarySources(true);
			buffers.push_back(new Virel::SourceBuffer("Transform", cpuParameterSource(max_inputs) + cpuVariationSource(d, 0, 0)));
			EXPECT_EQ(parseProgram(buffers, true), "");
		}

		// A world using every definition once: one structure per definition in one program.
		std::vector<Virel::SourceBufferRef> buffers = librarySources(true);
		std::string all = cpuParameterSource(max_inputs);
		for(size_t i = 0; i < defs.size(); ++i)
			all += cpuVariationSource(defs[i], 0, (int)i);
		buffers.push_back(new Virel::SourceBuffer("Transform", all));
		EXPECT_EQ(parseProgram(buffers, true), "");
	}
}

TEST(TransformTextsTest, TextsParseAsTheOpenCLEmitterWrapsThem)
{
	const std::vector<TransformDefText>& defs = library();
	ASSERT_FALSE(defs.empty());
	for(bool real_is_double : { false, true })
	{
		for(size_t i = 0; i < defs.size(); ++i)
		{
			SCOPED_TRACE(defs[i].name + (real_is_double ? " (double)" : " (float)"));
			std::vector<Virel::SourceBufferRef> buffers = librarySources(false);
			const std::string n = std::to_string(i);
			buffers.push_back(new Virel::SourceBuffer(defs[i].name + "_init_" + n + " buffer", openCLInitSource(defs[i], (int)i)));
			buffers.push_back(new Virel::SourceBuffer(defs[i].name + "_eval_" + n + " buffer", openCLEvalSource(defs[i], (int)i)));
			EXPECT_EQ(parseProgram(buffers, real_is_double), "");
		}
	}
}
