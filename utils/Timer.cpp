/*
 * Renders a stopwatch reading as text without stopping or resetting it.
 */
#include "utils/Timer.h"

#include "utils/StringUtils.h"

std::string Timer::elapsedString() const
{
	return doubleToString(elapsed()) + " s";
}
