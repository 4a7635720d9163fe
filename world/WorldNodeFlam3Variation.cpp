/*
 * Turns one use of a library transform definition into generated source, and loads, saves and
 * copies that use. Generation has two layers: Virel functions that hold the definition's text, and
 * OpenCL wrappers that gather the arguments and call them by their compiled names. The init
 * wrapper computes the internal parameters from the inputs and stores them in dynamic_float_data;
 * the eval wrapper reads those slots back whenever it maps a point. Function numbers and slots
 * come from counters in the shared builder, so the order of calls on one builder decides the
 * numbering.
 */
#include "world/WorldNodeFlam3Variation.h"

#include "lang/frontend/FunctionSignature.h"
#include "lang/frontend/SourceBuffer.h"
#include "lang/frontend/Type.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/TransformRegistry.h"
#include "world/WorldNames.h"
#include "world/WorldNodeReal.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeFlam3Variation::WorldNodeFlam3Variation(const std::string& name_) : WorldNode(name_) {}

WorldNodeFlam3Variation::~WorldNodeFlam3Variation()
{
	params.clear();
	variation_name.reset();
}

void WorldNodeFlam3Variation::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	nodes_out.push_back(this);
	if(variation_name.nonNull())
		variation_name->getSubtree(nodes_out);
	for(const WorldNodeRef& p : params)
		p->getSubtree(nodes_out);
}

WorldNodeRef WorldNodeFlam3Variation::clone() const
{
	Reference<WorldNodeFlam3Variation> copy = new WorldNodeFlam3Variation(name);
	if(variation_name.nonNull())
		copy->variation_name = variation_name->clone().downcast<WorldNodeString>();
	// The order must survive the copy, because parameters are matched to the definition's inputs
	// by position, not by name.
	for(const WorldNodeRef& p : params)
		copy->params.push_back(p->clone());
	return copy;
}

// The registry is not consulted here, so a wrong number of parameters goes unnoticed until
// emitOpenCLCode compares it with the definition. If a parameter throws, those read before it stay
// in params.
void WorldNodeFlam3Variation::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	const TiXmlElement* name_elem = elem.FirstChildElement("string");
	if(!name_elem)
		throw Lumerin::Exception(missingElementMessage("string element with the variation's name", elem));
	variation_name = new WorldNodeString("variation_name", std::string());
	// Any name is kept: a name that is not an identifier names no definition of the library, so a build reports it
	// as missing instead of pasting it into generated source, and the rest of the file still opens.
	variation_name->readXML(*name_elem, context);

	if(const TiXmlElement* params_elem = elem.FirstChildElement("params"))
	{
		for(const TiXmlElement* e = params_elem->FirstChildElement("real"); e; e = e->NextSiblingElement())
		{
			Reference<WorldNodeReal> param = new WorldNodeReal();
			param->readXML(*e, context);
			// The name is known only after readXML, so the check follows it; a bad name throws
			// before the parameter joins the list.
			checkPlainIdentifier(param->name, "parameter name");
			params.push_back(param);
		}
	}
}

void WorldNodeFlam3Variation::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<flam3_variation" << (name.empty() ? std::string() : nameAttributeText()) << ">\n";
	if(variation_name.nonNull())
		variation_name->writeXML(stream, depth + 1, context);
	// An empty list leaves the element out, which readXML takes as no parameters.
	if(!params.empty())
	{
		writeIndent(stream, depth + 1);
		stream << "<params>\n";
		for(const WorldNodeRef& p : params)
			p->writeXML(stream, depth + 2, context);
		writeIndent(stream, depth + 1);
		stream << "</params>\n";
	}
	writeIndent(stream, depth);
	stream << "</flam3_variation>\n";
}

const std::string& WorldNodeFlam3Variation::variationName() const
{
	// The method returns a reference, so the null case needs a string that outlives the call.
	// Otherwise the reference points into the variation_name node and is good only as long as that
	// node lives.
	static const std::string empty;
	return variation_name.nonNull() ? variation_name->value : empty;
}

