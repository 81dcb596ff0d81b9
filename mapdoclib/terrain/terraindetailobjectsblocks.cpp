// The detail-object feature's placed nodes: blocks of 16 x 16 pattern points, each with one smart-prop node per point,
// made through the class registry and placed on the terrain surface.
#include <mapdoclib/terrain/terraindetailobjects.h>

#include "terrainsamplefirst.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mapdoclib/terrain/terraindatasource.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>

#include <cmath>
#include <cstring>

namespace
{
const CMapClassInfo* FindSmartPropClass()
{
	const int index = CMapNodeFactory::FindClassIndex(MakeStringToken("CMapSmartProp"));
	return index >= 0 ? CMapNodeFactory::GetClass(index) : nullptr;
}

// The frame of a position when no displacement layer gives one: level, at (x, y, 0).
void FlatTerrainDetailFrame(const Vec3D<float>& position, float* m)
{
	const float frame[12] = {1.0f, 0.0f, 0.0f, position.x, 0.0f, 1.0f, 0.0f, position.y, 0.0f, 0.0f, 1.0f, 0.0f};
	std::memcpy(m, frame, sizeof(frame));
}

// Where the layer moves a point to no finite number (a world-height sample whose ray found nothing), the node stands
// flat at (x, y, 0); where only a neighbour did, it keeps its place and stands upright.
void KeepTerrainDetailFrameFinite(const Vec3D<float>& position, float* m)
{
	bool axesFinite = true;
	for (int row = 0; row < 3; ++row)
	{
		for (int column = 0; column < 3; ++column)
			axesFinite = axesFinite && std::isfinite(m[4 * row + column]);
	}
	const bool placeFinite = std::isfinite(m[3]) && std::isfinite(m[7]) && std::isfinite(m[11]);
	if (axesFinite && placeFinite)
		return;
	const Vec3D<float> at = placeFinite ? Vec3D<float>(m[3], m[7], m[11]) : Vec3D<float>(position.x, position.y, 0.0f);
	FlatTerrainDetailFrame(at, m);
	m[11] = at.z;
}

// Placed nodes queue themselves in the document's procedural update (they reach it through their owner) but are not
// members of the document, so the document never forgets them by itself: take them out of its queue before they go.
void DequeueTerrainDetailNodes(CMapDoc* doc, const CUtlVector<CMapNode*>& nodes)
{
	bool queued = false;
	for (CMapNode* node : nodes)
		queued |= node->GetProceduralState() != 0;
	if (!doc || !queued)
	{
		for (CMapNode* node : nodes)
			node->SetProceduralState(0);
		return;
	}
	// Marked with a state the document never uses, so one walk of each queue finds them.
	constexpr int32 kLeaving = -1;
	for (CMapNode* node : nodes)
		node->SetProceduralState(kLeaving);
	for (int pass = 0; pass < 4; ++pass)
	{
		CUtlVector<CMapNode*> waiting;
		doc->TakeDirtyProceduralObjects(pass, &waiting);
		for (CMapNode* other : waiting)
		{
			if (other->GetProceduralState() == kLeaving)
				continue;
			other->SetProceduralState(0);
			doc->MarkProceduralObjectDirty(other);
		}
	}
	for (CMapNode* node : nodes)
		node->SetProceduralState(0);
}
} // namespace

// Blocks -------------------------------------------------------------------------------------------------------------------

void CDetailObjectBlock::AddNode(int32 pointIndex, CMapSmartProp* node)
{
	m_PointIndices.AddToTail(pointIndex);
	m_Nodes.AddToTail(node);
	m_NodeHandles.AddToTail(node->GetHandle());
}

CMapSmartProp* CDetailObjectBlock::GetLiveNode(int k) const
{
	if (k < 0 || k >= m_Nodes.Count() || k >= m_NodeHandles.Count() || !g_pDataModel)
		return nullptr;
	return g_pDataModel->GetElement(m_NodeHandles[k]) == m_Nodes[k] ? m_Nodes[k] : nullptr;
}

void CDetailObjectBlock::DestroyNodes()
{
	for (int k = 0; k < m_Nodes.Count(); ++k)
	{
		if (CMapSmartProp* node = GetLiveNode(k))
			g_pDataModel->DestroyElement(node->GetHandle());
	}
	m_Nodes.RemoveAll();
	m_NodeHandles.RemoveAll();
	m_PointIndices.RemoveAll();
}

