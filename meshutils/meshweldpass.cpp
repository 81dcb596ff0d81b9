// The passes of a mesh weld (not public): which representative each row welds to.
#include "meshweldpass.h"

#include "meshweldcells.h"

#include <meshutils/mesh.h>

#include <plinth0/vertexkdtree.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
bool FloatsMatch(float a, float b, float tolerance)
{
	if (tolerance > 0.0f)
		return std::fabs(a - b) <= tolerance;
	uint32 ua, ub;
	std::memcpy(&ua, &a, 4);
	std::memcpy(&ub, &b, 4);
	return ua == ub;
}

// A representative joins the list once for every few rows of a mesh: the general insertion's checks (an element of
// its own storage, a gap to open) never apply to it, so it is appended by the same growth rule without them.
int AddRepresentative(CUtlVector<const float*>& unique, const float* row)
{
	const int u = unique.AddMultipleToTailUninitialized(1);
	unique.Base()[u] = row;
	return u;
}

bool RowsMatch(const float* row, const float* representative, const float* pTolerances, int nFloats)
{
	int f = 0;
	while (f < nFloats && FloatsMatch(row[f], representative[f], pTolerances[f]))
		++f;
	return f == nFloats;
}

// One pass of the weld: a k-d tree over three key floats of the rows, queried with the key tolerances. A row welds to
// the representative of the first earlier row, in the tree's answer order, whose representative it matches.
//
// Rows whose keys are bit-equal ask the tree the same box and get the same answer, so a large pile of them would
// make the weld quadratic. Such a pile keeps that answer once, ordered by row, and for the rows taken so far the
// first answer place of each representative: a row of the pile then checks the representatives in that order,
// which picks the same one as walking the answer, at the cost of the representatives rather than the rows.
class CMeshVertexWelder
{
public:
	CMeshVertexWelder(const CMesh& input, int nKeyOffset, const float* pTolerances, const int* pSubset,
		int nSubsetCount)
		: m_Input(input), m_nKeyOffset(nKeyOffset), m_pTolerances(pTolerances)
	{
		m_Tree.BuildMidpoint(input.m_pVertices + nKeyOffset, input.m_nVertexCount, input.m_nFloatsPerVertex,
			pSubset, nSubsetCount);
		m_pSubset = pSubset;
		m_nSubsetCount = nSubsetCount;
		m_nKeptAnswerBudget = size_t(4) * size_t(m_Tree.Count()) + (size_t(1) << 16);
	}

	void Weld(int v, CUtlVector<int>& remap, CUtlVector<const float*>& unique)
	{
		if (remap[v] != -1)
			return;
		const float* row = m_Input.Vertex(v);
		// A key that is NaN or infinite is farther than any tolerance from every value, so the row can only stay a
		// vertex of its own; the tree is not asked, as a box with such a bound would hand back every row and a mesh
		// of them would weld in quadratic time.
		for (int k = 0; k < 3; ++k)
		{
			if (!std::isfinite(row[m_nKeyOffset + k]) && m_pTolerances[m_nKeyOffset + k] > 0.0f)
			{
				remap[v] = unique.AddToTail(row);
				return;
			}
		}
		const int group = m_GroupOf.empty() ? -1 : m_GroupOf[size_t(v)];
		if (group >= 0 && WeldInPile(v, row, group, remap, unique))
			return;
		if (group < 0)
		{
			Query(row, m_Found);
			// Piles are looked for only once an answer is long, so meshes without them do not pay for the search.
			if (m_Found.Count() > kLongAnswer && !m_bGrouped)
			{
				m_bGrouped = true;
				GroupEqualKeys(v);
				if (!m_GroupOf.empty() && m_GroupOf[size_t(v)] >= 0 &&
					WeldInPile(v, row, m_GroupOf[size_t(v)], remap, unique))
					return;
			}
		}
		for (int u : m_Found)
		{
			if (u >= v || remap[u] == -1)
				continue;
			if (Matches(row, unique[remap[u]]))
			{
				remap[v] = remap[u];
				return;
			}
		}
		remap[v] = unique.AddToTail(row);
	}

private:
	// Piles smaller than this are cheaper to weld by asking the tree.
	static constexpr int kMinPile = 8;
	static constexpr int kLongAnswer = 64;

