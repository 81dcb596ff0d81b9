// The weld by distance repeated from a recording of its layout: see meshweldreplay.h.
#include "meshweldreplay.h"

#include "halfedgemesh_bridge.h"
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshedit.h>

#include <cstring>
#include <memory>

namespace MeshWeldReplay
{
constinit thread_local Recording_t* t_pRecording = nullptr;
}

namespace
{
using namespace MeshWeldReplay;

thread_local bool s_bReplayEnabled = true;
thread_local int64 s_nReplays = 0;
thread_local int64 s_nRecordings = 0;

// A handle's list, as a word: none, or one of the mesh's three.
constexpr uint32 LIST_NONE = 0;
constexpr uint32 LIST_VERTICES = 1;
constexpr uint32 LIST_HALFEDGES = 2;
constexpr uint32 LIST_FACES = 3;
constexpr uint32 LIST_FOREIGN = 0xFF;

// A tag is a signalling NaN carrying an element index: a copy keeps its bits, any arithmetic would make it quiet.
constexpr uint32 TAG_MASK = 0xFFE00000u;
constexpr uint32 TAG_BASE = 0x7FA00000u;
constexpr int MAX_TAGGED = 1 << 21;

// The sets whose values the recording follows by tags (the vertex set holds the positions, which the weld writes).
constexpr int TAGGED_SETS = 3;

uint32 ListCode(const CPolygonMesh& mesh, const void* p)
{
	if (!p)
		return LIST_NONE;
	if (p == &mesh.m_Topology.m_Vertices)
		return LIST_VERTICES;
	if (p == &mesh.m_Topology.m_HalfEdges)
		return LIST_HALFEDGES;
	if (p == &mesh.m_Topology.m_Faces)
		return LIST_FACES;
	return LIST_FOREIGN;
}

const void* ListOf(const CPolygonMesh& mesh, uint32 nCode)
{
	switch (nCode)
	{
	case LIST_VERTICES:
		return &mesh.m_Topology.m_Vertices;
	case LIST_HALFEDGES:
		return &mesh.m_Topology.m_HalfEdges;
	case LIST_FACES:
		return &mesh.m_Topology.m_Faces;
	default:
		return nullptr;
	}
}

// Reads a mesh's state into words. A copy's records still name the lists of the mesh it was copied from, so the
// lists of either mesh read as the same. The words go straight into room made for as many as the mesh can give.
class CEncoder
{
public:
	CEncoder(CUtlVector<uint64>& out, const CPolygonMesh& mesh, const CPolygonMesh& source)
		: m_Out(out), m_Mesh(mesh), m_Source(source)
	{
	}
	// Room for n more words, which Finish trims to those written.
	void Reserve(int nWords)
	{
		const int nStart = m_Out.Count();
		m_Out.AddMultipleToTailUninitialized(nWords);
		m_pWrite = m_Out.Base() + nStart;
		m_pEnd = m_Out.Base() + m_Out.Count();
	}
	void Finish() { m_Out.RemoveMultipleFromTail(int(m_pEnd - m_pWrite)); }
	uint32 Code(const void* p)
	{
		uint32 nCode = ListCode(m_Mesh, p);
		if (nCode == LIST_FOREIGN && &m_Source != &m_Mesh)
			nCode = ListCode(m_Source, p);
		m_bOk = m_bOk && nCode != LIST_FOREIGN;
		return nCode;
	}
	uint64 Word(const ComponentHandleWithListPointer_t& h) { return (uint64(Code(h.m_pList)) << 32) | h.m_nHandle; }
	void Put(uint64 n)
	{
		if (m_pWrite == m_pEnd)
		{
			m_bOk = false;
			return;
		}
		*m_pWrite++ = n;
	}
	void Int(int32& n) { Put(uint32(n)); }
	void Pair(int32& a, int32& b) { Put((uint64(uint32(a)) << 32) | uint32(b)); }
	void Byte(uint8& n) { Put(n); }
	// A slot in one word: its list, its record (24 bits, -1 as 0) and its handle.
	void Slot(ComponentSlot_t& slot)
	{
		const uint32 nRecord = uint32(slot.m_nRecordIndex + 1);
		m_bOk = m_bOk && nRecord < (1u << 24);
		Put((uint64(Code(slot.m_pList)) << 56) | (uint64(nRecord & 0xFFFFFFu) << 32) | slot.m_nHandle);
	}
	void Handle(ComponentHandleWithListPointer_t& h) { Put(Word(h)); }
	template <class T>
	void Count(CUtlVector<T>& list)
	{
		Put(uint32(list.Count()));
	}
	void Require(bool b) { m_bOk = m_bOk && b; }
	bool m_bOk = true;

private:
	CUtlVector<uint64>& m_Out;
	const CPolygonMesh& m_Mesh;
	const CPolygonMesh& m_Source;
	uint64* m_pWrite = nullptr;
	uint64* m_pEnd = nullptr;
};

// Writes the words back into a mesh, its own lists named where the words name a list.
class CDecoder
{
public:
	CDecoder(const uint64* pWords, const CPolygonMesh& mesh) : m_pWords(pWords), m_Mesh(mesh) {}
	void Int(int32& n) { n = int32(uint32(*m_pWords++)); }
	void Pair(int32& a, int32& b)
	{
		const uint64 nWord = *m_pWords++;
		a = int32(uint32(nWord >> 32));
		b = int32(uint32(nWord));
	}
	void Byte(uint8& n) { n = uint8(*m_pWords++); }
	void Slot(ComponentSlot_t& slot)
	{
		const uint64 nWord = *m_pWords++;
		slot.m_pList = ListOf(m_Mesh, uint32(nWord >> 56));
		slot.m_nRecordIndex = int32((nWord >> 32) & 0xFFFFFFu) - 1;
		slot.m_nHandle = uint32(nWord);
	}
	void Handle(ComponentHandleWithListPointer_t& h)
	{
		const uint64 nWord = *m_pWords++;
		h.m_nHandle = uint32(nWord);
		h.m_pList = ListOf(m_Mesh, uint32(nWord >> 32));
	}
	template <class T>
	void Count(CUtlVector<T>& list)
	{
		list.SetCount(int(*m_pWords++));
	}
	void Require(bool) {}

private:
	const uint64* m_pWords;
	const CPolygonMesh& m_Mesh;
};

ComponentHandleWithListPointer_t HandleOfWord(const CPolygonMesh& mesh, uint64 nWord)
{
	return {uint32(nWord), ListOf(mesh, uint32(nWord >> 32))};
}

template <class V, class T, class F>
void VisitList(V& v, CHalfEdgeComponentList<T>& list, F&& fields)
{
	v.Count(list.m_Records);
	for (T& record : list.m_Records)
		fields(record);
	v.Count(list.m_Slots);
	for (ComponentSlot_t& slot : list.m_Slots)
		v.Slot(slot);
	v.Pair(list.m_nFreeHead, list.m_nFreeTail);
}

// A block's count and the counts of its used slots' values (the values themselves move apart from the words). A used
// slot holds one value per element, an unused one none. The used flags stay as they are: the words before the weld
// hold them, and the weld changes none.
template <class V, class T>
void VisitBlock(V& v, PolygonMeshTypedStreams_t<T>& block, int nElements)
{
	int32 nUsed = 0;
	for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
	{
		nUsed |= block.m_bUsed[s] ? 1 << s : 0;
		v.Require(block.m_Values[s].Count() == (block.m_bUsed[s] ? nElements : 0));
	}
	v.Pair(block.m_nCount, nUsed);
	for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
	{
		if (block.m_bUsed[s])
			v.Count(block.m_Values[s]);
	}
}

template <class F>
void ForEachBlock(CPolygonMeshComponentData& data, F&& f)
{
	f(data.m_Floats);
	f(data.m_Vec2);
	f(data.m_Vec3);
	f(data.m_Vec4);
	f(data.m_Ints);
}

template <class V>
void VisitData(V& v, CPolygonMeshComponentData& data)
{
	v.Count(data.m_Owners);
	for (ComponentHandleWithListPointer_t& h : data.m_Owners)
		v.Handle(h);
	ForEachBlock(data, [&](auto& block) { VisitBlock(v, block, data.m_Owners.Count()); });
	v.Int(data.m_nSubdividedElements);
	v.Count(data.m_SubdivisionLevels);
	for (uint8& nLevel : data.m_SubdivisionLevels)
		v.Byte(nLevel);
	uint8 nPools = data.m_pPoolSets ? 1 : 0;
	v.Byte(nPools);
	// Pool sets without a slot in use hold only their counts.
	for (int nType = 0; data.m_pPoolSets && nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		CPolygonMeshDataPoolSet& set = data.m_pPoolSets[nType];
		v.Int(set.m_nCount);
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			v.Require(!set.m_bUsed[s] && set.m_Blocks[s].Count() == 0);
	}
}

void TaggedSets(CPolygonMesh& mesh, CPolygonMeshComponentData* (&sets)[TAGGED_SETS])
{
	sets[0] = &mesh.m_FaceVertexData;
	sets[1] = &mesh.m_EdgeData;
	sets[2] = &mesh.m_FaceData;
}

template <class V>
void VisitMesh(V& v, CPolygonMesh& mesh)
{
	CHalfEdgeMesh& topology = mesh.m_Topology;
	v.Int(topology.m_nDefaultVertexData);
	v.Int(topology.m_DefaultEdgeData.m_nEdgeDataIndex);
	v.Int(topology.m_DefaultEdgeData.m_nFaceVertexDataIndex);
	v.Int(topology.m_nDefaultFaceData);
	VisitList(v, topology.m_Vertices, [&](Vertex_t& r) {
		v.Handle(r.m_hHalfEdge);
		v.Pair(r.m_nData, r.m_nSlot);
	});
	VisitList(v, topology.m_HalfEdges, [&](HalfEdge_t& r) {
		v.Handle(r.m_hVertex);
		v.Handle(r.m_hOpposite);
		v.Handle(r.m_hNext);
		v.Handle(r.m_hFace);
		v.Pair(r.m_Data.m_nEdgeDataIndex, r.m_Data.m_nFaceVertexDataIndex);
		v.Int(r.m_nSlot);
	});
	VisitList(v, topology.m_Faces, [&](Face_t& r) {
		v.Handle(r.m_hHalfEdge);
		v.Pair(r.m_nData, r.m_nSlot);
	});
	VisitData(v, mesh.m_VertexData);
	VisitData(v, mesh.m_FaceVertexData);
	VisitData(v, mesh.m_EdgeData);
	VisitData(v, mesh.m_FaceData);
}

// As many words as VisitMesh reads from the mesh.
int CountWords(const CPolygonMesh& mesh)
{
	const CHalfEdgeMesh& topology = mesh.m_Topology;
	int n = 4;
	const auto list = [&n](int nRecords, int nSlots, int nWords) { n += 3 + nRecords * nWords + nSlots; };
	list(topology.m_Vertices.Count(), topology.m_Vertices.SlotCount(), 2);
	list(topology.m_HalfEdges.Count(), topology.m_HalfEdges.SlotCount(), 6);
	list(topology.m_Faces.Count(), topology.m_Faces.SlotCount(), 2);
	for (const CPolygonMeshComponentData* pData : {&mesh.m_VertexData, &mesh.m_FaceVertexData, &mesh.m_EdgeData, &mesh.m_FaceData})
	{
		n += 1 + pData->m_Owners.Count() + POLYGONMESH_DATA_TYPE_COUNT * (1 + POLYGONMESH_STREAM_SLOTS) + 3 +
			pData->m_SubdivisionLevels.Count() + (pData->m_pPoolSets ? POLYGONMESH_DATA_TYPE_COUNT : 0);
	}
	return n;
}

// The mesh's words appended to the list; false where a record names a list of neither mesh.
bool Encode(CUtlVector<uint64>& out, CPolygonMesh& mesh, const CPolygonMesh& source)
{
	CEncoder encoder(out, mesh, source);
	encoder.Reserve(CountWords(mesh));
	VisitMesh(encoder, mesh);
	encoder.Finish();
	return encoder.m_bOk;
}

CPolygonMeshComponentData& DataSet(CPolygonMesh& mesh, int n)
{
	CPolygonMeshComponentData* sets[4] = {&mesh.m_VertexData, &mesh.m_FaceVertexData, &mesh.m_EdgeData, &mesh.m_FaceData};
	return *sets[n];
}

// Which slots each set uses and whether it has pool sets: the words are read back along these, so the weld must
// leave them as it found them.
uint64 UsedSlots(CPolygonMesh& mesh, int n)
{
	CPolygonMeshComponentData& data = DataSet(mesh, n);
	uint64 nUsed = data.m_pPoolSets ? 1 : 0;
	ForEachBlock(data, [&](auto& block) {
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			nUsed = (nUsed << 1) | (block.m_bUsed[s] ? 1 : 0);
	});
	return nUsed;
}

// What the recording learnt of one layout.
struct Recorded_t
{
	CUtlVector<uint64> m_Key; // the groups, then the records before the weld
	int m_nGroupWords = 0;
	uint64 m_nGroupHash = 0;
	bool m_bUsable = false;
	CUtlVector<uint64> m_After;
	// Per element of each tagged set after the weld: the element before it whose values it holds, or -1 for the
	// defaults.
	CUtlVector<int> m_Sources[TAGGED_SETS];
	uint64 m_nCounterSteps[4][4] = {};
	uint64 m_nVersionSteps = 0;
	int64 m_nBridges = 0;
	CUtlVector<EditCall_t> m_EditCalls; // handles' lists as codes
	CUtlVector<uint64> m_Representatives; // each group's welded vertex
	CUtlVector<Welded_t> m_Welded;        // the members in the order their positions join their groups' sums
};

constexpr int CACHED_LAYOUTS = 32;
constexpr int MAX_RECORDED_VERTICES = 512;
// Groups met once are remembered by a hash of their words: a layout is recorded when it comes again, so a weld of a
// layout met only once costs no more than its groups' words.
constexpr int REMEMBERED_GROUPS = 32;
struct Cache_t
{
	std::unique_ptr<Recorded_t> m_Layouts[CACHED_LAYOUTS];
	int m_nNext = 0;
	uint64 m_SeenGroups[REMEMBERED_GROUPS] = {};
	int m_nNextSeen = 0;
	CUtlVector<uint64> m_Key;
	CUtlVector<uint8> m_Saved;
};
thread_local Cache_t s_Cache;

void AppendGroups(CUtlVector<uint64>& key, const CPolygonMesh& mesh, const VertexHandle_t* pMembers, const Group_t* pGroups,
                  int nGroups, float flDistance, bool* pOk)
{
	int nMembers = 0;
	for (int g = 0; g < nGroups; ++g)
		nMembers += pGroups[g].m_nSize;
	CEncoder encoder(key, mesh, mesh);
	encoder.Reserve(2 + nGroups + nMembers);
	uint32 nDistance;
	std::memcpy(&nDistance, &flDistance, sizeof(nDistance));
	encoder.Put(nDistance);
	encoder.Put(uint32(nGroups));
	for (int g = 0; g < nGroups; ++g)
	{
		encoder.Put(uint32(pGroups[g].m_nSize));
		for (int m = pGroups[g].m_nFirst; m < pGroups[g].m_nFirst + pGroups[g].m_nSize; ++m)
			encoder.Put(encoder.Word(pMembers[m]));
	}
	encoder.Finish();
	*pOk = encoder.m_bOk;
}

bool TagBits(const uint32* pBits, int n)
{
	for (int i = 0; i < n; ++i)
	{
		if ((pBits[i] & TAG_MASK) == TAG_BASE)
			return true;
	}
	return false;
}

// Every value of the set's used slots replaced by its element's tag; false where a default could pass for a tag.
bool TagSet(CPolygonMeshComponentData& data)
{
	if (data.GetElementCount() >= MAX_TAGGED)
		return false;
	bool bOk = true;
	ForEachBlock(data, [&](auto& block) {
		using T = std::remove_reference_t<decltype(block.m_Default[0])>;
		constexpr int N = int(sizeof(T) / sizeof(uint32));
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			if (!block.m_bUsed[s])
				continue;
			uint32 defaults[N];
			std::memcpy(defaults, &block.m_Default[s], sizeof(T));
			bOk = bOk && !TagBits(defaults, N);
			T* pValues = block.m_Values[s].Base();
			for (int i = 0; i < block.m_Values[s].Count(); ++i)
			{
				uint32 tags[N];
				for (uint32& nTag : tags)
					nTag = TAG_BASE | uint32(i);
				std::memcpy(&pValues[i], tags, sizeof(T));
			}
		}
	});
	return bOk;
}

