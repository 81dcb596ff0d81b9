// The editor's model instance of map nodes: creation, placement, and the host hooks answered from the node, the
// model helper, the editor options and the console variables.
#include <mapdoclib/render/dravikmodelinstance.h>

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <toolrenderutils/tooltagcolortable.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>
#include <toolrenderutils/toolservices.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// The document change kind of a reloaded model.
constexpr int32 kDocumentChangeModelReloaded = 24;
// Owners that are not selected draw their bounds in this grey in orthographic views without models.
constexpr uint32 kSkippedModelBoxColor = 0xff808080u;

// Null comes back for a null node and for a node of another class, so callers need one test. The
// cast runs only after the class-name test has passed.
CMapEntity* AsEntity(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapEntity") ? dynamic_cast<CMapEntity*>(node) : nullptr;
}
} // namespace

// Makes an instance for a helper, for a bare node, or for both. The caller gets the raw pointer,
// or null when there is no model, in which case nothing has been allocated.
CDravikModelInstance* CDravikModelInstance::Create(CBaseHelper* helper, ToolResourceHandle_t model, CMapNode* node,
	int32 flags, const char* defaultSequence, const Vector& origin, const QAngle& angles, const Vector& scale)
{
	if (!model)
		return nullptr;
	CDravikModelInstance* instance = new CDravikModelInstance();
	if (helper)
	{
		instance->m_pHelper = helper;
		// An explicit node wins over the helper's owner. The hooks below read m_pNode and
		// m_pHelper separately, and either can be null.
		instance->m_pNode = node ? node : helper->GetOwnerNode();
	}
	else
		instance->m_pNode = node;
	instance->Init(uint32(flags), defaultSequence);
	instance->SetOrigin(origin);
	instance->SetAngles(angles);
	instance->SetScale(scale);
	// The model goes in last, when helper, node, flags and placement are already stored, so any
	// hook that runs during this call reads final values.
	instance->SetModel(model);
	return instance;
}

void CDravikModelInstance::SetOrigin(float x, float y, float z)
{
	m_vOrigin = Vector(x, y, z);
}

void CDravikModelInstance::SetAngles(float pitch, float yaw, float roll)
{
	m_angAngles = QAngle(pitch, yaw, roll);
}

void CDravikModelInstance::SetScale(float x, float y, float z)
{
	m_vScale = Vector(x, y, z);
}

void CDravikModelInstance::GetOrigin(float out[3]) const
{
	out[0] = m_vOrigin.x;
	out[1] = m_vOrigin.y;
	out[2] = m_vOrigin.z;
}

void CDravikModelInstance::GetAngles(float out[3]) const
{
	out[0] = m_angAngles.x;
	out[1] = m_angAngles.y;
	out[2] = m_angAngles.z;
}

void CDravikModelInstance::GetScale(float out[3]) const
{
	out[0] = m_vScale.x;
	out[1] = m_vScale.y;
	out[2] = m_vScale.z;
}

// Null means either no helper or a helper that is not a model helper. The hooks that use this
// treat both cases alike and fall back to their defaults, while hooks that test m_pHelper directly
// accept a helper of either kind.
CModelHelper* CDravikModelInstance::GetModelHelper() const
{
	return dynamic_cast<CModelHelper*>(m_pHelper);
}

// --- Host hooks ---------------------------------------------------------------------------------------------------

bool CDravikModelInstance::IsEditorOnlyModel()
{
	const CModelHelper* helper = GetModelHelper();
	return helper && helper->IsEditorModel();
}

bool CDravikModelInstance::HidePhysicsOverlay()
{
	const CMapEntity* entity = AsEntity(m_pNode);
	// The default of -1 keeps an entity without a "solid" value from being taken for one set to 0.
	// Only a value of 0 hides the overlay.
	return entity && entity->GetKeyValueInt("solid", -1) == 0;
}

IPhysicsWorld* CDravikModelInstance::GetPhysicsWorld()
{
	CMapDoc* doc = m_pNode ? m_pNode->GetMapDoc() : nullptr;
	return doc ? doc->GetClothSoftbodyWorld() : nullptr;
}