	struct Pile_t
	{
		std::vector<std::pair<int, int>> m_Answer; // (row, place in the tree's answer), by row
		size_t m_nTaken = 0;					   // answer rows below the current row, already welded
		std::set<std::pair<int, int>> m_Order;	   // (first place, representative)
		std::unordered_map<int, int> m_FirstPlace; // representative -> first place
	};

	bool Matches(const float* row, const float* representative) const
	{
		return RowsMatch(row, representative, m_pTolerances, m_Input.m_nFloatsPerVertex);
	}

	void Query(const float* row, CUtlVector<int>& found)
	{
		float lo[3], hi[3];
		for (int k = 0; k < 3; ++k)
		{
			lo[k] = row[m_nKeyOffset + k] - m_pTolerances[m_nKeyOffset + k];
			hi[k] = row[m_nKeyOffset + k] + m_pTolerances[m_nKeyOffset + k];
		}
		m_Tree.FindVertsInBox(lo, hi, found);
	}

	std::array<uint32, 3> KeyBits(int v) const
	{
		std::array<uint32, 3> bits;
		std::memcpy(bits.data(), m_Input.Vertex(v) + m_nKeyOffset, sizeof(bits));
		return bits;
	}

	// Marks the rows of this pass from vFirst on whose key bits are shared by at least kMinPile of them with their
	// pile's number; the pass has welded the rows before vFirst.
	void GroupEqualKeys(int vFirst)
	{
		const int* pSubset = m_pSubset;
		const int nSubsetCount = m_nSubsetCount;
		const int n = m_Input.m_nVertexCount;
		std::vector<int> rows;
		if (pSubset)
			rows.assign(pSubset, pSubset + nSubsetCount);
		else
		{
			rows.resize(size_t(n));
			for (int v = 0; v < n; ++v)
				rows[size_t(v)] = v;
		}
		if (int(rows.size()) < kMinPile)
			return;
		std::vector<std::pair<std::array<uint32, 3>, int>> keyed;
		keyed.reserve(rows.size());
		for (int v : rows)
		{
			if (v >= vFirst)
				keyed.emplace_back(KeyBits(v), v);
		}
		std::sort(keyed.begin(), keyed.end());
		for (size_t first = 0; first < keyed.size();)
		{
			size_t last = first + 1;
			while (last < keyed.size() && keyed[last].first == keyed[first].first)
				++last;
			if (last - first >= size_t(kMinPile))
			{
				if (m_GroupOf.empty())
					m_GroupOf.assign(size_t(n), -1);
				const int group = int(m_PileLeft.size());
				m_PileLeft.push_back(int(last - first));
				for (size_t i = first; i < last; ++i)
					m_GroupOf[size_t(keyed[i].second)] = group;
			}
			first = last;
		}
	}

	// False when the pile's answer is not kept (m_Found then holds it for the plain walk).
	bool WeldInPile(int v, const float* row, int group, CUtlVector<int>& remap, CUtlVector<const float*>& unique)
	{
		const bool bLast = --m_PileLeft[size_t(group)] == 0;
		auto found = m_Piles.find(group);
		if (found == m_Piles.end())
		{
			Query(row, m_Found);
			// Many piles in one large box would each keep a copy of a large answer: past a budget in proportion to
			// the mesh, further piles are welded by the plain walk.
			if (m_nKeptAnswers + size_t(m_Found.Count()) > m_nKeptAnswerBudget)
				return false;
			m_nKeptAnswers += size_t(m_Found.Count());
			found = m_Piles.emplace(group, std::make_unique<Pile_t>()).first;
			std::unique_ptr<Pile_t>& slot = found->second;
			slot->m_Answer.reserve(size_t(m_Found.Count()));
			for (int place = 0; place < m_Found.Count(); ++place)
				slot->m_Answer.emplace_back(m_Found[place], place);
			std::sort(slot->m_Answer.begin(), slot->m_Answer.end());
		}
		Pile_t& pile = *found->second;
		// Rows are welded in increasing order, so every answer row below v has its representative by now.
		for (; pile.m_nTaken < pile.m_Answer.size() && pile.m_Answer[pile.m_nTaken].first < v; ++pile.m_nTaken)
		{
			const auto [u, place] = pile.m_Answer[pile.m_nTaken];
			const int representative = remap[u];
			if (representative == -1)
				continue;
			auto [it, added] = pile.m_FirstPlace.try_emplace(representative, place);
			if (!added)
			{
				if (it->second <= place)
					continue;
				pile.m_Order.erase({it->second, representative});
				it->second = place;
			}
			pile.m_Order.emplace(place, representative);
		}
		remap[v] = -1;
		for (const auto& [place, representative] : pile.m_Order)
		{
			if (Matches(row, unique[representative]))
			{
				remap[v] = representative;
				break;
			}
		}
		if (remap[v] == -1)
			remap[v] = unique.AddToTail(row);
		if (bLast)
		{
			m_nKeptAnswers -= pile.m_Answer.size();
			m_Piles.erase(found);
		}
		return true;
	}