// From the tags the weld left: each element's source (-1 the defaults). False where a value is neither a whole copy
// of one element's values nor the defaults.
bool ReadSources(CPolygonMeshComponentData& data, int nBefore, CUtlVector<int>& sources)
{
	constexpr int UNSET = -2;
	const int n = data.GetElementCount();
	sources.SetCount(n);
	for (int& nSource : sources)
		nSource = UNSET;
	bool bOk = true;
	ForEachBlock(data, [&](auto& block) {
		using T = std::remove_reference_t<decltype(block.m_Default[0])>;
		constexpr int N = int(sizeof(T) / sizeof(uint32));
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS && bOk; ++s)
		{
			if (!block.m_bUsed[s])
				continue;
			if (block.m_Values[s].Count() != n)
			{
				bOk = false;
				return;
			}
			uint32 defaults[N];
			std::memcpy(defaults, &block.m_Default[s], sizeof(T));
			for (int i = 0; i < n && bOk; ++i)
			{
				uint32 bits[N];
				std::memcpy(bits, &block.m_Values[s][i], sizeof(T));
				int nSource;
				if (std::memcmp(bits, defaults, sizeof(T)) == 0)
					nSource = -1;
				else
				{
					nSource = int(bits[0] & ~TAG_MASK);
					for (int c = 0; c < N; ++c)
						bOk = bOk && (bits[c] & TAG_MASK) == TAG_BASE && int(bits[c] & ~TAG_MASK) == nSource;
					bOk = bOk && nSource < nBefore;
				}
				bOk = bOk && (sources[i] == UNSET || sources[i] == nSource);
				sources[i] = nSource;
			}
		}
	});
	return bOk;
}

