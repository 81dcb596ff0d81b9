// Extra vertex data elements: the streams of an entity's model data, their fields and change counters, and the
// node-side operations that find, remove, copy and export them.
#include <mapdoclib/entities/extravertexdata.h>
#include <mapdoclib/entities/mapentitybuild.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/nodes/mapnode.h>
#include <movieobjects/dmevertexdata.h>

// Keeps per-vertex data beside a node as a tree of elements: the node's attribute refers to a data
// element, which owns streams keyed by mesh and draw call, each owning one vertex data element.
// The members are bound to attributes in OnConstruction, and changes are written through those
// attributes while reads use the members directly. Each stream also counts changes per field, so a
// reader can tell when a field was rewritten. The functions at the end manage the tree from the
// node's side and flatten its fields for export.
IMPLEMENT_ELEMENT_FACTORY_LIST(CDmExtraVertexData, CDmExtraVertexData, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CDmExtraVertexStream, CDmExtraVertexStream, CDmElement, 0)

CUtlSymbolLarge CDmExtraVertexData::s_TypeSymbol;
CUtlSymbolLarge CDmExtraVertexStream::s_TypeSymbol;

// The movie classes link whole (their library asks for it); this unit's own classes are reached through here.
void LinkExtraVertexDataClasses() {}

namespace
{
// Nodes reach this unit whenever they are copied or destroyed; the model helper, whose data this is, installs its
// helper kinds from here so that every program with nodes has them.
const bool g_bModelHelperKindsInstalled = (CModelHelper::RegisterHelperKinds(), true);
} // namespace

namespace
{
// The same names bind the members in OnConstruction and find the attributes for later writes, so
// the two uses must stay in step.
constexpr const char kStreamsAttribute[] = "m_ExtraStreams";
constexpr const char kVertexDataAttribute[] = "m_pVertexData";
constexpr const char kStatesAttribute[] = "m_nFieldDataStates";

bool IsOwnOrBase(CUtlSymbolLarge own, CUtlSymbolLarge type)
{
	// An invalid type symbol matches everything, so callers must check that a class is registered
	// before they rely on a positive answer.
	return !type.IsValid() || type == own || type == CDmElement::GetStaticTypeSymbol();
}

// Counts the steps from the element's own class up to the requested one: 0 for itself, 1 for
// CDmElement or an invalid symbol, -1 for an unrelated class.
int DepthOf(CUtlSymbolLarge own, CUtlSymbolLarge type)
{
	if (type.IsValid() && type == own)
		return 0;
	return !type.IsValid() || type == CDmElement::GetStaticTypeSymbol() ? 1 : -1;
}

// Written values are saved even when they equal the default.
template <typename T>
void WriteAttribute(CDmElement* element, const char* name, const T& value)
{
	if (CDmAttribute* attribute = element->FindAttribute(name))
	{
		attribute->SetValue(value);
		attribute->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
	}
}

void DestroyIfAlive(DmElementHandle_t handle)
{
	// A handle can outlive its element, so it is looked up first and one that no longer resolves
	// is ignored.
	if (handle != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(handle))
		g_pDataModel->DestroyElement(handle);
}

CDmAttribute* NodeAttribute(const CMapNode* node)
{
	// The qualified call selects CDmElement's own look-up, whatever CMapNode may declare under
	// that name.
	return node ? node->CDmElement::FindAttribute(kExtraVertexDataAttribute) : nullptr;
}

template <typename T>
T* ElementAs(DmElementHandle_t handle)
{
	// Resolves a handle to a typed element, or null when the handle is stale or the class differs.
	// The symbol's validity is tested before IsA because these classes answer true for an invalid
	// symbol, which would let the static cast through for the wrong type.
	CDmElement* element = handle != DMELEMENT_HANDLE_INVALID ? g_pDataModel->GetElement(handle) : nullptr;
	return element && T::GetStaticTypeSymbol().IsValid() && element->IsA(T::GetStaticTypeSymbol())
		? static_cast<T*>(element)
		: nullptr;
}
} // namespace

// --- Stream -------------------------------------------------------------------------------------------------------

CDmExtraVertexStream::~CDmExtraVertexStream()
{
	// The attributes are bound to this class's members, so they must go while those members still
	// exist; the base destructor runs only after the members are gone.
	RemoveAllAttributes();
}

bool CDmExtraVertexStream::IsA(CUtlSymbolLarge type) const
{
	return IsOwnOrBase(s_TypeSymbol, type);
}

int CDmExtraVertexStream::GetInheritanceDepth(CUtlSymbolLarge type) const
{
	return DepthOf(s_TypeSymbol, type);
}

