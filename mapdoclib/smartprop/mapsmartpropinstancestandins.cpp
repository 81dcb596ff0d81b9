// Stand-ins for the instance of a smart-prop node and its vertex-stream records, so that the node core links and its
// evaluation cycle runs on its own: the instance evaluates its definition into parts relative to the node, keeps and
// stores them, and loads nothing (no items, no bounds, no ray tracing). The instance's own files replace this whole
// file when they are merged in (delete it then).
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/smartpropvertexstreams.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <raytrace/raytrace.h>
#include <smartprops/smartpropdefinition.h>

#define MAPSMARTPROP_STANDIN __attribute__((weak))

namespace
{
// The value of a member of a table, else the shared null value (reported when the holder is neither a table nor
// null).
const KeyValues3& StreamMemberOf(CKV3TransferLoadContext& context, const KeyValues3* holder, const char* name)
{
	if (holder && holder->IsTable())
	{
		if (const KeyValues3* member = const_cast<KeyValues3*>(holder)->FindMemberNoHint(name))
			return *member;
		return KV3SharedNullValue();
	}
	if (holder && !holder->IsNull())
		ReportTransferError(&context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(holder->GetType()));
	return KV3SharedNullValue();
}

void ReadStreamValue(const KeyValues3& value, Vector4D& out)
{
	out = Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
	KeyValues3 copy;
	copy.CopyFrom(value);
	if (copy.IsTypedArray())
		copy.ExpandTypedArray();
	if (!copy.IsArray())
		return;
	const int n = copy.GetArrayElementCount() < 4 ? copy.GetArrayElementCount() : 4;
	for (int i = 0; i < n; ++i)
		out[i] = copy.GetArrayElement(i)->GetFloat();
}
} // namespace

// Vertex streams ---------------------------------------------------------------------------------------------------------

MAPSMARTPROP_STANDIN void SaveVertexStreams(const SmartPropVertexStreamList_t& streams, CKV3TransferSaveContext& context)
{
	KeyValues3* table = context.GetCurrentValue();
	if (!table || !table->IsTable())
		return;
	KeyValues3* list = context.CreateMember(KV3MemberName_t("m_Streams"));
	if (!list)
		return;
	list->SetArrayElementCount(streams.Count());
	for (int i = 0; i < streams.Count(); ++i)
	{
		const SmartPropMeshVertexStream_t& stream = streams[i];
		KeyValues3* element = list->GetArrayElement(i);
		element->SetToEmptyTable();
		element->SetMemberString(KV3MemberName_t("m_Name"), stream.m_Name.Get() ? stream.m_Name.Get() : "");
		element->SetMemberInt(KV3MemberName_t("m_nMeshIndex"), stream.m_nMeshIndex);
		element->SetMemberInt(KV3MemberName_t("m_nDrawCall"), stream.m_nDrawCall);
		KeyValues3* data = element->FindOrCreateMember(KV3MemberName_t("m_Data"));
		data->SetArrayElementCount(stream.m_Data.Count());
		for (int v = 0; v < stream.m_Data.Count(); ++v)
		{
			const Vector4D& value = stream.m_Data[v];
			const float32 components[4] = {value.x, value.y, value.z, value.w};
			data->GetArrayElement(v)->SetFloatArray(4, components);
		}
	}
}

MAPSMARTPROP_STANDIN void LoadVertexStreams(SmartPropVertexStreamList_t& streams, CKV3TransferLoadContext& context)
{
	streams.RemoveAll();
	const KeyValues3& list = StreamMemberOf(context, context.GetCurrentValue(), "m_Streams");
	if (!list.IsArray())
		return;
	const int n = list.GetArrayElementCount();
	streams.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		const KeyValues3* element = const_cast<KeyValues3&>(list).GetArrayElement(i);
		SmartPropMeshVertexStream_t& stream = streams[i];
		++stream.m_nChangeCount;
		const KeyValues3& name = StreamMemberOf(context, element, "m_Name");
		stream.m_Name = name.IsString() ? name.GetString() : "";
		KV3ToInt32(&context, StreamMemberOf(context, element, "m_nMeshIndex"), &stream.m_nMeshIndex);
		KV3ToInt32(&context, StreamMemberOf(context, element, "m_nDrawCall"), &stream.m_nDrawCall);
		const KeyValues3& data = StreamMemberOf(context, element, "m_Data");
		const int count = data.IsArray() ? data.GetArrayElementCount() : 0;
		stream.m_Data.SetCount(count);
		for (int v = 0; v < count; ++v)
			ReadStreamValue(*const_cast<KeyValues3&>(data).GetArrayElement(v), stream.m_Data[v]);
	}
}

// Instance ---------------------------------------------------------------------------------------------------------------

CMapSmartPropInstance::CMapSmartPropInstance(CMapSmartProp* smartProp, const CMapInstancePath& instancePath)
	: m_pSmartProp(smartProp), m_InstancePath(instancePath), m_pRaytraceEnvironment(std::make_unique<RayTracingEnvironment>())
{
}

CMapSmartPropInstance::~CMapSmartPropInstance() = default;

bool CMapSmartPropInstance::Update(bool allowed, const SmartPropInstanceEvaluationArgs_t& args)
{
	const bool evaluate = allowed || m_Output.PartCount() == 0;
	if (evaluate)
		Evaluate(args);
	m_bNeedsUpdate = false;
	return evaluate;
}

void CMapSmartPropInstance::Evaluate(const SmartPropInstanceEvaluationArgs_t& args)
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
	request.m_pParameterValues = args.m_pParameterValues;
	request.m_pElementConfigs = args.m_pElementConfigs;
	request.m_pElementActions = args.m_pEvaluationState;
	EvaluateSmartPropDefinition(request, m_Output);
	m_Output.Transform(InvertTransform(root));
}

void CMapSmartPropInstance::LoadOutputFromKV3(KeyValues3* value)
{
	if (!value || value->IsNull())
		return;
	CKV3TransferLoadContext context;
	context.PushValue(value);
	if (context.CheckDepth())
		m_Output.Load(context);
	context.PopValue();
}

void CMapSmartPropInstance::SaveOutputToKV3(KeyValues3* value) const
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

void CMapSmartPropInstance::CopyOutputFrom(const CMapSmartPropInstance& other)
{
	m_Output = other.m_Output;
}

void CMapSmartPropInstance::LoadParts(SmartPropResourceItemCache_t* /*cache*/) {}

void CMapSmartPropInstance::RebuildRaytraceEnvironment() {}

void CMapSmartPropInstance::RegisterWithWorld(CMapWorld* world)
{
	if (world)
		m_pRaytraceWorld = world;
}

void CMapSmartPropInstance::UnregisterFromWorld(CMapWorld* world)
{
	if (world && world == m_pRaytraceWorld)
		m_pRaytraceWorld = nullptr;
}

void CMapSmartPropInstance::ComputeBounds(Vector& localMins, Vector& localMaxs)
{
	localMins = localMaxs = Vector(0.0f, 0.0f, 0.0f);
}

void CMapSmartPropInstance::GetRaytraceTransform(matrix3x4_t& out)
{
	m_InstancePath.GetNodeWorldTransform(m_pSmartProp, out);
}

void CMapSmartPropInstance::CollectAssetReferences(MapAssetReferenceList_t* /*references*/) const {}

void CMapSmartPropInstance::GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& /*out*/) {}