// The weld of the mesh made on a tagged copy, and what it left.
void Record(CPolygonMesh& mesh, const VertexHandle_t* pCandidates, int nCandidates, float flDistance,
            const Group_t* pGroups, int nGroups, int nKeyGroupWords, Recorded_t& recorded)
{
	int nWelds = 0;
	for (int g = 0; g < nGroups; ++g)
		nWelds += pGroups[g].m_nSize - 1;
	auto pCopy = std::make_unique<CPolygonMesh>();
	CPolygonMesh& copy = *pCopy;
	copy.CopyFrom(mesh);
	// The copy must read, record for record, as the mesh does.
	CUtlVector<uint64> before;
	if (!Encode(before, copy, mesh) || before.Count() != recorded.m_Key.Count() - nKeyGroupWords ||
	    std::memcmp(before.Base(), recorded.m_Key.Base() + nKeyGroupWords, sizeof(uint64) * size_t(before.Count())) != 0)
		return;
	CPolygonMeshComponentData* sets[TAGGED_SETS];
	TaggedSets(copy, sets);
	int nBefore[TAGGED_SETS];
	for (int k = 0; k < TAGGED_SETS; ++k)
	{
		nBefore[k] = sets[k]->GetElementCount();
		if (!TagSet(*sets[k]))
			return;
	}
	uint64 counters[4][4], used[4];
	for (int k = 0; k < 4; ++k)
	{
		for (int i = 0; i < 4; ++i)
			counters[k][i] = DataSet(copy, k).GetChangeCounter(i);
		used[k] = UsedSlots(copy, k);
	}
	const uint64 nVersion = copy.m_Topology.GetTopologyVersion();
	const int64 nBridges = HalfEdgeBridge::GetBridgeCount();
	Recording_t recording;
	PolygonMeshHandleList_t welded;
	{
		CPolygonMeshScopedEdit edit(&copy, "MergeVerticesWithinDistance");
		t_pRecording = &recording;
		PolygonMeshHandleList_t candidates;
		candidates.CopyArray(pCandidates, nCandidates);
		copy.MergeVerticesWithinDistance(candidates, flDistance, false, true, &welded);
		t_pRecording = nullptr;
		for (int k = 0; k < 4; ++k)
		{
			for (int i = 0; i < 4; ++i)
				recorded.m_nCounterSteps[k][i] = DataSet(copy, k).GetChangeCounter(i) - counters[k][i];
		}
		recorded.m_nVersionSteps = copy.m_Topology.GetTopologyVersion() - nVersion;
		recorded.m_nBridges = HalfEdgeBridge::GetBridgeCount() - nBridges;
	}
	for (int k = 0; k < 4; ++k)
	{
		if (UsedSlots(copy, k) != used[k])
			return;
	}
	// Every member welded in the first sweep (some perhaps after a refusal), each group into one vertex that holds
	// the only element of its values.
	if (recording.m_nIrregular != 0 || recording.m_Welded.Count() != nWelds || welded.Count() != nGroups ||
	    copy.m_Topology.m_Vertices.Count() != nGroups || copy.m_VertexData.GetElementCount() != nGroups)
		return;
	CUtlVector<uint8> covered;
	covered.SetCount(nGroups);
	for (uint8& b : covered)
		b = 0;
	CEncoder after(recorded.m_After, copy, mesh);
	for (const VertexHandle_t& hWelded : welded)
	{
		const int d = copy.GetVertexDataIndex(hWelded);
		if (d < 0 || d >= nGroups || covered[d])
			return;
		covered[d] = 1;
		recorded.m_Representatives.AddToTail(after.Word(hWelded));
	}
	for (int k = 0; k < TAGGED_SETS; ++k)
	{
		if (!ReadSources(*sets[k], nBefore[k], recorded.m_Sources[k]))
			return;
	}
	// A mark the record's recent entries already answer changes nothing. The entries as the weld found them are not
	// known; those its own calls set are (each holds at least the masks the weld gave its face), until a removal of
	// their face clears them or another face takes their place.
	struct Recent_t
	{
		uint32 m_nHandle = 0;
		uint32 m_nMask = 0;
		bool m_bKnown = false;
	} recent[256];
	for (const EditCall_t& call : recording.m_EditCalls)
	{
		Recent_t& entry = recent[call.m_nRecentEntry];
		const bool bSameFace = entry.m_bKnown && entry.m_nHandle == call.m_hFace.m_nHandle;
		if (call.m_nKind == EditCall_t::MARK_CHANGED)
		{
			if (bSameFace && (entry.m_nMask & call.m_nMask) == call.m_nMask)
				continue;
			entry = Recent_t{call.m_hFace.m_nHandle, (bSameFace ? entry.m_nMask : 0) | call.m_nMask, true};
		}
		else if (call.m_nKind == EditCall_t::REMOVED && bSameFace)
			entry.m_bKnown = false;
		EditCall_t& coded = recorded.m_EditCalls[recorded.m_EditCalls.AddToTail(call)];
		coded.m_hFace.m_pList = reinterpret_cast<const void*>(uintptr_t(after.Code(call.m_hFace.m_pList)));
		coded.m_hOther.m_pList = reinterpret_cast<const void*>(uintptr_t(after.Code(call.m_hOther.m_pList)));
	}
	// Each member once, in its own group.
	CUtlVector<uint8> seen;
	seen.SetCount(nWelds + nGroups);
	for (uint8& b : seen)
		b = 0;
	for (const Welded_t& w : recording.m_Welded)
	{
		if (w.m_nGroup < 0 || w.m_nGroup >= nGroups)
			return;
		const Group_t& group = pGroups[w.m_nGroup];
		if (w.m_nMember <= group.m_nFirst || w.m_nMember >= group.m_nFirst + group.m_nSize ||
		    w.m_nMember >= seen.Count() || seen[w.m_nMember])
			return;
		seen[w.m_nMember] = 1;
	}
	recorded.m_Welded = recording.m_Welded;
	recorded.m_bUsable = after.m_bOk && Encode(recorded.m_After, copy, mesh);
}