void CDmExtraVertexStream::OnConstruction()
{
	AddExternalAttribute("m_nDrawCallIndex", AT_INT, &m_nDrawCallIndex);
	AddExternalAttribute("m_nMeshIndex", AT_INT, &m_nMeshIndex);
	if (CDmAttribute* data = AddExternalAttribute(kVertexDataAttribute, AT_ELEMENT, &m_hVertexData))
		data->SetElementTypeSymbol(CDmeVertexData::GetStaticTypeSymbol());
	if (CDmAttribute* states = AddExternalAttribute(kStatesAttribute, AT_UINT64_ARRAY, &m_FieldDataStates))
		states->AddFlag(FATTRIB_DONTSAVE);
}

// The stream owns its vertex data.
void CDmExtraVertexStream::OnDestruction()
{
	// The handle is saved and the attribute cleared before the element is destroyed, so the stream
	// never refers to a dead element.
	const DmElementHandle_t data = m_hVertexData;
	WriteAttribute(this, kVertexDataAttribute, DMELEMENT_HANDLE_INVALID);
	DestroyIfAlive(data);
}

void CDmExtraVertexStream::SetIndices(int32 meshIndex, int32 drawCallIndex)
{
	WriteAttribute(this, "m_nDrawCallIndex", static_cast<int>(drawCallIndex));
	WriteAttribute(this, "m_nMeshIndex", static_cast<int>(meshIndex));
}

CDmeVertexData* CDmExtraVertexStream::GetVertexData() const
{
	// Null when no data was set, or when the element has since been destroyed.
	return ElementAs<CDmeVertexData>(m_hVertexData);
}

