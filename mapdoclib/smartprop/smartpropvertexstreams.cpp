// Per-draw-call vertex streams: stored form, updates and grouping by draw call.
#include <mapdoclib/smartprop/smartpropvertexstreams.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/kv3vectorreaders.h>
#include <plinth0/strtools_text.h>

namespace
{
const KV3MemberName_t kStreams("m_Streams");
const KV3MemberName_t kName("m_Name");
const KV3MemberName_t kMeshIndex("m_nMeshIndex");
const KV3MemberName_t kDrawCall("m_nDrawCall");
const KV3MemberName_t kData("m_Data");

void SaveStreamRecord(const SmartPropMeshVertexStream_t& record, CKV3TransferSaveContext& context)
{
	context.SaveMemberString(kName, record.m_Name.Get() ? record.m_Name.Get() : "");
	context.SaveMemberInt32(kMeshIndex, record.m_nMeshIndex);
	context.SaveMemberInt32(kDrawCall, record.m_nDrawCall);
	KeyValues3* data = context.CreateMember(kData);
	if (!data)
		return;
	data->SetArrayElementCount(record.m_Data.Count());
	for (int i = 0; i < record.m_Data.Count(); ++i)
		data->GetArrayElement(i)->SetFloatArray(4, &record.m_Data[i].x);
}

void LoadStreamRecord(SmartPropMeshVertexStream_t& record, CKV3TransferLoadContext& context)
{
	bool pushed = false;
	CUtlString name;
	const KeyValues3* value = context.BeginMember(kName, nullptr, &pushed);
	if (!value->IsNull())
		value->ToUtlString(name);
	context.EndMember(pushed);
	record.m_Name = name;

	value = context.BeginMember(kMeshIndex, nullptr, &pushed);
	KV3ToInt32(&context, *value, &record.m_nMeshIndex);
	context.EndMember(pushed);
	value = context.BeginMember(kDrawCall, nullptr, &pushed);
	KV3ToInt32(&context, *value, &record.m_nDrawCall);
	context.EndMember(pushed);

	const KeyValues3* data = context.BeginMember(kData, nullptr, &pushed);
	const int n = data->IsArray() || data->IsTypedArray() ? data->GetArrayElementCount() : 0;
	record.m_Data.SetCount(n);
	KeyValues3& array = const_cast<KeyValues3&>(*data);
	for (int i = 0; i < n; ++i)
	{
		float xyzw[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		// A typed array of vectors is read through its expanded elements.
		if (array.IsArray())
			KV3ReadFloats(*array.GetArrayElement(i), 4, xyzw);
		record.m_Data[i] = Vector4D(xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
	}
	context.EndMember(pushed);
	++record.m_nChangeCount;
}
} // namespace

void SaveVertexStreams(const SmartPropVertexStreamList_t& list, CKV3TransferSaveContext& context)
{
	KeyValues3* member = context.CreateMember(kStreams);
	if (!member)
		return;
	member->SetArrayElementCount(list.Count());
	for (int i = 0; i < list.Count(); ++i)
	{
		KeyValues3* element = member->GetArrayElement(i);
		if (!context.PrepareClassTable(element, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr))
		{
			element->SetToNull();
			continue;
		}
		context.PushValue(element);
		if (context.CheckDepth())
			SaveStreamRecord(list[i], context);
		context.PopValue();
	}
}

void LoadVertexStreams(SmartPropVertexStreamList_t& list, CKV3TransferLoadContext& context)
{
	bool pushed = false;
	const KeyValues3* value = context.BeginMember(kStreams, nullptr, &pushed);
	const int n = value->IsArray() ? value->GetArrayElementCount() : 0;
	list.SetCount(n);
	KeyValues3& array = const_cast<KeyValues3&>(*value);
	for (int i = 0; i < n; ++i)
	{
		// Records reused from an earlier load start over, so nothing of the old data survives.
		SmartPropMeshVertexStream_t& record = list[i];
		const uint64 changes = record.m_nChangeCount;
		record = SmartPropMeshVertexStream_t();
		record.m_nChangeCount = changes;
		context.PushArrayIndex(i);
		context.PushValue(array.GetArrayElement(i));
		if (context.CheckDepth())
			LoadStreamRecord(record, context);
		context.PopValue();
		context.PopMemberName();
	}
	context.EndMember(pushed);
}

SmartPropMeshVertexStream_t& AddOrUpdateVertexStream(SmartPropVertexStreamList_t& list, const char* name,
	int32 meshIndex, int32 drawCall, const Vector4D* values, int32 count)
{
	const char* wanted = name ? name : "";
	int found = -1;
	for (int i = 0; i < list.Count() && found < 0; ++i)
	{
		const SmartPropMeshVertexStream_t& record = list[i];
		if (record.m_nMeshIndex == meshIndex && record.m_nDrawCall == drawCall &&
			Z_stricmp_fast(record.m_Name.Get() ? record.m_Name.Get() : "", wanted) == 0)
			found = i;
	}
	if (found < 0)
	{
		found = list.AddToTail();
		list[found].m_Name = wanted;
		list[found].m_nMeshIndex = meshIndex;
		list[found].m_nDrawCall = drawCall;
	}
	SmartPropMeshVertexStream_t& record = list[found];
	const int n = count > 0 && values ? count : 0;
	record.m_Data.SetCount(n);
	for (int i = 0; i < n; ++i)
		record.m_Data[i] = values[i];
	++record.m_nChangeCount;
	return record;
}

void GroupVertexStreamsByDrawCall(const SmartPropVertexStreamList_t& list,
	CUtlVector<CUtlVector<const SmartPropMeshVertexStream_t*>>& groups)
{
	for (const SmartPropMeshVertexStream_t& record : list)
	{
		int group = -1;
		for (int g = 0; g < groups.Count() && group < 0; ++g)
		{
			const SmartPropMeshVertexStream_t* first = groups[g][0];
			if (first->m_nMeshIndex == record.m_nMeshIndex && first->m_nDrawCall == record.m_nDrawCall)
				group = g;
		}
		if (group < 0)
			group = groups.AddToTail();
		groups[group].AddToTail(&record);
	}
}
