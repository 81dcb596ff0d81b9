// The model helper: creation from a helper declaration, model loading, placement and bounds.
#include <mapdoclib/entities/modelhelper.h>

#include "modelhelperinternal.h"

#include <mapdoclib/entities/baseentitystandins.h>

#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/entities/extravertexdata.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_parse.h>

#include "../nodes/mapdoclog.h"

#include <cmath>
#include <cstring>
#include <strings.h>

// --- Shared pieces ------------------------------------------------------------------------------------------------

CMapGameDataNode* ModelHelperGameDataNode(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapGameDataNode") ? static_cast<CMapGameDataNode*>(node) : nullptr;
}

// Never returns null: a missing entity or key reads as an empty string, so callers can test the
// first character directly.
const char* ModelHelperKeyText(const CMapGameDataNode* entity, const char* key)
{
	const char* text = entity ? entity->GetKeyValue(key) : nullptr;
	return text ? text : "";
}

const CGameDataClass* ModelHelperGameClass(CMapNode* node)
{
	// The class the node is bound to: it carries the node's dynamic tags and stays valid when the active
	// configuration changes.
	CMapGameDataNode* entity = ModelHelperGameDataNode(node);
	return entity ? entity->GetClass() : nullptr;
}

bool IsUnsafeResourcePath(const char* name)
{
	// Null and empty names do not count as leaving the content; the callers here test for them
	// separately.
	if (!name || !*name)
		return false;
	if (name[0] == '/' || name[0] == '\\')
		return true;
	if (((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':')
		return true;
	// A ".." component anywhere.
	const char* component = name;
	for (const char* p = name;; ++p)
	{
		// The terminator closes a component like a slash does, so a trailing ".." is found as
		// well. For "a/../b" the second slash closes a component of length 2 made of two dots; in
		// "a..b" the one component has length 4 and passes.
		if (*p == '/' || *p == '\\' || *p == '\0')
		{
			if (p - component == 2 && component[0] == '.' && component[1] == '.')
				return true;
			if (*p == '\0')
				break;
			component = p + 1;
		}
	}
	return false;
}

bool MakeTypedResourceName(CMapNode* owner, const char* name, const char* extension, CResourceNameTyped& out)
{
	// Cleared first, so after a false return for an empty or refused name the output does not
	// still hold an earlier name.
	out.Clear();
	if (!name || !*name)
		return false;
	if (IsUnsafeResourcePath(name))
	{
		Log_Warning(GetMapDocLogChannel(), "Entity %d names '%s', which leaves the game's content; it is not loaded.\n",
			owner ? owner->GetNodeID() : -1, name);
		return false;
	}
	return out.SetNameChecked(name, ResourceTypeCodeFromExtension(extension)) && !out.IsEmpty();
}

// Looks the resource up without loading it, and asks for a load only if it is absent, failed or
// not yet loaded. Returns null without a resource system, for an empty name and for a resource
// flagged as failed.
ToolResourceHandle_t FindLoadedResource(const CResourceNameTyped& name, const char* scope)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources || name.IsEmpty())
		return nullptr;
	ToolResourceHandle_t handle = resources->FindResource(name.GetName(), false);
	if (!handle || (resources->GetFlags(handle) & TOOL_RESOURCE_FLAG_FAILED) ||
		resources->GetStatus(handle) != TOOL_RESOURCE_STATUS_LOADED)
	{
		// The scope names the requester of the load. Begin and end must stay paired, so no return
		// may be put between them.
		resources->BeginLoadingScope(scope);
		handle = resources->FindResource(name.GetName(), true);
		resources->EndLoadingScope();
	}
	// Only the failed flag is tested after the load request, not the loaded status, so a returned
	// handle is not a promise that loading has finished.
	if (handle && (resources->GetFlags(handle) & TOOL_RESOURCE_FLAG_FAILED))
		return nullptr;
	return handle;
}

