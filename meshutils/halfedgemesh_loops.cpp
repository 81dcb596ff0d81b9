// Edge loops, edge rings, open chains, connected groups, path-or-loop ordering and flipping of the whole
// topology.
#include <meshutils/halfedgemesh.h>

#include "halfedgemesh_outgoing.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// ---- Edge loops and rings ----

HalfEdgeHandle_t CHalfEdgeMesh::GetNextEdgeLoopHalfEdge(const HalfEdgeHandle_t& h, int nMaxValence) const
{
	if (!m_HalfEdges.IsValid(h))
		return HalfEdgeHandle_t{};
	const int k = GetVertexValence(m_HalfEdges.Record(h).m_hVertex);
	if (k <= 1 || (k & 1) || (nMaxValence > 0 && k > nMaxValence))
		return HalfEdgeHandle_t{};
	HalfEdgeHandle_t c = m_HalfEdges.Record(h).m_hNext;
	for (int i = 0; i < k / 2 - 1; ++i)
		c = GetNextOfOpposite(c);
	if (!m_HalfEdges.IsValid(c) || c == h)
		return HalfEdgeHandle_t{};
	const HalfEdge_t& he = m_HalfEdges.Record(c);
	if (!m_Faces.IsValid(he.m_hFace) || !m_Faces.IsValid(GetHalfEdgeFace(he.m_hOpposite)))
		return HalfEdgeHandle_t{};
	return c;
}

namespace
{
void WalkLoopChain(const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& hStart, int nMaxValence, PolygonMeshHandleList_t& chain)
{
	chain.RemoveAll();
	chain.AddToTail(hStart);
	HalfEdgeHandle_t h = hStart;
	for (int nSteps = 0; nSteps < mesh.GetHalfEdgeCount(); ++nSteps)
	{
		h = mesh.GetNextEdgeLoopHalfEdge(h, nMaxValence);
		if (!mesh.IsHalfEdgeValid(h) || h == hStart)
			break;
		chain.AddToTail(h);
	}
}
} // namespace

bool CHalfEdgeMesh::GetEdgeLoop(const EdgeHandle_t& hEdge, int nMaxValence, PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	if (!m_HalfEdges.IsValid(hEdge))
		return false;
	PolygonMeshHandleList_t forward, backward;
	WalkLoopChain(*this, hEdge, nMaxValence, forward);
	const bool bClosed = forward.Count() >= 2 && GetNextEdgeLoopHalfEdge(forward.Tail(), nMaxValence) == forward[0];
	if (!bClosed)
		WalkLoopChain(*this, m_HalfEdges.Record(hEdge).m_hOpposite, nMaxValence, backward);
	out.EnsureCapacityExact(forward.Count() + backward.Count());
	for (int i = backward.Count() - 1; i >= 1; --i)
		out.AddToTail(GetEdgeFromHalfEdge(backward[i]));
	for (const HalfEdgeHandle_t& h : forward)
		out.AddToTail(GetEdgeFromHalfEdge(h));
	return !out.IsEmpty();
}

bool CHalfEdgeMesh::GetEdgeRing(const EdgeHandle_t& hEdge, PolygonMeshHandleList_t& out) const
{
	auto canCross = [this](const HalfEdgeHandle_t& u) {
		const FaceHandle_t hFace = GetHalfEdgeFace(u);
		if (!m_Faces.IsValid(hFace))
			return 0;
		const int n = GetFaceHalfEdgeCount(hFace);
		return (n & 1) == 0 && n > 2 ? n : 0;
	};
	auto cross = [this](HalfEdgeHandle_t u, int n) {
		for (int i = 0; i < n / 2; ++i)
			u = GetHalfEdgeNext(u);
		return u;
	};
	PolygonMeshHandleList_t forward, backward;
	forward.AddToTail(hEdge);
	bool bClosed = false;
	HalfEdgeHandle_t u = hEdge;
	const int nLimit = m_HalfEdges.Count();
	for (int nSteps = 0; nSteps < nLimit; ++nSteps)
	{
		const int n = canCross(u);
		if (n == 0)
			break;
		const HalfEdgeHandle_t hNext = GetHalfEdgeOpposite(cross(u, n));
		if (hNext == hEdge)
		{
			bClosed = true;
			break;
		}
		forward.AddToTail(hNext);
		u = hNext;
	}
	if (!bClosed && m_HalfEdges.IsValid(hEdge))
	{
		const HalfEdgeHandle_t hStartOpposite = GetHalfEdgeOpposite(hEdge);
		HalfEdgeHandle_t c = hStartOpposite;
		for (int nSteps = 0; nSteps < nLimit; ++nSteps)
		{
			const int n = canCross(c);
			if (n == 0)
				break;
			const HalfEdgeHandle_t hReached = cross(c, n);
			if (hReached == forward.Tail())
				break;
			const HalfEdgeHandle_t p = GetHalfEdgeOpposite(hReached);
			backward.AddToTail(p);
			if (p == hStartOpposite)
				break;
			c = p;
		}
	}
	out.RemoveAll();
	out.EnsureCapacityExact(forward.Count() + backward.Count());
	for (int i = backward.Count() - 1; i >= 0; --i)
		out.AddToTail(GetEdgeFromHalfEdge(backward[i]));
	for (const HalfEdgeHandle_t& h : forward)
		out.AddToTail(m_HalfEdges.IsValid(h) ? GetEdgeFromHalfEdge(h) : h);
	return true;
}