std::string WorldNodeFlam3Variation::emitOpenCLCode(OpenCLSourceBuilder& builder)
{
	const std::string& v = variationName();
	// The identifier test comes before the lookup because the name is pasted into function and
	// struct names below. A failure returns before any counter moves or any text reaches the
	// builder.
	const WorldNodeTransformDef* def = builder.transform_registry && isPlainIdentifier(v) ? builder.transform_registry->find(v) : nullptr;
	if(!def)
	{
		consolePrint("error: could not find required transform '" + v + "'.");
		return std::string();
	}

	const std::vector<WorldNodeRef>& inputs = def->input_params->children;
	const std::vector<WorldNodeRef>& internals = def->internal_params->children;
	// Fewer parameters would make the init code index past the end of param_code. A surplus is
	// accepted: the extra parameters are emitted but not passed to init.
	if(params.size() < inputs.size())
		throw Lumerin::Exception("Variation '" + name + "' of transform '" + v + "' has " + toString((uint64_t)params.size()) +
								 " parameters; its definition has " + toString((uint64_t)inputs.size()) + " inputs.");

	// Parameters first: their curve functions and static slots precede this variation's functions.
	std::vector<std::string> param_code;
	for(const WorldNodeRef& p : params)
		param_code.push_back(p->emitOpenCLCode(builder));

	// The number n keeps two uses of one definition apart, while b is the first slot for this
	// use's internals. It is read after the parameters are emitted, as they may take slots
	// themselves. With b at 10 and three internals, init fills slots 10, 11 and 12 and eval reads
	// the same three, so no other slot may be claimed before the init loop.
	const uint64_t n = builder.function_counter++;
	const uint64_t b = builder.dynamic_float_counter;
	const int32_t num_unit = def->numUnitRandoms();
	const int32_t num_gauss = def->numGaussRandoms();

	const std::string init_name = v + "_init_" + toString(n);
	const std::string eval_name = v + "_eval_" + toString(n);
	const std::string result_struct = v + "_init_result";
	const std::string param_decl = getKernelParamDeclaration();

	const bool has_init = def->virel_init_function.nonNull();
	if(has_init)
	{
		std::string text;
		// The struct name carries no number, so all uses of a definition share one struct. The
		// insert succeeds only the first time, which keeps the struct from being defined twice.
		if(builder.init_result_structs.insert(result_struct).second)
		{
			text += "struct " + result_struct + "\n{\n";
			for(size_t j = 0; j < internals.size(); ++j)
				text += "real " + internals[j]->name + (j + 1 < internals.size() ? ", " : "") + "\n";
			text += "}\n";
		}
		text += "def " + init_name + "_virel(";
		std::vector<Virel::TypeRef> arg_types;
		for(size_t k = 0; k < inputs.size(); ++k)
		{
			text += (k > 0 ? ", real " : "real ") + inputs[k]->name;
			arg_types.push_back(builder.real_type);
		}
		text += ") " + result_struct + " :\n\t" + def->virel_init_function->value + "\n";
		// The types must follow the order of the parameters in the text above, since the signature
		// has to describe that very function.
		const Virel::FunctionSignature sig(init_name + "_virel", arg_types);
		builder.virel_entry_sigs.push_back(sig);
		builder.virel_sources.push_back(new Virel::SourceBuffer(init_name + " buffer", text));

		builder.appendLine("void " + init_name + "(" + param_decl + ")");
		builder.appendLine("{");
		std::string call_suffix, call_args;
		for(size_t k = 0; k < inputs.size(); ++k)
		{
			// The k-th expression is bound to the k-th input's name. The suffix gains one
			// real_suffix per argument, so two inputs append it twice.
			builder.appendLine("\tconst real " + inputs[k]->name + " = " + param_code[k] + ";");
			call_suffix += builder.real_suffix;
			call_args += (k > 0 ? ", " : "") + inputs[k]->name;
		}
		// The compiled name of a function without arguments is its symbol name, "name" followed by "__".
		if(inputs.empty())
			call_suffix = "__";
		builder.appendLine("\tconst " + result_struct + " init_result = " + init_name + "_virel" + call_suffix + "(" + call_args + ");");
		for(const WorldNodeRef& q : internals)
		{
			// Slots are claimed in the order of internals, the order in which eval reads them. The
			// value is narrowed to float for storage.
			const uint64_t s = builder.dynamic_float_counter++;
			builder.appendLine("\tdynamic_float_data[" + toString(s) + "] = (float)init_result." + q->name + ";");
		}
		builder.appendLine("}");
		builder.appendLine("");
		builder.init_function_names.push_back(init_name);
	}

	const bool has_eval = def->virel_eval_function.nonNull();
	if(has_eval)
	{
		const std::string& eval_text = def->virel_eval_function->value;
		// This fixes the parameter order: point, internals, unit randoms, gaussian randoms. The
		// signature, the name suffix and the arguments of the call at the end must all keep to it.
		std::string text = "def " + eval_name + "_virel(vec2 p_in";
		std::vector<Virel::TypeRef> arg_types{ builder.vec2_type };
		for(const WorldNodeRef& q : internals)
		{
			text += ", real " + q->name;
			arg_types.push_back(builder.real_type);
		}
		for(int32_t i = 0; i < num_unit; ++i)
		{
			text += ", real unit_rnd_" + toString(i);
			arg_types.push_back(builder.real_type);
		}
		for(int32_t j = 0; j < num_gauss; ++j)
		{
			text += ", real gauss_rnd_" + toString(j);
			arg_types.push_back(builder.real_type);
		}
		text += ") vec2 :\n\t" + eval_text;
		builder.virel_entry_sigs.push_back(Virel::FunctionSignature(eval_name + "_virel", arg_types));
		builder.virel_sources.push_back(new Virel::SourceBuffer(eval_name + " buffer", text));
		// Neither helper name contains the other, so each search sets only its own flag.
		if(eval_text.find("crackle_internal") != std::string::npos)
			builder.need_crackle_internal = true;
		if(eval_text.find("crackle_old_internal") != std::string::npos)
			builder.need_crackle_old_internal = true;
	}

	builder.appendLine("vec2r " + eval_name + "(const vec2r p_in, " + param_decl + ")");
	builder.appendLine("{");
	if(has_init)
		for(size_t j = 0; j < internals.size(); ++j)
			builder.appendLine("\tconst real " + internals[j]->name + " = dynamic_float_data[" + toString(b + j) + "];");
	builder.appendLine("\tconst uint base_dim = thread_data->d;");
	for(int32_t i = 0; i < num_unit; ++i)
		builder.appendLine("\tconst real unit_rnd_" + toString(i) + " = getSample(kernel_args->frame, base_dim + " + toString(i) +
						   ", qrng_data);");
	// Each gaussian is given two sample dimensions, placed after the unit randoms. With num_unit 1
	// and num_gauss 2 they start at base_dim + 1 and base_dim + 3, and the counter then advances
	// by 1 + 2 * 2 = 5, so the next reader of thread_data->d starts past them.
	for(int32_t j = 0; j < num_gauss; ++j)
		builder.appendLine("\tconst real gauss_rnd_" + toString(j) + " = rndGaussian(kernel_args->frame, base_dim + " +
						   toString(num_unit + 2 * j) + ", qrng_data);");
	builder.appendLine("\tthread_data->d = base_dim + " + toString(num_unit + 2 * num_gauss) + ";");
	if(has_eval)
	{
		// The compiled function takes the point by address and its result is unwrapped through .v,
		// while the scalars go by value.
		std::string suffix = "_vec2_", args = "(&p_in";
		for(const WorldNodeRef& q : internals)
		{
			suffix += builder.real_suffix;
			args += ", " + q->name;
		}
		for(int32_t i = 0; i < num_unit; ++i)
		{
			suffix += builder.real_suffix;
			args += ", unit_rnd_" + toString(i);
		}
		for(int32_t j = 0; j < num_gauss; ++j)
		{
			suffix += builder.real_suffix;
			args += ", gauss_rnd_" + toString(j);
		}
		builder.appendLine("\treturn " + eval_name + "_virel" + suffix + args + ").v;");
	}
	builder.appendLine("}");
	builder.appendLine("");
	return eval_name;
}

void WorldNodeFlam3Variation::updateAnimation(const AnimationContext& context)
{
	for(const WorldNodeRef& p : params)
		p->updateAnimation(context);
}

} // namespace Nebulith
