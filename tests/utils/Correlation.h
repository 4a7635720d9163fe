#pragma once

// The Pearson correlation of two series of one length, for comparing two renders of one picture.

#include <cmath>
#include <vector>

inline double pearsonCorrelation(const std::vector<double>& x, const std::vector<double>& y)
{
	const double n = double(x.size());
	double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
	for(size_t k = 0; k < x.size(); ++k)
	{
		sa += x[k];
		sb += y[k];
		saa += x[k] * x[k];
		sbb += y[k] * y[k];
		sab += x[k] * y[k];
	}
	return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}