// ---- Open chains and connected groups ----

namespace
{
// The work list of the chain and group walks. Removal moves the last entry into the freed place, which fixes the
// order of seeds and groups, so the list itself is kept as is; beside it every distinct handle knows where its
// entries stand, so "is it still listed, and where first" is a hash look-up instead of a scan of the list.
// Handles compare by their handle word alone, as the list's own equality does.
class CWalkWorkList
{
public:
	void Reset(int nReserve)
	{
		m_Items.RemoveAll();
		m_Items.EnsureCapacity(nReserve);
		m_KeyOfItem.clear();
		m_KeyOfItem.reserve(size_t(nReserve));
		m_KeyOfHandle.clear();
		m_KeyOfHandle.reserve(size_t(nReserve));
		m_Keys.clear();
		m_Repeated.clear();
	}
	void Add(const ComponentHandleWithListPointer_t& h)
	{
		const int nAt = m_Items.AddToTail(h);
		const auto [it, bNew] = m_KeyOfHandle.try_emplace(h.m_nHandle, int(m_Keys.size()));
		if (bNew)
			m_Keys.push_back({nAt, -1});
		Key_t& key = m_Keys[size_t(it->second)];
		if (!bNew)
		{
			// A repeated handle keeps all its places in order, so the first can be found.
			if (key.m_nRepeated < 0)
			{
				key.m_nRepeated = int(m_Repeated.size());
				m_Repeated.emplace_back();
				m_Repeated.back().insert(key.m_nAt);
			}
			m_Repeated[size_t(key.m_nRepeated)].insert(nAt);
		}
		m_KeyOfItem.push_back(it->second);
	}
	bool IsEmpty() const { return m_Items.IsEmpty(); }
	// Whether some handle was listed more than once: taking one of its entries then leaves it listed.
	bool HasRepeats() const { return !m_Repeated.empty(); }
	const ComponentHandleWithListPointer_t& operator[](int i) const { return m_Items[i]; }
	// The first place of h in the list, -1 when h is not listed.
	int Find(const ComponentHandleWithListPointer_t& h) const
	{
		const auto it = m_KeyOfHandle.find(h.m_nHandle);
		if (it == m_KeyOfHandle.end())
			return -1;
		const Key_t& key = m_Keys[size_t(it->second)];
		if (key.m_nRepeated < 0)
			return key.m_nAt;
		const std::set<int>& places = m_Repeated[size_t(key.m_nRepeated)];
		return places.empty() ? -1 : *places.begin();
	}
	// Removes entry i; the last entry takes its place.
	void Take(int i)
	{
		const int nLast = m_Items.Count() - 1;
		Forget(m_KeyOfItem[size_t(i)], i);
		if (i != nLast)
		{
			const int nMoved = m_KeyOfItem[size_t(nLast)];
			Forget(nMoved, nLast);
			Remember(nMoved, i);
			m_Items[i] = m_Items[nLast];
			m_KeyOfItem[size_t(i)] = nMoved;
		}
		m_Items.RemoveMultipleFromTail(1);
		m_KeyOfItem.pop_back();
	}

private:
	struct Key_t
	{
		int m_nAt; // the place of a handle listed once, -1 once taken
		int m_nRepeated; // index into m_Repeated for a handle listed more than once, else -1
	};
	void Forget(int nKey, int nAt)
	{
		Key_t& key = m_Keys[size_t(nKey)];
		if (key.m_nRepeated < 0)
			key.m_nAt = -1;
		else
			m_Repeated[size_t(key.m_nRepeated)].erase(nAt);
	}
	void Remember(int nKey, int nAt)
	{
		Key_t& key = m_Keys[size_t(nKey)];
		if (key.m_nRepeated < 0)
			key.m_nAt = nAt;
		else
			m_Repeated[size_t(key.m_nRepeated)].insert(nAt);
	}

