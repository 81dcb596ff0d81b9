// Welding mesh nodes along matching open edges. The grouping and the per-mesh edge pass find the same matching pairs,
// in the same order, as a test of every pair of open-edge records would; the candidates come from a grid of the
// edges' start points instead, so a few thousand tiled meshes do not cost billions of pair tests.
#include <mapdoclib/selection/meshmerge.h>

#include "meshmergerun.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
constexpr float kOppositeDirectionDot = -0.9f;
constexpr float kCornerDistanceSqr = 0.01f;
constexpr float kMergeParameter = 0.5f;

// The records by the grid cell of their start point. Two matching edges have one's end within 0.1 of the other's
// start; the cells are 0.25 wide, so along each axis such a start lies in the end's own cell or in the neighbour on
// the side of the cell the end lies in: 8 cells to look in. The width is a power of two, so a point's cell and half
// are exact. The cells are kept in one open-addressed table over one array of record indices (no allocation per
// cell).
class COpenEdgeGrid
{
public:
	explicit COpenEdgeGrid(const CUtlVector<OpenEdgeRecord_t>& records) : m_Records(records)
	{
		const int n = records.Count();
		size_t size = 16;
		while (size < size_t(n) * 2)
			size *= 2;
		m_Slots.assign(size, Slot_t{});
		m_nMask = size - 1;
		// Count the records per cell, then lay the cells out one after another, each in ascending record order.
		std::vector<uint32> slotOf(static_cast<size_t>(n));
		for (int i = 0; i < n; ++i)
		{
			const uint32 slot = FindOrAddSlot(Key(Cell(records[i].m_vStart).c));
			slotOf[size_t(i)] = slot;
			++m_Slots[slot].m_nCount;
		}
		uint32 next = 0;
		for (Slot_t& slot : m_Slots)
		{
			slot.m_nBegin = next;
			next += slot.m_nCount;
			slot.m_nCount = 0;
		}
		m_Indices.resize(size_t(n));
		for (int i = 0; i < n; ++i)
		{
			Slot_t& slot = m_Slots[slotOf[size_t(i)]];
			m_Indices[slot.m_nBegin + slot.m_nCount++] = i;
		}
	}

	// The indices of the records that match record r, ascending.
	void FindMatches(int r, std::vector<int>& out) const
	{
		out.clear();
		const OpenEdgeRecord_t& record = m_Records[r];
		const Cell_t cell = Cell(record.m_vEnd);
		int64 axis[3][2];
		for (int a = 0; a < 3; ++a)
		{
			axis[a][0] = cell.c[a];
			axis[a][1] = cell.c[a] + (cell.upper[a] ? 1 : -1);
		}
		for (int dz = 0; dz < 2; ++dz)
		{
			for (int dy = 0; dy < 2; ++dy)
			{
				for (int dx = 0; dx < 2; ++dx)
				{
					const int64 c[3] = {axis[0][dx], axis[1][dy], axis[2][dz]};
					const Slot_t* slot = FindSlot(Key(c));
					if (!slot)
						continue;
					for (uint32 k = 0; k < slot->m_nCount; ++k)
					{
						const int s = m_Indices[slot->m_nBegin + k];
						if (DoOpenEdgesMatch(record, m_Records[s]))
							out.push_back(s);
					}
				}
			}
		}
		// The 8 cells differ by at most one along each axis, so their keys differ and no record comes twice.
		std::sort(out.begin(), out.end());
	}

private:
	struct Cell_t
	{
		int64 c[3];
		// Whether the point lies in the upper half of its cell along each axis.
		bool upper[3];
	};
	struct Slot_t
	{
		uint64 m_nKey = kEmpty;
		uint32 m_nBegin = 0;
		uint32 m_nCount = 0;
	};
	static constexpr float kCellSize = 0.25f;
	// Past 2^60 cells (2^58 units) floats lie far more than 0.1 apart, so only equal points can match there.
	static constexpr double kCellLimit = 1152921504606846976.0;
	static constexpr uint64 kEmpty = ~uint64(0);

