// Baked lighting of static props: the lit draws of the model the entity's model helper shows take the lighting in
// draw order, each draw its own vertex count of entries.
#include <mapdoclib/bake/bakedlightingtargetkinds.h>

#include "bakedlightingmodeldata.h"

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mathlib/matrix3x4.h>

namespace
{
// Longest model base name a description shows.
constexpr size_t kModelBaseNameLength = 63;

CMapGameDataNode* EntityOf(const IBakedLightingOperations& kind, const CBakedLightingTarget& target)
{
	CMapNode* node = target.GetNode();
	return node && kind.IsTargetNode(node) ? dynamic_cast<CMapGameDataNode*>(node) : nullptr;
}

// Flags 0 lets hidden children count too, so hiding part of the entity does not change which
// helper is read or written.
CModelHelper* HelperOf(const IBakedLightingOperations& kind, const CBakedLightingTarget& target)
{
	CMapGameDataNode* entity = EntityOf(kind, target);
	return entity ? FindBakedLightingModelHelper(entity, 0) : nullptr;
}

const CModelAccess* ModelOf(const IBakedLightingOperations& kind, const CBakedLightingTarget& target)
{
	const CModelHelper* helper = HelperOf(kind, target);
	return helper ? helper->GetModel() : nullptr;
}

// The lit draws of the target's model when they hold exactly count vertices; false otherwise.
bool DrawsTakingCount(const CModelAccess* model, int32 count, CUtlVector<BakedLightingModelDraw_t>* draws)
{
	CollectBakedLightingModelDraws(model, draws);
	if (draws->IsEmpty())
		return false;
	// Summed in 64 bits so that a huge total cannot wrap round and match count by accident. Draws
	// of 100 and 50 vertices accept a count of 150 and nothing else.
	int64 total = 0;
	for (const BakedLightingModelDraw_t& draw : *draws)
		total += draw.m_nVertexCount;
	return total == int64(count);
}

// Only an explicit "bakelighting" false opts a model out; a missing model, block or key counts as
// true.
bool ModelTakesBakedLighting(const CModelAccess* model)
{
	KeyValues3* propData = model ? model->FindKeyValue("prop_data") : nullptr;
	return !propData || propData->GetMemberBool("bakelighting", true);
}

// File name without folder and extension, at most kModelBaseNameLength characters.
void ModelBaseName(const CModelAccess* model, CUtlString* out)
{
	const CUtlString base = CUtlString(model && model->GetName() ? model->GetName() : "").GetBaseFilename();
	*out = base.Left(int(kModelBaseNameLength));
}
} // namespace

bool CBakedLightingTargetModel::IsTargetNode(CMapNode* node) const
{
	if (!node || !node->IsKindOfMapClass("CMapEntity"))
		return false;
	const auto* entity = dynamic_cast<const CMapGameDataNode*>(node);
	return entity && entity->ClassNameMatches("prop_static");
}

// Without a model the brackets stay empty, as in "Model () 12.7". The output is left untouched
// when the target is not a static prop.
void CBakedLightingTargetModel::GetDescription(const CBakedLightingTarget& target, CUtlString* out) const
{
	if (!out || !EntityOf(*this, target))
		return;
	CUtlString base;
	ModelBaseName(ModelOf(*this, target), &base);
	CUtlString ids;
	FormatBakedLightingIdPath(target.GetIdPath(), &ids);
	out->Format("Model (%s) %s", base.Get() ? base.Get() : "", ids.Get());
}

// The entity's key decides first: 0 means no bake, and any other value except -1 means per vertex
// without asking the model or the game. A missing key reads as 1. Only -1 defers, first to the
// model's "prop_data" and then to the game's setting.
int32 CBakedLightingTargetModel::GetBakeType(const CBakedLightingTarget& target) const
{
	const CMapGameDataNode* entity = EntityOf(*this, target);
	if (!entity)
		return BAKED_LIGHTING_NO_BAKE;
	const int32 key = entity->GetKeyValueInt("bakelighting", 1);
	if (key != -1)
		return key != 0 ? BAKED_LIGHTING_PER_VERTEX : BAKED_LIGHTING_NO_BAKE;
	if (!ModelTakesBakedLighting(ModelOf(*this, target)))
		return BAKED_LIGHTING_NO_BAKE;
	return GameUsesBakedLightingPerVertex() ? BAKED_LIGHTING_PER_VERTEX : BAKED_LIGHTING_NO_BAKE;
}

