// The principal axis of a block's texels, shared by the block encoders that fit endpoints along one line.
#pragma once

#include <cmath>

// Unit principal axis of a covariance matrix by power iteration, started from the axis of the widest channel.
// A block without spread keeps that unit axis.
template <int N>
void PowerIterateAxis(const float (&cov)[N][N], int nSteps, float (&axis)[N])
{
	int widest = 0;
	for (int c = 1; c < N; ++c)
		if (cov[c][c] > cov[widest][widest])
			widest = c;
	for (float& a : axis)
		a = 0.0f;
	axis[widest] = 1.0f;
	for (int it = 0; it < nSteps; ++it)
	{
		float next[N] = {};
		for (int a = 0; a < N; ++a)
			for (int b = 0; b < N; ++b)
				next[a] += cov[a][b] * axis[b];
		float len2 = 0.0f;
		for (float v : next)
			len2 += v * v;
		if (len2 <= 1e-12f)
			break;
		const float inv = 1.0f / std::sqrt(len2);
		for (int c = 0; c < N; ++c)
			axis[c] = next[c] * inv;
	}
}