FaceHandle_t DecodeFace(const CPolygonMesh& mesh, const FaceHandle_t& hCoded)
{
	return {hCoded.m_nHandle, ListOf(mesh, uint32(reinterpret_cast<uintptr_t>(hCoded.m_pList)))};
}

template <class T>
void SaveBlock(CUtlVector<uint8>& saved, const PolygonMeshTypedStreams_t<T>& block)
{
	for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
	{
		if (!block.m_bUsed[s])
			continue;
		const int nBytes = int(sizeof(T)) * block.m_Values[s].Count();
		const int nAt = saved.Count();
		saved.AddMultipleToTailUninitialized(nBytes);
		if (nBytes > 0)
			std::memcpy(saved.Base() + nAt, block.m_Values[s].Base(), size_t(nBytes));
	}
}

// The values after the weld from those before (saved in slot order) and the sources; returns past what it read.
template <class T>
const uint8* FillBlock(const uint8* pSaved, PolygonMeshTypedStreams_t<T>& block, const int* pSources, int nBefore)
{
	for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
	{
		if (!block.m_bUsed[s])
			continue;
		T* pValues = block.m_Values[s].Base();
		for (int i = 0; i < block.m_Values[s].Count(); ++i)
		{
			if (pSources[i] >= 0)
				std::memcpy(&pValues[i], pSaved + size_t(pSources[i]) * sizeof(T), sizeof(T));
			else
				pValues[i] = block.m_Default[s];
		}
		pSaved += size_t(nBefore) * sizeof(T);
	}
	return pSaved;
}