	static Cell_t Cell(const Vector& p)
	{
		Cell_t cell;
		const float v[3] = {p.x, p.y, p.z};
		for (int a = 0; a < 3; ++a)
		{
			// A damaged position (no number, infinite, or far past any cell number) has no cell of its own: it goes
			// to cell 0 or to the last cell on its side. It loses no match: such a point matches no other point, or
			// only one of the same value, and that one lands in the same cell.
			double scaled = double(v[a]) / kCellSize;
			if (!(std::fabs(scaled) < kCellLimit))
				scaled = std::isnan(scaled) ? 0.0 : std::copysign(kCellLimit, scaled);
			const double floored = std::floor(scaled);
			cell.c[a] = int64(floored);
			cell.upper[a] = scaled - floored >= 0.5f;
		}
		return cell;
	}
	static uint64 Key(const int64 (&c)[3])
	{
		// 21 bits per axis covers +-250,000 units at the cell size; wider coordinates only share cells.
		const uint64 mask = (uint64(1) << 21) - 1;
		return (uint64(c[0]) & mask) | ((uint64(c[1]) & mask) << 21) | ((uint64(c[2]) & mask) << 42);
	}
	static size_t Hash(uint64 key)
	{
		key ^= key >> 29;
		key *= 0xbf58476d1ce4e5b9ull;
		key ^= key >> 32;
		return size_t(key);
	}
	uint32 FindOrAddSlot(uint64 key)
	{
		for (size_t i = Hash(key) & m_nMask;; i = (i + 1) & m_nMask)
		{
			if (m_Slots[i].m_nKey == key)
				return uint32(i);
			if (m_Slots[i].m_nKey == kEmpty)
			{
				m_Slots[i].m_nKey = key;
				return uint32(i);
			}
		}
	}
	const Slot_t* FindSlot(uint64 key) const
	{
		for (size_t i = Hash(key) & m_nMask;; i = (i + 1) & m_nMask)
		{
			if (m_Slots[i].m_nKey == key)
				return &m_Slots[i];
			if (m_Slots[i].m_nKey == kEmpty)
				return nullptr;
		}
	}

	const CUtlVector<OpenEdgeRecord_t>& m_Records;
	std::vector<Slot_t> m_Slots;
	size_t m_nMask = 0;
	std::vector<int> m_Indices;
};
} // namespace

bool DoOpenEdgesMatch(const OpenEdgeRecord_t& a, const OpenEdgeRecord_t& b)
{
	return DotProduct(a.m_vDirection, b.m_vDirection) < kOppositeDirectionDot &&
		(a.m_vStart - b.m_vEnd).LengthSqr() < kCornerDistanceSqr && (a.m_vEnd - b.m_vStart).LengthSqr() < kCornerDistanceSqr;
}

void CollectOpenEdges(CMapNode* const* nodes, int count, CUtlVector<OpenEdgeRecord_t>& out)
{
	out.RemoveAll();
	CUtlVector<PolygonMeshHandleList_t> edgesPerNode;
	edgesPerNode.SetCount(count);
	int total = 0;
	for (int i = 0; i < count; ++i)
	{
		CMapMesh* mesh = AsMergeableMesh(nodes[i]);
		if (mesh)
		{
			mesh->GetMesh().GetOpenEdges(edgesPerNode[i]);
			total += edgesPerNode[i].Count();
		}
	}
	out.EnsureCapacity(total);
	for (int i = 0; i < count; ++i)
	{
		if (edgesPerNode[i].Count() == 0)
			continue;
		CMapMesh* node = AsMergeableMesh(nodes[i]);
		const CDravikPolyMesh& mesh = node->GetMesh();
		matrix3x4_t placed;
		node->GetLocalMatrix(placed);
		for (const EdgeHandle_t& edge : edgesPerNode[i])
		{
			VertexHandle_t start, end;
			mesh.GetEdgeVertices(edge, &start, &end);
			OpenEdgeRecord_t& record = out[out.AddToTail()];
			mesh.GetVertexPosition(start, placed, record.m_vStart);
			mesh.GetVertexPosition(end, placed, record.m_vEnd);
			const Vector delta = record.m_vEnd - record.m_vStart;
			const float length = delta.Length();
			record.m_vDirection = length > 0.0f ? delta * (1.0f / length) : Vector{};
			record.m_pMesh = node;
			record.m_hEdge = edge;
		}
	}
}