// Appends one position per index, so a vertex shared by several triangles is repeated: a quad with
// 4 vertices and 6 indices adds 6 entries. Existing entries are kept, unlike in
// GetVertexPositionsAndNormals.
void CBakedLightingTargetModel::GetVertexPositions(const CBakedLightingTarget& target,
	CUtlVector<Vector>* positions) const
{
	const CModelAccess* model = ModelOf(*this, target);
	if (!model || !positions)
		return;
	matrix3x4_t transform;
	// Only the node's matrix is asked for, because the deformer works with that placement; the
	// instance path follows once the points are bent.
	target.GetTargetTransform(BAKED_LIGHTING_TRANSFORM_LOCAL, &transform);
	CUtlVector<int32> indices;
	CUtlVector<Vector> placed;
	GatherBakedLightingModelGeometry(model, transform, GetActiveDeformerForNode(target.GetNode()), &indices, &placed,
		nullptr);
	target.TransformToInstanceSpace(&placed, nullptr);
	positions->EnsureCapacity(indices.Count());
	for (int32 index : indices)
	{
		// An index outside the gathered vertices is skipped, which keeps the read inside the
		// array.
		if (index >= 0 && index < placed.Count())
			positions->AddToTail(placed[index]);
	}
}

// Replaces the contents of both lists and passes no index list, so entries stand for vertices, not
// triangle corners. This is the layout to light from when the result goes to the setters, whose
// count is a sum of draw vertex counts.
void CBakedLightingTargetModel::GetVertexPositionsAndNormals(const CBakedLightingTarget& target,
	CUtlVector<Vector>* positions, CUtlVector<Vector>* normals) const
{
	const CModelAccess* model = ModelOf(*this, target);
	if (!model || !positions || !normals)
		return;
	positions->RemoveAll();
	normals->RemoveAll();
	matrix3x4_t transform;
	target.GetTargetTransform(BAKED_LIGHTING_TRANSFORM_LOCAL, &transform);
	GatherBakedLightingModelGeometry(model, transform, GetActiveDeformerForNode(target.GetNode()), nullptr,
		positions, normals);
	target.TransformToInstanceSpace(positions, normals);
}

// Writes to the helper's extra vertex fields, which are not keyed by placement. All checks come
// before the first write, so a count that does not fit leaves every draw as it was.
bool CBakedLightingTargetModel::SetBakedLighting(const CBakedLightingTarget& target, int32 count,
	const Vector4D* lighting, const Vector* /*vectors*/) const
{
	CModelHelper* helper = HelperOf(*this, target);
	CUtlVector<BakedLightingModelDraw_t> draws;
	if (!helper || !lighting || !DrawsTakingCount(helper->GetModel(), count, &draws))
		return false;
	int32 offset = 0;
	for (const BakedLightingModelDraw_t& draw : draws)
	{
		helper->SetExtraVertexField(draw.m_nMesh, draw.m_nDraw, kLightingStream, lighting + offset,
			draw.m_nVertexCount);
		// With draws of 100 and 50 vertices the second one reads from lighting + 100; the order
		// must stay that of DrawsTakingCount.
		offset += draw.m_nVertexCount;
	}
	return true;
}

// Splits the lighting as SetBakedLighting does, but stores it in the override data of the one
// placement named by the id path.
bool CBakedLightingTargetModel::SetInstanceBakedLighting(const CBakedLightingTarget& target, int32 count,
	const Vector4D* lighting, const Vector* /*vectors*/, const Vector* /*secondVectors*/) const
{
	CModelHelper* helper = HelperOf(*this, target);
	CUtlVector<BakedLightingModelDraw_t> draws;
	if (!helper || !lighting || !DrawsTakingCount(helper->GetModel(), count, &draws))
		return false;
	CMapNodeIdPath idPath;
	// Built afresh from the node and instance path, since the target's own id path holds only what
	// a caller appended after Init.
	target.BuildNodeIdPath(&idPath);
	int32 offset = 0;
	for (const BakedLightingModelDraw_t& draw : draws)
	{
		StoreBakedLightingInstanceStream(helper, idPath, draw, lighting + offset);
		offset += draw.m_nVertexCount;
	}
	return true;
}

void CBakedLightingTargetModel::ClearBakedLighting(const CBakedLightingTarget& target) const
{
	ClearModelOverrideStreams(target, false);
}

// Removes the streams from both places the setters write to: this placement's override data and
// the helper's extra vertex fields. The second removal takes no id path, so it is not limited to
// this placement.
void CBakedLightingTargetModel::ClearModelOverrideStreams(const CBakedLightingTarget& target, bool keepLighting) const
{
	CModelHelper* helper = HelperOf(*this, target);
	if (!helper)
		return;
	CUtlVector<BakedLightingModelDraw_t> draws;
	CollectBakedLightingModelDraws(helper->GetModel(), &draws);
	CMapNodeIdPath idPath;
	target.BuildNodeIdPath(&idPath);
	const char* const names[] = {"position", "normal", kLightingStream};
	// The lighting stream must stay last in names, because keeping it works by stopping the loop
	// one entry early.
	const int nameCount = keepLighting ? 2 : 3;
	for (const BakedLightingModelDraw_t& draw : draws)
	{
		for (int i = 0; i < nameCount; ++i)
		{
			RemoveBakedLightingInstanceStream(helper, idPath, draw, names[i]);
			helper->RemoveExtraVertexField(draw.m_nMesh, draw.m_nDraw, names[i]);
		}
	}
}
