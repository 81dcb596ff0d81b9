// The static-prop target's reads of a model and its writes into the model helper's per-placement override data.
#include "bakedlightingmodeldata.h"

#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/halffloat.h>
#include <meshutils/mesh.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>
#include <toolrenderutils/toolmodelinstance/triangledatagathering.h>

#include <vector>

namespace
{
// Listing the draws and gathering their geometry both use these flags, so vertex counts and
// gathered vertices describe the same records. Flags changed for one alone would pair lighting
// with the wrong vertices.
constexpr int32 kLitDrawFlags = COLLECT_TRIANGLES_PER_VERTEX_LIGHTING | COLLECT_TRIANGLES_HONOUR_BAKE_LIGHTING;

CModelHelper* OwnModelHelper(const CMapNode* node)
{
	for (CBaseHelper* helper : node->GetHelpers())
	{
		if (auto* model = dynamic_cast<CModelHelper*>(helper))
			return model;
	}
	return nullptr;
}

// Descendants are tried before the child itself: if a child and its own child both have a model
// helper, the deeper one is returned. The starting node's helpers are not looked at here; the
// caller does that last.
CModelHelper* FindUnderChildren(const CMapNode* node, int32 flags)
{
	for (int32 i = 0; i < node->GetChildCount(); ++i)
	{
		const CMapNode* child = node->GetChild(i);
		// With flag 1 a hidden child is skipped together with everything below it, even visible
		// nodes.
		if (!child || ((flags & 1) && !child->IsVisible()))
			continue;
		if (CModelHelper* found = FindUnderChildren(child, flags))
			return found;
		if (CModelHelper* own = OwnModelHelper(child))
			return own;
	}
	return nullptr;
}
} // namespace

CModelHelper* FindBakedLightingModelHelper(const CMapNode* node, int32 flags)
{
	if (!node)
		return nullptr;
	if (CModelHelper* found = FindUnderChildren(node, flags))
		return found;
	return OwnModelHelper(node);
}

void CollectBakedLightingModelDraws(const CModelAccess* model, CUtlVector<BakedLightingModelDraw_t>* out)
{
	out->RemoveAll();
	CUtlVector<TriangleDataRef> records;
	CollectTriangleData(model, kLitDrawFlags, records);
	for (const TriangleDataRef& record : records)
	{
		// The reference is good for this pass only, since the next AddToTail may move the
		// elements.
		BakedLightingModelDraw_t& draw = (*out)[out->AddToTail()];
		draw.m_nMesh = record.m_nRenderMesh;
		draw.m_nDraw = record.m_nRecord;
		draw.m_nVertexCount = record.GetVertexCount();
	}
}

void GatherBakedLightingModelGeometry(const CModelAccess* model, const matrix3x4_t& transform,
	const CLatticeDeformer* deformer, CUtlVector<int32>* indices, CUtlVector<Vector>* positions,
	CUtlVector<Vector>* normals)
{
	GatherTriangleDataGeometry(model, kLitDrawFlags, transform, deformer, indices, positions, normals);
}

// values must hold m_nVertexCount entries for this one draw; the caller has already advanced the
// pointer to the draw's share. Three vertices become 12 half floats, 8 bytes a vertex, 24 bytes in
// all.
void StoreBakedLightingInstanceStream(CModelHelper* helper, const CMapNodeIdPath& idPath,
	const BakedLightingModelDraw_t& draw, const Vector4D* values)
{
	CModelOverrideData* record = helper ? helper->GetOrCreateInstanceData(idPath) : nullptr;
	if (!record || !values || draw.m_nVertexCount <= 0)
		return;
	std::vector<uint16> halves(size_t(draw.m_nVertexCount) * 4);
	// The Vector4D array is read as one run of floats, x to w for each vertex, hence four times
	// the vertex count.
	FloatToHalfArray(halves.data(), &values[0].x, draw.m_nVertexCount * 4);
	const ModelDrawCall_t* call = helper->GetDrawCall(draw.m_nMesh, draw.m_nDraw);
	// Four half floats a vertex, one attribute of the stream's name.
	MeshAttribute_t attribute;
	attribute.m_AttributeName = kLightingStream;
	attribute.m_nComponentCount = 4;
	CMaterialHandle loaded;
	ModelVertexBufferRequest_t request;
	request.m_pStreamName = kLightingStream;
	request.m_hMaterial = helper->GetEffectiveDrawMaterial(call, record, loaded);
	request.m_nMeshIndex = draw.m_nMesh;
	request.m_nDrawIndex = draw.m_nDraw;
	request.m_nVertexCount = draw.m_nVertexCount;
	request.m_nStride = int32(4 * sizeof(uint16));
	// The converted halves are local and die on return, so this pointer is good only during the
	// update call.
	request.m_pVertexData = halves.data();
	// The key is the address of the caller's float data, not that of the temporary halves.
	request.m_pDataKey = values;
	request.m_nAttributeCount = 1;
	request.m_pAttributes = &attribute;
	record->UpdateVertexBuffer(request, true);
	helper->MarkRenderDirty(1);
}

void RemoveBakedLightingInstanceStream(CModelHelper* helper, const CMapNodeIdPath& idPath,
	const BakedLightingModelDraw_t& draw, const char* name)
{
	if (helper)
		helper->RemoveInstanceVertexField(idPath, draw.m_nMesh, draw.m_nDraw, name);
}