namespace
{
// MergeMeshInto's steps; the quick-hidden faces are handed over only when some may exist (a run that shares one
// edit record has checked that none does, and the scan would walk the whole target after every donor).
bool MergeDonorInto(CMapDoc& doc, CMapMesh* target, CMapMesh* donor, int mode, bool removeDonor, bool quickHidden)
{
	if (!target || !donor || !target->MergeMesh(donor, mode))
		return false;
	if (removeDonor)
		doc.RemoveObject(donor, MAPDOC_REMOVE_RECORD_UNDO | MAPDOC_REMOVE_EMPTY_PARENT);
	// Quick-hidden faces of the merged mesh stay recorded as quick-hidden in the document's selection.
	CSelection* selection = quickHidden ? doc.GetSelection() : nullptr;
	if (selection)
	{
		PolygonMeshHandleList_t hidden;
		target->GetMesh().GetFacesWithFlags(1, hidden);
		if (hidden.Count() > 0)
		{
			CPolyFaceSelectionSet faces(nullptr);
			faces.SelectFaceHandles(target, hidden, SELECTION_MODE_REPLACE, true);
			selection->QuickHide(&faces);
		}
	}
	return true;
}
} // namespace

bool MergeMeshInto(CMapDoc& doc, CMapMesh* target, CMapMesh* donor, int mode, bool removeDonor)
{
	return MergeDonorInto(doc, target, donor, mode, removeDonor, true);
}

void MergeMeshList(CMapDoc& doc, const CUtlVector<CMapNode*>& meshes, int mode, CUtlVector<CMapNode*>* result)
{
	CUtlVector<CMapNode*> remaining;
	remaining.AddVectorToTail(meshes);
	const bool shareEditRecord = CanShareMergeEditRecord(remaining, mode);
	// A node listed twice is merged at its first place and leaves the document there (destroyed when no history
	// keeps it): its later places are passed over rather than read.
	std::unordered_set<const CMapNode*> mergedAway;
	auto live = [&](CMapNode* node) { return mergedAway.empty() || !mergedAway.count(node) ? node : nullptr; };
	for (int i = 0; i < remaining.Count(); ++i)
	{
		CMapMesh* target = AsMergeableMesh(live(remaining[i]));
		if (!target)
			continue;
		CMeshMergeRun run(target, shareEditRecord);
		for (int j = i + 1; j < remaining.Count(); ++j)
		{
			CMapMesh* donor = AsMergeableMesh(live(remaining[j]));
			run.BeforeMerge(donor);
			if (donor && MergeDonorInto(doc, target, donor, mode, true, !run.SharesEditRecord()))
			{
				mergedAway.insert(remaining[j]);
				remaining[j] = nullptr;
				run.NoteMerged();
			}
		}
		run.Finish();
		if (result)
			result->AddToTail(target);
	}
	if (result)
		result->Compact();
}

