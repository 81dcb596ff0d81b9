// Rope chains of the old map: each move_rope starts a chain, the keyframe_ropes that its "NextKey" names (and the
// ones they name) are linked in, and every chain of more than one member writes its path node data into its first
// block, where the node walk finds it.
#include <zmftozmap/zmftozmap.h>

#include "keynumbers.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <mathlib/pathcurve.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_lower.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kRopeChainReserve = 128;

// Chain links compare their names ignoring case; an empty name links nothing.
bool RopeNamesMatch(const char* a, const char* b)
{
	return a && b && *a && *b && Z_stricmp_fast(a, b) == 0;
}

const char* RopeTargetName(KeyValues* block)
{
	return block->GetString("TargetName", "");
}

const char* RopeNextKey(KeyValues* block)
{
	return block->GetString("NextKey", "");
}

// A name as the links compare it: ASCII letters folded.
std::string RopeNameKey(const char* name)
{
	return Z_LowerAsciiCopy(name);
}

// The "NextKey" names of the pending keyframes, counted, so that whether another pending keyframe names K is one
// look-up rather than a walk over the list for every keyframe of every pass.
class CPendingRopeNames
{
public:
	explicit CPendingRopeNames(const CUtlVector<KeyValues*>& pending)
	{
		for (KeyValues* k : pending)
			Change(k, 1);
	}
	void Remove(KeyValues* k) { Change(k, -1); }

	// Another pending keyframe (another block, not a second listing of K) names K as its next.
	bool IsNamedByOther(KeyValues* k) const
	{
		const char* name = RopeTargetName(k);
		if (!*name)
			return false;
		const auto named = m_NextCounts.find(RopeNameKey(name));
		if (named == m_NextCounts.end())
			return false;
		int own = 0;
		if (RopeNamesMatch(RopeNextKey(k), name))
		{
			const auto listed = m_Listings.find(k);
			own = listed != m_Listings.end() ? listed->second : 0;
		}
		return named->second - own > 0;
	}

private:
	void Change(KeyValues* k, int by)
	{
		m_Listings[k] += by;
		const char* next = RopeNextKey(k);
		if (*next)
			m_NextCounts[RopeNameKey(next)] += by;
	}

	std::unordered_map<std::string, int> m_NextCounts;
	std::unordered_map<KeyValues*, int> m_Listings;
};

// Which chains hold a block, and which hold a block whose "NextKey" is a given name, so that linking a keyframe
// reads only the chains it can join or stop at, not every member of every chain; and, within a chain, where a block
// first stands and where the first member naming a name stands, so that a long rope is not read from its start for
// every keyframe it takes. Chains only grow at their end, so a first place never changes.
class CRopeChainIndex
{
public:
	explicit CRopeChainIndex(const CUtlVector<CUtlVector<KeyValues*>>& chains) : m_Members(size_t(chains.Count()))
	{
		for (int c = 0; c < chains.Count(); ++c)
			for (int i = 0; i < chains[c].Count(); ++i)
				Add(c, chains[c][i], i);
	}
	// The block was put at the given place of the chain.
	void Add(int chain, KeyValues* block, int place)
	{
		ChainMembers_t& members = m_Members[size_t(chain)];
		m_ByBlock[block].insert(chain);
		members.m_FirstPlace.emplace(block, place);
		const char* next = RopeNextKey(block);
		if (*next)
		{
			std::string key = RopeNameKey(next);
			m_ByNext[key].insert(chain);
			members.m_FirstNaming.emplace(std::move(key), place);
		}
	}
	// The first chain after the given one that holds a block naming nextKey (when given) or holding predecessor
	// (when given); -1 when there is none.
	int NextCandidate(const std::string* nextKey, KeyValues* predecessor, int after) const
	{
		int best = -1;
		const auto consider = [&](const std::set<int>& chains) {
			const auto it = chains.upper_bound(after);
			if (it != chains.end() && (best < 0 || *it < best))
				best = *it;
		};
		if (nextKey)
		{
			const auto named = m_ByNext.find(*nextKey);
			if (named != m_ByNext.end())
				consider(named->second);
		}
		if (predecessor)
		{
			const auto holding = m_ByBlock.find(predecessor);
			if (holding != m_ByBlock.end())
				consider(holding->second);
		}
		return best;
	}
	bool ChainHolds(int chain, KeyValues* block) const
	{
		return m_Members[size_t(chain)].m_FirstPlace.count(block) != 0;
	}
	// The first place of the block in the chain, or of the first member naming nextKey; -1 when there is none.
	int FirstPlaceOf(int chain, KeyValues* block) const
	{
		const auto& places = m_Members[size_t(chain)].m_FirstPlace;
		const auto found = block ? places.find(block) : places.end();
		return found != places.end() ? found->second : -1;
	}
	int FirstPlaceNaming(int chain, const std::string* nextKey) const
	{
		const auto& places = m_Members[size_t(chain)].m_FirstNaming;
		const auto found = nextKey ? places.find(*nextKey) : places.end();
		return found != places.end() ? found->second : -1;
	}

private:
	struct ChainMembers_t
	{
		std::unordered_map<KeyValues*, int> m_FirstPlace;
		std::unordered_map<std::string, int> m_FirstNaming;
	};
	std::unordered_map<std::string, std::set<int>> m_ByNext;
	std::unordered_map<KeyValues*, std::set<int>> m_ByBlock;
	std::vector<ChainMembers_t> m_Members;
};

