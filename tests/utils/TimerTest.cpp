#include "utils/Timer.h"

#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(TimerTest, PauseAndUnpause)
{
	Timer t;
	usleep(2000);
	const double running = t.elapsed();
	EXPECT_GE(running, 0.002);
	EXPECT_LT(running, t.elapsed() + 1e-12); // Never goes back.

	t.pause();
	const double paused = t.elapsed();
	usleep(2000);
	EXPECT_EQ(paused, t.elapsed());
	t.pause(); // A second pause adds nothing.
	EXPECT_EQ(paused, t.elapsed());

	t.unpause();
	t.unpause(); // A second unpause does not restart the interval.
	usleep(2000);
	EXPECT_GE(t.elapsed(), paused + 0.002);

	t.pause();
	t.reset(); // Reset keeps the paused state.
	EXPECT_EQ(0.0, t.elapsed());
	usleep(1000);
	EXPECT_EQ(0.0, t.elapsed());
}

TEST(TimerTest, ElapsedString)
{
	Timer t;
	t.pause();
	const std::string s = t.elapsedString();
	ASSERT_GE(s.size(), 3u);
	EXPECT_EQ(" s", s.substr(s.size() - 2));
	EXPECT_EQ(t.elapsed(), stringToDouble(s.substr(0, s.size() - 2)));
}
