// Particle snapshots of node geometry: a particle preview can emit from the vertices of another node. The node keeps
// a snapshot (a resource of the particle system manager) filled from its exported vertex data and refreshed when its
// geometry changes.
#pragma once

#include <plinth0/platform.h>

class CMapNode;
class CNamedDataStream;
class CNamedDataStreamSet;

// The streams a snapshot is rebuilt from; a missing or unusable stream is null.
struct ParticleSnapshotStreams_t
{
	const CNamedDataStream* m_pPositions = nullptr;
	const void* m_pUnused = nullptr;
	const CNamedDataStream* m_pNormals = nullptr;
	const CNamedDataStream* m_pColors = nullptr;
	const void* m_pReserved[4] = {};
};

using ParticleSnapshotHandle_t = void*;

// The snapshot side of the particle system manager.
class IParticleSnapshotManager
{
public:
	virtual ParticleSnapshotHandle_t CreateSnapshot(const char* name) = 0;
	virtual void ReleaseSnapshot(ParticleSnapshotHandle_t snapshot) = 0;
	// Rebuilds the snapshot's contents from vertexCount vertices of the streams.
	virtual void UpdateSnapshot(ParticleSnapshotHandle_t snapshot, int vertexCount,
		const ParticleSnapshotStreams_t& streams) = 0;

protected:
	~IParticleSnapshotManager() = default;
};
// Null: snapshots cannot be made (nodes keep none).
void SetParticleSnapshotManager(IParticleSnapshotManager* manager);

// Node classes with geometry export it for snapshots through this interface.
class IParticleSnapshotSource
{
public:
	virtual void ExportVertexData(CNamedDataStreamSet* out) = 0;

protected:
	~IParticleSnapshotSource() = default;
};

// Picks the position (semantic 12), normal (13) and "color" streams of vector values and hands them to the manager.
void UpdateParticleSnapshotFromVertexData(const CNamedDataStreamSet& vertexData, ParticleSnapshotHandle_t snapshot);
// The node's snapshot of that name, made and filled on first use; every acquire is paired with a release.
ParticleSnapshotHandle_t AcquireParticleSnapshot(CMapNode* node, const char* name);
void ReleaseParticleSnapshot(CMapNode* node);
ParticleSnapshotHandle_t GetParticleSnapshot(const CMapNode* node);
// Fills the node's snapshot again from its geometry; nothing when no preview asked for one.
void RefreshParticleSnapshot(CMapNode* node);