int32 CDravikModelInstance::GetShadowMode(CToolRenderContext*, const ModelDrawParams_t*, CSceneObject*)
{
	const CModelHelper* helper = GetModelHelper();
	if (!helper)
		return 0;
	const int32 disableShadows = helper->GetDisableShadows();
	// The helper's shadow setting passes through unchanged unless its static lightmap setting is
	// 2.
	if (helper->GetLightmapStatic() != 2)
		return disableShadows;
	// Here the result is only ever 1 or 2: settings 0, 1, 2 and 3 become 2, 1, 2 and 1. A setting
	// of 0 therefore does not stay 0 as it does on the path above.
	return disableShadows == 1 || disableShadows >= 3 ? 1 : 2;
}

bool CDravikModelInstance::ShouldDraw()
{
	return !m_pHelper || m_pHelper->IsVisible();
}

void CDravikModelInstance::GetWorldTransform(matrix3x4_t& out)
{
	matrix3x4_t rotation, scale;
	AnglesToMatrix(m_angAngles, rotation);
	MatrixFromScale(m_vScale.x, m_vScale.y, m_vScale.z, scale);
	// Scale is applied first, along the model's own axes, then rotation. With scale (2, 1, 1), yaw
	// 90 and origin (10, 0, 0), the model point (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), and
	// ends at (10, 2, 0).
	ConcatMatrices3x4(rotation, scale, out);
	// The origin is written after the concatenation, which fills the whole of out. Set this way it
	// is neither scaled nor rotated.
	out[0][3] = m_vOrigin.x;
	out[1][3] = m_vOrigin.y;
	out[2][3] = m_vOrigin.z;
}

CToolRenderable* CDravikModelInstance::GetToolRenderable()
{
	// The helper's renderable takes precedence over the node's, so an instance made with both
	// answers for the helper.
	if (m_pHelper)
		return &m_pHelper->GetToolRenderable();
	return m_pNode ? &m_pNode->GetToolRenderable() : nullptr;
}

const CLatticeDeformer* CDravikModelInstance::GetDeformation()
{
	return m_pNode ? GetActiveDeformerForNode(m_pNode) : nullptr;
}

uint32 CDravikModelInstance::GetRaytraceEnvironmentFlags()
{
	if (m_pHelper)
		return static_cast<IRaytraceEnvironmentOwner*>(m_pHelper)->GetRaytraceEnvironmentFlags();
	return m_pNode ? m_pNode->GetRaytraceEnvironmentFlags() : 0;
}

bool CDravikModelInstance::ShouldRenderToCubemaps()
{
	const CModelHelper* helper = GetModelHelper();
	return helper && helper->GetRenderToCubeMaps();
}

bool CDravikModelInstance::ShouldRenderWithDynamic()
{
	const CModelHelper* helper = GetModelHelper();
	return helper && helper->GetRenderWithDynamic();
}

bool CDravikModelInstance::IsEmissive()
{
	const CModelHelper* helper = GetModelHelper();
	return helper && helper->GetEmissive();
}

float CDravikModelInstance::GetEmissiveLightingBoost()
{
	const CModelHelper* helper = GetModelHelper();
	return helper ? helper->GetEmissiveLightingBoost() : 0.0f;
}

bool CDravikModelInstance::ShouldDisableInLowQuality()
{
	const CModelHelper* helper = GetModelHelper();
	return helper && helper->GetDisableInLowQuality();
}

float CDravikModelInstance::GetFadeMinDistance()
{
	const CModelHelper* helper = GetModelHelper();
	// Without a model helper both fade distances are -1, which keeps "no setting" distinct from a
	// distance of 0.
	return helper ? helper->GetFadeMinDistance() : -1.0f;
}

float CDravikModelInstance::GetFadeMaxDistance()
{
	const CModelHelper* helper = GetModelHelper();
	return helper ? helper->GetFadeMaxDistance() : -1.0f;
}

void CDravikModelInstance::OnModelReloaded()
{
	if (!m_pNode)
		return;
	// The reloaded meshes are checked against the snapshots the helper's paint was made on.
	if (CModelHelper* helper = GetModelHelper())
		helper->RefreshVertexPaintUsers(true);
	// The node is told even when the document cannot dispatch events; the checks below hold back
	// only the posted event.
	m_pNode->NotifyDocumentChanged(kDocumentChangeModelReloaded);
	CMapDoc* doc = m_pNode->GetMapDoc();
	if (!doc || !doc->GetToolEventDispatcher() || !doc->CanDispatchEvents())
		return;
	// The event takes an array of node pointers, and this local serves as an array of one. It
	// lasts only until the function returns.
	CMapNode* node = m_pNode;
	EventMapNodeAttributeListChanged_t event;
	event.m_pNodes = &node;
	event.m_nCount = 1;
	doc->PostEvent(event);
}

