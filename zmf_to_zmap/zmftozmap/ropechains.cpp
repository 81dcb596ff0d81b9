// Rope chains of the old map: each move_rope starts a chain, the keyframe_ropes that its "NextKey" names (and the
// ones they name) are linked in, and every chain of more than one member writes its path node data into its first
// block, where the node walk finds it.
#include <zmftozmap/zmftozmap.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <mathlib/pathcurve.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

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

// Another pending keyframe names K as its next.
bool IsNamedByOtherPending(const CUtlVector<KeyValues*>& pending, KeyValues* k)
{
	for (KeyValues* other : pending)
	{
		if (other != k && RopeNamesMatch(RopeNextKey(other), RopeTargetName(k)))
			return true;
	}
	return false;
}

Vector RopeMemberOrigin(KeyValues* block)
{
	Vector v(0.0f, 0.0f, 0.0f);
	Z_sscanf(block->GetString("origin", "0.0 0.0 0.0"), "%f %f %f", &v.x, &v.y, &v.z);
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
		scales.GetArrayElement(m)->SetDouble(chain[m]->GetFloat("Width", 1.0f), KV3_SUBTYPE_FLOAT32);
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
	const char* name = RopeTargetName(block);
	bool result = false;
	KeyValues* predecessor = nullptr;
	for (CUtlVector<KeyValues*>& chain : m_RopeChains)
	{
		if (chain.IsEmpty() || chain.HasElement(block))
			continue;
		for (int i = 0; i < chain.Count(); ++i)
		{
			KeyValues* member = chain[i];
			// The member this block already follows in an earlier chain: the chains share that link.
			if (predecessor && member == predecessor)
				return true;
			if (RopeNamesMatch(RopeNextKey(member), name))
			{
				chain.AddToTail(block);
				predecessor = member;
				result = true;
				break;
			}
		}
	}
	return result;
}

void CZMFtoZMAP::BuildRopePaths(KeyValues* /*tree*/)
{
	// 1. Keyframes nobody names begin chains of their own.
	CUtlVector<KeyValues*> starts;
	for (KeyValues* k : m_PendingKeyframeRopes)
	{
		const char* name = RopeTargetName(k);
		if (!*name || IsNamedByOtherPending(m_PendingKeyframeRopes, k))
			continue;
		bool namedByChain = false;
		for (const CUtlVector<KeyValues*>& chain : m_RopeChains)
			namedByChain = namedByChain || (!chain.IsEmpty() && RopeNamesMatch(RopeNextKey(chain[0]), name));
		if (namedByChain)
			continue;
		starts.AddToTail(k);
	}
	for (KeyValues* k : starts)
	{
		StartRopeChain(k);
		m_PendingKeyframeRopes.FindAndRemove(k);
	}

	// 2. Attach the rest, pass after pass, until a pass removes nothing. A keyframe still named by another pending one
	// waits for that one, except the last two when they name each other, which would otherwise wait forever. (Two
	// that do not name each other are a chain's last links in reverse order: dropping the first would cut the rope
	// short, so it waits like any other.)
	bool removed = true;
	while (removed && !m_PendingKeyframeRopes.IsEmpty())
	{
		removed = false;
		for (int i = 0; i < m_PendingKeyframeRopes.Count(); ++i)
		{
			KeyValues* k = m_PendingKeyframeRopes[i];
			AppendToRopeChains(k);
			const bool named = IsNamedByOtherPending(m_PendingKeyframeRopes, k);
			const bool mutualPair = m_PendingKeyframeRopes.Count() == 2 &&
									RopeNamesMatch(RopeNextKey(k), RopeTargetName(m_PendingKeyframeRopes[1 - i]));
			if (!named || mutualPair)
			{
				m_PendingKeyframeRopes.Remove(i);
				removed = true;
				break;
			}
		}
	}

	// 3. A lone move_rope that names the first block of another chain gets that block as its second member.
	for (int c = 0; c < m_RopeChains.Count(); ++c)
	{
		if (m_RopeChains[c].Count() != 1 || !*RopeNextKey(m_RopeChains[c][0]))
			continue;
		for (int o = 0; o < m_RopeChains.Count(); ++o)
		{
			if (o == c || m_RopeChains[o].IsEmpty() ||
				!RopeNamesMatch(RopeTargetName(m_RopeChains[o][0]), RopeNextKey(m_RopeChains[c][0])))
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