namespace
{
// A model name without extension or with "mdl" gets "zmdl"; any other must already be a "zmdl".
bool MakeModelResourceName(CMapNode* owner, const char* name, CResourceNameTyped& out)
{
	out.Clear();
	if (!name || !*name)
		return false;
	// MakeTypedResourceName repeats this test, logs the warning and fails; going through it keeps
	// the message in one place.
	if (IsUnsafeResourcePath(name))
		return MakeTypedResourceName(owner, name, "zmdl", out);
	const char* dot = strrchr(name, '.');
	const char* slash = strrchr(name, '/');
	const char* backslash = strrchr(name, '\\');
	if (backslash > slash)
		slash = backslash;
	// A dot counts as an extension only after the last slash. "models/v1.2/door" has none and gets
	// the new extension, "models/door.mdl" has its extension replaced, and "models/door.zmdl"
	// takes the checked path below.
	const bool hasExtension = dot && (!slash || dot > slash);
	if (hasExtension && strcasecmp(dot, ".mdl") != 0)
		return MakeTypedResourceName(owner, name, "zmdl", out);
	// Only the last extension is replaced: dots earlier in the name stay part of it.
	return out.SetNameForcingExtension(name, ResourceTypeCodeFromExtension("zmdl")) && !out.IsEmpty();
}

bool ParameterIs(const CUtlString& parameter, const char* text)
{
	return !strcasecmp(parameter.Get(), text);
}

int32 FindParameter(const CGameDataHelper& declaration, int32 start, const char* text)
{
	// A negative start searches from the beginning. Callers pass 1 to skip a model name in the
	// first place, so that it is not read as an option.
	for (int32 i = start > 0 ? start : 0; i < declaration.m_Parameters.Count(); ++i)
	{
		if (ParameterIs(declaration.m_Parameters[i], text))
			return i;
	}
	return -1;
}

bool ClassIsOrDerivesFrom(const CGameDataClass* gameClass, const char* name)
{
	if (!gameClass)
		return false;
	// The name comparison comes first so that a class not attached to any game data still matches
	// itself; derivation can be tested only through the game data.
	if (!strcasecmp(gameClass->GetName(), name))
		return true;
	const CGameDataClass* base = gameClass->GetGameData() ? gameClass->GetGameData()->FindClass(name) : nullptr;
	return base && gameClass->IsDerivedFrom(base);
}

bool OptionIsTrue(const CGameDataHelper& declaration, const char* member)
{
	// The cast only serves the non-const lookup; the options are read and not changed.
	KeyValues3& options = const_cast<KeyValues3&>(declaration.m_ParametersKV3);
	if (!options.IsTable())
		return false;
	const KeyValues3* value = options.FindMemberNoHint(member);
	return value && value->GetBool(false);
}

// The helper as ray-trace environment owner (the helper base makes every helper one).
IRaytraceEnvironmentOwner* AsRaytraceOwner(CModelHelper* helper)
{
	// A cast across base classes, which needs the dynamic type. It gives null for a helper without
	// that interface, hence the tests at the call sites.
	return dynamic_cast<IRaytraceEnvironmentOwner*>(static_cast<CBaseHelper*>(helper));
}

CEditorGameConfig* ActiveConfig()
{
	return GetActiveGameConfig();
}
} // namespace

// --- Declaration parameters ---------------------------------------------------------------------------------------