void CDravikModelInstance::OnInstanceChanged()
{
	// Helper and node are handled independently, so an instance without a model helper still marks
	// its node for redrawing.
	if (CModelHelper* helper = GetModelHelper())
	{
		helper->RefreshLightingOrigin();
		helper->Refresh();
	}
	if (m_pNode)
		m_pNode->MarkRenderDirty(1);
}

uint64 CDravikModelInstance::GetRenderFlags(CToolRenderContext* context)
{
	return m_pNode ? m_pNode->ComputeRenderFlags(context, false) : 0;
}

bool CDravikModelInstance::ShouldSkipDraw(CToolRenderContext* context)
{
	// Skipping is considered only in orthographic views with model drawing switched off. A missing
	// context counts as a view that draws.
	if (!context || !context->IsOrthographicView() || GetEditorOptions().GetDrawModels())
		return false;
	// With no helper there are no display bounds to ask for, so the model is left out and no box
	// replaces it.
	if (!m_pHelper)
		return true;
	CMapNode* owner = m_pHelper->GetOwnerNode();
	// A selected owner keeps its model even with models off. A helper without an owner goes on to
	// the box.
	if (owner && owner->IsSelected())
		return false;
	Vector mins, maxs;
	m_pHelper->GetOwnerDisplayBounds(&mins, &maxs);
	// The box stands in for the model, so it has to be drawn before true tells the caller to leave
	// the model out.
	context->SetColor(kSkippedModelBoxColor);
	context->DrawBox(mins, maxs);
	return true;
}

void CDravikModelInstance::OnPoseUpdated()
{
	if (CModelHelper* helper = GetModelHelper())
		helper->RefreshBoundsAndRender();
	if (m_pNode)
		m_pNode->MarkBoundsDirty();
}

void CDravikModelInstance::OnAnimationStarted()
{
	if (m_pHelper)
		m_pHelper->OnModelAnimationStarted();
}

void CDravikModelInstance::OnAnimationStopped()
{
	if (m_pHelper)
		m_pHelper->OnModelAnimationStopped();
}

bool CDravikModelInstance::IsStaticProp()
{
	const CMapEntity* entity = AsEntity(m_pNode);
	// The comparison answers 0 for a match, as strcmp does.
	return entity && Z_CompareNameWithWildcards("prop_static", entity->GetClassName()) == 0;
}

bool CDravikModelInstance::ShouldSimulateSoftbody()
{
	if (!m_pNode || !m_pNode->GetMapDoc())
		return false;
	const CMapEntity* entity = AsEntity(m_pNode);
	if (!entity)
		return false;
	// An entity without properties simulates whatever its class; the class tests below are reached
	// only when properties exist.
	if (!entity->GetProperties())
		return true;
	const char* className = entity->GetClassName();
	// Both spellings are refused here, regardless of case, whereas IsStaticProp asks only about
	// "prop_static".
	if (!strcasecmp(className, "prop_static") || !strcasecmp(className, "static_prop"))
		return false;
	// Of the classes that get this far, only this one has to opt in: with "cloth" set to "1" it
	// simulates, with "0" or no value it does not. This comparison is case-sensitive, so another
	// casing of the name simulates without the key.
	if (strcmp(className, "ent_orra_tree") != 0)
		return true;
	const char* cloth = entity->GetKeyValue("cloth");
	return cloth && Z_atoi(cloth) != 0;
}

void CDravikModelInstance::GetDebugName(CBufferString* out)
{
	// Nothing names an instance without a node.
	if (!out || !m_pNode)
		return;
	// The fixed text takes 15 characters and a 32-bit id at most 11, so 48 bytes hold the result
	// with its terminator. The entity name has no such bound and is appended straight to the
	// caller's buffer.
	char text[48];
	std::snprintf(text, sizeof(text), "{Dravik node %d} ", m_pNode->GetNodeID());
	out->Append(text);
	if (AsEntity(m_pNode))
		out->Append(m_pNode->GetName() ? m_pNode->GetName() : "");
}

