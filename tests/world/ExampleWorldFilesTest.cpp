/*
 * Runs the example-world generator into a temporary directory and compares each entry it leaves
 * there, byte for byte, with the committed file of the same name. Both sides are read in binary
 * mode, so a difference in line endings counts too.
 */
#include "tests/utils/ScopedTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

std::string bytesOf(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

} // namespace

// The committed example worlds are exactly what the generator writes with the world writer.
TEST(ExampleWorldFiles, TheCommittedFilesAreTheGeneratorsOutput)
{
	ScopedTempDir dir;
	const std::string command = std::string("\"") + WRITE_EXAMPLE_WORLDS + "\" \"" NEBULITH_SOURCE_DIR
		"/data/standard_transforms.xml\" \"" + dir.path + "\"";
	ASSERT_EQ(std::system(command.c_str()), 0);
	const std::set<std::string> written = dir.entries();
	// These bounds keep an empty output directory from passing, since the loop below would then
	// compare nothing.
	EXPECT_GE(written.size(), 6u);
	EXPECT_LE(written.size(), 9u);
	for(const std::string& name : written)
	{
		const std::string committed = NEBULITH_SOURCE_DIR "/data/examples/" + name;
		ASSERT_TRUE(std::filesystem::exists(committed)) << name;
		EXPECT_EQ(bytesOf(dir.sub(name)), bytesOf(committed))
			<< name << " differs from the generator's output: run write_example_worlds data/standard_transforms.xml data/examples";
	}
}