void Apply(CPolygonMesh& mesh, const Recorded_t& recorded, const Vector* pMemberPositions, const Group_t* pGroups,
           int nGroups, PolygonMeshStreamId_t positionId, int* pResult, PolygonMeshHandleList_t* pOutVertices)
{
	CPolygonMeshComponentData* sets[TAGGED_SETS];
	TaggedSets(mesh, sets);
	CUtlVector<uint8>& saved = s_Cache.m_Saved;
	saved.RemoveAll();
	int nBefore[TAGGED_SETS];
	for (int k = 0; k < TAGGED_SETS; ++k)
	{
		nBefore[k] = sets[k]->GetElementCount();
		ForEachBlock(*sets[k], [&](auto& block) { SaveBlock(saved, block); });
	}
	uint64 counters[4][4];
	for (int k = 0; k < 4; ++k)
	{
		for (int i = 0; i < 4; ++i)
			counters[k][i] = DataSet(mesh, k).GetChangeCounter(i) + recorded.m_nCounterSteps[k][i];
	}

	CDecoder decoder(recorded.m_After.Base(), mesh);
	VisitMesh(decoder, mesh);
	const uint8* pSaved = saved.Base();
	for (int k = 0; k < TAGGED_SETS; ++k)
	{
		const int* pSources = recorded.m_Sources[k].Base();
		ForEachBlock(*sets[k], [&](auto& block) { pSaved = FillBlock(pSaved, block, pSources, nBefore[k]); });
	}
	mesh.m_Topology.RestoreTopologyVersion(mesh.m_Topology.GetTopologyVersion() + recorded.m_nVersionSteps);
	HalfEdgeBridge::AddToBridgeCount(recorded.m_nBridges);
	if (CPolygonMeshEditRecord* pEdit = mesh.m_pActiveEdit)
	{
		for (const EditCall_t& call : recorded.m_EditCalls)
		{
			const FaceHandle_t hFace = DecodeFace(mesh, call.m_hFace);
			switch (call.m_nKind)
			{
			case EditCall_t::MARK_CHANGED:
				pEdit->MarkFaceChanged(hFace, call.m_nMask);
				break;
			case EditCall_t::SET_ORIGIN:
				pEdit->SetFaceOrigin(hFace, DecodeFace(mesh, call.m_hOther));
				break;
			case EditCall_t::REMOVED:
				pEdit->OnFaceRemoved(hFace);
				break;
			}
		}
	}

	// The weld's last step: each group's mean, its members summed in the order they were welded, at its welded vertex.
	CUtlVectorFixedGrowable<Vector, 32> sums;
	sums.SetCount(nGroups);
	for (int g = 0; g < nGroups; ++g)
		sums[g] = pMemberPositions[pGroups[g].m_nFirst];
	for (const Welded_t& w : recorded.m_Welded)
		sums[w.m_nGroup] += pMemberPositions[w.m_nMember];
	int nResult = 0;
	void* pStream = nullptr;
	const bool bOpen = mesh.BeginStreamWrite(mesh.m_VertexData, positionId, &pStream);
	for (int g = 0; g < nGroups; ++g)
	{
		const Group_t& group = pGroups[g];
		const Vector& vSum = sums[g];
		const VertexHandle_t hWelded = HandleOfWord(mesh, recorded.m_Representatives[g]);
		const int d = mesh.GetVertexDataIndex(hWelded);
		if (bOpen && d >= 0 && d < mesh.m_VertexData.GetElementCount())
			static_cast<Vector*>(pStream)[d] = vSum * (1.0f / static_cast<float>(group.m_nSize));
		if (group.m_nSize > 1)
			nResult += group.m_nSize;
		if (pOutVertices && mesh.m_Topology.IsVertexValid(hWelded))
			pOutVertices->AddToTail(hWelded);
	}
	if (bOpen)
		mesh.EndStreamWrite(mesh.m_VertexData, positionId);
	// The recording's counts hold the write's steps as well.
	for (int k = 0; k < 4; ++k)
		DataSet(mesh, k).RestoreChangeCounters(counters[k]);
	*pResult = nResult;
	++s_nReplays;
}
} // namespace