	PolygonMeshHandleList_t m_Items;
	std::vector<int> m_KeyOfItem;
	std::unordered_map<uint32, int> m_KeyOfHandle;
	std::vector<Key_t> m_Keys;
	std::vector<std::set<int>> m_Repeated;
};
} // namespace

void CHalfEdgeMesh::GroupOpenEdgesIntoChains(const EdgeHandle_t* pEdges, int n, CUtlVector<PolygonMeshHandleList_t>* pHalfEdgeGroups,
	CUtlVector<PolygonMeshHandleList_t>* pEdgeGroups) const
{
	if (pHalfEdgeGroups)
		pHalfEdgeGroups->RemoveAll();
	if (pEdgeGroups)
		pEdgeGroups->RemoveAll();
	CWalkWorkList work;
	work.Reset(std::max(n, 0));
	for (int i = 0; i < n; ++i)
	{
		if (!m_HalfEdges.IsValid(pEdges[i]))
			continue;
		const HalfEdge_t& he = m_HalfEdges.Record(pEdges[i]);
		const bool bOpen = !m_Faces.IsValid(he.m_hFace);
		const bool bOppositeOpen = !m_Faces.IsValid(GetHalfEdgeFace(he.m_hOpposite));
		if (bOpen != bOppositeOpen)
			work.Add(bOpen ? pEdges[i] : he.m_hOpposite);
	}
	const int nLimit = m_HalfEdges.Count();
	// The walk that finds a run starts again from the same first entry as long as that entry is not taken, and it
	// would pass again over everything the walks before it passed: a border of many runs cost the square of its
	// length. Taking a whole run makes no new run start behind it (the run ends where the next half-edge is not listed,
	// and its own half-edges leave the list), so the next walk from the same entry goes on where the last run ended,
	// counting its steps as the walk from the entry would. With a handle listed twice, taking an entry may leave it
	// listed: such lists walk from the entry every time.
	const bool bResumable = !work.HasRepeats();
	HalfEdgeHandle_t hResumeFrom, hResumePrev, hResumeNext;
	int nResumeSteps = -1;
	while (!work.IsEmpty())
	{
		const HalfEdgeHandle_t h = work[0];
		// The start of h's run: the first listed half-edge whose predecessor is not listed.
		HalfEdgeHandle_t hStart = h;
		HalfEdgeHandle_t hPrev = h;
		HalfEdgeHandle_t c = GetHalfEdgeNext(h);
		int nSteps = 0;
		if (nResumeSteps >= 0 && h == hResumeFrom)
		{
			hPrev = hResumePrev;
			c = hResumeNext;
			nSteps = nResumeSteps;
		}
		nResumeSteps = -1;
		int nFoundAt = -1;
		for (; nSteps <= nLimit && m_HalfEdges.IsValid(c) && c != h; ++nSteps)
		{
			if (work.Find(c) >= 0 && work.Find(hPrev) < 0)
			{
				hStart = c;
				nFoundAt = nSteps;
				break;
			}
			hPrev = c;
			c = GetHalfEdgeNext(c);
		}
		PolygonMeshHandleList_t* pHalfEdges = pHalfEdgeGroups ? &(*pHalfEdgeGroups)[pHalfEdgeGroups->AddToTail()] : nullptr;
		PolygonMeshHandleList_t* pEdgesOut = pEdgeGroups ? &(*pEdgeGroups)[pEdgeGroups->AddToTail()] : nullptr;
		HalfEdgeHandle_t cur = hStart, hLast;
		int nTaken = 0;
		bool bRunEnded = false;
		for (int nStep = 0; nStep <= nLimit; ++nStep)
		{
			const int nAt = work.Find(cur);
			if (nAt < 0)
			{
				bRunEnded = true;
				break;
			}
			if (pHalfEdges)
				pHalfEdges->AddToTail(cur);
			if (pEdgesOut)
				pEdgesOut->AddToTail(GetEdgeFromHalfEdge(cur));
			work.Take(nAt);
			hLast = cur;
			++nTaken;
			cur = GetHalfEdgeNext(cur);
		}
		if (bResumable && nFoundAt >= 0 && bRunEnded && nTaken > 0)
		{
			hResumeFrom = h;
			hResumePrev = hLast;
			hResumeNext = cur;
			nResumeSteps = nFoundAt + nTaken;
		}
	}
}

