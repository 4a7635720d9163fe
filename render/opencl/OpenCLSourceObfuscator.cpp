/*
 * Rewrites OpenCL C source in one pass from left to right, optionally replacing identifiers by
 * hashed names, removing comments and collapsing white space. processSource recognises one token
 * at a time and copies it, changes it or drops it, and it throws on a character it does not know.
 * Identifiers go through mapIdentifier, which keeps the names of the language and of the built-in
 * tables and passes the rest to hashedName. As the hash depends on nothing but the identifier,
 * text processed separately still agrees on its names. Blocks between the include marks are
 * removed whatever the options are.
 */
#include "render/opencl/OpenCLSourceObfuscator.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "utils/TextCursor.h"

#include <cstring>
#include <iterator>
#include <map>
#include <xxhash.h>

namespace
{

// Names to be kept as written, including vector components such as s0123 and function names with
// their argument types spelled out. Repeated entries do no harm, since the constructor puts them
// into a set.
const char* const RESERVED_WORDS[] = { "__OPENCL_VERSION__", "if", "elif", "endif", "ifdef", "ifndef", "define", "defined",
	"pragma", "once", "include", "error", "__FILE__", "__LINE__", "auto", "bool", "break", "case", "char", "uchar", "const",
	"continue", "default", "do", "double", "else", "enum", "extern", "false", "float", "float4", "float8", "for", "goto",
	"if", "int", "int4", "int8", "long", "popcount", "register", "return", "short", "ushort", "signed", "sizeof", "static",
	"struct", "switch", "true", "typedef", "union", "unsigned", "void", "volatile", "restrict", "while", "convert_int4",
	"vload4", "half", "as_int", "float2", "float3", "float4", "float8", "float16", "double2", "double3", "double4",
	"double8", "double16", "int8", "uint", "ulong", "uint4", "ulong4", "texture", "__device__", "__constant__",
	"__global__", "__shared__", "tex1Dfetch", "__float_as_int", "abs", "acos", "acosh", "asin", "asinh", "atan", "atanh",
	"atan2", "cos", "cosh", "exp", "log", "fabs", "pow", "rsqrt", "sin", "sinh", "tan", "tanh", "sqrt", "min", "max",
	"floor", "ceil", "clamp", "sign", "printf", "atomic_add", "get_local_size", "barrier", "CLK_LOCAL_MEM_FENCE",
	"get_local_size", "isnan", "isinf", "isfinite", "isfinite", "nan", "x", "y", "z", "w", "v", "s0", "s1", "s2", "s3",
	"s4", "s5", "s6", "s7", "xyz", "s0123", "s4567", "s2323", "__global", "global", "__local", "local", "__constant",
	"constant", "__private", "private", "__kernel", "kernel", "__read_only", "read_only", "__write_only", "write_only",
	"__read_write", "read_write", "sampler_t", "image2d_t", "read_imagef", "write_imagef", "int2", "get_work_dim",
	"get_global_size", "get_global_id", "get_local_id", "get_num_groups", "get_group_id", "inline", "atom_add", "fmin",
	"fmax", "fmod", "mix", "as_uint4", "as_int4", "as_float", "as_double", "as_uint", "as_ulong", "vload_half3",
	"vload_half4", "convert_int8", "all", "any", "dot", "cross", "length", "normalize", "M_PI_F",
	"CLK_NORMALIZED_COORDS_FALSE", "CLK_ADDRESS_CLAMP_TO_EDGE", "CLK_FILTER_NEAREST", "field_0", "field_1", "field_2",
	"field_3", "vec2", "vec3", "vec4", "mat2x2", "mat3x3", "mat4x4", "FullHitInfo", "BasicMaterialData", "SpectralVector",
	"Colour3", "ScatterArgs", "ScatterResults", "EvaluateBSDFArgs", "EvalBSDFResults", "EvalEmissionResults",
	"sample2DTextureVec3_int__vec2__FullHitInfo__BasicMaterialData__int_", "noise_float__float_",
	"noise_float__float__float_", "noise4Valued_float__float_", "noise4Valued_float__float__float_",
	"fbm_float__float__int_", "fbm_float__float__float__int_", "fbm4Valued_float__float__int_",
	"fbm4Valued_float__float__float__int_", "fbm_int__vec3__float__float__float_", "gridNoise_float__float__float__float_",
	"voronoi_vec2__float_", "voronoi3d_vec3__float_", "posOS_FullHitInfo_", "normalOS_FullHitInfo_",
	"meanCurvature_FullHitInfo_", "mod_int__int_", "mod_float__float_", "print_vec2_", "print_vec4_" };

// Names of OpenCL C 1.2 itself (built-in functions, types and macros) beyond the reserved words: renaming one makes
// a valid program fail to build (the language's built-in text calls select and uses INT_MIN, for instance).
const char* const OPENCL_C_NAMES[] = { "acospi", "asinpi", "atanpi", "atan2pi", "cbrt", "copysign", "cospi", "erf", "erfc",
	"exp2", "exp10", "expm1", "fdim", "fma", "fract", "frexp", "hypot", "ilogb", "ldexp", "lgamma", "lgamma_r", "log2",
	"log10", "log1p", "logb", "mad", "maxmag", "minmag", "modf", "nextafter", "pown", "powr", "remainder", "remquo", "rint",
	"rootn", "round", "sincos", "sinpi", "tanpi", "tgamma", "trunc", "half_cos", "half_divide", "half_exp", "half_exp2",
	"half_exp10", "half_log", "half_log2", "half_log10", "half_powr", "half_recip", "half_rsqrt", "half_sin", "half_sqrt",
	"half_tan", "native_cos", "native_divide", "native_exp", "native_exp2", "native_exp10", "native_log", "native_log2",
	"native_log10", "native_powr", "native_recip", "native_rsqrt", "native_sin", "native_sqrt", "native_tan", "abs_diff",
	"add_sat", "hadd", "rhadd", "clz", "mad_hi", "mad_sat", "mul_hi", "rotate", "sub_sat", "upsample", "mad24", "mul24",
	"degrees", "radians", "smoothstep", "step", "distance", "fast_distance", "fast_length", "fast_normalize", "isequal",
	"isnotequal", "isgreater", "isgreaterequal", "isless", "islessequal", "islessgreater", "isordered", "isunordered",
	"isnormal", "signbit", "bitselect", "select", "shuffle", "shuffle2", "mem_fence", "read_mem_fence", "write_mem_fence",
	"CLK_GLOBAL_MEM_FENCE", "atomic_sub", "atomic_xchg", "atomic_inc", "atomic_dec", "atomic_cmpxchg", "atomic_min",
	"atomic_max", "atomic_and", "atomic_or", "atomic_xor", "get_global_offset", "size_t", "ptrdiff_t", "intptr_t", "uintptr_t",
	"NULL", "INFINITY", "NAN", "HUGE_VAL", "HUGE_VALF", "MAXFLOAT", "INT_MIN", "INT_MAX", "UINT_MAX", "LONG_MIN", "LONG_MAX",
	"ULONG_MAX", "SHRT_MIN", "SHRT_MAX", "USHRT_MAX", "CHAR_MIN", "CHAR_MAX", "UCHAR_MAX", "CHAR_BIT", "FLT_MAX", "FLT_MIN",
	"FLT_EPSILON", "FLT_DIG", "FLT_MANT_DIG", "DBL_MAX", "DBL_MIN", "DBL_EPSILON", "DBL_DIG", "DBL_MANT_DIG", "M_E", "M_E_F",
	"M_LOG2E", "M_LOG2E_F", "M_LOG10E", "M_LOG10E_F", "M_LN2", "M_LN2_F", "M_LN10", "M_LN10_F", "M_PI", "M_PI_2", "M_PI_2_F",
	"M_PI_4", "M_PI_4_F", "M_1_PI", "M_1_PI_F", "M_2_PI", "M_2_PI_F", "M_2_SQRTPI", "M_2_SQRTPI_F", "M_SQRT2", "M_SQRT2_F",
	"M_SQRT1_2", "M_SQRT1_2_F", "cl_khr_fp64", "OPENCL", "FP_CONTRACT", "EXTENSION", "enable", "disable", "ON", "OFF" };

// Typed built-in families: conversions, reinterpretations, vector loads and stores, and the vector type names.
bool isOpenCLCName(const std::string& id)
{
	// Built once, on the first call, and shared by later ones.
	static const std::set<std::string> names(std::begin(OPENCL_C_NAMES), std::end(OPENCL_C_NAMES));
	if(names.count(id))
		return true;
	// A prefix is enough, so a program's own identifier such as as_index also keeps its name.
	for(const char* prefix : { "convert_", "as_", "vload", "vstore" })
		if(id.compare(0, std::strlen(prefix), prefix) == 0)
			return true;
	// Accepts a base type followed by a valid vector width: float4 leaves "4" and matches, float5
	// does not. The bare type names are not matched here, but they are among the reserved words.
	for(const char* base : { "char", "uchar", "short", "ushort", "int", "uint", "long", "ulong", "float", "double" })
	{
		const size_t n = std::strlen(base);
		if(id.size() > n && id.compare(0, n, base) == 0)
		{
			const std::string width = id.substr(n);
			if(width == "2" || width == "3" || width == "4" || width == "8" || width == "16")
				return true;
		}
	}
	return false;
}

bool isIdentifierStart(char c) { return isLetter(c) || c == '_'; }
bool isIdentifierChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// Position just past the end of the line starting at p: through the first LF, or the first CR and one LF after it.
size_t endOfLine(const std::string& s, size_t p)
{
	// A last line without a line break ends at the end of the text.
	while(p < s.size())
	{
		if(s[p] == '\n')
			return p + 1;
		if(s[p] == '\r')
			return (p + 1 < s.size() && s[p + 1] == '\n') ? p + 2 : p + 1;
		++p;
	}
	return p;
}

bool startsWithAt(const std::string& s, size_t p, const char* prefix)
{
	// compare cuts the range at the end of the text, so a remainder shorter than the prefix simply
	// differs. The position itself must not lie beyond the end.
	const size_t n = std::strlen(prefix);
	return s.compare(p, n, prefix) == 0;
}

// An integer literal suffix: u or U with l, L, ll or LL on either side.
size_t integerSuffixEnd(const std::string& s, size_t p)
{
	// Returns p unchanged when there is no suffix.
	while(p < s.size() && (s[p] == 'u' || s[p] == 'U' || s[p] == 'l' || s[p] == 'L'))
		++p;
	return p;
}

} // namespace