ModelHelperParameters_t ParseModelHelperParameters(const CGameDataHelper& declaration, int32 startIndex,
	const CGameDataClass* gameClass, int32 useFirstAnimation)
{
	// Turns the words and the options table of a declaration into flags, a bounds mode, tints and
	// an animation name. It touches no helper, and Create applies the result.
	ModelHelperParameters_t result;
	result.m_nBoundsMode = MODELHELPER_BOUNDS_NORMAL;
	result.m_nFlags = 3;

	const bool editor = ParameterIs(declaration.m_Name, "editormodel") ||
		FindParameter(declaration, startIndex, "editormodel") >= 0;
	// An editor model loses the two low bits set above, while other models get a flag that says
	// they are not editor models.
	if (editor)
		result.m_nFlags &= ~3u;
	else
		result.m_nFlags |= MODELHELPER_NOT_EDITOR_MODEL;

	// The three words exclude one another in this order: with "fixedbounds" present, "nobounds"
	// and the word "static" have no effect. The "static" member of the options table is read
	// separately and sets its flag in any case.
	if (FindParameter(declaration, startIndex, "fixedbounds") >= 0)
		result.m_nBoundsMode = MODELHELPER_BOUNDS_FIXED;
	else if (FindParameter(declaration, startIndex, "nobounds") >= 0)
		result.m_nBoundsMode = MODELHELPER_BOUNDS_NONE;
	else if (FindParameter(declaration, startIndex, "static") >= 0)
		result.m_nFlags |= MODELHELPER_STATIC;

	if (FindParameter(declaration, startIndex, "postocclusionquery") >= 0)
		result.m_nFlags |= MODELHELPER_POST_OCCLUSION_QUERY;
	if (!(result.m_nFlags & MODELHELPER_CAST_SHADOWS) && FindParameter(declaration, startIndex, "castshadows") >= 0)
		result.m_nFlags |= MODELHELPER_CAST_SHADOWS;
	if (ClassIsOrDerivesFrom(gameClass, "PosableSkeleton"))
		result.m_nFlags |= MODELHELPER_POSABLE_SKELETON;
	if (OptionIsTrue(declaration, "static"))
		result.m_nFlags |= MODELHELPER_STATIC;
	if (OptionIsTrue(declaration, "extra_vertex_data"))
		result.m_nFlags |= MODELHELPER_EXTRA_VERTEX_DATA;

	const CUtlVector<CUtlString>& parameters = declaration.m_Parameters;
	const Color white(255, 255, 255, 255);
	// The whole parameter must match, so this search does not stop at "lightModeTint2".
	const int32 tint = FindParameter(declaration, startIndex, "lightModeTint");
	if (tint >= 0)
	{
		result.m_nFlags |= MODELHELPER_LIGHT_MODE_TINT;
		if (tint + 1 < parameters.Count())
		{
			// The first color serves for two tints and the second for the third: "lightModeTint",
			// "A", "B" gives A, A, B. The bounds tests allow the word to stand last, with no
			// colors after it.
			result.m_Tint1 = Z_StringToColor(parameters[tint + 1].Get(), white);
			result.m_Tint2 = result.m_Tint1;
		}
		if (tint + 2 < parameters.Count())
			result.m_Tint3 = Z_StringToColor(parameters[tint + 2].Get(), white);
	}
	// Read after the shorter form and therefore wins over it, but just for the colors present:
	// with two colors given, the third tint keeps its earlier value.
	const int32 tint2 = FindParameter(declaration, startIndex, "lightModeTint2");
	if (tint2 >= 0)
	{
		result.m_nFlags |= MODELHELPER_LIGHT_MODE_TINT;
		Color* tints[3] = {&result.m_Tint1, &result.m_Tint2, &result.m_Tint3};
		for (int32 k = 0; k < 3 && tint2 + 1 + k < parameters.Count(); ++k)
			*tints[k] = Z_StringToColor(parameters[tint2 + 1 + k].Get(), white);
	}

	if (!editor)
	{
		// Stores 1 or 2 in the bits from 10 upward, so a zero there means that no choice was made:
		// 1 << 10 without the first animation, 2 << 10 with it. Editor models skip this and may
		// name a default animation instead.
		result.m_nFlags |= uint32((useFirstAnimation ? 1 : 0) + 1) << 10;
		return result;
	}
	const int32 animation = FindParameter(declaration, startIndex, "defaultAnimation");
	if (animation >= 0 && animation + 1 < parameters.Count() && !parameters[animation + 1].IsEmpty())
		result.m_DefaultAnimation = parameters[animation + 1];
	return result;
}

// --- Creation -----------------------------------------------------------------------------------------------------

CModelHelper::CModelHelper(CMapNode* owner) : CBaseHelper(owner)
{
	// FLT_MAX marks the value as not yet filled in; placement changes and RefreshLightingOrigin
	// pass this member to the owner's query.
	m_vLightingOrigin = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	m_LocalBounds.Init(Vector{}, Vector{});
	m_OrientedBounds.Init(Vector{}, Vector{});
}

CModelHelper::~CModelHelper()
{
	// Paint users go before the instance is deleted, in the same order as in SetModel.
	RemoveVertexPaintUsers();
	delete m_pInstance;
	m_pInstance = nullptr;
	DeleteAllInstanceData();
}

