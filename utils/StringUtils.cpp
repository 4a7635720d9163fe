#include "utils/StringUtils.h"
