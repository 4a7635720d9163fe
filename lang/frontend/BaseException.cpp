/*
 * Renders a language error as its message plus its source context.
 */
#include "lang/frontend/BaseException.h"

namespace Virel
{

std::string ExceptionWithPosition::messageWithPosition() const
{
	return what() + errorContextString(pos);
}

} // namespace Virel