// Builds a helper from its declaration, or returns null if there is no declaration or the model
// cannot be set up. The caller owns the result.
CBaseHelper* CModelHelper::Create(const CGameDataHelper* declaration, CMapNode* node)
{
	if (!declaration)
		return nullptr;
	// Keys, class and placement are taken from the node only if it is a map entity. The helper is
	// still attached to any other node, but then starts without these.
	CMapNode* entity = node && node->IsKindOfMapClass("CMapEntity") ? node : nullptr;
	const bool editor = FindParameter(*declaration, 0, "editormodel") >= 0;

	// A first parameter equal to one of these words is an option and not a model name.
	static const char* const s_OptionWords[] = {"static", "fixedbounds", "castshadows", "nobounds", "posable",
		"postocclusionquery"};
	const CUtlVector<CUtlString>& parameters = declaration->m_Parameters;
	bool namedByDeclaration = false;
	if (parameters.Count() && !parameters[0].IsEmpty() && !editor)
	{
		namedByDeclaration = true;
		for (const char* word : s_OptionWords)
			namedByDeclaration = namedByDeclaration && !ParameterIs(parameters[0], word);
	}
	CUtlString modelName;
	int32 start = 0;
	// Parameters "models/lamp.mdl", "castshadows" name the model and start the options at 1. With
	// "static" alone the model comes from the entity's "model" key and the options start at 0, so
	// "static" is still read as one. Without a game data node the first parameter is the last
	// resort.
	if (namedByDeclaration)
	{
		modelName = parameters[0];
		start = 1;
	}
	else if (CMapGameDataNode* gameNode = ModelHelperGameDataNode(entity))
		modelName = ModelHelperKeyText(gameNode, "model");
	else if (parameters.Count())
		modelName = parameters[0];

	const CGameDataClass* gameClass = ModelHelperGameClass(entity);
	CEditorGameConfig* config = ActiveConfig();
	const ModelHelperParameters_t parsed =
		ParseModelHelperParameters(*declaration, start, gameClass, config && config->UseFirstAnimationAsDefault());

	uint32 flags = parsed.m_nFlags;
	if (entity && !entity->ContributesToRayTraceEnvironment())
		flags |= MODELHELPER_NO_RAYTRACE_CONTRIBUTION;

	CModelHelper* helper = new CModelHelper(node);
	// The flags have to be complete before this call, since SetModel passes them on to the new
	// instance.
	if (!helper->SetModel(modelName.Get(), flags, parsed.m_DefaultAnimation.Get(), entity))
	{
		delete helper;
		return nullptr;
	}
	helper->m_nBoundsMode = parsed.m_nBoundsMode;
	helper->m_bModelNamedByDeclaration = namedByDeclaration;
	helper->m_Tint1 = parsed.m_Tint1;
	helper->m_Tint2 = parsed.m_Tint2;
	helper->m_Tint3 = parsed.m_Tint3;
	// A procedurally placed entity tells its world where its model stands.
	if (CMapEntity* mapEntity = entity ? entity->AsMapEntity() : nullptr; mapEntity && mapEntity->IsProceduralEntity())
		CMapEntity::RegisterProceduralPlacement(mapEntity, "model", "zmdl");
	// The word may be the name of the declaration or one of its parameters. The local variable
	// covers just the parameters, because a declaration named "editormodel" can still give its
	// model in the first one.
	helper->m_bIsEditorModel = editor || ParameterIs(declaration->m_Name, "editormodel");
	helper->m_bIsStaticPropClass = gameClass && gameClass->IsStaticProp();
	// SetModel computed the bounds before the bounds mode was assigned, so they are computed again
	// with the declared mode.
	helper->UpdateBounds();
	return helper;
}

// --- Model --------------------------------------------------------------------------------------------------------