void MergeMeshesWithSharedOpenEdges(CMapDoc& doc, const CUtlVector<CMapNode*>& meshes, CUtlVector<CMapNode*>& result)
{
	CUtlVector<OpenEdgeRecord_t> records;
	CollectOpenEdges(meshes.Base(), meshes.Count(), records);

	// One group per input mesh; a mesh's group is the one that holds it (each mesh is in exactly one group). A group
	// is a linked list of the input places it holds, so that appending one group to another costs the same however
	// large they are; which group a mesh is in is found through a union-find over the places, each root carrying the
	// group its set is kept under. A mesh that meets many others one after another (a large floor with many small
	// pieces along its border) would otherwise move the growing group once per piece.
	const int n = meshes.Count();
	const size_t places = size_t(n);
	std::vector<int> head(places, -1), tail(places, -1), next(places, -1), parent(places), rank(places, 0),
		groupOfRoot(places);
	std::unordered_map<const CMapNode*, int> placeOf;
	placeOf.reserve(size_t(n));
	for (int i = 0; i < n; ++i)
	{
		parent[size_t(i)] = i;
		groupOfRoot[size_t(i)] = i;
		// A node listed twice belongs to its first group only: a group of its own at the second place would hand
		// it to the merge again after the first group may have merged it away.
		if (placeOf.emplace(meshes[i], i).second || !meshes[i])
			head[size_t(i)] = tail[size_t(i)] = i;
	}
	auto find = [&](int place) {
		int root = place;
		while (parent[size_t(root)] != root)
			root = parent[size_t(root)];
		while (parent[size_t(place)] != root)
			place = std::exchange(parent[size_t(place)], root);
		return root;
	};

	const COpenEdgeGrid grid(records);
	std::vector<int> matches;
	for (int r = 0; r < records.Count(); ++r)
	{
		grid.FindMatches(r, matches);
		for (int s : matches)
		{
			if (records[r].m_pMesh == records[s].m_pMesh)
				continue;
			const int rootInto = find(placeOf[records[r].m_pMesh]);
			const int rootFrom = find(placeOf[records[s].m_pMesh]);
			if (rootInto == rootFrom)
				continue;
			// The nodes of s's group go after those of r's group, and s's group is left empty.
			const int into = groupOfRoot[size_t(rootInto)];
			const int from = groupOfRoot[size_t(rootFrom)];
			next[size_t(tail[size_t(into)])] = head[size_t(from)];
			tail[size_t(into)] = tail[size_t(from)];
			head[size_t(from)] = tail[size_t(from)] = -1;
			int root = rootInto, child = rootFrom;
			if (rank[size_t(root)] < rank[size_t(child)])
				std::swap(root, child);
			parent[size_t(child)] = root;
			if (rank[size_t(root)] == rank[size_t(child)])
				++rank[size_t(root)];
			groupOfRoot[size_t(root)] = into;
		}
	}

	CUtlVector<CMapNode*> group;
	for (int g = 0; g < n; ++g)
	{
		if (head[size_t(g)] < 0)
			continue;
		group.RemoveAll();
		for (int place = head[size_t(g)]; place >= 0; place = next[size_t(place)])
			group.AddToTail(meshes[place]);
		MergeMeshList(doc, group, 0, &result);
	}
}

void MergeOpenEdgesAndMeshes(CMapDoc& doc, const CUtlVector<CMapNode*>& meshes, CUtlVector<CMapNode*>* result)
{
	CUtlVector<CMapNode*> merged;
	MergeMeshesWithSharedOpenEdges(doc, meshes, merged);

	CUtlVector<OpenEdgeRecord_t> records;
	for (CMapNode* node : merged)
	{
		CMapMesh* mesh = AsMergeableMesh(node);
		if (!mesh)
			continue;
		CDravikPolyMesh& polyMesh = mesh->GetMesh();
		CPolygonMeshScopedEdit edit(&polyMesh, "MergeOpenEdgesAndMeshes");
		edit.GetRecord().SetFlags(1);
		polyMesh.InvalidateRayTraceData();

		CMapNode* const single[1] = {node};
		CollectOpenEdges(single, 1, records);
		// The records are not refreshed after a merge: an edge an earlier merge consumed no longer names a live
		// edge (its slot was freed or reissued with a new serial), so the pair is passed over rather than handed
		// to the merge as a stale handle.
		const COpenEdgeGrid grid(records);
		std::vector<int> matches;
		for (int i = 0; i < records.Count(); ++i)
		{
			grid.FindMatches(i, matches);
			for (int j : matches)
			{
				if (j <= i)
					continue;
				const CHalfEdgeMesh& topology = polyMesh.GetTopology();
				if (!topology.IsHalfEdgeValid(records[i].m_hEdge) || !topology.IsHalfEdgeValid(records[j].m_hEdge))
					continue;
				polyMesh.MergeEdges(records[i].m_hEdge, records[j].m_hEdge, kMergeParameter, nullptr);
			}
		}
		polyMesh.UpdateRayTraceData();
	}
	if (result)
		result->AddVectorToTail(merged);
}
