// Particle snapshots of node geometry, kept per node beside the node (the node core holds no snapshot state of its
// own for this).
#include <mapdoclib/entities/particlesnapshots.h>

#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/paths/mappath.h>
#include <mathlib/nameddatastream.h>
#include <plinth0/strtools.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Keeps one use-counted particle snapshot per map node, in a mutex-guarded table keyed by the
// node's address, and fills it from the node's geometry. The first acquire creates the snapshot
// and refreshes it; a refresh exports the geometry into named streams and passes positions,
// normals and colors to the manager. The last release drops the entry and then gives the handle
// back. A manager has to be set before the first acquire, which otherwise returns null and counts
// no use.
IParticleSnapshotManager* g_pSnapshotManager = nullptr;

// The name comes from the acquire that creates the snapshot, and names given by later acquires are
// ignored. The use count is the number of acquires not yet released.
struct NodeSnapshot_t
{
	ParticleSnapshotHandle_t m_hSnapshot = nullptr;
	std::string m_Name;
	int m_nUseCount = 0;
};

struct Snapshots_t
{
	std::mutex m_Mutex;
	// The key is a bare address, so every acquire needs its release before the node is deleted.
	std::unordered_map<const CMapNode*, NodeSnapshot_t> m_Nodes;
};
Snapshots_t& Snapshots()
{
	static Snapshots_t s_Snapshots;
	return s_Snapshots;
}

// The stream when it holds three floats per vertex, else null.
const CNamedDataStream* VectorStream(const CNamedDataStreamSet& data, int32 index)
{
	// Accepts the -1 of the two search functions below, so their result can be passed in
	// unchecked.
	if (index < 0 || index >= data.GetStreamCount())
		return nullptr;
	const CNamedDataStream* stream = data.GetStream(index);
	return stream->GetDataKind() == NAMED_DATA_KIND_VECTOR ? stream : nullptr;
}

// The node's geometry as vertex streams. Each node class with geometry exports it in its own way: a path its
// samples, a mesh one entry per corner; a node of any other class through the snapshot-source interface.
void ExportNodeVertexData(CMapNode* node, CNamedDataStreamSet* out)
{
	// Tested first, so a path or mesh that also implements this interface is exported through it.
	if (auto* source = dynamic_cast<IParticleSnapshotSource*>(node))
	{
		source->ExportVertexData(out);
		return;
	}
	if (auto* path = dynamic_cast<CMapPath*>(node))
	{
		path->ExportVertexData(out);
		return;
	}
	const CMapMesh* mesh = dynamic_cast<const CMapMesh*>(node);
	if (!mesh)
		return;
	MapMeshVertexStreams_t streams;
	mesh->ExportVertexData(&streams);
	std::vector<int32> indices;
	for (const MapMeshVertexStream_t& stream : streams.m_Streams)
		indices.push_back(out->AddStream(stream.m_Name.Get(), NamedDataStreamType_t(stream.m_nType), 0));
	// The streams are declared before the elements are appended, and the elements have to exist
	// before SetElement writes to them by index.
	out->AppendElements(streams.m_nValueCount);
	static_assert(sizeof(Vector) == 3 * sizeof(uint32));
	for (size_t s = 0; s < indices.size(); ++s)
	{
		const MapMeshVertexStream_t& from = streams.m_Streams[int(s)];
		CNamedDataStream* to = indices[s] >= 0 ? out->GetStream(indices[s]) : nullptr;
		// The words come from one Vector, so only streams of three words per element are filled.
		if (!to || to->m_nWordsPerElement != 3)
			continue;
		for (int i = 0; i < from.m_Values.Count() && i < streams.m_nValueCount; ++i)
		{
			uint32 words[3];
			// Copies the float bits unconverted: 1.0f travels as 0x3F800000.
			std::memcpy(words, &from.m_Values[i], sizeof(words));
			to->SetElement(i, words);
		}
	}
}

int32 FirstStreamOfType(const CNamedDataStreamSet& data, int32 type)
{
	for (int32 i = 0; i < data.GetStreamCount(); ++i)
	{
		if (data.GetStream(i)->m_nType == type)
			return i;
	}
	return -1;
}

int32 FirstStreamNamed(const CNamedDataStreamSet& data, const char* name)
{
	for (int32 i = 0; i < data.GetStreamCount(); ++i)
	{
		const char* streamName = data.GetStream(i)->m_Name.Get();
		if (streamName && Z_stricmp_fast(streamName, name) == 0)
			return i;
	}
	return -1;
}
} // namespace