	const CMesh& m_Input;
	int m_nKeyOffset;
	const float* m_pTolerances;
	CVertexKDTree m_Tree;
	CUtlVector<int> m_Found;
	std::vector<int> m_GroupOf; // row -> pile, or -1; empty when there is no pile
	std::vector<int> m_PileLeft; // rows of each pile not yet welded
	std::unordered_map<int, std::unique_ptr<Pile_t>> m_Piles;
	const int* m_pSubset = nullptr;
	int m_nSubsetCount = 0;
	bool m_bGrouped = false;
	size_t m_nKeptAnswers = 0;
	size_t m_nKeptAnswerBudget = 0;
};

// One pass of the weld over the rows of pSubset (or all rows), in increasing order, keyed at nKeyOffset. A row that
// matches no representative, or exactly one whose own row is earlier and inside the row's query box, gets the
// answer the k-d tree walk would give without the tree; every other row asks the tree, which is built the first
// time one does.
class CMeshWeldPass
{
public:
	CMeshWeldPass(const CMesh& input, int nKeyOffset, const float* pTolerances, const int* pSubset, int nSubsetCount,
		CUtlVector<int>& remap, CUtlVector<const float*>& unique)
		: m_Input(input), m_nKeyOffset(nKeyOffset), m_pTolerances(pTolerances), m_pSubset(pSubset),
		  m_nSubsetCount(nSubsetCount), m_Remap(remap), m_Unique(unique),
		  m_Cells(pTolerances + nKeyOffset, (pSubset ? nSubsetCount : input.m_nVertexCount) / 4),
		  m_nFirstOwnUnique(unique.Count())
	{
#if defined(__SSE2__)
		const float* tol = pTolerances + nKeyOffset;
		m_vTolerance = _mm_setr_ps(tol[0], tol[1], tol[2], 0.0f);
		m_vPositive = _mm_cmpgt_ps(m_vTolerance, _mm_setzero_ps());
#endif
		// Representatives of an earlier pass can be matched by this pass's rows too.
		for (int u = 0; u < unique.Count(); ++u)
			File(u);
	}

	void Run()
	{
		const int count = m_pSubset ? m_nSubsetCount : m_Input.m_nVertexCount;
		// A row's lookup mostly waits for its cell's slot: each row's cell is worked out kAhead rows early and its
		// slot read from then on.
		Ahead_t ahead[kAhead];
		for (int i = 0; i < count && i < kAhead; ++i)
			LookAhead(RowAt(i), ahead[i]);
		for (int i = 0; i < count; ++i)
		{
			const Ahead_t now = ahead[i % kAhead];
			if (i + kAhead < count)
				LookAhead(RowAt(i + kAhead), ahead[i % kAhead]);
			m_nStep = i;
			Weld(RowAt(i), now);
		}
	}

private:
	// A row whose cell's run holds more representatives than this is cheaper to leave to the tree (and its pile
	// handling).
	static constexpr int kMaxCellScan = 64;

	int RowOf(const float* row) const { return int((row - m_Input.m_pVertices) / m_Input.m_nFloatsPerVertex); }

	static constexpr int kAhead = 16;
	struct Ahead_t
	{
		uint64 m_nHash;
		bool m_bCell; // the key has a cell
	};

	int RowAt(int i) const { return m_pSubset ? m_pSubset[i] : i; }

