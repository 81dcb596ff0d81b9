#include <plinth0/uniformrandomstream.h>

#include <mutex>

namespace
{
constexpr int IA = 16807;
constexpr int IM = 2147483647;
constexpr int IQ = 127773; // IM / IA
constexpr int IR = 2836;   // IM % IA
constexpr int NDIV = 1 + (IM - 1) / CUniformRandomStreamImpl::NTAB;
constexpr double AM = 1.0 / IM;
constexpr float RNMX = 1.0f - 1.2e-7f; // largest float below 1 the scaling may give

// One Park-Miller step by Schrage's method (no 64-bit overflow).
int ParkMiller(int x)
{
	const int k = x / IQ;
	x = IA * (x - k * IQ) - IR * k;
	if (x < 0)
		x += IM;
	return x;
}
} // namespace

void CUniformRandomStreamImpl::SetSeed(int seed)
{
	// Seeds 0 and 1 give the same stream (a zero state would stick at 0); negative seeds act as their magnitude.
	int64 s = seed < 0 ? -int64(seed) : int64(seed);
	s %= IM;
	m_idum = s < 1 ? 1 : static_cast<int>(s);
	// Warm up, then fill the shuffle table.
	for (int j = NTAB + 7; j >= 0; --j)
	{
		m_idum = ParkMiller(m_idum);
		if (j < NTAB)
			m_iv[j] = m_idum;
	}
	m_iy = m_iv[0];
}

int CUniformRandomStreamImpl::GenerateRandomNumber()
{
	m_idum = ParkMiller(m_idum);
	const int j = m_iy / NDIV;
	m_iy = m_iv[j];
	m_iv[j] = m_idum;
	return m_iy;
}

float CUniformRandomStreamImpl::RandomFloat(float lo, float hi)
{
	float fl = static_cast<float>(AM * GenerateRandomNumber());
	if (fl > RNMX)
		fl = RNMX;
	return fl * (hi - lo) + lo;
}

int CUniformRandomStreamImpl::RandomInt(int lo, int hi)
{
	const int64 range = int64(hi) - int64(lo) + 1;
	if (range <= 1)
		return lo;
	if (range > int64(IM) - 1)
	{
		// Wider than one draw covers: combine two draws (31 bits each) for a 62-bit value.
		const uint64 wide = (uint64(GenerateRandomNumber()) << 31) ^ uint64(GenerateRandomNumber());
		return static_cast<int>(int64(lo) + int64(wide % uint64(range)));
	}
	// Draws lie in [1, IM - 1]; reject the top so that every result is equally likely.
	const int64 draws = int64(IM) - 1;
	const int64 limit = draws - draws % range;
	int64 n;
	do
		n = GenerateRandomNumber() - 1;
	while (n >= limit);
	return static_cast<int>(int64(lo) + n % range);
}

namespace
{
std::mutex& GlobalStreamMutex()
{
	static std::mutex s_Mutex;
	return s_Mutex;
}
CUniformRandomStreamImpl& GlobalStream()
{
	static CUniformRandomStreamImpl s_Stream;
	return s_Stream;
}
} // namespace

void RandomSeed(int seed)
{
	std::lock_guard<std::mutex> lock(GlobalStreamMutex());
	GlobalStream().SetSeed(seed);
}

float RandomFloat(float lo, float hi)
{
	std::lock_guard<std::mutex> lock(GlobalStreamMutex());
	return GlobalStream().RandomFloat(lo, hi);
}

int RandomInt(int lo, int hi)
{
	std::lock_guard<std::mutex> lock(GlobalStreamMutex());
	return GlobalStream().RandomInt(lo, hi);
}