bool CDravikModelInstance::ShowSkeleton()
{
	// All four conditions must hold: the console variable, a node, its selection and a helper. A
	// selected node whose instance was made without a helper shows no skeleton.
	return ReadMapDocConVarBool(dravik_draw_model_skeleton) && m_pNode && m_pNode->IsSelected() && m_pHelper;
}

bool CDravikModelInstance::ShowTriangles()
{
	return ReadMapDocConVarBool(dravik_draw_model_raytrace_data);
}

bool CDravikModelInstance::GetTintColor(CToolRenderContext* context, uint32* packedColor)
{
	CToolTagColorTable* table = context ? context->GetTagColorTable() : nullptr;
	// On this return packedColor stays unwritten, so the caller must not read it after false. Past
	// this point the answer is true even if the resource system or the model is missing.
	if (!table || !table->IsEnabled() || !packedColor)
		return false;
	IToolResourceSystem* resources = GetToolResourceSystem();
	const ToolResourceHandle_t model = GetModelHandle();
	table->GetColorForName(packedColor, resources && model ? resources->GetName(model) : "");
	return true;
}

bool CDravikModelInstance::GetEditorViewFlag()
{
	return GetEditorOptions().GetModelInstanceHostFlag();
}

bool CDravikModelInstance::ShowPhysics()
{
	return GetEditorOptions().GetShowCollisionModels();
}

bool CDravikModelInstance::ShouldHideToolsMaterials()
{
	const CEditorOptions& options = GetEditorOptions();
	// Either option alone is enough: showing game objects only hides tools materials even when
	// they are set visible.
	return !options.GetToolsMaterialsVisible() || options.GetShowGameObjectsOnly();
}

bool CDravikModelInstance::UseRootTransform(const matrix3x4_t&)
{
	return GetEditorOptions().GetPreviewMotionExtraction();
}

// --- Render context -----------------------------------------------------------------------------------------------

const CModelOverrideData* CDravikModelInstance::FindOverrideData(const ToolRenderItem_t* item) const
{
	const CModelHelper* helper = GetModelHelper();
	if (!helper)
		return nullptr;
	// A draw item names its instance by a full node path, which can tell apart several instances
	// of the same node.
	if (item)
		return helper->FindInstanceData(item->m_Path);
	// Without an item the lookup uses a path of just this node's id, or an empty path if there is
	// no node.
	CMapNodeIdPath own;
	if (m_pNode)
		own.AddToTail(m_pNode->GetNodeID());
	return helper->FindInstanceData(own);
}

void CDravikModelInstance::RemapDrawMaterial(ResourceHandle_t& out, const ToolRenderItem_t* item,
	ResourceHandle_t material)
{
	// Written first so that an instance without a model helper draws with the material it was
	// given.
	out = material;
	const CModelHelper* helper = GetModelHelper();
	if (!helper)
		return;
	const CModelOverrideData* data = FindOverrideData(item);
	if (ResourceHandle_t single = helper->GetOverrideMaterialHandle())
		out = single;
	// Each step works on the result of the one before, so the order matters. If the override turns
	// A into B, the helper's remaps are asked about B, and an entry for A is not consulted; the
	// instance's own remap then has the last word.
	out = helper->GetMaterialRemaps().Remap(out);
	if (data)
		out = data->GetMaterialRemap().Remap(out);
}

void CDravikModelInstance::SetupDrawAttributes(const ToolRenderItem_t* item, CSceneObject* object)
{
	const CModelHelper* helper = GetModelHelper();
	// Vertex streams are applied only to instances set up with this flag, and only a model helper
	// can supply the override data.
	if (!HasFlags(TOOL_MODEL_INSTANCE_VERTEX_STREAMS) || !helper)
		return;
	CUtlVector<const CModelOverrideData*> data;
	// FindOverrideData may answer null here. The helper still decides which override data goes
	// into the list, and the streams of the whole list are applied to the object together.
	helper->GatherOverrideData(FindOverrideData(item), data);
	ApplyVertexStreamsOfAll(data, object);
}
