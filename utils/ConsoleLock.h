#pragma once

#include "utils/Mutex.h"

/// The process-wide lock under which every line is written to standard output.
Mutex& getConsoleMutex();
