// Weak stand-ins for the operations the node core calls but that belong to the instance, parameter, shape, locator,
// resource-item and vertex-preview code of the node. Each is replaced at link time by the strong definition in the
// file that owns the operation; until then the instance evaluates its definition into parts relative to the node
// and keeps and stores them, and everything else answers "nothing".
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/document/mapdoc.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <smartprops/smartpropdefinition.h>
#include <toolattributes/concretetoolattrs.h>

#define MAPSMARTPROP_STANDIN __attribute__((weak))

// Node operations owned elsewhere -------------------------------------------------------------------------------------

MAPSMARTPROP_STANDIN void CMapSmartProp::RebuildShapeInputs() {}
MAPSMARTPROP_STANDIN void CMapSmartProp::UpdateShapePath(int /*index*/, CMapNode* /*target*/) {}
MAPSMARTPROP_STANDIN void CMapSmartProp::RebuildParameters() {}
MAPSMARTPROP_STANDIN void CMapSmartProp::DestroyParametersAndShapes() {}
MAPSMARTPROP_STANDIN void CMapSmartProp::UpdateLocatorNodes(bool /*updateOnly*/) {}
MAPSMARTPROP_STANDIN void CMapSmartProp::OnLocatorNodeChanged(CMapNode* /*locator*/) {}
MAPSMARTPROP_STANDIN void CMapSmartProp::SyncModelVertexPreviews() {}
MAPSMARTPROP_STANDIN void CMapSmartProp::ClearVertexDataOverrides() {}
MAPSMARTPROP_STANDIN void CMapSmartProp::ClearResourceItemCache() {}

// Until the node's full attribute table is linked in, the two attributes the map file must carry for the node to mean
// anything: the definition file and the evaluation lock.
MAPSMARTPROP_STANDIN void CMapSmartProp::GetAttributeTable_CMapSmartProp(CUtlVector<IBaseToolAttr*>* out)
{
	using Self = CMapSmartProp;
	static CConcreteToolAttrGetSet<CUtlString, Self> s_Filename(
		"smartPropFilename", [](Self* n) { return n->GetSmartPropFilename(); },
		[](Self* n, const char* v) { n->SetSmartPropFilename(v); });
	static CConcreteToolAttrGetSet<bool, Self> s_Locked(
		"evaluationLocked", [](Self* n) { return n->IsEvaluationLocked(); },
		[](Self* n, bool v) { n->SetEvaluationLocked(v); });
	static const bool s_bNamed = [] {
		s_Filename.SetNames(s_Filename.m_Name.Get(), "CMapSmartProp", "dravik_embedded_properties");
		s_Locked.SetNames(s_Locked.m_Name.Get(), "CMapSmartProp", "dravik_embedded_properties");
		return true;
	}();
	(void)s_bNamed;
	out->AddToTail(&s_Filename);
	out->AddToTail(&s_Locked);
}

// Instance ---------------------------------------------------------------------------------------------------------------

MAPSMARTPROP_STANDIN CMapSmartPropInstance::CMapSmartPropInstance(CMapSmartProp* smartProp, const CMapInstancePath& instancePath)
	: m_pSmartProp(smartProp), m_InstancePath(instancePath)
{
}

MAPSMARTPROP_STANDIN CMapSmartPropInstance::~CMapSmartPropInstance() = default;

MAPSMARTPROP_STANDIN bool CMapSmartPropInstance::Update(bool allowed, const CUtlVector<SmartPropElementAction_t>* actions,
	SmartPropConfiguration_t& inputs)
{
	const bool evaluate = allowed || m_Output.PartCount() == 0;
	if (evaluate)
		Evaluate(actions, inputs);
	m_bNeedsUpdate = false;
	return evaluate;
}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::Evaluate(const CUtlVector<SmartPropElementAction_t>* actions, SmartPropConfiguration_t& inputs)
{
	m_Output.Purge();
	const SmartPropDefinitionResource_t* definition = m_pSmartProp->GetLoadedDefinition();
	if (!definition || !m_pSmartProp->GetMapDoc())
		return;
	// The placement in world space: position and rotation through the path, the node's uniform scale.
	matrix3x4_t world;
	m_InstancePath.GetNodeWorldTransform(m_pSmartProp, world);
	Quaternion rotation;
	Vector position, scale;
	MatrixDecompose(world, rotation, position, scale);
	const CTransform root(position, m_pSmartProp->GetScalesValue().x, rotation);
	SmartPropEvaluationRequest_t request;
	request.m_pDefinition = definition;
	request.m_Transform = root;
	m_pSmartProp->GetRenderColor(&request.m_TintColor);
	request.m_pParameterValues = &inputs.GetValueStore();
	request.m_pElementConfigs = &inputs.m_ElementConfigs;
	request.m_pElementActions = actions;
	EvaluateSmartPropDefinition(request, m_Output);
	m_Output.Transform(InvertTransform(root));
}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::LoadOutputFromKV3(const KeyValues3* value)
{
	if (!value || value->IsNull())
		return;
	CKV3TransferLoadContext context;
	context.PushValue(const_cast<KeyValues3*>(value));
	if (context.CheckDepth())
		m_Output.Load(context);
	context.PopValue();
}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::SaveOutputToKV3(KeyValues3* value) const
{
	if (!value)
		return;
	CKV3TransferSaveContext context;
	if (!context.PrepareClassTable(value, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr))
	{
		value->SetToNull();
		return;
	}
	context.PushValue(value);
	if (context.CheckDepth())
		m_Output.Save(context);
	context.PopValue();
}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::CopyOutputFrom(const CMapSmartPropInstance& other)
{
	m_Output = other.m_Output;
}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::LoadParts(CSmartPropResourceItemCache* /*cache*/) {}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::LoadPartsAndRebuildRaytrace(CSmartPropResourceItemCache* cache)
{
	LoadParts(cache);
}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::RegisterWithWorld(CMapWorld* world)
{
	if (world)
		m_pRaytraceWorld = world;
}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::UnregisterFromWorld(CMapWorld* world)
{
	if (world && world == m_pRaytraceWorld)
		m_pRaytraceWorld = nullptr;
}

MAPSMARTPROP_STANDIN bool CMapSmartPropInstance::ComputeBounds(Vector& mins, Vector& maxs) const
{
	mins = maxs = Vector(0.0f, 0.0f, 0.0f);
	return false;
}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::GetRaytraceTransform(matrix3x4_t& out)
{
	m_InstancePath.GetNodeWorldTransform(m_pSmartProp, out);
}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::CollectAssetReferences(MapAssetReferenceList_t* /*references*/) const {}

MAPSMARTPROP_STANDIN void CMapSmartPropInstance::GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& /*out*/) {}