bool CModelHelper::SetModel(const char* modelName, uint32 flags, const char* defaultAnimation, CMapNode* node)
{
	// The placement is read before the old instance is deleted, since that instance is the source
	// when no node is given. With neither, the model stands at the origin with the helper's own
	// scale factor.
	Vector origin{};
	QAngle angles{};
	Vector scale(m_flScaleFactor, m_flScaleFactor, m_flScaleFactor);
	if (node)
	{
		origin = node->GetOriginValue();
		angles = node->GetAnglesValue();
		scale = node->GetScalesValue();
	}
	else if (m_pInstance)
	{
		origin = m_pInstance->GetOrigin();
		angles = m_pInstance->GetAngles();
		scale = m_pInstance->GetScale();
	}

	// Remembers whether this helper was registered with the world, so that a change of model does
	// not register one that was not.
	bool wasRegistered = false;
	if (m_pInstance)
	{
		RemoveVertexPaintUsers();
		CMapWorld* world = Owner() ? Owner()->GetWorld() : nullptr;
		if (world && AsRaytraceOwner(this))
		{
			wasRegistered = world->IsRaytraceEnvironmentOwnerRegistered(AsRaytraceOwner(this));
			if (wasRegistered)
				world->RemoveRaytraceEnvironmentOwner(AsRaytraceOwner(this));
		}
		// The old instance goes before the new model is looked up. If that fails, the helper is
		// left without a model and the function returns false.
		delete m_pInstance;
		m_pInstance = nullptr;
	}
	m_nFlags = flags;

	CResourceNameTyped name;
	if (modelName && *modelName && MakeModelResourceName(node ? node : Owner(), modelName, name))
	{
		if (ToolResourceHandle_t handle = FindLoadedResource(name, "ModelHelper"))
		{
			m_pInstance = CDravikModelInstance::Create(this, handle, node, flags, defaultAnimation, origin, angles, scale);
			RefreshVertexPaintUsers();
			// Does nothing when the node already owns the helper. For another node it moves the
			// helper and drops the instance data kept for the old owner.
			if (node)
				SetOwner(node);
			if (m_pInstance)
			{
				m_pInstance->RefreshAttachments();
				ApplyEntityAppearance();
			}
		}
	}
	if (!m_pInstance)
		return false;

	UpdateBounds();
	if (CMapNode* owner = Owner())
	{
		owner->NotifyDocumentChanged(2);
		// The helper returns to the world's list only now, when the new instance and its bounds
		// are in place.
		if (wasRegistered)
		{
			if (CMapWorld* world = owner->GetWorld())
				world->AddRaytraceEnvironmentOwner(AsRaytraceOwner(this));
		}
	}
	FindSkinnedPhysicsMesh();
	return true;
}

const CModelAccess* CModelHelper::GetModel() const
{
	return m_pInstance ? m_pInstance->GetModel() : nullptr;
}

const ModelDrawCall_t* CModelHelper::GetDrawCall(int32 mesh, int32 drawCall) const
{
	return m_pInstance ? m_pInstance->GetDrawCall(mesh, drawCall) : nullptr;
}

// Computes two boxes, both relative to the owner's origin: the local one along the model's own
// axes, and the oriented one that encloses the rotated model. Callers add the origin themselves.
void CModelHelper::UpdateBounds()
{
	const CModelAccess* model = GetModel();
	if (!model)
	{
		m_LocalBounds.Init(Vector{}, Vector{});
		m_OrientedBounds = m_LocalBounds;
		return;
	}
	Vector mins, maxs;
	m_pInstance->GetBounds(mins, maxs);
	const Vector scale = m_pInstance->GetScale();
	const auto scaled = [&scale](const Vector& v) { return Vector(v.x * scale.x, v.y * scale.y, v.z * scale.z); };

	// For a model box of 10 by 2 by 1 with scale 2 the local box is 20 by 4 by 2. Turned by 90
	// degrees about z, the oriented box is 4 along x and 20 along y.
	if (m_nBoundsMode == MODELHELPER_BOUNDS_NORMAL)
	{
		matrix3x4_t m;
		AnglesToMatrix(m_pInstance->GetAngles(), m);
		ScaleMatrixAxes(scale, m);
		Vector tmins, tmaxs;
		TransformAABB(m, mins, maxs, tmins, tmaxs);
		m_LocalBounds.Init(scaled(mins), scaled(maxs));
		m_OrientedBounds.Init(tmins, tmaxs);
		return;
	}
	// Fixed bounds ignore both scale and rotation, so the same box stays 10 by 2 by 1. In the
	// "nobounds" mode it is scaled but not rotated.
	m_LocalBounds.Init(mins, maxs);
	if (m_nBoundsMode == MODELHELPER_BOUNDS_NONE)
		m_LocalBounds.Init(scaled(mins), scaled(maxs));
	m_OrientedBounds = m_LocalBounds;
}

