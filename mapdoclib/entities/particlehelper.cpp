// The particle preview helper.
#include <mapdoclib/entities/particlehelper.h>

#include <mapdoclib/nodes/mapinstancepath.h>

namespace
{
constexpr uint32 kMurmurMultiplier = 0x5BD1E995u;
constexpr uint32 kPathSeed = 0x3501A674u;

// One MurmurHash2 run over ids [first, end) of the path.
uint32 HashIds(const CMapNodeIdPath& path, int first, int end, uint32 seed)
{
	uint32 h = seed ^ uint32(4 * (end - first));
	for (int i = first; i < end; ++i)
	{
		uint32 k = uint32(path[i]);
		k *= kMurmurMultiplier;
		k ^= k >> 24;
		k *= kMurmurMultiplier;
		h = (h * kMurmurMultiplier) ^ k;
	}
	h ^= h >> 13;
	h *= kMurmurMultiplier;
	h ^= h >> 15;
	return h;
}
} // namespace

uint32 HashParticleInstancePath(const CMapNodeIdPath& path)
{
	const int inlineCount = path.Count() - path.OverflowCount();
	const uint32 seed = path.OverflowCount() ? HashIds(path, inlineCount, path.Count(), kPathSeed) : kPathSeed;
	return HashIds(path, 0, inlineCount, seed);
}