void CDmExtraVertexStream::SetVertexData(CDmeVertexData* data)
{
	// Only the reference changes here; data held before is not destroyed. What is set now will be
	// destroyed together with the stream.
	WriteAttribute(this, kVertexDataAttribute, data ? data->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

// Finds or creates the named field, stores the values and an index for each, then bumps the
// field's counter. Returns the field index, or -1 when there is no vertex data, no name, a
// negative count or the field cannot be created.
int32 CDmExtraVertexStream::WriteField(const char* name, int arrayTypeId, int valueTypeId, int32 count,
	const void* values)
{
	CDmeVertexData* data = GetVertexData();
	if (!data || !name || count < 0)
		return -1;
	int32 field = data->FindFieldIndex(name);
	if (field < 0)
		field = data->CreateField(name, arrayTypeId);
	if (field < 0)
		return -1;

	data->AddVertexData(field, count);
	data->SetVertexData(field, 0, count, valueTypeId, values);
	data->OnEvaluated();

	// The index array maps every vertex to the value of the same position: a count of 3 gives 0,
	// 1, 2.
	CUtlVector<int> identity;
	identity.SetCount(count);
	for (int32 i = 0; i < count; ++i)
		identity[i] = i;
	if (CDmAttribute* indices = data->GetIndexAttribute(field))
	{
		CDmArrayAttributeOp<int> op(indices);
		if (op.Count() != count)
		{
			op.RemoveAll();
			op.InsertMultipleBefore(0, count);
		}
		// With a count of 0 there is nothing to copy, and the identity list has no elements to
		// point at.
		if (count > 0)
			op.SetMultiple(0, count, identity.Base());
	}
	data->OnEvaluated();
	// Bumped last, so the counter moves only after both values and indices are in place.
	BumpFieldState(field);
	return field;
}

void CDmExtraVertexStream::BumpFieldState(int32 field)
{
	if (field < 0)
		return;
	CDmArrayAttributeOp<uint64> op(FindAttribute(kStatesAttribute));
	// Counters are created on demand, up to and including this field. With one counter present and
	// field 3 written, 3 are inserted to make 4, so that index 3 exists.
	if (op.Count() <= field)
		op.InsertMultipleBefore(op.Count(), field + 1 - op.Count());
	if (field < m_FieldDataStates.Count())
		op.Set(field, m_FieldDataStates[field] + 1);
}

void CDmExtraVertexStream::BumpAllFieldStates()
{
	CDmArrayAttributeOp<uint64> op(FindAttribute(kStatesAttribute));
	// Only existing counters move; a field that never had one gains none here.
	for (int32 i = 0; i < m_FieldDataStates.Count(); ++i)
		op.Set(i, m_FieldDataStates[i] + 1);
}

uint64 CDmExtraVertexStream::GetFieldState(int32 field) const
{
	// A field without a counter reads as 0 instead of failing.
	return field >= 0 && field < m_FieldDataStates.Count() ? m_FieldDataStates[field] : 0;
}

// --- Data ---------------------------------------------------------------------------------------------------------

CDmExtraVertexData::~CDmExtraVertexData()
{
	RemoveAllAttributes();
}

bool CDmExtraVertexData::IsA(CUtlSymbolLarge type) const
{
	return IsOwnOrBase(s_TypeSymbol, type);
}

int CDmExtraVertexData::GetInheritanceDepth(CUtlSymbolLarge type) const
{
	return DepthOf(s_TypeSymbol, type);
}

void CDmExtraVertexData::OnConstruction()
{
	if (CDmAttribute* streams = AddExternalAttribute(kStreamsAttribute, AT_ELEMENT_ARRAY, &m_ExtraStreams))
		streams->SetElementTypeSymbol(CDmExtraVertexStream::GetStaticTypeSymbol());
}

// The data owns its streams.
void CDmExtraVertexData::OnDestruction()
{
	// The handles are copied out first because clearing the attribute empties m_ExtraStreams, and
	// the list is cleared before any stream is destroyed so it never holds dead handles.
	CUtlVector<DmElementHandle_t> streams;
	streams.AddVectorToTail(m_ExtraStreams);
	CDmArrayAttributeOp<DmElementHandle_t>(FindAttribute(kStreamsAttribute)).RemoveAll();
	for (DmElementHandle_t h : streams)
		DestroyIfAlive(h);
}

CDmExtraVertexStream* CDmExtraVertexData::FindStream(int32 meshIndex, int32 drawCallIndex) const
{
	// A linear search in which the first match wins. AddStream does not check for duplicates, so a
	// second stream with the same pair of indices is hidden behind the first.
	for (int32 i = 0; i < m_ExtraStreams.Count(); ++i)
	{
		CDmExtraVertexStream* stream = GetStream(i);
		if (stream && stream->GetMeshIndex() == meshIndex && stream->GetDrawCallIndex() == drawCallIndex)
			return stream;
	}
	return nullptr;
}

CDmExtraVertexStream* CDmExtraVertexData::GetStream(int32 i) const
{
	// Entries whose element is gone or of another class come back as null, so callers looping up
	// to the stream count must test each result.
	return i >= 0 && i < m_ExtraStreams.Count() ? ElementAs<CDmExtraVertexStream>(m_ExtraStreams[i]) : nullptr;
}

void CDmExtraVertexData::AddStream(CDmExtraVertexStream* stream)
{
	// Appends at the end, so existing stream indices stay valid. The data element then owns the
	// stream and destroys it with itself.
	if (stream)
		CDmArrayAttributeOp<DmElementHandle_t>(FindAttribute(kStreamsAttribute)).InsertBefore(m_ExtraStreams.Count(),
			stream->GetHandle());
}

void CDmExtraVertexData::DestroyStream(int32 i)
{
	if (i < 0 || i >= m_ExtraStreams.Count())
		return;
	// Removing an entry shifts the later streams down by one, so indices held by a caller past
	// this one must be adjusted.
	const DmElementHandle_t h = m_ExtraStreams[i];
	CDmArrayAttributeOp<DmElementHandle_t>(FindAttribute(kStreamsAttribute)).Remove(i);
	DestroyIfAlive(h);
}

// --- Node side ----------------------------------------------------------------------------------------------------

CDmExtraVertexData* GetNodeExtraVertexData(const CMapNode* node)
{
	CDmAttribute* attribute = NodeAttribute(node);
	// The type is checked before the value is read as a handle, since an attribute of this name
	// could hold something else.
	if (!attribute || attribute->GetType() != AT_ELEMENT)
		return nullptr;
	return ElementAs<CDmExtraVertexData>(attribute->GetValue<DmElementHandle_t>());
}

// Returns the node's existing data when there is some, so repeated calls are harmless. An
// attribute of another type is left alone and gives null.
CDmExtraVertexData* CreateNodeExtraVertexData(CMapNode* node)
{
	if (!node)
		return nullptr;
	CDmAttribute* attribute = NodeAttribute(node);
	if (!attribute)
		attribute = node->CDmElement::CreateAttribute(kExtraVertexDataAttribute, AT_ELEMENT);
	if (!attribute || attribute->GetType() != AT_ELEMENT)
		return nullptr;
	if (CDmExtraVertexData* existing = ElementAs<CDmExtraVertexData>(attribute->GetValue<DmElementHandle_t>()))
		return existing;
	// The new element is placed in the node's file, so the two belong together.
	const DmElementHandle_t h = g_pDataModel->CreateElement("CDmExtraVertexData", "", node->GetFileId());
	CDmExtraVertexData* data = ElementAs<CDmExtraVertexData>(h);
	if (!data)
	{
		// An element that was created but is not of the expected class is destroyed here, as
		// nothing would refer to it.
		DestroyIfAlive(h);
		return nullptr;
	}
	attribute->SetValue<DmElementHandle_t>(h);
	return data;
}

bool RemoveExtraVertexData(CMapNode* node)
{
	CDmAttribute* attribute = NodeAttribute(node);
	if (!attribute || attribute->GetType() != AT_ELEMENT)
		return false;
	// The handle is read before the attribute is removed, because afterwards there is nothing to
	// read it from. The result tells whether the attribute was there, even if its element was
	// already gone.
	const DmElementHandle_t h = attribute->GetValue<DmElementHandle_t>();
	node->CDmElement::RemoveAttribute(kExtraVertexDataAttribute);
	DestroyIfAlive(h);
	return true;
}

void CopyExtraVertexData(CMapNode* target, CMapNode* source)
{
	// Copying a node onto itself must stop here: the removal below would destroy the very data to
	// be copied.
	if (!target || target == source)
		return;
	// The target is cleared before the source is examined, so a null source or one without data
	// leaves the target without any.
	RemoveExtraVertexData(target);
	CDmAttribute* from = NodeAttribute(source);
	if (!from || from->GetType() != AT_ELEMENT)
		return;
	CDmElement* original = from->GetValueElement();
	if (!original)
		return;
	// The copy is deep because each data element destroys its streams and each stream its vertex
	// data; shared children would vanish with whichever node went first.
	CDmElement* copy = original->Copy(TD_DEEP);
	if (!copy)
		return;
	CDmAttribute* to = NodeAttribute(target);
	if (!to)
		to = target->CDmElement::CreateAttribute(kExtraVertexDataAttribute, AT_ELEMENT);
	if (!to || to->GetType() != AT_ELEMENT)
	{
		// Without an attribute to hold it the copy has no owner, so its whole tree is destroyed.
		copy->DestroyElementTree(TD_DEEP);
		return;
	}
	to->SetValue<DmElementHandle_t>(copy->GetHandle());

	// The copy's streams count as changed: consumers of the copy upload them afresh.
	if (CDmExtraVertexData* data = GetNodeExtraVertexData(target))
	{
		for (int32 i = 0; i < data->GetStreamCount(); ++i)
		{
			CDmExtraVertexStream* stream = data->GetStream(i);
			if (!stream)
				continue;
			if (CDmeVertexData* vertexData = stream->GetVertexData())
				vertexData->OnEvaluated();
			stream->BumpAllFieldStates();
		}
	}
}

// Appends one entry to out for each usable four-component field, without clearing what is already
// there.
bool CollectExtraVertexFields(int32 vertexCount, const CDmeVertexData* data, CUtlVector<ExtraVertexFieldExport>* out)
{
	if (!data || !out)
		return false;
	bool any = false;
	const int32 fields = data->FieldCount();
	for (int32 i = 0; i < fields; ++i)
	{
		const CDmAttribute* values = data->GetValueAttribute(i);
		const CDmAttribute* indices = data->GetIndexAttribute(i);
		if (!values || !indices)
			continue;
		const int32 length = values->GetArrayCount();
		// A field counts only when it has values and exactly one index per value. The copy below
		// reads values by position and never consults the indices.
		if (length == 0 || length != indices->GetArrayCount())
			continue;
		// Set before the type test, so the result can be true while nothing was added, when the
		// filled fields are all of other types.
		any = true;
		if (values->GetType() != AT_VECTOR4_ARRAY)
			continue;
		ExtraVertexFieldExport& field = (*out)[out->AddToTail()];
		field.m_Name = data->FieldName(i);
		const CUtlVector<Vec4D<float>>& source = values->ArrayStorage<Vec4D<float>>();
		// Each exported field ends up with exactly vertexCount values. For 10 vertices and 8
		// stored values, 8 are copied and 2 zero vectors added; for 5 vertices, only the first 5
		// are taken.
		const int32 copied = vertexCount < length ? vertexCount : length;
		// A negative vertex count reserves nothing, and both loops below are then skipped.
		field.m_Values.EnsureCapacity(vertexCount > 0 ? vertexCount : 0);
		for (int32 v = 0; v < copied; ++v)
			field.m_Values.AddToTail(source[v]);
		for (int32 v = copied; v < vertexCount; ++v)
			field.m_Values.AddToTail(Vec4D<float>{0.0f, 0.0f, 0.0f, 0.0f});
	}
	return any;
}