void CModelHelper::RefreshBoundsAndRender()
{
	UpdateBounds();
	// The bounds are updated in any case; the redraw is asked for only if the owner is selected.
	if (CMapNode* owner = Owner(); owner && owner->IsSelected())
		owner->MarkRenderDirty(1);
}

void CModelHelper::RefreshLightingOrigin()
{
	if (CMapNode* owner = Owner())
		owner->GetLightingOriginPosition(&m_vLightingOrigin, false);
	UpdateBounds();
	MarkRenderDirty(1);
}

void CModelHelper::GetBoundingSphere(Vector& center, float& radius) const
{
	const Vector origin = Owner() ? Owner()->GetOriginValue() : Vector{};
	const Vector& mins = m_OrientedBounds.m_vMinBounds;
	const Vector& maxs = m_OrientedBounds.m_vMaxBounds;
	center = Vector(origin.x + (mins.x + maxs.x) * 0.5f, origin.y + (mins.y + maxs.y) * 0.5f,
		origin.z + (mins.z + maxs.z) * 0.5f);
	const float dx = maxs.x - mins.x, dy = maxs.y - mins.y, dz = maxs.z - mins.z;
	// Half the diagonal of the oriented box, so the sphere reaches its corners. Extents of 2, 4
	// and 4 have the diagonal 6 and give the radius 3.
	radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

// --- Placement ----------------------------------------------------------------------------------------------------

void CModelHelper::StorePlacementChange()
{
	// The common end of the placement setters. They change the instance first, because the bounds
	// computed here are read back from it. It also runs without an instance; the bounds are then
	// empty.
	if (CMapNode* owner = Owner())
		owner->GetLightingOriginPosition(&m_vLightingOrigin, false);
	UpdateBounds();
	MarkRenderDirty(1);
	if (m_pInstance)
		m_pInstance->MarkChanged(2);
	MarkRaytraceDirty();
}

void CModelHelper::SetOrigin(const Vector& origin)
{
	if (m_pInstance)
		m_pInstance->SetOrigin(origin);
	StorePlacementChange();
}

void CModelHelper::SetAngles(const QAngle& angles)
{
	if (m_pInstance)
		m_pInstance->SetAngles(angles);
	StorePlacementChange();
}

void CModelHelper::SetScales(const Vector& scales)
{
	// The helper's own factor is multiplied in here, so callers pass the scales without it: scales
	// of 2 with a factor of 0.5 give the instance 1.
	if (m_pInstance)
		m_pInstance->SetScale(Vector(scales.x * m_flScaleFactor, scales.y * m_flScaleFactor, scales.z * m_flScaleFactor));
	StorePlacementChange();
}

void CModelHelper::AddToBounds(BoundingBox_t& fullExtent, BoundingBox_t& worldBounds, BoundingBox_t& localBounds,
	BoundingBox_t& displayBounds)
{
	const Vector origin = Owner() ? Owner()->GetOriginValue() : Vector{};
	const Vector mins(origin.x + m_OrientedBounds.m_vMinBounds.x, origin.y + m_OrientedBounds.m_vMinBounds.y,
		origin.z + m_OrientedBounds.m_vMinBounds.z);
	const Vector maxs(origin.x + m_OrientedBounds.m_vMaxBounds.x, origin.y + m_OrientedBounds.m_vMaxBounds.y,
		origin.z + m_OrientedBounds.m_vMaxBounds.z);
	fullExtent.AddMinsMaxs(mins, maxs);
	// A "nobounds" helper counts toward the full extent alone; the world, local and display boxes
	// ignore it.
	if (m_nBoundsMode == MODELHELPER_BOUNDS_NONE)
		return;
	worldBounds.AddMinsMaxs(mins, maxs);
	displayBounds.AddMinsMaxs(mins, maxs);
	// The local box is added without the origin, unlike the other three.
	localBounds.AddBox(m_LocalBounds);
}

void CModelHelper::SetOwner(CMapNode* node)
{
	// The early return keeps the instance data when the owner does not change; past it, that data
	// is deleted, and the appearance and extra vertex data are set up for the new owner.
	if (node == Owner())
		return;
	CBaseHelper::SetOwner(node);
	ApplyEntityAppearance();
	DeleteAllInstanceData();
	UploadExtraVertexData();
	MarkRenderDirty(1);
}

void CModelHelper::OnRenderAttributesChanged()
{
	UpdateBounds();
}

void CModelHelper::OnGeometryInvalidated()
{
	UpdateBounds();
	if (m_pInstance)
		m_pInstance->MarkChanged(1);
	MarkRaytraceDirty();
}

void CModelHelper::OnAddedToWorld(CMapWorld* world)
{
	RefreshVertexPaintUsers();
	if (world && AsRaytraceOwner(this))
		world->AddRaytraceEnvironmentOwner(AsRaytraceOwner(this));
}

void CModelHelper::OnRemovedFromWorld(CMapWorld* world)
{
	if (world && AsRaytraceOwner(this))
		world->RemoveRaytraceEnvironmentOwner(AsRaytraceOwner(this));
}

void CModelHelper::OnAddedToDocument(CMapDoc* doc)
{
	// The base class goes first here and last in OnRemovedFromDocument, so the work on the owner's
	// physics takes place between the two base calls.
	CBaseHelper::OnAddedToDocument(doc);
	if (!doc || !Owner())
		return;
	// A helper made anew for a node already in the document (its helpers rebuilt) shows the records the document
	// keeps for the node's placements, such as their stored lighting.
	if (CNodeInstanceDataStore* store = doc->GetNodeInstanceDataStore())
		store->ApplyToNode(Owner());
	// Comes after the stored records were applied to the owner.
	doc->UpdateNodePhysics(Owner());
}

void CModelHelper::OnRemovedFromDocument(CMapDoc* doc)
{
	// The owner's bodies were built from this helper's model; they go with it (a rebuilt helper adds them again).
	if (doc && Owner())
		doc->RemoveNodePhysics(Owner());
	CBaseHelper::OnRemovedFromDocument(doc);
}

void CModelHelper::MarkRenderDirty(uint32 flags)
{
	// The bits add up in this helper in addition to what the base class does with them.
	m_nRenderDirty |= flags;
	CBaseHelper::MarkRenderDirty(flags);
}

void CModelHelper::MarkRaytraceDirty()
{
	// The counter rises even when the helper is in no world, so a change made there still leaves a
	// trace. The world is told only if there is one.
	++m_nRaytraceDirty;
	CMapWorld* world = Owner() ? Owner()->GetWorld() : nullptr;
	if (world && AsRaytraceOwner(this))
		world->MarkRaytraceEnvironmentOwnerDirty(AsRaytraceOwner(this));
}

void CModelHelper::NotifyAssetReferencesChanged()
{
	// A change to an editor model is not reported as a change of the document's asset references.
	if (m_bIsEditorModel)
		return;
	if (CMapDoc* doc = Owner() ? Owner()->GetMapDoc() : nullptr)
		CMapDoc::NotifyAssetReferencesChanged(doc);
}

// --- Registration -------------------------------------------------------------------------------------------------

CModelHelper* GetFirstModelHelper(const CMapNode* node)
{
	if (!node)
		return nullptr;
	for (CBaseHelper* helper : node->GetHelpers())
	{
		// Returns the first match in the order of the node's helper list; later model helpers are
		// not considered.
		if (CModelHelper* model = dynamic_cast<CModelHelper*>(helper))
			return model;
	}
	return nullptr;
}

const CModelAccess* GetModelOfNode(const CMapNode* node)
{
	const CModelHelper* helper = GetFirstModelHelper(node);
	// Null has two causes: the node has no model helper, or its first one has no model instance. A
	// second helper is not tried in the latter case.
	return helper ? helper->GetModel() : nullptr;
}
