/*
 * Fills a generator's table with fractions derived from one 32-bit seed and resets its two
 * cursors, so equal seeds give equal state.
 */
#include <appframework/widerandomtable.h>

void SeedWideRandomTable(WideRandomGenerator_t* generator, uint32 seed)
{
	uint32 x = seed;
	auto next = [&x]() {
		x = (x + 1u) * 0xBB40E62Du;
		return static_cast<double>(x >> 16) / 65536.0;
	};
	for (float32& entry : generator->m_Table)
	{
		const double high = next();
		const double low = next();
		entry = static_cast<float32>(high + low / 65536.0);
	}
	generator->m_nCursorA = 24;
	generator->m_nCursorB = 55;
}