void CDetailObjectBlock::UpdatePlacement(CMapTerrainDetail* feature)
{
	matrix3x4_t local;
	feature->GetLocalMatrix(local);
	ITerrainDataSource* displacement = feature->m_DisplacementInput.GetSourceOutput();
	ITerrainDataSource* density = feature->m_DensityInput.GetSourceOutput();
	if (m_PointIndices.Count() != m_Nodes.Count())
		return;
	const int count = m_PointIndices.Count();
	if (count == 0)
		return;

	CUtlVector<Vec3D<float>> positions;
	feature->GetBlockPositions(this, &positions);
	CUtlVector<float> frames;
	frames.SetCount(12 * count);
	for (int k = 0; k < count; ++k)
		FlatTerrainDetailFrame(positions[k], frames.Base() + 12 * k);
	if (displacement)
	{
		displacement->GetSurfaceTransforms(positions.Base(), count, frames.Base());
		for (int k = 0; k < count; ++k)
			KeepTerrainDetailFrameFinite(positions[k], frames.Base() + 12 * k);
	}

	CUtlVector<float> densities;
	densities.SetCount(count);
	for (int k = 0; k < count; ++k)
		densities[k] = 1.0f;
	// The layer may hold several floats per sample; the first decides.
	if (density)
		SampleFirstValuesAtPositions(density, positions.Base(), count, densities.Base());

	for (int k = 0; k < count; ++k)
	{
		CMapSmartProp* node = GetLiveNode(k);
		if (!node)
			continue;
		node->SetSmartPropFilename(feature->GetModelName());
		matrix3x4_t frame;
		std::memcpy(&frame, frames.Base() + 12 * k, sizeof(float) * 12);
		matrix3x4_t world;
		ConcatMatrices3x4(local, frame, world);
		const Vector origin(world[0][3], world[1][3], world[2][3]);
		const QAngle angles = feature->GetOrientToSurface() ? MatrixToAngles(world) : QAngle(0.0f, 0.0f, 0.0f);
		node->SetOriginAndAngles(origin, angles);
		node->SetVisible(densities[k] > 0.0f);
	}
}

// The block set --------------------------------------------------------------------------------------------------------------

CTerrainDetailBlockSet::CTerrainDetailBlockSet(CMapTerrainDetail* feature)
	: m_pFeature(feature), m_pCache(new CSmartPropResourceItemCache)
{
}

CTerrainDetailBlockSet::~CTerrainDetailBlockSet()
{
	Clear();
}

void CTerrainDetailBlockSet::DequeuePlacedNodes()
{
	CUtlVector<CMapNode*> nodes;
	CollectPlacedNodes(&nodes);
	DequeueTerrainDetailNodes(m_pFeature->GetMapDoc(), nodes);
}

void CTerrainDetailBlockSet::Clear()
{
	DequeuePlacedNodes();
	// Nodes first: they hold items of the cache.
	m_Grid.SetSize(0, 0);
	m_nPatternX = 0;
	m_nPatternY = 0;
	if (m_pCache)
	{
		ClearResourceItemCache(m_pCache);
		delete m_pCache;
		m_pCache = nullptr;
	}
}

void CTerrainDetailBlockSet::CollectPlacedNodes(CUtlVector<CMapNode*>* out) const
{
	for (int32 b = 0; b < m_Grid.GetBlockCount(); ++b)
	{
		const CDetailObjectBlock& block = m_Grid.GetBlock(b);
		for (int k = 0; k < block.m_Nodes.Count(); ++k)
		{
			if (CMapSmartProp* node = block.GetLiveNode(k))
				out->AddToTail(node);
		}
	}
}

void CTerrainDetailBlockSet::RebuildBlocks()
{
	CMapDoc* doc = m_pFeature->GetMapDoc();
	if (doc)
		doc->BeginInstanceTargetChangeBatch();

	const Vec2D<float>& size = m_pFeature->GetCachedTerrainSize();
	m_Grid.SetPlacement(-size.x * 0.5f, -size.y * 0.5f, float(kTerrainDetailBlockPoints) * m_pFeature->GetObjectSpacing());

	const int32 nx = m_pFeature->GetPointCountX();
	const int32 ny = m_pFeature->GetPointCountY();
	if (nx != m_nPatternX || ny != m_nPatternY)
	{
		m_nPatternX = nx;
		m_nPatternY = ny;
		DequeuePlacedNodes();
		const int32 bx = (nx - 1 > 0 ? nx - 1 : 0) / kTerrainDetailBlockPoints + 1;
		const int32 by = (ny - 1 > 0 ? ny - 1 : 0) / kTerrainDetailBlockPoints + 1;
		m_Grid.SetSize(bx, by);
		const CMapClassInfo* smartPropClass = FindSmartPropClass();
		const DmFileHandle_t file = m_pFeature->GetFileId();
		for (int32 b = 0; b < m_Grid.GetBlockCount(); ++b)
		{
			CDetailObjectBlock& block = m_Grid.GetBlock(b);
			block.DestroyNodes();
			const int32 lo[2] = {kTerrainDetailBlockPoints * (b % bx), kTerrainDetailBlockPoints * (b / bx)};
			const int32 hi[2] = {lo[0] + kTerrainDetailBlockPoints - 1, lo[1] + kTerrainDetailBlockPoints - 1};
			CUtlVector<int32> indices;
			m_pFeature->GetPointIndicesInRange(lo, hi, &indices);
			if (!smartPropClass)
				continue;
			for (int32 k = 0; k < indices.Count(); ++k)
			{
				CMapSmartProp* node =
					dynamic_cast<CMapSmartProp*>(smartPropClass->CreateNode(file, "mapdoclib/mapnodefactory", 87));
				if (!node)
					continue;
				node->SetOwnerNode(m_pFeature);
				node->SetResourceItemCache(m_pCache);
				node->SetNodeIDDirect(k);
				block.AddNode(indices[k], node);
			}
		}
	}

	for (int32 b = 0; b < m_Grid.GetBlockCount(); ++b)
		m_Grid.GetBlock(b).UpdatePlacement(m_pFeature);

	if (doc)
		doc->EndInstanceTargetChangeBatch();
}
