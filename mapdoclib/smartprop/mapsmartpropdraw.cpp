// Drawing of a smart-prop instance: each part's model instance under the part's matrix, or, for detail parts when the
// game asks for instance rendering, a clutter instance of its batch.
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include "mapsmartpropplacedparts.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropbuild.h>
#include <mapdoclib/smartprop/mapsmartpropclutter.h>
#include <mapdoclib/smartprop/mapsmartpropdraw.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mapdoclib/smartprop/smartpropvertexpreviews.h>
#include <keyvalues3/resourcehandle.h>
#include <mathlib/latticedeformcontext.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolmodelinstance/modeldrawparams.h>
#include <toolrenderutils/toolmodelinstance/modelinstanceinterfaces.h>
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>
#include <toolrenderutils/toolrendercontext.h>

#include <algorithm>
#include <cstring>
#include <cfloat>
#include <cmath>

namespace
{
bool IsElementPathPrefix(const SmartPropElementPath_t& prefix, const SmartPropElementPath_t& path)
{
	if (prefix.Count() == 0 || path.Count() < prefix.Count())
		return false;
	for (int i = 0; i < prefix.Count(); ++i)
	{
		if (prefix[i] != path[i])
			return false;
	}
	return true;
}

bool IsSmartPropDrawSameModel(const CResourceNameTyped& a, const CResourceNameTyped& b)
{
	return a.GetNameHash() == b.GetNameHash() && a.GetTypeCode() == b.GetTypeCode();
}

// The per-draw callbacks of one part's model instance: the part's material group and override table choose the
// material of each draw call, and the part's material tints colour them, as the build output writes them. The
// node's stored vertex data of the part and the instance's preview add their streams to the draw calls, the
// preview last so that what is being previewed shows over what is stored.
class CSmartPropPartDrawCallbacks final : public IModelInstanceRenderContext
{
public:
	CSmartPropPartDrawCallbacks(CSmartPropResourceModel* item, const SmartPropPart_t& part,
		const CModelOverrideData* stored, const CModelOverrideData* preview)
		: m_pItem(item), m_Part(part), m_pStored(stored), m_pPreview(preview)
	{
	}
	void RemapDrawMaterial(ResourceHandle_t& out, const ToolRenderItem_t*, ResourceHandle_t material) override
	{
		out = material;
		const char* name = GetResourceHandleName(material);
		const CUtlString drawn = m_pItem->RemapMaterial(m_Part, name);
		if (drawn.IsEmpty() || std::strcmp(drawn.Get(), name) == 0)
			return;
		// A replacement the material services cannot find leaves the model's own material.
		if (ResourceHandle_t replaced = m_pItem->FindDrawMaterial(drawn.Get()))
			out = replaced;
	}
	void SetupDrawAttributes(const ToolRenderItem_t*, CSceneObject* object) override
	{
		if (m_pStored)
			ApplyVertexStreams(m_pStored, object);
		if (m_pPreview)
			ApplyVertexStreams(m_pPreview, object);
	}
	bool GetDrawTint(ResourceHandle_t material, Vector& tint) override
	{
		return m_pItem->GetMaterialTint(m_Part, GetResourceHandleName(material), tint);
	}

private:
	CSmartPropResourceModel* m_pItem;
	const SmartPropPart_t& m_Part;
	const CModelOverrideData* m_pStored;
	const CModelOverrideData* m_pPreview;
};
} // namespace

bool IsSmartPropDetailPart(const SmartPropPart_t& part)
{
	const KeyValues3* value = FindSmartPropPartKey(part, "detailObject");
	return value && value->GetBool(false);
}

Color ComputeSmartPropPartColor(const SmartPropPart_t& part, int32 nodeAlpha)
{
	return Color(part.m_TintColor.r(), part.m_TintColor.g(), part.m_TintColor.b(),
		(nodeAlpha * part.m_TintColor.a()) / 255);
}

void FillSmartPropPartRenderParams(const SmartPropPart_t& part, const SmartPropBuildSettings_t& settings,
	SmartPropPartRenderParams_t& out)
{
	out.m_Color = ComputeSmartPropPartColor(part, settings.m_nAlpha);
	out.m_pMaterialGroup = part.GetMaterialGroup();
	out.m_nLodLevel = part.GetLodLevel();
	out.m_bNotSolid = settings.m_nCollisionMode == 0;
	out.m_flFadeMinDistance = settings.m_flCullDistance > 0.0f ? settings.m_flFadeStartDistance : FLT_MAX;
	out.m_flFadeMaxDistance = settings.m_flCullDistance > 0.0f ? settings.m_flCullDistance : FLT_MAX;
	out.m_nShadows = part.GetCastShadows() ? settings.m_nDisableShadows : 1;
	out.m_bEmissive = settings.m_bEmissiveLightingEnabled;
	out.m_flEmissiveBoost = settings.m_flEmissiveLightingBoost;
	out.m_pSurfacePropertyOverride = part.GetSurfacePropertyOverride();
}

void FillSmartPropModelDrawParams(const SmartPropPartRenderParams_t& part, const uint8* colour, ModelDrawParams_t& out)
{
	out.m_pColor = colour;
	out.m_pMaterialGroup = part.m_pMaterialGroup;
	out.m_nLod = part.m_nLodLevel;
	out.m_flFadeMinDistance = part.m_flFadeMinDistance;
	out.m_flFadeMaxDistance = part.m_flFadeMaxDistance;
	out.m_nShadowMode = part.m_nShadows;
	out.m_bEmissive = part.m_bEmissive;
	out.m_flEmissiveFactor = part.m_flEmissiveBoost;
}