// Appends the block to the chains it continues: in chain order, a chain that does not hold it yet takes it after
// its first member naming it, and the walk stops at a chain that holds the member the block last followed before any
// member naming it (the chains share that link). Chains the index does not offer hold neither, so they are passed
// over unread.
bool AppendToIndexedRopeChains(CUtlVector<CUtlVector<KeyValues*>>& chains, CRopeChainIndex& index, KeyValues* block)
{
	if (!block)
		return false;
	const char* name = RopeTargetName(block);
	const std::string key = RopeNameKey(name);
	const std::string* wanted = *name ? &key : nullptr;
	bool result = false;
	KeyValues* predecessor = nullptr;
	for (int c = index.NextCandidate(wanted, predecessor, -1); c >= 0; c = index.NextCandidate(wanted, predecessor, c))
	{
		CUtlVector<KeyValues*>& chain = chains[c];
		if (chain.IsEmpty() || index.ChainHolds(c, block))
			continue;
		const int atPredecessor = index.FirstPlaceOf(c, predecessor);
		const int naming = index.FirstPlaceNaming(c, wanted);
		// The member this block already follows in an earlier chain: the chains share that link.
		if (atPredecessor >= 0 && (naming < 0 || atPredecessor <= naming))
			return true;
		if (naming >= 0)
		{
			predecessor = chain[naming];
			chain.AddToTail(block);
			index.Add(c, block, chain.Count() - 1);
			result = true;
		}
	}
	return result;
}

Vector RopeMemberOrigin(KeyValues* block)
{
	Vector v(0.0f, 0.0f, 0.0f);
	Z_sscanf(block->GetString("origin", "0.0 0.0 0.0"), "%f %f %f", &v.x, &v.y, &v.z);
	// NaN or an infinity is no place: it would reach the path node and every tangent next to it.
	for (int i = 0; i < 3; ++i)
		v[i] = KeyFiniteOr(v[i], 0.0f);
	return v;
}

// The unit vector from a towards b; zero when they coincide.
Vector RopeTangent(const Vector& a, const Vector& b)
{
	Vector d = b - a;
	const float length = d.Length();
	return length > 0.0f ? d / length : Vector(0.0f, 0.0f, 0.0f);
}

void WriteRopeChainNodeData(const CUtlVector<KeyValues*>& chain)
{
	const int count = chain.Count();
	CUtlVector<PathCurvePoint_t> points;
	points.SetCount(count);
	KeyValues3 scales;
	scales.SetToEmptyArray();
	scales.SetArrayElementCount(count);
	for (int m = 0; m < count; ++m)
	{
		const Vector position = RopeMemberOrigin(chain[m]);
		const Vector prev = RopeMemberOrigin(chain[m > 0 ? m - 1 : m]);
		const Vector next = RopeMemberOrigin(chain[m + 1 < count ? m + 1 : m]);
		const Vector in = RopeTangent(position, prev), out = RopeTangent(position, next);
		points[m].m_vPosition = Vec3D<float>(position.x, position.y, position.z);
		points[m].m_vInTangent = Vec3D<float>(in.x, in.y, in.z);
		points[m].m_vOutTangent = Vec3D<float>(out.x, out.y, out.z);
		scales.GetArrayElement(m)->SetDouble(KeyFiniteOr(chain[m]->GetFloat("Width", 1.0f), 1.0f), KV3_SUBTYPE_FLOAT32);
	}
	CUtlString nodesText, scalesText, error;
	if (!PathCurvePointsToKV3Text(points.Base(), count, nodesText))
		nodesText = "";
	if (!SaveKV3Text_NoHeader(&scales, &error, &scalesText))
		scalesText = "";
	chain[0]->SetString("pathNodes", nodesText.Get() ? nodesText.Get() : "");
	chain[0]->SetString("pathNodeRadiusScales", scalesText.Get() ? scalesText.Get() : "");
}
} // namespace

