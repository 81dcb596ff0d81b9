// The smart-prop node's data in the map file: evaluation version, configuration, parameter values and the painted
// vertex data per element and model ("elementVertexData"), with the vertex streams they hold.
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/kv3vectorreaders.h>
#include <plinth0/hashes.h>

namespace
{
// Pushes a member of the current table as a class table, with the depth limit; false (nothing to write) at the
// limit. A member that exists already is reported as written twice and written into.
KeyValues3* BeginClassMember(CKV3TransferSaveContext* context, const char* name)
{
	KeyValues3* table = context->GetCurrentValue();
	if (!table || !table->IsTable())
		return nullptr;
	KeyValues3* member = table->FindMemberNoHint(name);
	if (member)
		ReportTransferError(context, "Double-save to Member '%s'", name);
	else
		member = table->FindOrCreateMember(name);
	context->PrepareClassTable(member, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context->PushValue(member);
	return member;
}

// The value a record is read from: the member of a table, else the shared null value (reported when the holder is
// neither a table nor null).
const KeyValues3& ClassMemberOf(CKV3TransferLoadContext* context, const KeyValues3* holder, const char* name)
{
	if (holder && holder->IsTable())
	{
		if (const KeyValues3* member = const_cast<KeyValues3*>(holder)->FindMemberNoHint(name))
			return *member;
		return KV3SharedNullValue();
	}
	if (holder && !holder->IsNull())
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(holder->GetType()));
	return KV3SharedNullValue();
}

// Runs load on value pushed as the current value, unless that passes the depth limit.
template <typename Fn>
void LoadPushed(CKV3TransferLoadContext* context, const KeyValues3& value, Fn load)
{
	context->PushValue(const_cast<KeyValues3*>(&value));
	if (context->CheckDepth())
		load();
	context->PopValue();
}

void ReadFloat4(const KeyValues3& value, Vector4D& out)
{
	// Exactly four numbers, whatever the form: a typed or generic array, or a text of blank-separated numbers.
	float floats[4];
	if (KV3ReadFloats(value, 4, floats))
	{
		out = Vector4D(floats[0], floats[1], floats[2], floats[3]);
		return;
	}
	// Otherwise as many leading numbers of an array as there are, the rest zero.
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

// A model within one element's list (or within one entry of the in-use index): the list and the model's name token
// and type, which together tell one model record from another.
struct ModelKey_t
{
	const void* m_pOwner;
	uint64 m_nToken;
	uint64 m_nType;

	bool operator==(const ModelKey_t& other) const
	{
		return m_pOwner == other.m_pOwner && m_nToken == other.m_nToken && m_nType == other.m_nType;
	}
};

struct ModelKeyHash_t
{
	uint32 operator()(const ModelKey_t& key) const
	{
		return HashCombine(uint32(HashIntWang64(key.m_nToken)), HashPointerJenkins32(key.m_pOwner)) ^ uint32(key.m_nType);
	}
};

ModelKey_t ModelKey(const void* owner, const CResourceNameTyped& name) { return ModelKey_t{owner, name.m_nNameHash, name.m_nType}; }

// The in-use index: per element path an entry, and the set of the models the current output places there, keyed
// by entry and model so that asking for a model costs the same however many a path holds.
struct InUseIndex_t
{
	CUtlVector<SmartPropElementPath_t> m_Entries;
	CUtlHashMap<SmartPropElementPath_t, int, MapSmartPropElementPathHash_t> m_Index;
	CUtlHashMap<ModelKey_t, int, ModelKeyHash_t> m_Models;

	int Find(const SmartPropElementPath_t& path) const
	{
		const int i = m_Index.Find(path);
		return i >= 0 ? m_Index[i] : -1;
	}
	bool Holds(int entry, const CResourceNameTyped& name) const
	{
		return m_Models.Find(ModelKey(&m_Entries[entry], name)) >= 0;
	}
};

void BuildInUseIndex(const CMapSmartProp& node, InUseIndex_t& out)
{
	int parts = 0;
	for (int i = 0; i < node.GetInstanceCount(); ++i)
		parts += node.GetInstance(i) ? node.GetInstance(i)->GetOutput().PartCount() : 0;
	// Entries never move once the index is built: their addresses key the model set.
	out.m_Entries.EnsureCapacity(parts);
	for (int i = 0; i < node.GetInstanceCount(); ++i)
	{
		const CMapSmartPropInstance* instance = node.GetInstance(i);
		if (!instance)
			continue;
		const CSmartPropPartSet& output = instance->GetOutput();
		for (const SmartPropPart_t& part : output.m_Parts)
		{
			int slot = out.m_Index.Find(part.m_ElementPath);
			if (slot < 0)
			{
				const int entry = out.m_Entries.AddToTail();
				out.m_Entries[entry].CopyFrom(part.m_ElementPath);
				slot = out.m_Index.Insert(part.m_ElementPath, entry);
			}
			const ModelKey_t key = ModelKey(&out.m_Entries[out.m_Index[slot]], part.GetResourceName());
			if (out.m_Models.Find(key) < 0)
				out.m_Models.Insert(key, 0);
		}
	}
}
} // namespace

// Vertex streams -------------------------------------------------------------------------------------------------------

void SaveVertexStreams(const SmartPropVertexStreamList_t& streams, CKV3TransferSaveContext* context)
{
	KeyValues3* table = context->GetCurrentValue();
	if (!table || !table->IsTable())
		return;
	KeyValues3* list = context->CreateMember(KV3MemberName_t("m_Streams"));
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

void LoadVertexStreams(SmartPropVertexStreamList_t* streams, CKV3TransferLoadContext* context)
{
	streams->RemoveAll();
	const KeyValues3& list = ClassMemberOf(context, context->GetCurrentValue(), "m_Streams");
	if (!list.IsArray())
		return;
	const int n = list.GetArrayElementCount();
	streams->SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		const KeyValues3* element = const_cast<KeyValues3&>(list).GetArrayElement(i);
		SmartPropMeshVertexStream_t& stream = (*streams)[i];
		++stream.m_nChangeCount;
		// A record that is no table is one fault: reported once, then read as an empty record.
		if (element && !element->IsTable() && !element->IsNull())
		{
			ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(element->GetType()));
			element = nullptr;
		}
		// The name is the member's text form, so a name stored as a number or a bool keeps its text.
		const KeyValues3& name = ClassMemberOf(context, element, "m_Name");
		name.ToUtlString(stream.m_Name);
		KV3ToInt32(context, ClassMemberOf(context, element, "m_nMeshIndex"), &stream.m_nMeshIndex);
		KV3ToInt32(context, ClassMemberOf(context, element, "m_nDrawCall"), &stream.m_nDrawCall);
		const KeyValues3& data = ClassMemberOf(context, element, "m_Data");
		const int count = data.IsArray() ? data.GetArrayElementCount() : 0;
		stream.m_Data.SetCount(count);
		for (int v = 0; v < count; ++v)
			ReadFloat4(*const_cast<KeyValues3&>(data).GetArrayElement(v), stream.m_Data[v]);
	}
}

