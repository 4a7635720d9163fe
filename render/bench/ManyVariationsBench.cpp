// Build time of the code generator for the shipped example world data/examples/spiral.nebx with its first linear
// variation repeated N times in one transform: the whole build and the Virel front end alone, with the load average
// of the machine beside each figure. Run by hand: build/bin/many_variations_bench [N...] (by default 25 50 100 200
// 400 1000; it reads the data folder of the source tree).

#include "lang/vm/VirtualMachine.h"
#include "render/IfsCodeGenerator.h"
#include "utils/FileUtils.h"
#include "world/TransformRegistry.h"
#include "world/WorldDocument.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace Nebulith;

namespace
{

std::string loadAverage()
{
	std::ifstream file("/proc/loadavg");
	std::string one, five, fifteen;
	file >> one >> five >> fifteen;
	return one + " " + five + " " + fifteen;
}

WorldNodeIFSRef spiralWithRepeatedVariation(int n)
{
	const std::string text = FileUtils::readEntireFileTextMode(NEBULITH_SOURCE_DIR "/data/examples/spiral.nebx");
	const std::string variation = "<flam3_variation name=\"linear\"><string name=\"variation_name\">linear</string><params><real "
								  "name=\"linear\">1</real></params></flam3_variation>";
	const size_t at = text.find(variation);
	std::string repeated;
	for(int i = 0; i < n; ++i)
		repeated += variation;
	return loadWorldFromText(text.substr(0, at) + repeated + text.substr(at + variation.size()))->ifs_list[0];
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
	std::vector<int> counts;
	for(int i = 1; i < argc; ++i)
		counts.push_back(std::atoi(argv[i]));
	if(counts.empty())
		counts = { 25, 50, 100, 200, 400, 1000 };

	const TransformRegistryRef library = new TransformRegistry(NEBULITH_SOURCE_DIR "/data/standard_transforms.xml");
	const Virel::SourceBufferRef stdlib = Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt");
	Virel::VirtualMachine::init();
	IfsCodeGenerator warm;
	warm.build(spiralWithRepeatedVariation(1), *library, stdlib); // One-time initialisation is not measured.

	for(int n : counts)
	{
		const WorldNodeIFSRef ifs = spiralWithRepeatedVariation(n);
		IfsCodeGenerator gen;
		const auto start = std::chrono::steady_clock::now();
		try
		{
			gen.build(ifs, *library, stdlib);
		}
		catch(Virel::BaseException& e)
		{
			std::printf("%5d variations: refused after %8.1f ms (load %s): %s\n", n, millisecondsSince(start), loadAverage().c_str(), e.what().c_str());
			continue;
		}
		const double build_ms = millisecondsSince(start);

		Virel::VMConstructionArgs args = gen.constructionArgs();
		args.buildLLVMCode = false;
		const auto front_start = std::chrono::steady_clock::now();
		{
			Virel::VirtualMachine vm(args);
		}
		const double front_ms = millisecondsSince(front_start);
		std::printf("%5d variations: build %8.1f ms, front end alone %8.1f ms (load %s)\n", n, build_ms, front_ms, loadAverage().c_str());
	}
	return 0;
}