namespace
{
template <class Neighbours>
void GroupConnected(const CHalfEdgeMesh& mesh, const ComponentHandleWithListPointer_t* pItems, int n,
	CUtlVector<PolygonMeshHandleList_t>& groups, bool (*isValid)(const CHalfEdgeMesh&, const ComponentHandleWithListPointer_t&),
	Neighbours&& neighbours)
{
	CWalkWorkList work;
	work.Reset(std::max(n, 0));
	for (int i = 0; i < n; ++i)
		work.Add(pItems[i]);
	PolygonMeshHandleList_t around;
	while (!work.IsEmpty())
	{
		const ComponentHandleWithListPointer_t x = work[0];
		work.Take(0);
		if (!isValid(mesh, x))
			continue;
		PolygonMeshHandleList_t& group = groups[groups.AddToTail()];
		group.EnsureCapacityExact(32);
		group.AddToTail(x);
		for (int g = 0; g < group.Count(); ++g)
		{
			const ComponentHandleWithListPointer_t y = group[g];
			neighbours(y, around, work.HasRepeats());
			for (const ComponentHandleWithListPointer_t& z : around)
			{
				if (z == y)
					continue;
				const int nAt = work.Find(z);
				if (nAt < 0)
					continue;
				group.AddToTail(z);
				work.Take(nAt);
			}
		}
	}
}
} // namespace

void CHalfEdgeMesh::GroupConnectedEdges(const EdgeHandle_t* pEdges, int n, CUtlVector<PolygonMeshHandleList_t>& groups) const
{
	PolygonMeshHandleList_t scratch;
	// The first gathering at a vertex takes every listed edge around it, and the list only shrinks: gathering there
	// again would take nothing, and at the centre of a fan each spoke would read the whole fan again. Vertices of many
	// edges are gathered once; those of a few are read again, which costs less than remembering them. (With a handle
	// listed twice, one of its entries may stay listed after the other was taken: such lists gather every time.)
	constexpr int nRememberedValence = 16;
	std::unordered_set<uint32> gathered;
	const auto gather = [&](const VertexHandle_t& hVertex, PolygonMeshHandleList_t& out, bool bRepeats) {
		if (!gathered.empty() && gathered.count(hVertex.m_nHandle))
		{
			out.RemoveAll();
			return;
		}
		GetVertexEdges(hVertex, out, VERTEXEDGES_ALL);
		if (!bRepeats && out.Count() > nRememberedValence)
			gathered.insert(hVertex.m_nHandle);
	};
	GroupConnected(*this, pEdges, n, groups,
		[](const CHalfEdgeMesh& mesh, const ComponentHandleWithListPointer_t& h) { return mesh.IsHalfEdgeValid(h); },
		[&](const ComponentHandleWithListPointer_t& y, PolygonMeshHandleList_t& around, bool bRepeats) {
			VertexHandle_t hStart, hEnd;
			GetHalfEdgeVertices(y, &hStart, &hEnd);
			gather(hStart, around, bRepeats);
			gather(hEnd, scratch, bRepeats);
			for (const EdgeHandle_t& h : scratch)
				around.AddToTail(h);
		});
}

void CHalfEdgeMesh::GroupConnectedFaces(const FaceHandle_t* pFaces, int n, CUtlVector<PolygonMeshHandleList_t>& groups) const
{
	PolygonMeshHandleList_t loop;
	GroupConnected(*this, pFaces, n, groups,
		[](const CHalfEdgeMesh& mesh, const ComponentHandleWithListPointer_t& h) { return mesh.IsFaceHandleValid(h); },
		[&](const ComponentHandleWithListPointer_t& y, PolygonMeshHandleList_t& around, bool) {
			around.RemoveAll();
			GetFaceHalfEdges(y, loop);
			for (const HalfEdgeHandle_t& h : loop)
				around.AddToTail(GetHalfEdgeFace(GetHalfEdgeOpposite(h)));
		});
}