// The vertex data store ---------------------------------------------------------------------------------------------

const CUtlVector<SmartPropModelVertexData_t*>* CMapSmartProp::FindVertexDataList(const SmartPropElementPath_t& path) const
{
	const int i = m_VertexData.Find(path);
	return i >= 0 ? m_VertexData[i] : nullptr;
}

void CMapSmartProp::ClearVertexData()
{
	for (int i = m_VertexData.FirstIndex(); i >= 0; i = m_VertexData.NextIndex(i))
	{
		CUtlVector<SmartPropModelVertexData_t*>* list = m_VertexData[i];
		for (SmartPropModelVertexData_t* record : *list)
			delete record;
		delete list;
	}
	m_VertexData.RemoveAll();
}

void CMapSmartProp::CopyVertexData(const VertexDataStore_t& other)
{
	if (&other == &m_VertexData)
		return;
	ClearVertexData();
	if (other.Count() > m_VertexData.Count())
		m_VertexData.Reserve(other.Count() * 4 / 3);
	for (int i = other.FirstIndex(); i >= 0; i = other.NextIndex(i))
	{
		const CUtlVector<SmartPropModelVertexData_t*>& source = *other[i];
		int mine = m_VertexData.Find(other.Key(i));
		if (mine < 0)
			mine = m_VertexData.Insert(other.Key(i), new CUtlVector<SmartPropModelVertexData_t*>());
		CUtlVector<SmartPropModelVertexData_t*>& list = *m_VertexData[mine];
		for (int r = source.Count(); r < list.Count(); ++r)
			delete list[r];
		const int before = list.Count();
		list.SetCount(source.Count());
		for (int r = before; r < list.Count(); ++r)
			list[r] = new SmartPropModelVertexData_t();
		for (int r = 0; r < list.Count(); ++r)
		{
			list[r]->m_ModelName = source[r]->m_ModelName;
			list[r]->m_Streams = source[r]->m_Streams;
		}
	}
	RequestUpdate(MAPSMARTPROP_UPDATE_VERTEX_DATA);
}

// Node data ------------------------------------------------------------------------------------------------------------