// With these defaults processSource copies names, comments and white space as they are and removes
// just the include blocks.
OpenCLSourceObfuscator::OpenCLSourceObfuscator()
	: collapse_white_space(false), strip_comments(false), rename_identifiers(false), mode(0)
{
	for(const char* w : RESERVED_WORDS)
		reserved_words.insert(w);
}

std::string OpenCLSourceObfuscator::hashedName(const std::string& identifier)
{
	// Just the low 32 of the 64 bits go into the name, so two identifiers can collide;
	// processSource checks for that.
	const uint64_t h = XXH64(identifier.data(), identifier.size(), HASH_SEED);
	// Each bit, lowest first, becomes 'l' for 1 and the digit '1' for 0, after a leading 'l' that
	// keeps the name from starting with a digit. Low bits of 5 (binary 101) give "ll1l" followed
	// by 29 ones.
	std::string name(33, '1');
	name[0] = 'l';
	for(int i = 0; i < 32; ++i)
		if((h >> i) & 1u)
			name[1 + i] = 'l';
	return name;
}

std::string OpenCLSourceObfuscator::mapIdentifier(const std::string& identifier) const
{
	if(!rename_identifiers || reserved_words.count(identifier) || isOpenCLCName(identifier))
		return identifier;
	// In mode 1 an 'e' followed by nothing but digits keeps its name: e12 stays, while e and e1x
	// are hashed.
	if(mode == 1 && identifier.size() >= 2 && identifier[0] == 'e')
	{
		bool digits = true;
		for(size_t i = 1; i < identifier.size(); ++i)
			digits = digits && isDigit(identifier[i]);
		if(digits)
			return identifier;
	}
	// Tests the beginning alone, so any longer name starting with "tuple" is kept too.
	if(identifier.size() >= 5 && identifier.compare(0, 5, "tuple") == 0)
		return identifier;
	return hashedName(identifier);
}