bool IsSmartPropInstanceRenderingOn()
{
	const CEditorGameConfig* config = GetActiveGameConfig();
	return config && config->IsSmartPropInstanceRenderingEnabled();
}

bool AddSmartPropPartToClutter(CToolRenderContext* context, bool instanceRendering, const CSmartPropResourceItem* item,
	const SmartPropPart_t& part, Color colour, SmartPropClutterBatches_t& batches)
{
	if (!instanceRendering || !IsSmartPropDetailPart(part) || !item)
		return false;
	SmartPropClutterBatchKey_t key;
	key.m_hModel = item->GetModel();
	const char* group = part.GetMaterialGroup();
	key.m_nMaterialGroupToken = group && *group ? CUtlStringToken(group).GetHashCode() : 0;
	const KeyValues3* start = FindSmartPropPartKey(part, "detailFadeStartSize");
	const KeyValues3* end = FindSmartPropPartKey(part, "detailFadeEndSize");
	key.m_flFadeStartSize = start ? float(start->CastToFloat64()) : 0.0f;
	key.m_flFadeEndSize = end ? float(end->CastToFloat64()) : 0.0f;
	SmartPropClutterBatch_t& batch = batches.FindOrAdd(key, item);

	matrix3x4_t placement;
	if (const matrix3x4_t* top = context ? &context->GetTopTransform() : nullptr)
		placement = *top;
	else
		SetIdentityMatrix3x4(placement);
	// Inside a lattice the instance stands where the lattice carries the part's frame (the placement is in the world).
	if (const CLatticeDeformer* lattice = context ? context->GetActiveDeformer() : nullptr)
	{
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		placement = CLatticeDeformContext(lattice, identity).DeformMatrix(placement);
	}
	Quaternion rotation;
	Vector position, scale;
	MatrixDecompose(placement, rotation, position, scale);
	const float uniform = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
	batch.Add(position, rotation, uniform, colour);
	return true;
}

ResourceHandle_t CSmartPropResourceModel::FindDrawMaterial(const char* name)
{
	if (!name || !*name)
		return nullptr;
	for (ResourceHandle_t material : m_DrawMaterials)
	{
		if (std::strcmp(GetResourceHandleName(material), name) == 0)
			return material;
	}
	ResourceHandle_t found = nullptr;
	if (!SetMaterialHandleByName(name, found))
	{
		ReleaseMaterialHandle(found);
		return nullptr;
	}
	m_DrawMaterials.AddToTail(found);
	return found;
}

void CSmartPropResourceModel::Render(CToolRenderContext* context, const CMapSmartPropInstance* instance,
	const SmartPropPart_t& part, bool highlighted, SmartPropClutterBatches_t* batches)
{
	const CMapSmartProp* node = instance ? instance->GetSmartProp() : nullptr;
	if (!node)
		return;
	SmartPropBuildSettings_t settings;
	node->GetBuildSettings(settings);
	SmartPropPartRenderParams_t params;
	FillSmartPropPartRenderParams(part, settings, params);
	params.m_nHighlight = highlighted ? kSmartPropHighlightWord : 0;
	if (batches && AddSmartPropPartToClutter(context, IsSmartPropInstanceRenderingOn(), this, part, params.m_Color, *batches))
		return;
	if (!m_pModelInstance)
		return;
	const uint8 colour[4] = {uint8(params.m_Color.r()), uint8(params.m_Color.g()), uint8(params.m_Color.b()),
		uint8(params.m_Color.a())};
	ModelDrawParams_t draw;
	FillSmartPropModelDrawParams(params, colour, draw);
	// The node's data is kept per model and material group; the instance's preview counts only while it was made
	// for the model the part names now.
	const CResourceNameTyped& model = part.GetResourceName();
	const SmartPropVertexDataOverride_t* stored =
		node->FindVertexDataOverride(part.m_ElementPath, model, part.GetMaterialGroup());
	const CModelOverrideData* preview = instance->FindPreviewOverride(part.m_ElementPath);
	if (preview && !IsSmartPropDrawSameModel(preview->GetModelName(), model))
		preview = nullptr;
	CSmartPropPartDrawCallbacks callbacks(this, part, stored ? stored->m_pData : nullptr, preview);
	draw.m_pRenderContextOverride = &callbacks;
	m_pModelInstance->Render(context, draw);
}

void CMapSmartPropInstance::Draw(CToolRenderContext* context)
{
	if (GetPartCount() != GetItemCount() || !m_pSmartProp)
		return;
	const SmartPropElementPath_t& highlight = m_pSmartProp->GetActiveElementPath();
	SmartPropClutterBatches_t batches;
	ForEachPlacedPartWithItem(*this, [&](int, const SmartPropPart_t& part, CSmartPropResourceItem* item,
										  const matrix3x4_t& matrix, const CLatticeDeformer* deformer) {
		// A fully deformed part bends its vertices as it is drawn: the model reads the lattice from the context.
		if (context)
		{
			context->PushDeformer(deformer);
			context->PushTransformConcat(matrix);
		}
		item->Render(context, this, part, IsElementPathPrefix(highlight, part.m_ElementPath), &batches);
		if (context)
		{
			context->PopTransform();
			context->PopDeformer();
		}
	});
	DrawClutterBatches(context, batches, nullptr);
}