void CMapSmartProp::SaveNodeDataKV3(CKV3TransferSaveContext* context)
{
	CMapTransform::SaveNodeDataKV3(context);
	if (BeginClassMember(context, "evaluationVersion"))
	{
		if (context->GetDepth() > 63)
			ReportTransferError(context, "Stack depth limit hit (%d)", context->GetDepth());
		else
			m_EvaluationVersion.Save(context);
		context->PopValue();
	}
	m_Configuration.Save(context);
	if (m_VertexData.Count() == 0)
		return;

	InUseIndex_t inUse;
	BuildInUseIndex(*this, inUse);
	KeyValues3* array = context->CreateMember(KV3MemberName_t("elementVertexData"));
	if (!array)
		return;
	array->SetToEmptyArray();
	for (int i = m_VertexData.FirstIndex(); i >= 0; i = m_VertexData.NextIndex(i))
	{
		const CUtlVector<SmartPropModelVertexData_t*>& list = *m_VertexData[i];
		const int used = inUse.Find(m_VertexData.Key(i));
		if (list.Count() == 0 || (m_bEvaluated && used < 0))
			continue;
		array->InsertArrayElements(array->GetArrayElementCount(), 1);
		KeyValues3* element = array->GetArrayElement(array->GetArrayElementCount() - 1);
		element->SetToEmptyTable();
		SaveElementPath(m_VertexData.Key(i), element->FindOrCreateMember(KV3MemberName_t("elementPath")));
		KeyValues3* models = element->FindOrCreateMember(KV3MemberName_t("modelVertexData"));
		models->SetToEmptyArray();
		context->PushValue(element);
		for (const SmartPropModelVertexData_t* record : list)
		{
			if (m_bEvaluated && !inUse.Holds(used, record->m_ModelName))
				continue;
			models->InsertArrayElements(models->GetArrayElementCount(), 1);
			KeyValues3* model = models->GetArrayElement(models->GetArrayElementCount() - 1);
			model->SetToEmptyTable();
			context->PushValue(model);
			if (KeyValues3* name = context->CreateMember(KV3MemberName_t("modelName")))
				name->SetString(record->m_ModelName.GetName() ? record->m_ModelName.GetName() : "", KV3_SUBTYPE_RESOURCE_NAME);
			if (BeginClassMember(context, "vertexData"))
			{
				if (context->GetDepth() > 63)
					ReportTransferError(context, "Stack depth limit hit (%d)", context->GetDepth());
				else
					SaveVertexStreams(record->m_Streams, context);
				context->PopValue();
			}
			context->PopValue();
		}
		context->PopValue();
	}
}

void CMapSmartProp::LoadNodeDataKV3(CKV3TransferLoadContext* context)
{
	CMapTransform::LoadNodeDataKV3(context);
	const KeyValues3* table = context->GetCurrentValue();
	const KeyValues3& version = ClassMemberOf(context, table, "evaluationVersion");
	m_EvaluationVersion.Clear();
	// Anything but a table (null included) reads as the defaults: never evaluated.
	if (!version.IsTable() && !version.IsNull())
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(version.GetType()));
	if (version.IsTable())
	{
		LoadPushed(context, version, [&] { m_EvaluationVersion.Load(context); });
		if (!const_cast<KeyValues3&>(version).FindMemberNoHint("m_nDefinitionVersion"))
			m_EvaluationVersion.m_nDefinitionVersion = -1;
	}
	m_Configuration.Load(context);
	ClearVertexData();

	const KeyValues3& array = table && table->IsTable() ? ClassMemberOf(context, table, "elementVertexData") : KV3SharedNullValue();
	if (!array.IsArray())
		return;
	// The record of each model of each element's list, so that a list of many models is not searched per model.
	CUtlHashMap<ModelKey_t, int, ModelKeyHash_t> records;
	for (int e = 0; e < array.GetArrayElementCount(); ++e)
	{
		const KeyValues3* element = const_cast<KeyValues3&>(array).GetArrayElement(e);
		if (!element->IsTable())
			continue;
		const KeyValues3* models = const_cast<KeyValues3*>(element)->FindMemberNoHint("modelVertexData");
		if (!models || !models->IsArray() || models->GetArrayElementCount() == 0)
			continue;
		SmartPropElementPath_t path;
		if (const KeyValues3* ids = const_cast<KeyValues3*>(element)->FindMemberNoHint("elementPath"))
			LoadElementPath(context, *ids, &path);
		int slot = m_VertexData.Find(path);
		if (slot < 0)
			slot = m_VertexData.Insert(path, new CUtlVector<SmartPropModelVertexData_t*>());
		CUtlVector<SmartPropModelVertexData_t*>& list = *m_VertexData[slot];
		for (int m = 0; m < models->GetArrayElementCount(); ++m)
		{
			const KeyValues3* model = const_cast<KeyValues3*>(models)->GetArrayElement(m);
			const KeyValues3& nameValue = ClassMemberOf(context, model, "modelName");
			CResourceNameTyped name;
			name.SetName(nameValue.IsString() ? nameValue.GetString() : "");
			SmartPropModelVertexData_t* record = nullptr;
			const int known = records.Find(ModelKey(&list, name));
			if (known >= 0)
				record = list[records[known]];
			else
			{
				record = new SmartPropModelVertexData_t();
				record->m_ModelName = name;
				records.Insert(ModelKey(&list, name), list.AddToTail(record));
			}
			LoadPushed(context, ClassMemberOf(context, model, "vertexData"), [&] { LoadVertexStreams(&record->m_Streams, context); });
		}
	}
}
