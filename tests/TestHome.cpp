// Linked into every test program: before any test runs, the XDG folders point into the build tree, so settings,
// build logs and caches written by tests never land in the user's own folders. Tests that need fresh folders of
// their own still set them themselves.
#include <cstdlib>
#include <string>

namespace
{
struct TestHome
{
	TestHome()
	{
		const std::string home = NEBULITH_TEST_HOME;
		setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
		setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
		setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
	}
};
const TestHome test_home;
} // namespace