	// Both run once a row, from one place: inlined there.
	[[gnu::always_inline]] void LookAhead(int v, Ahead_t& ahead) const
	{
		ahead.m_bCell = m_Cells.CellHashOf(m_Input.Vertex(v) + m_nKeyOffset, &ahead.m_nHash);
		if (ahead.m_bCell && !m_bTreeOnly)
			m_Cells.Prefetch(ahead.m_nHash);
	}

	void File(int nUnique)
	{
		// Once the cells have given up, only the tree answers.
		if (m_bTreeOnly)
			return;
		MakeRoom(nUnique);
		FileWithRoom(nUnique);
	}

	void FileWithRoom(int nUnique)
	{
		const float* key = m_Unique[nUnique] + m_nKeyOffset;
		// A representative with a key that is not finite matches no row with a finite key; rows with such a key
		// ask the tree.
		if (!std::isfinite(key[0]) || !std::isfinite(key[1]) || !std::isfinite(key[2]))
			return;
		if (!m_Cells.Add(key, nUnique))
			m_bTreeOnly = true;
	}

	// Grows the table when it is too full for the next filing, and files representatives 0 to nFiled - 1 again (those
	// the pass has filed or passed over so far).
	void MakeRoom(int nFiled)
	{
		if (!m_Cells.NeedsRoom())
			return;
		m_Cells.GrowEmpty();
		for (int u = 0; u < nFiled && !m_bTreeOnly; ++u)
			FileWithRoom(u);
	}

	void AskTree(int v)
	{
		if (!m_pTree)
			m_pTree = std::make_unique<CMeshVertexWelder>(m_Input, m_nKeyOffset, m_pTolerances, m_pSubset, m_nSubsetCount);
		const int before = m_Unique.Count();
		m_pTree->Weld(v, m_Remap, m_Unique);
		if (m_Unique.Count() > before)
			File(m_Unique.Count() - 1);
	}

#if defined(__SSE2__)
	// The key floats of a row in three lanes; candidates' keys are read as four floats, of which the fourth is
	// ignored (the index keeps a representative's number after its key).
	using Key_t = __m128;
	static Key_t LoadKey(const float* key)
	{
		const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(key)));
		return _mm_movelh_ps(xy, _mm_load_ss(key + 2));
	}
	// Each float within its tolerance, or bit-equal where the tolerance is 0.
	bool KeyMatches(Key_t key, const float* candidate) const
	{
		const __m128 c = _mm_loadu_ps(candidate);
		const __m128 distance = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(key, c));
		const __m128 near = _mm_cmple_ps(distance, m_vTolerance);
		const __m128 equal = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(key), _mm_castps_si128(c)));
		const __m128 match = _mm_or_ps(_mm_and_ps(m_vPositive, near), _mm_andnot_ps(m_vPositive, equal));
		return (_mm_movemask_ps(match) & 7) == 7;
	}
	// Inside the box the tree is asked for.
	bool InQueryBox(Key_t key, const float* candidate) const
	{
		const __m128 c = _mm_loadu_ps(candidate);
		const __m128 inside = _mm_and_ps(_mm_cmpge_ps(c, _mm_sub_ps(key, m_vTolerance)),
			_mm_cmple_ps(c, _mm_add_ps(key, m_vTolerance)));
		return (_mm_movemask_ps(inside) & 7) == 7;
	}
#else
	using Key_t = const float*;
	static Key_t LoadKey(const float* key) { return key; }
	bool KeyMatches(Key_t key, const float* candidate) const
	{
		const float* tol = m_pTolerances + m_nKeyOffset;
		return FloatsMatch(key[0], candidate[0], tol[0]) && FloatsMatch(key[1], candidate[1], tol[1]) &&
			FloatsMatch(key[2], candidate[2], tol[2]);
	}
	bool InQueryBox(Key_t key, const float* candidate) const
	{
		for (int k = 0; k < 3; ++k)
		{
			const float t = m_pTolerances[m_nKeyOffset + k];
			if (!(candidate[k] >= key[k] - t && candidate[k] <= key[k] + t))
				return false;
		}
		return true;
	}
