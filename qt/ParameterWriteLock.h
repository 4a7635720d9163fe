#pragma once

#include "world/WorldNodeIFS.h"

/// Holds the IFS's parameter lock for its lifetime while an editor writes values; a null IFS takes no lock.
class ParameterWriteLock
{
public:
	explicit ParameterWriteLock(Nebulith::WorldNodeIFS* ifs_) : ifs(ifs_)
	{
		if(ifs)
			ifs->lock.acquire();
	}
	~ParameterWriteLock()
	{
		if(ifs)
			ifs->lock.release();
	}

	ParameterWriteLock(const ParameterWriteLock&) = delete;
	ParameterWriteLock& operator=(const ParameterWriteLock&) = delete;

private:
	Nebulith::WorldNodeIFS* ifs;
};