void CZMFtoZMAP::StartRopeChain(KeyValues* block)
{
	if (!block)
		return;
	block->SetString("classname", "move_rope");
	CUtlVector<KeyValues*>& chain = m_RopeChains[m_RopeChains.AddToTail()];
	chain.EnsureCapacity(kRopeChainReserve);
	chain.AddToTail(block);
}

bool CZMFtoZMAP::AppendToRopeChains(KeyValues* block)
{
	if (!block)
		return false;
	CRopeChainIndex index(m_RopeChains);
	return AppendToIndexedRopeChains(m_RopeChains, index, block);
}

void CZMFtoZMAP::BuildRopePaths(KeyValues* /*tree*/)
{
	// 1. Keyframes nobody names begin chains of their own.
	CPendingRopeNames pendingNames(m_PendingKeyframeRopes);
	std::set<std::string> chainStartNames;
	for (const CUtlVector<KeyValues*>& chain : m_RopeChains)
		if (!chain.IsEmpty() && *RopeNextKey(chain[0]))
			chainStartNames.insert(RopeNameKey(RopeNextKey(chain[0])));
	CUtlVector<KeyValues*> starts;
	for (KeyValues* k : m_PendingKeyframeRopes)
	{
		const char* name = RopeTargetName(k);
		if (!*name || pendingNames.IsNamedByOther(k) || chainStartNames.count(RopeNameKey(name)) != 0)
			continue;
		starts.AddToTail(k);
	}
	for (KeyValues* k : starts)
	{
		StartRopeChain(k);
		if (m_PendingKeyframeRopes.FindAndRemove(k))
			pendingNames.Remove(k);
	}

	// 2. Attach the rest, pass after pass, until a pass removes nothing. A keyframe still named by another pending one
	// waits for that one, except the last two when they name each other, which would otherwise wait forever. (Two
	// that do not name each other are a chain's last links in reverse order: dropping the first would cut the rope
	// short, so it waits like any other.)
	CRopeChainIndex chainIndex(m_RopeChains);
	bool removed = true;
	while (removed && !m_PendingKeyframeRopes.IsEmpty())
	{
		removed = false;
		for (int i = 0; i < m_PendingKeyframeRopes.Count(); ++i)
		{
			KeyValues* k = m_PendingKeyframeRopes[i];
			AppendToIndexedRopeChains(m_RopeChains, chainIndex, k);
			const bool named = pendingNames.IsNamedByOther(k);
			const bool mutualPair = m_PendingKeyframeRopes.Count() == 2 &&
									RopeNamesMatch(RopeNextKey(k), RopeTargetName(m_PendingKeyframeRopes[1 - i]));
			if (!named || mutualPair)
			{
				pendingNames.Remove(k);
				m_PendingKeyframeRopes.Remove(i);
				removed = true;
				break;
			}
		}
	}

	// 3. A lone move_rope that names the first block of another chain gets that block as its second member. Appending
	// never changes a chain's first block, so the chains are found by their first block's name, in chain order.
	std::unordered_map<std::string, std::vector<int>> chainsByFirstName;
	for (int o = 0; o < m_RopeChains.Count(); ++o)
		if (!m_RopeChains[o].IsEmpty() && *RopeTargetName(m_RopeChains[o][0]))
			chainsByFirstName[RopeNameKey(RopeTargetName(m_RopeChains[o][0]))].push_back(o);
	for (int c = 0; c < m_RopeChains.Count(); ++c)
	{
		if (m_RopeChains[c].Count() != 1 || !*RopeNextKey(m_RopeChains[c][0]))
			continue;
		const auto named = chainsByFirstName.find(RopeNameKey(RopeNextKey(m_RopeChains[c][0])));
		if (named == chainsByFirstName.end())
			continue;
		for (int o : named->second)
		{
			if (o == c)
				continue;
			KeyValues* first = m_RopeChains[o][0];
			m_RopeChains[c].AddToTail(first);
			break;
		}
	}

	// 4. Node data of every chain of more than one member.
	for (const CUtlVector<KeyValues*>& chain : m_RopeChains)
	{
		if (chain.Count() > 1)
			WriteRopeChainNodeData(chain);
	}
}
