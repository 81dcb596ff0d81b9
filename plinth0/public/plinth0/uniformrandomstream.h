// Deterministic random numbers: the process-wide stream and seedable streams.
#pragma once

#include <plinth0/platform.h>

// Park-Miller minimal standard generator (16807 mod 2^31-1) behind a 32-entry Bays-Durham shuffle.
// The same seed gives the same sequence on every machine.
class PLINTH0_API CUniformRandomStreamImpl
{
public:
	static constexpr int NTAB = 32;

	CUniformRandomStreamImpl() { SetSeed(0); }
	explicit CUniformRandomStreamImpl(int seed) { SetSeed(seed); }

	void SetSeed(int seed);
	// Uniform over [lo, hi]: the generator's (0, 1) value scaled.
	float RandomFloat(float lo = 0.0f, float hi = 1.0f);
	// Uniform in [lo, hi], both bounds inclusive (lo when hi <= lo).
	int RandomInt(int lo, int hi);
	// The next raw value in [1, 2^31 - 2].
	int GenerateRandomNumber();

private:
	int m_idum = 0;
	int m_iy = 0;
	int m_iv[NTAB] = {};
};

// The one process-wide stream (under a mutex). Its unseeded start is fixed, so runs repeat.
PLINTH0_API void RandomSeed(int seed);
PLINTH0_API float RandomFloat(float lo = 0.0f, float hi = 1.0f);
PLINTH0_API int RandomInt(int lo, int hi);