void CHalfEdgeMesh::GroupConnectedVertices(const VertexHandle_t* pVertices, int n, CUtlVector<PolygonMeshHandleList_t>& groups) const
{
	GroupConnected(*this, pVertices, n, groups,
		[](const CHalfEdgeMesh& mesh, const ComponentHandleWithListPointer_t& h) { return mesh.IsVertexValid(h); },
		[&](const ComponentHandleWithListPointer_t& y, PolygonMeshHandleList_t& around, bool) { GetVertexNeighbors(y, around); });
}

// ---- Ordering edges as a path or a loop ----

int CHalfEdgeMesh::OrderEdgesAsPathOrLoop(const EdgeHandle_t* pEdges, int n, HalfEdgeHandle_t* pOut) const
{
	if (n < 1 || !pEdges)
		return EDGECHAIN_NONE;
	// Each edge as {a, b}: boundary edges are walked along their open side.
	PolygonMeshHandleList_t list;
	list.SetCount(2 * n);
	for (int i = 0; i < n; ++i)
	{
		HalfEdgeHandle_t a = pEdges[i];
		if (m_HalfEdges.IsValid(a) && m_Faces.IsValid(GetHalfEdgeFace(a)) && !m_Faces.IsValid(GetHalfEdgeFace(GetHalfEdgeOpposite(a))))
			a = GetHalfEdgeOpposite(a);
		list[2 * i] = a;
		list[2 * i + 1] = GetHalfEdgeOpposite(a);
	}
	// The continuation is FindNextOutgoingHalfEdgeInList over the list; membership is looked up in the list's sorted
	// handle words, since a scan of the whole list at every rotation step made a long loop cost the square of its
	// length.
	std::vector<uint32> listed(size_t(list.Count()));
	for (int i = 0; i < list.Count(); ++i)
		listed[size_t(i)] = list[i].m_nHandle;
	std::sort(listed.begin(), listed.end());
	auto continuation = [&](const HalfEdgeHandle_t& s) {
		return FindNextOutgoingHalfEdgeWhere(*this, s, [&](const HalfEdgeHandle_t& e) {
			return std::binary_search(listed.begin(), listed.end(), e.m_nHandle);
		});
	};

	int nResult = EDGECHAIN_NONE;
	HalfEdgeHandle_t hEnd;
	const int nLimit = 2 * n + 2;
	for (int k = 0; k < n && nResult == EDGECHAIN_NONE; ++k)
	{
		const HalfEdgeHandle_t hO = list[2 * k];
		const HalfEdgeHandle_t hP = list[2 * k + 1];
		HalfEdgeHandle_t s = hO;
		int nSteps = 0;
		bool bPassedP = false, bBranch = false;
		for (; nSteps < 4 * nLimit;)
		{
			const HalfEdgeHandle_t t = continuation(s);
			const HalfEdgeHandle_t sOpposite = GetHalfEdgeOpposite(s);
			if (t != sOpposite)
			{
				if (continuation(GetHalfEdgeOpposite(t)) != sOpposite)
					bBranch = true;
			}
			else if (!(hEnd.HasIndex() && (hEnd == list[0] || hEnd == list[1])))
			{
				hEnd = t; // a dead end: remembered as the path's end unless entry 0 already gave one
			}
			++nSteps;
			if (s == hP)
				bPassedP = true;
			if (t == hO || !m_HalfEdges.IsValid(t))
				break;
			s = t;
		}
		if (nSteps <= 2)
			continue;
		if (k > 0)
			nResult = EDGECHAIN_UNORDERED;
		else if (bPassedP || nSteps != n)
			nResult = nSteps == 2 * n ? (bBranch ? EDGECHAIN_BRANCHED : EDGECHAIN_PATH) : EDGECHAIN_UNORDERED;
		else
			nResult = EDGECHAIN_LOOP;
	}
	if (n == 1)
	{
		nResult = EDGECHAIN_PATH;
		hEnd = list[0];
	}
	if (!pOut || (nResult != EDGECHAIN_PATH && nResult != EDGECHAIN_LOOP))
		return nResult;

	PolygonMeshHandleList_t chain;
	const HalfEdgeHandle_t hStart = nResult == EDGECHAIN_LOOP ? list[0] : hEnd;
	HalfEdgeHandle_t cur = hStart;
	for (int nSteps = 0; nSteps < nLimit && m_HalfEdges.IsValid(cur); ++nSteps)
	{
		chain.AddToTail(cur);
		const HalfEdgeHandle_t t = continuation(cur);
		if (t == GetHalfEdgeOpposite(cur) || t == hStart)
			break;
		cur = t;
	}
	if (nResult == EDGECHAIN_LOOP)
	{
		// Walk the loop along the side that touches fewer distinct faces (a hole's border along the hole).
		auto countFaces = [&](bool bOpposite) {
			std::vector<uint32> faces;
			faces.reserve(size_t(chain.Count()));
			for (const HalfEdgeHandle_t& h : chain)
				faces.push_back(GetHalfEdgeFace(bOpposite ? GetHalfEdgeOpposite(h) : h).m_nHandle);
			std::sort(faces.begin(), faces.end());
			return int(std::unique(faces.begin(), faces.end()) - faces.begin());
		};
		if (countFaces(true) < countFaces(false))
		{
			PolygonMeshHandleList_t reversed;
			for (int i = chain.Count() - 1; i >= 0; --i)
				reversed.AddToTail(GetHalfEdgeOpposite(chain[i]));
			chain = reversed;
		}
	}
	for (int i = 0; i < chain.Count(); ++i)
		pOut[i] = chain[i];
	return nResult;
}

