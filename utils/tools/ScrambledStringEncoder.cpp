// Build-time tool: writes a text file in the scrambled form that decodeScrambledString reads, as little-endian
// 32-bit words.
//
// Usage: nebulith_encode_resource <input text file> <output file>

#include "utils/Exception.h"
#include "utils/ScrambledString.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv)
{
	if(argc != 3)
	{
		std::cerr << "Usage: " << (argc > 0 ? argv[0] : "nebulith_encode_resource") << " <input text file> <output file>" << std::endl;
		return 1;
	}
	std::ifstream in(argv[1], std::ios::binary);
	if(!in)
	{
		std::cerr << "Could not open '" << argv[1] << "' for reading." << std::endl;
		return 1;
	}
	std::stringstream text;
	text << in.rdbuf();

	std::vector<uint32_t> words;
	try
	{
		words = encodeScrambledString(text.str());
	}
	catch(Lumerin::Exception& e)
	{
		std::cerr << e.what() << std::endl;
		return 1;
	}

	std::string bytes;
	bytes.reserve(words.size() * 4);
	for(uint32_t w : words)
		for(int i = 0; i < 4; ++i)
			bytes.push_back((char)((w >> (8 * i)) & 0xFF));

	std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), (std::streamsize)bytes.size());
	out.close();
	if(!out)
	{
		std::cerr << "Write to '" << argv[2] << "' failed." << std::endl;
		return 1;
	}
	return 0;
}
