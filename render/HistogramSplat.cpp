#include "render/Histogram.h"

#include <cstdint>

void Histogram::splatPoints(const float* positions, const float* colours, size_t count)
{
	const size_t wc = cellsWide();
	// The cells of a point this far ahead are fetched while the current one is added.
	const size_t ahead = 32;
	for(size_t k = 0; k < count; ++k)
	{
		if(k + ahead < count)
		{
			const size_t i = size_t(int32_t(positions[2 * (k + ahead) + 1])) * wc +
							 size_t(int32_t(positions[2 * (k + ahead)]));
			__builtin_prefetch(cells + i, 1);
			__builtin_prefetch(cells + i + wc, 1);
		}

		const float X = positions[2 * k];
		const float Y = positions[2 * k + 1];
		const int32_t ix = int32_t(X);
		const int32_t iy = int32_t(Y);
		const float fx = X - float(ix);
		const float fy = Y - float(iy);
		const float weights[4] = { (1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy };
		const size_t index[4] = { size_t(iy) * wc + size_t(ix), size_t(iy) * wc + size_t(ix) + 1,
			(size_t(iy) + 1) * wc + size_t(ix), (size_t(iy) + 1) * wc + size_t(ix) + 1 };
		const float* C = colours + 4 * k;
		for(int n = 0; n < 4; ++n)
		{
			const float add[4] = { C[0] * weights[n], C[1] * weights[n], C[2] * weights[n], C[3] * weights[n] };
			addToCell(index[n], add);
		}
	}
}