std::string OpenCLSourceObfuscator::processSource(const std::string& in) const
{
	// The characters copied one by one at the end of the loop. One that no branch accepts, such as
	// a backslash or '@' outside strings and comments, raises an exception.
	static const char PUNCTUATION[] = "f[](){}<>/*~-+=;,.^&!|?:%";
	std::string out;
	out.reserve(in.size());
	std::map<std::string, std::string> renamed; // hashed name -> identifier, for collisions
	// Set from a '#' to the end of its line. White space is kept as written meanwhile, because the
	// line break is what ends a directive.
	bool in_directive = false;
	// Position in the output just after the last line break added for length.
	size_t last_break = 0;
	size_t p = 0;
	const size_t n = in.size();
	while(p < n)
	{
		const char c = in[p];
		// Has to be tested before the plain comment, which begins with the same two slashes. The
		// 16 skipped characters are the mark itself.
		if(startsWithAt(in, p, "//BEGIN_INCLUDES"))
		{
			p = endOfLine(in, p + 16);
			for(;;)
			{
				if(p >= n)
					throw Lumerin::Exception("End of file while looking for //END_INCLUDES");
				// Checked at the start of a line, so an indented end mark is not recognised. The
				// line holding the mark is skipped as well before the loop ends.
				const bool end = startsWithAt(in, p, "//END_INCLUDES");
				p = endOfLine(in, p);
				if(end)
					break;
			}
		}
		else if(startsWithAt(in, p, "//"))
		{
			// The range includes the line break. When the comment is stripped inside a directive,
			// a break is written back: without it, the line following "#define N 4 // count" would
			// become part of the macro.
			const size_t e = endOfLine(in, p);
			if(!strip_comments)
				out.append(in, p, e - p);
			else if(in_directive || !collapse_white_space)
				out += '\n';
			in_directive = false;
			p = e;
		}
		else if(c == '#')
		{
			++p;
			// A further '#' in the same directive, as in the pasting operator ##, is copied
			// without starting a new line. The first one gets a line break when white space is
			// collapsed, since the break before it may have become a space.
			if(!in_directive)
			{
				in_directive = true;
				if(collapse_white_space)
					out += '\n';
			}
			out += '#';
		}
		else if(c == '"')
		{
			// Strings are copied untouched, so words inside them are not renamed. An unclosed one
			// runs to the end of the text.
			const size_t close = in.find('"', p + 1);
			const size_t e = close == std::string::npos ? n : close + 1;
			out.append(in, p, e - p);
			p = e;
		}
		else if(startsWithAt(in, p, "/*"))
		{
			const size_t close = in.find("*/", p + 2);
			const size_t e = close == std::string::npos ? n : close + 2;
			if(!strip_comments)
				out.append(in, p, e - p);
			p = e;
		}
		else if(c == ' ' || c == '\t' || c == '\n' || c == '\r')
		{
			size_t e = p;
			bool line_break = false;
			while(e < n && (in[e] == ' ' || in[e] == '\t' || in[e] == '\n' || in[e] == '\r'))
			{
				line_break = line_break || in[e] == '\n' || in[e] == '\r';
				++e;
			}
			// Uses in_directive before it is cleared below, so the line break that ends a
			// directive is still written out.
			if(collapse_white_space && !in_directive)
				out += ' ';
			else
				out.append(in, p, e - p);
			if(line_break)
			{
				in_directive = false;
				// Keeps collapsed output from becoming one endless line. A break is added where
				// the source had one too, once more than 200 characters have followed the last
				// added break.
				if(collapse_white_space && out.size() - last_break > 200)
				{
					out += '\n';
					last_break = out.size();
				}
			}
			p = e;
		}
		else if(startsWithAt(in, p, "0x"))
		{
			// Must come before decimal numbers, which would take the 0 and leave xFF to be renamed
			// as an identifier. Lower case is used for the test alone; the digits are copied as
			// written.
			size_t e = p;
			while(e < n)
			{
				const char l = (in[e] >= 'A' && in[e] <= 'Z') ? char(in[e] - 'A' + 'a') : in[e];
				if(!(isDigit(l) || (l >= 'a' && l <= 'f') || l == 'x'))
					break;
				++e;
			}
			// Integer suffixes belong to the literal (0xFFu): split off, the suffix would become an identifier.
			e = integerSuffixEnd(in, e);
			out.append(in, p, e - p);
			p = e;
		}
		else if(isIdentifierStart(c))
		{
			// Takes the longest run, so a reserved word inside a longer name, such as the int in
			// points, has no effect.
			size_t e = p + 1;
			while(e < n && isIdentifierChar(in[e]))
				++e;
			const std::string identifier = in.substr(p, e - p);
			const std::string mapped = mapIdentifier(identifier);
			if(mapped != identifier)
			{
				// An existing entry is normal when the same identifier appears again. A different
				// one under the same hash would silently merge two names of the program, so it
				// stops the processing.
				const auto inserted = renamed.emplace(mapped, identifier);
				if(!inserted.second && inserted.first->second != identifier)
					throw Lumerin::Exception("Identifiers '" + inserted.first->second + "' and '" + identifier +
											 "' have the same hashed name.");
			}
			out += mapped;
			p = e;
		}
		else
		{
			TextCursor cursor(in.data() + p, n - p);
			double value;
			// Tried before integers: read as an integer, 1e5 would end after the 1 and leave e5 as
			// an identifier. The parsed value is not used; the cursor's position tells how many
			// characters to copy.
			if((c == '+' || c == '-' || isDigit(c)) && cursor.floatLiteralAhead() && cursor.parseDouble(value))
			{
				out.append(in, p, cursor.position);
				p += cursor.position;
			}
			else if(isDigit(c))
			{
				size_t e = p;
				uint64_t v = 0;
				while(e < n && isDigit(in[e]))
				{
					// The value serves the range check alone: 4294967295 passes and 4294967296
					// throws, whatever suffix follows. Checking after each digit also keeps the
					// 64-bit sum from overflowing.
					v = v * 10 + uint64_t(in[e] - '0');
					if(v > 4294967295ull)
						throw Lumerin::Exception("Int parse failed at start of '" + in.substr(p, 10) + "'");
					++e;
				}
				e = integerSuffixEnd(in, e);
				out.append(in, p, e - p);
				p = e;
			}
			else if(std::strchr(PUNCTUATION, c) && c != 0)
			{
				out += c;
				++p;
			}
			else
				throw Lumerin::Exception("Unhandled character at start of '" + in.substr(p, 10) + "'");
		}
	}
	return out;
}
