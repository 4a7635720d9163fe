#include "utils/ConsoleLock.h"

Mutex& getConsoleMutex()
{
	// Made on first use, so static initialisers of other files may print too.
	static Mutex console_mutex;
	return console_mutex;
}