namespace MeshWeldReplay
{
bool WeldFromRecording(CPolygonMesh& mesh, const VertexHandle_t* pCandidates, int nCandidates, float flDistance,
                       const VertexHandle_t* pMembers, const Vector* pMemberPositions, const Group_t* pGroups, int nGroups,
                       PolygonMeshStreamId_t positionId, int* pResult, PolygonMeshHandleList_t* pOutVertices)
{
	// A recording run takes the general path itself; so does a trial, a mesh that is not its own store, a weld outside
	// an open edit or of subdivided corners, and a run with the direct edits switched off.
	CHalfEdgeMesh& topology = mesh.m_Topology;
	if (!s_bReplayEnabled || t_pRecording || !HalfEdgeBridge::IsEnabled() || topology.m_Vertices.m_pJournal ||
	    topology.m_HalfEdges.m_pJournal || topology.m_Faces.m_pJournal ||
	    topology.GetDataStore() != static_cast<CHalfEdgeMesh::ITopologicalDataStore*>(&mesh) || !mesh.m_pActiveEdit ||
	    !mesh.m_pActiveEdit->IsOpen() || mesh.HasSubdivisionData())
		return false;

	// A brush has at most a few hundred corners; a bigger weld is seldom repeated and its recording would be dear.
	if (nCandidates > MAX_RECORDED_VERTICES)
		return false;

	CUtlVector<uint64>& key = s_Cache.m_Key;
	key.RemoveAll();
	bool bOk;
	AppendGroups(key, mesh, pMembers, pGroups, nGroups, flDistance, &bOk);
	const int nGroupWords = key.Count();
	if (!bOk)
		return false;
	uint64 nHash = 14695981039346656037ull;
	for (const uint64 nWord : key)
		nHash = (nHash ^ nWord) * 1099511628211ull;
	// The layouts recorded with these groups (most often one).
	const Recorded_t* matches[CACHED_LAYOUTS];
	int nMatches = 0;
	for (const std::unique_ptr<Recorded_t>& pLayout : s_Cache.m_Layouts)
	{
		if (pLayout && pLayout->m_nGroupHash == nHash && pLayout->m_nGroupWords == nGroupWords &&
		    std::memcmp(pLayout->m_Key.Base(), key.Base(), sizeof(uint64) * size_t(nGroupWords)) == 0)
			matches[nMatches++] = pLayout.get();
	}
	if (nMatches == 0)
	{
		bool bSeen = false;
		for (const uint64 nSeen : s_Cache.m_SeenGroups)
			bSeen = bSeen || nSeen == nHash;
		if (!bSeen)
		{
			s_Cache.m_SeenGroups[s_Cache.m_nNextSeen] = nHash;
			s_Cache.m_nNextSeen = (s_Cache.m_nNextSeen + 1) % REMEMBERED_GROUPS;
			return false;
		}
	}
	if (!Encode(key, mesh, mesh))
		return false;

	const Recorded_t* pFound = nullptr;
	for (int i = 0; i < nMatches && !pFound; ++i)
	{
		const CUtlVector<uint64>& recorded = matches[i]->m_Key;
		if (recorded.Count() == key.Count() &&
		    std::memcmp(recorded.Base(), key.Base(), sizeof(uint64) * size_t(key.Count())) == 0)
			pFound = matches[i];
	}
	if (!pFound)
	{
		auto pRecorded = std::make_unique<Recorded_t>();
		pRecorded->m_Key = key;
		pRecorded->m_nGroupWords = nGroupWords;
		pRecorded->m_nGroupHash = nHash;
		Record(mesh, pCandidates, nCandidates, flDistance, pGroups, nGroups, nGroupWords, *pRecorded);
		++s_nRecordings;
		pFound = pRecorded.get();
		s_Cache.m_Layouts[s_Cache.m_nNext] = std::move(pRecorded);
		s_Cache.m_nNext = (s_Cache.m_nNext + 1) % CACHED_LAYOUTS;
	}
	if (!pFound->m_bUsable)
		return false;
	Apply(mesh, *pFound, pMemberPositions, pGroups, nGroups, positionId, pResult, pOutVertices);
	return true;
}

void SetEnabled(bool bEnabled)
{
	s_bReplayEnabled = bEnabled;
}

int64 GetReplayCount()
{
	return s_nReplays;
}

int64 GetRecordingCount()
{
	return s_nRecordings;
}

void ForgetRecordings()
{
	for (std::unique_ptr<Recorded_t>& pLayout : s_Cache.m_Layouts)
		pLayout.reset();
	s_Cache.m_nNext = 0;
	for (uint64& nSeen : s_Cache.m_SeenGroups)
		nSeen = 0;
	s_Cache.m_nNextSeen = 0;
}
} // namespace MeshWeldReplay