// ---- Flipping ----

void CHalfEdgeMesh::FlipAllFaces()
{
	if (m_pDataStore)
	{
		for (int i = 0; i < m_Faces.Count(); ++i)
			m_pDataStore->OnFaceChanged(m_Faces.HandleOfRecord(i));
	}
	for (Vertex_t& v : m_Vertices.m_Records)
	{
		if (m_HalfEdges.IsValid(v.m_hHalfEdge))
			v.m_hHalfEdge = m_HalfEdges.Record(v.m_hHalfEdge).m_hOpposite;
	}
	for (EdgeHandle_t hEdge = GetNextEdge(EdgeHandle_t{}); hEdge.HasIndex(); hEdge = GetNextEdge(hEdge))
	{
		// A mesh loaded from damaged arrays and not yet repaired may hold a half-edge whose opposite does not
		// resolve, or names a half-edge paired with another one: that link has no partner to trade targets with.
		HalfEdge_t& a = m_HalfEdges.Record(hEdge);
		if (!m_HalfEdges.IsValid(a.m_hOpposite))
			continue;
		HalfEdge_t& b = m_HalfEdges.Record(a.m_hOpposite);
		if (b.m_hOpposite != hEdge && m_HalfEdges.IsValid(b.m_hOpposite))
			continue;
		const VertexHandle_t hTemp = a.m_hVertex;
		a.m_hVertex = b.m_hVertex;
		b.m_hVertex = hTemp;
	}
	CUtlVector<uint8> visited;
	visited.SetCount(m_HalfEdges.Count());
	for (uint8& b : visited)
		b = 0;
	PolygonMeshHandleList_t loop;
	loop.EnsureCapacityExact(64);
	for (int i = 0; i < m_HalfEdges.Count(); ++i)
	{
		if (visited[i])
			continue;
		loop.RemoveAll();
		const HalfEdgeHandle_t hStart = m_HalfEdges.HandleOfRecord(i);
		HalfEdgeHandle_t h = hStart;
		for (int nSteps = 0; nSteps < m_HalfEdges.Count(); ++nSteps)
		{
			loop.AddToTail(h);
			h = m_HalfEdges.Record(h).m_hNext;
			if (h == hStart || !m_HalfEdges.IsValid(h))
				break;
		}
		for (const HalfEdgeHandle_t& hLoop : loop)
			visited[m_HalfEdges.RecordIndex(hLoop)] = 1;
		if (loop.Count() < 2)
			continue;
		for (int k = loop.Count() - 1; k >= 1; --k)
			m_HalfEdges.Record(loop[k]).m_hNext = loop[k - 1];
		m_HalfEdges.Record(loop[0]).m_hNext = loop.Tail();
	}
	++m_nTopologyVersion;
}