#endif

	[[gnu::always_inline]] void Weld(int v, const Ahead_t& ahead)
	{
		if (m_Remap[v] != -1)
			return;
		if (m_bTreeOnly)
			return AskTree(v);
		const float* row = m_Input.Vertex(v);
		const float* key = row + m_nKeyOffset;
		if (!ahead.m_bCell)
		{
			// Not finite, or too far out for cells.
			for (int k = 0; k < 3; ++k)
			{
				// Farther than any tolerance from every value: a vertex of its own, as the tree walk decides.
				if (!std::isfinite(key[k]) && m_pTolerances[m_nKeyOffset + k] > 0.0f)
				{
					m_Remap[v] = m_Unique.AddToTail(row);
					return;
				}
			}
			return AskTree(v);
		}
		// The free slot a scan ends on is where this row's representative may be filed: make room first.
		if (m_Cells.NeedsRoom())
			MakeRoom(m_Unique.Count());
		if (!m_Cells.Flush(m_nStep))
			m_bTreeOnly = true;
		if (m_bTreeOnly)
			return AskTree(v);
		const int floats = m_Input.m_nFloatsPerVertex;
		// The key floats sit in the slots; only rows with more floats than the key read the representative's row.
		const bool bWholeRow = floats > 3;
		int match = -1, matches = 0;
		const float* matchKey = nullptr;
		const Key_t lanes = LoadKey(key);
		const size_t end = m_Cells.Scan(ahead.m_nHash, kMaxCellScan, [&](const float* candidate, int u) {
			// A representative filed under two cells whose runs meet is met twice.
			if (u == match || !KeyMatches(lanes, candidate))
				return true;
			if (bWholeRow && !RowsMatch(row, m_Unique[u], m_pTolerances, floats))
				return true;
			match = u;
			matchKey = candidate;
			return ++matches < 2;
		});
		// A long run costs this row a tree walk, not the pass its cells: the index stays whole, and the next row
		// may well have a short run.
		if (end == CWeldCellIndex::kRunTooLong)
			return AskTree(v);
		if (matches == 0)
		{
			const int u = AddRepresentative(m_Unique, row);
			m_Remap[v] = u;
			// The row's key is finite, and its cell's run ends at the slot the scan stopped on.
			if (!m_Cells.AddAt(key, u, end, m_nStep))
				m_bTreeOnly = true;
			return;
		}
		// Representatives made by this pass come from earlier rows; those of an earlier pass may not.
		if (matches == 1 && (match >= m_nFirstOwnUnique || RowOf(m_Unique[match]) < v) && InQueryBox(lanes, matchKey))
		{
			m_Remap[v] = match;
			return;
		}
		AskTree(v);
	}

	const CMesh& m_Input;
	int m_nKeyOffset;
	const float* m_pTolerances;
	const int* m_pSubset;
	int m_nSubsetCount;
	CUtlVector<int>& m_Remap;
	CUtlVector<const float*>& m_Unique;
	CWeldCellIndex m_Cells;
	int m_nFirstOwnUnique;
	std::unique_ptr<CMeshVertexWelder> m_pTree;
	bool m_bTreeOnly = false;
	int m_nStep = 0; // place of the row being welded in the pass's order
#if defined(__SSE2__)
	__m128 m_vTolerance; // the key floats' tolerances
	__m128 m_vPositive;	 // lanes whose tolerance is above 0 (the others compare bits)
#endif
};
} // namespace

void WeldMeshRows(const CMesh& input, const float* pTolerances, CUtlVector<int>& remap, CUtlVector<const float*>& unique)
{
	const int n = input.m_nVertexCount;
	// Vertices piled up at the origin would all land in one query box: rows long enough to have a second key weld
	// them among themselves first, keyed by the next three floats.
	if (input.m_nFloatsPerVertex >= 6)
	{
		CUtlVector<int> atOrigin;
		for (int v = 0; v < n; ++v)
		{
			const float* row = input.Vertex(v);
			if (row[0] == 0.0f && row[1] == 0.0f && row[2] == 0.0f)
				atOrigin.AddToTail(v);
		}
		if (atOrigin.Count() > 100)
			CMeshWeldPass(input, 3, pTolerances, atOrigin.Base(), atOrigin.Count(), remap, unique).Run();
	}
	CMeshWeldPass(input, 0, pTolerances, nullptr, 0, remap, unique).Run();
}
