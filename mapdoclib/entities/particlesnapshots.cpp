// Particle snapshots of node geometry, kept per node beside the node (the node core holds no snapshot state of its
// own for this).
#include <mapdoclib/entities/particlesnapshots.h>

#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/nameddatastream.h>
#include <plinth0/strtools.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
IParticleSnapshotManager* g_pSnapshotManager = nullptr;

struct NodeSnapshot_t
{
	ParticleSnapshotHandle_t m_hSnapshot = nullptr;
	std::string m_Name;
	int m_nUseCount = 0;
};

struct Snapshots_t
{
	std::mutex m_Mutex;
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
	if (index < 0 || index >= data.GetStreamCount())
		return nullptr;
	const CNamedDataStream* stream = data.GetStream(index);
	return stream->GetDataKind() == NAMED_DATA_KIND_VECTOR ? stream : nullptr;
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
		entry = &snapshots.m_Nodes[node];
		++entry->m_nUseCount;
		if (entry->m_hSnapshot)
			return entry->m_hSnapshot;
		entry->m_Name = name ? name : "";
		entry->m_hSnapshot = g_pSnapshotManager->CreateSnapshot(entry->m_Name.c_str());
	}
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
		if (it == snapshots.m_Nodes.end() || --it->second.m_nUseCount > 0)
			return;
		released = it->second.m_hSnapshot;
		snapshots.m_Nodes.erase(it);
	}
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
		if (it == snapshots.m_Nodes.end() || !it->second.m_hSnapshot || it->second.m_Name.empty())
			return;
		snapshot = it->second.m_hSnapshot;
	}
	CNamedDataStreamSet vertexData;
	if (auto* source = dynamic_cast<IParticleSnapshotSource*>(node))
		source->ExportVertexData(&vertexData);
	UpdateParticleSnapshotFromVertexData(vertexData, snapshot);
	// What the document derives from the node (its render data) follows the new snapshot.
	if (node->GetMapDoc())
		node->PostUpdate(MAPNODE_NOTIFY_CHANGED);
}