void SetParticleSnapshotManager(IParticleSnapshotManager* manager)
{
	g_pSnapshotManager = manager;
}

// Positions and normals are looked up by stream type, colors by name without regard to case. Only
// the first match is considered: if it is not of vector kind, null is passed for that stream even
// when a later one would fit.
void UpdateParticleSnapshotFromVertexData(const CNamedDataStreamSet& vertexData, ParticleSnapshotHandle_t snapshot)
{
	if (!g_pSnapshotManager || !snapshot)
		return;
	ParticleSnapshotStreams_t streams;
	streams.m_pPositions = VectorStream(vertexData, FirstStreamOfType(vertexData, NAMED_DATA_STREAM_POSITION_3D));
	streams.m_pNormals = VectorStream(vertexData, FirstStreamOfType(vertexData, NAMED_DATA_STREAM_NORMAL_3D));
	streams.m_pColors = VectorStream(vertexData, FirstStreamNamed(vertexData, "color"));
	g_pSnapshotManager->UpdateSnapshot(snapshot, vertexData.GetElementCount(), streams);
}

ParticleSnapshotHandle_t AcquireParticleSnapshot(CMapNode* node, const char* name)
{
	if (!node || !g_pSnapshotManager)
		return nullptr;
	NodeSnapshot_t* entry = nullptr;
	{
		Snapshots_t& snapshots = Snapshots();
		std::lock_guard<std::mutex> lock(snapshots.m_Mutex);
		// Inserts an empty entry on first use. Later insertions do not move unordered_map
		// elements, so the pointer outlives the lock; the use counted next keeps the entry from
		// being erased until its matching release.
		entry = &snapshots.m_Nodes[node];
		++entry->m_nUseCount;
		// A later acquire only raises the count and does not refresh. If creation gave null
		// before, it is tried again here.
		if (entry->m_hSnapshot)
			return entry->m_hSnapshot;
		entry->m_Name = name ? name : "";
		entry->m_hSnapshot = g_pSnapshotManager->CreateSnapshot(entry->m_Name.c_str());
	}
	// Called after the lock is gone, because the refresh takes the same non-recursive mutex and
	// would deadlock inside the block above.
	RefreshParticleSnapshot(node);
	return entry->m_hSnapshot;
}

void ReleaseParticleSnapshot(CMapNode* node)
{
	ParticleSnapshotHandle_t released = nullptr;
	{
		Snapshots_t& snapshots = Snapshots();
		std::lock_guard<std::mutex> lock(snapshots.m_Mutex);
		auto it = snapshots.m_Nodes.find(node);
		// After two acquires the first release lowers the count to 1 and returns; the second
		// reaches 0 and goes on. The end test must come first, as the end iterator cannot be
		// dereferenced.
		if (it == snapshots.m_Nodes.end() || --it->second.m_nUseCount > 0)
			return;
		released = it->second.m_hSnapshot;
		snapshots.m_Nodes.erase(it);
	}
	// The entry is already erased here, so GetParticleSnapshot cannot hand out the handle while it
	// is being released.
	if (released && g_pSnapshotManager)
		g_pSnapshotManager->ReleaseSnapshot(released);
}

ParticleSnapshotHandle_t GetParticleSnapshot(const CMapNode* node)
{
	Snapshots_t& snapshots = Snapshots();
	std::lock_guard<std::mutex> lock(snapshots.m_Mutex);
	auto it = snapshots.m_Nodes.find(node);
	return it == snapshots.m_Nodes.end() ? nullptr : it->second.m_hSnapshot;
}

void RefreshParticleSnapshot(CMapNode* node)
{
	ParticleSnapshotHandle_t snapshot = nullptr;
	{
		Snapshots_t& snapshots = Snapshots();
		std::lock_guard<std::mutex> lock(snapshots.m_Mutex);
		auto it = snapshots.m_Nodes.find(node);
		// A snapshot acquired with a null or empty name stays in the table but is not filled from
		// here. A node without an entry is left alone.
		if (it == snapshots.m_Nodes.end() || !it->second.m_hSnapshot || it->second.m_Name.empty())
			return;
		snapshot = it->second.m_hSnapshot;
	}
	// Exporting and notifying run without the lock, so node code reached from here may call
	// GetParticleSnapshot itself.
	CNamedDataStreamSet vertexData;
	ExportNodeVertexData(node, &vertexData);
	UpdateParticleSnapshotFromVertexData(vertexData, snapshot);
	// What the document derives from the node (its render data) follows the new snapshot.
	if (node->GetMapDoc())
		node->PostUpdate(MAPNODE_NOTIFY_CHANGED);
}
