// Vertex data: fields as value and index arrays, the cached field table, vertex count and inverse maps.
#include <movieobjects/dmevertexdata.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>
#include <plinth0/logging.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Keeps mesh vertex data as named fields, each with a value array and, apart from the blend
// fields, an index array that maps vertices to values. The vertexFormat attribute lists the
// fields, and a cached table resolves those names to attributes. Queries call Refresh first, which
// rebuilds the table when the format, the attribute list or a local edit has made it stale. Edits
// resize or write the arrays and mark what they invalidate. Delta data differs in that its vertex
// count is not derived and its index arrays run parallel to its values.
IMPLEMENT_DME_CLASS(DmeVertexDataBase, CDmeVertexDataBase, CDmElement)
IMPLEMENT_DME_CLASS(DmeVertexData, CDmeVertexData, CDmeVertexDataBase)
IMPLEMENT_DME_CLASS(DmeVertexDeltaData, CDmeVertexDeltaData, CDmeVertexDataBase)

namespace
{
struct StandardFieldRow_t
{
	const char* m_pName;
	int m_nType;
};

// Rows are looked up by StandardVertexField_t, so their order must match that enum.
constexpr StandardFieldRow_t s_StandardFields[VERTEX_FIELD_STANDARD_COUNT] = {
	{"position$0", AT_VECTOR3_ARRAY},
	{"normal$0", AT_VECTOR3_ARRAY},
	{"tangent$0", AT_VECTOR4_ARRAY},
	{"texcoord$0", AT_VECTOR2_ARRAY},
	{"texcoord$1", AT_VECTOR2_ARRAY},
	{"color$0", AT_COLOR_ARRAY},
	{"blendweights$0", AT_FLOAT_ARRAY},
	{"blendindices$0", AT_INT_ARRAY},
	{"balance$0", AT_FLOAT_ARRAY},
	{"speed$0", AT_FLOAT_ARRAY},
	{"wrinkle$0", AT_FLOAT_ARRAY},
	{"weight$0", AT_FLOAT_ARRAY},
	{"cloth_enable$0", AT_FLOAT_ARRAY},
};

// Short names that stand for a standard float field when its full name was not met first.
struct ShortFieldRow_t
{
	const char* m_pName;
	StandardVertexField_t m_Field;
};
constexpr ShortFieldRow_t s_ShortFields[] = {
	{"cloth_enable", VERTEX_FIELD_CLOTH_ENABLE},
	{"balance", VERTEX_FIELD_BALANCE},
	{"speed", VERTEX_FIELD_SPEED},
};

// Returned for missing fields; they live until exit.
const CUtlVector<int> s_EmptyVertexList;
const CUtlVector<Vec3D<float>> s_EmptyPositions;

// The blend fields are addressed by vertex directly and have no index array.
bool IsBlendField(const char* name)
{
	return !strcasecmp(name, "blendweights$0") || !strcasecmp(name, "blendindices$0");
}

CUtlString IndicesName(const char* name)
{
	// The suffix follows the whole name, so position$0 has its indices in position$0Indices.
	CUtlString indices(name);
	indices += "Indices";
	return indices;
}

// Sets an array attribute of any type to count entries (new ones at the end, extra ones removed from the end).
void SetArrayCount(CDmAttribute* attribute, int count)
{
	if (!attribute || !attribute->IsArray() || count < 0)
		return;
	// The dispatch supplies the element type for the array operations. Going from 3 to 5 entries
	// inserts two at position 3; going from 5 to 3 removes two starting at position 3.
	DmDispatchValueType(attribute->GetType(), [&]<typename T>() {
		CDmArrayAttributeOp<T> op(attribute);
		const int current = op.Count();
		if (count > current)
			op.InsertMultipleBefore(current, count - current);
		else if (count < current)
			op.RemoveMultiple(count, current - count);
	});
}

void RemoveAllOf(CDmAttribute* attribute)
{
	if (!attribute || !attribute->IsArray())
		return;
	DmDispatchValueType(attribute->GetType(), [&]<typename T>() { CDmArrayAttributeOp<T>(attribute).RemoveAll(); });
}
} // namespace

const char* GetStandardVertexFieldName(StandardVertexField_t field)
{
	// A field outside the table gives null here and AT_UNKNOWN in the type query below.
	return field >= 0 && field < VERTEX_FIELD_STANDARD_COUNT ? s_StandardFields[field].m_pName : nullptr;
}

int GetStandardVertexFieldType(StandardVertexField_t field)
{
	return field >= 0 && field < VERTEX_FIELD_STANDARD_COUNT ? s_StandardFields[field].m_nType : AT_UNKNOWN;
}

// --- Life ---------------------------------------------------------------------------------------------------------

void CDmeVertexDataBase::OnConstruction()
{
	BaseClass::OnConstruction();
	m_VertexFormat.Init(this, "vertexFormat");
	m_nJointCount.Init(this, "jointCount");
	m_bFlipVCoordinates.Init(this, "flipVCoordinates");
	// Makes the first query build the table, since none exists yet.
	m_bCacheStale = true;
}

void CDmeVertexDeltaData::OnConstruction()
{
	BaseClass::OnConstruction();
	m_bCorrected.Init(this, "corrected");
	// This flag is kept out of saved files.
	m_bRenderVerts.Init(this, "renderVerts", FATTRIB_DONTSAVE);
}

void CDmeVertexDataBase::OnEvaluated()
{
	if (m_VertexFormat.IsDirty() || m_bCacheStale || m_nAttributeListStamp != GetAttributeListStamp())
		RebuildFieldTable();
	// Runs even when the table is still valid, because index arrays can change length without any
	// change to the format.
	RecountVertices();
	for (VertexFieldInfo_t& field : m_Fields)
	{
		// An edited index array alters which vertices use a value, so the cached inverse map has
		// to be built again on its next use.
		if (field.m_pIndexAttribute && field.m_pIndexAttribute->IsFlagSet(FATTRIB_DIRTY))
			field.m_bInverseMapStale = true;
	}
	m_bCacheStale = false;
}

// --- Field table --------------------------------------------------------------------------------------------------

// Queries between an edit and the next refresh see the edit: a format change (by any door: files, undo, copies,
// array operations) keeps the attribute's changed mark until the refresh, and edits made here set the stale bit.
// The table points at attributes of this element, so an attribute added, removed or renamed without a format change
// (a generic edit, an undone creation) makes it stale as well: it must never be read through a removed attribute.
void CDmeVertexDataBase::Refresh() const
{
	if (!m_bCacheStale && !m_VertexFormat.IsDirty() && m_nAttributeListStamp == GetAttributeListStamp())
		return;
	RebuildFieldTable();
	RecountVertices();
	m_bCacheStale = false;
}

void CDmeVertexDataBase::RebuildFieldTable() const
{
	// Records which attribute list the table was built from; Refresh compares this stamp to notice
	// later additions and removals.
	m_nAttributeListStamp = GetAttributeListStamp();
	// Records are cleared but not removed, so a field index handed out earlier keeps naming the
	// same field. A field dropped from the format stays in the table with null attributes.
	for (VertexFieldInfo_t& field : m_Fields)
	{
		field.m_pValueAttribute = nullptr;
		field.m_pIndexAttribute = nullptr;
		// An index array made again in a removed one's place is another array, whatever its address.
		field.m_bInverseMapStale = true;
	}
	for (int i = 0; i < m_VertexFormat.Count(); ++i)
	{
		const char* name = m_VertexFormat[i].IsValid() ? m_VertexFormat[i].String() : "";
		// An invalid symbol counts as an empty name and finds no attribute, so that format entry
		// is passed over.
		CDmAttribute* value = *name ? FindAttribute(name) : nullptr;
		if (!value || !value->IsArray())
			continue;
		CDmAttribute* index = nullptr;
		if (!IsBlendField(name))
		{
			index = FindAttribute(IndicesName(name).Get());
			// Outside the blend fields, a value array without an int index array is not usable,
			// and its record is not filled in.
			if (!index || index->GetType() != AT_INT_ARRAY)
				continue;
		}
		int record = -1;
		for (int r = 0; r < m_Fields.Count(); ++r)
		{
			if (!strcasecmp(m_Fields[r].m_Name.Get(), name))
			{
				record = r;
				break;
			}
		}
		if (record < 0)
		{
			record = m_Fields.AddToTail();
			m_Fields[record].m_Name = name;
			bool standard = false;
			for (int k = 0; k < VERTEX_FIELD_STANDARD_COUNT; ++k)
			{
				if (strcasecmp(s_StandardFields[k].m_pName, name))
					continue;
				standard = true;
				// The slot is taken only when the value type matches the table, so code that asks
				// for a standard field is not led to an array of another type.
				if (s_StandardFields[k].m_nType == value->GetType())
					m_StandardFields[k] = record;
				break;
			}
			if (!standard && value->GetType() == AT_FLOAT_ARRAY)
			{
				for (const ShortFieldRow_t& row : s_ShortFields)
				{
					// A short name claims the slot just while it is free, but a full name met
					// later overwrites it. So cloth_enable serves as the cloth field until
					// cloth_enable$0 appears.
					if (!strcasecmp(row.m_pName, name) && m_StandardFields[row.m_Field] < 0)
						m_StandardFields[row.m_Field] = record;
				}
			}
		}
		VertexFieldInfo_t& info = m_Fields[record];
		info.m_pValueAttribute = value;
		info.m_pIndexAttribute = index;
	}
}

// Delta data keeps its count; vertex data has as many vertices as its shortest index array.
void CDmeVertexDataBase::RecountVertices() const
{
	if (IsVertexDeltaData())
		return;
	// The value -1 means no index array seen yet, which keeps it apart from an array of length 0.
	// Lengths of 8 and 6 give 6 vertices, an empty array gives 0, and so does having no index
	// arrays at all.
	int count = -1;
	for (const VertexFieldInfo_t& field : m_Fields)
	{
		if (!field.m_pIndexAttribute)
			continue;
		const int n = field.m_pIndexAttribute->GetArrayCount();
		count = count < 0 ? n : (n < count ? n : count);
	}
	m_nVertexCount = count < 0 ? 0 : count;
}

int CDmeVertexDataBase::CreateField(const char* name, int valueTypeId)
{
	// Blend fields are refused because this function pairs each value array with an index array,
	// which they do not have.
	if (!name || !*name || IsBlendField(name) || !IsArrayType(valueTypeId))
		return -1;
	Refresh();
	// Taken before the new index array exists. That array starts empty and, as the shortest, would
	// bring the count down to 0.
	const int vertexCount = m_nVertexCount;
	if (!FindAttribute(name))
		CreateAttribute(name, valueTypeId);
	const CUtlString indices = IndicesName(name);
	if (!FindAttribute(indices.Get()))
		CreateAttribute(indices.Get(), AT_INT_ARRAY);

	// Names are compared without case, as in the table, so one field is not listed twice under
	// different spellings.
	bool listed = false;
	for (int i = 0; i < m_VertexFormat.Count(); ++i)
	{
		if (m_VertexFormat[i].IsValid() && !strcasecmp(m_VertexFormat[i].String(), name))
		{
			listed = true;
			break;
		}
	}
	if (!listed)
		m_VertexFormat.AddToTail(DmInternString(name));

	RebuildFieldTable();
	int field = -1;
	for (int r = 0; r < m_Fields.Count(); ++r)
	{
		// A matching name is not enough: a record whose attributes could not be resolved has no
		// value array, and then -1 is returned.
		if (!strcasecmp(m_Fields[r].m_Name.Get(), name) && m_Fields[r].m_pValueAttribute)
		{
			field = r;
			break;
		}
	}
	if (field >= 0 && !IsVertexDeltaData())
	{
		CDmAttribute* index = m_Fields[field].m_pIndexAttribute;
		// Padding keeps the vertex count: in a mesh of 24 vertices, the new field gets 24 index
		// entries, so the shortest array is still 24 long.
		if (index && index->GetArrayCount() < vertexCount)
			SetArrayCount(index, vertexCount);
	}
	// The table was rebuilt above but the vertices were not recounted; the mark leaves that to the
	// next query.
	m_bCacheStale = true;
	return field;
}

int CDmeVertexDataBase::CreateField(StandardVertexField_t field)
{
	if (field < 0 || field >= VERTEX_FIELD_STANDARD_COUNT)
		return -1;
	return CreateField(s_StandardFields[field].m_pName, s_StandardFields[field].m_nType);
}

int CDmeVertexDataBase::FindFieldIndex(const char* name) const
{
	if (!name)
		return -1;
	Refresh();
	for (int i = 0; i < m_Fields.Count(); ++i)
	{
		// Records of fields dropped from the format match too, so a valid index can still lead to
		// null attributes.
		if (!strcasecmp(m_Fields[i].m_Name.Get(), name))
			return i;
	}
	return -1;
}

int CDmeVertexDataBase::FieldCount() const
{
	Refresh();
	return m_Fields.Count();
}

const char* CDmeVertexDataBase::FieldName(int field) const
{
	Refresh();
	return field >= 0 && field < m_Fields.Count() ? m_Fields[field].m_Name.Get() : "";
}

CDmAttribute* CDmeVertexDataBase::GetValueAttribute(int field) const
{
	Refresh();
	return field >= 0 && field < m_Fields.Count() ? m_Fields[field].m_pValueAttribute : nullptr;
}

CDmAttribute* CDmeVertexDataBase::GetIndexAttribute(int field) const
{
	Refresh();
	return field >= 0 && field < m_Fields.Count() ? m_Fields[field].m_pIndexAttribute : nullptr;
}

int CDmeVertexDataBase::GetStandardFieldIndex(StandardVertexField_t field) const
{
	if (field < 0 || field >= VERTEX_FIELD_STANDARD_COUNT)
		return -1;
	Refresh();
	// Negative while no field has claimed the slot, which is why callers test for less than zero.
	return m_StandardFields[field];
}

int CDmeVertexDataBase::VertexCount() const
{
	Refresh();
	return m_nVertexCount;
}

// --- Format entries -----------------------------------------------------------------------------------------------

const char* CDmeVertexDataBase::GetFieldName(int formatIndex) const
{
	// This index counts entries of vertexFormat, not records of the field table, and the two can
	// differ. Out of range gives null, while an entry with an invalid symbol gives an empty
	// string.
	if (formatIndex < 0 || formatIndex >= m_VertexFormat.Count())
		return nullptr;
	return m_VertexFormat[formatIndex].IsValid() ? m_VertexFormat[formatIndex].String() : "";
}

int CDmeVertexDataBase::GetSemanticIndex(int formatIndex) const
{
	const char* name = GetFieldName(formatIndex);
	if (!name)
		return 0;
	// The number after the dollar sign is the index: texcoord$1 gives 1, and a name without a
	// dollar sign gives 0.
	const char* dollar = std::strchr(name, '$');
	if (!dollar)
		return 0;
	if (!dollar[1])
	{
		Warning("Malformed fieldName in mesh: %s\n", name);
		return 0;
	}
	// Read as a long and held to the int range, so a long run of digits cannot overflow.
	long value = std::strtol(dollar + 1, nullptr, 10);
	// Indices run from 0 to 127. A name such as texcoord$200 is reported and treated as index 0.
	if (value < 0 || value > 127)
	{
		const int shown = value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : static_cast<int>(value));
		Warning("Malformed fieldName in mesh: %s, bad semantic index %i\n", name, shown);
		return 0;
	}
	return static_cast<int>(value);
}

void CDmeVertexDataBase::GetSemanticName(int formatIndex, char* buffer, int size) const
{
	if (!buffer || size <= 0)
		return;
	const char* name = GetFieldName(formatIndex);
	if (!name)
	{
		buffer[0] = '\0';
		return;
	}
	const char* dollar = std::strchr(name, '$');
	const size_t full = std::strlen(name);
	size_t length = full;
	// With position$0 and a buffer of 16, the result is position. When the part before the dollar
	// sign does not fit with its terminator, the limit below cuts it shorter: a buffer of 5 gets
	// posi.
	if (dollar && static_cast<size_t>(dollar - name) + 1 <= static_cast<size_t>(size))
		length = static_cast<size_t>(dollar - name);
	if (length > static_cast<size_t>(size - 1))
		length = static_cast<size_t>(size - 1);
	std::memcpy(buffer, name, length);
	buffer[length] = '\0';
}

// --- Field data ---------------------------------------------------------------------------------------------------

int CDmeVertexDataBase::AddVertexIndices(int count)
{
	Refresh();
	const int first = m_nVertexCount;
	// A count that is not positive, or that would push the total past the int range, changes
	// nothing and returns the current count.
	if (count <= 0 || count > INT32_MAX - first)
		return first;
	m_nVertexCount = first + count;
	for (const VertexFieldInfo_t& field : m_Fields)
	{
		// Arrays that are already long enough are left alone. With 10 vertices and a count of 4,
		// the call returns 10 and shorter index arrays grow to 14.
		if (field.m_pIndexAttribute && field.m_pIndexAttribute->GetArrayCount() < m_nVertexCount)
			SetArrayCount(field.m_pIndexAttribute, m_nVertexCount);
	}
	return first;
}

void CDmeVertexDataBase::AddVertexData(int field, int count)
{
	// The count is the new total, not an amount to add: 5 turns an array of 3 into 5 entries, and
	// one of 8 into 5 as well. A field without an attribute is ignored by SetArrayCount.
	SetArrayCount(GetValueAttribute(field), count);
	if (IsVertexDeltaData())
		SetArrayCount(GetIndexAttribute(field), count);
	m_bCacheStale = true;
}

bool CDmeVertexDataBase::SetVertexData(int field, int first, int count, int valueTypeId, const void* values)
{
	// The caller passes the type of a single value, and its array type must equal the attribute's
	// type, because the values are read through an untyped pointer.
	CDmAttribute* attribute = GetValueAttribute(field);
	// The range's end must be an int too.
	if (!attribute || first < 0 || count < 0 || count > INT32_MAX - first || (count > 0 && !values) ||
		ValueTypeToArrayType(valueTypeId) != attribute->GetType())
		return false;
	bool written = false;
	DmDispatchValueType(attribute->GetType(), [&]<typename T>() {
		CDmArrayAttributeOp<T> op(attribute);
		// The array grows to reach the end of the range. Writing 2 values at position 5 of an
		// array of 3 makes it 7 long, and entries 3 and 4 are new ones that the caller did not
		// supply.
		if (op.Count() < first + count)
			op.InsertMultipleBefore(op.Count(), first + count - op.Count());
		if (count > 0)
			op.SetMultiple(first, count, static_cast<const T*>(values));
		written = true;
	});
	return written;
}

void CDmeVertexDataBase::SetVertexIndices(int field, int first, int count, const int* indices)
{
	CDmAttribute* attribute = GetIndexAttribute(field);
	// Unlike SetVertexData this does not grow the array. Subtracting avoids overflow in first +
	// count: with 10 entries, first 8 and count 3, 8 is greater than 7 and the call is refused.
	if (!attribute || !indices || first < 0 || count <= 0 || first > attribute->GetArrayCount() - count)
		return;
	if (CDmArrayAttributeOp<int>(attribute).SetMultiple(first, count, indices))
		m_Fields[field].m_bInverseMapStale = true;
}

void CDmeVertexDataBase::RemoveAllVertexData(int field)
{
	RemoveAllOf(GetValueAttribute(field));
	// In vertex data the index array stays, as its length carries the vertex count; in delta data
	// it must stay parallel to the values and is emptied with them.
	if (IsVertexDeltaData())
		RemoveAllOf(GetIndexAttribute(field));
	m_bCacheStale = true;
}

void CDmeVertexDataBase::RemoveAllVertexIndices(int field)
{
	// In vertex data an empty index array is the shortest one, so the next recount gives 0
	// vertices.
	RemoveAllOf(GetIndexAttribute(field));
	m_bCacheStale = true;
}

const CUtlVector<Vec3D<float>>& CDmeVertexDataBase::GetPositionData() const
{
	// This call refreshes the table, so m_Fields can be read directly afterwards. The result is
	// the stored value array, ordered by value index and not by vertex.
	const int field = GetStandardFieldIndex(VERTEX_FIELD_POSITION);
	const CDmAttribute* values = field >= 0 ? m_Fields[field].m_pValueAttribute : nullptr;
	if (!values || values->GetType() != AT_VECTOR3_ARRAY)
		return s_EmptyPositions;
	return values->ArrayStorage<Vec3D<float>>();
}

const CUtlVector<int>& CDmeVertexDataBase::FindVertexIndicesFromDataIndex(int field, int valueIndex) const
{
	Refresh();
	if (field < 0 || field >= m_Fields.Count())
		return s_EmptyVertexList;
	// The map is built on demand and kept in the record. The returned reference points into it, so
	// it must not be held across a later rebuild.
	VertexFieldInfo_t& info = m_Fields[field];
	const int valueCount = info.m_pValueAttribute ? info.m_pValueAttribute->GetArrayCount() : 0;
	if (valueIndex < 0 || valueIndex >= valueCount)
		return s_EmptyVertexList;
	// In vertex data the vertices are those every index array reaches: a longer stream's tail names no vertex.
	// Delta data counts no vertices; its index array runs parallel to its values.
	const int vertices = IsVertexDeltaData() ? -1 : m_nVertexCount;
	// Besides the stale mark, a changed number of values or vertices forces a rebuild, since
	// either alters the size of the map or the range of vertices it covers.
	if (info.m_bInverseMapStale || info.m_InverseMap.Count() != valueCount || info.m_nInverseMapVertices != vertices)
	{
		// Emptying the map first drops the old vertex lists; otherwise new vertices would be added
		// behind them.
		info.m_InverseMap.RemoveAll();
		info.m_InverseMap.SetCount(valueCount);
		info.m_nInverseMapVertices = vertices;
		if (info.m_pIndexAttribute && info.m_pIndexAttribute->GetType() == AT_INT_ARRAY)
		{
			const CUtlVector<int>& indices = info.m_pIndexAttribute->ArrayStorage<int>();
			const int count = vertices >= 0 && vertices < indices.Count() ? vertices : indices.Count();
			// Indices of 0, 2, 0 over three values give vertices 0 and 2 for value 0, none for
			// value 1, and vertex 1 for value 2. A field without an index array gets empty lists.
			for (int v = 0; v < count; ++v)
			{
				// Entries pointing outside the value array are left out.
				if (indices[v] >= 0 && indices[v] < valueCount)
					info.m_InverseMap[indices[v]].AddToTail(v);
			}
		}
		info.m_bInverseMapStale = false;
	}
	return info.m_InverseMap[valueIndex];
}

bool CDmeVertexDataBase::HasSkinningData() const
{
	// A joint count of zero rules out skinning before any array is looked at.
	if (m_nJointCount == 0)
		return false;
	const int weights = GetStandardFieldIndex(VERTEX_FIELD_BLENDWEIGHTS);
	const int indices = GetStandardFieldIndex(VERTEX_FIELD_BLENDINDICES);
	if (weights < 0 || indices < 0)
		return false;
	const CDmAttribute* w = m_Fields[weights].m_pValueAttribute;
	const CDmAttribute* i = m_Fields[indices].m_pValueAttribute;
	// Blend fields have no index arrays, so just the two value arrays must exist and hold entries.
	return w && i && w->GetArrayCount() > 0 && i->GetArrayCount() > 0;
}

bool CDmeVertexDataBase::HasClothEnableData() const
{
	const int field = GetStandardFieldIndex(VERTEX_FIELD_CLOTH_ENABLE);
	if (field < 0)
		return false;
	const CDmAttribute* values = m_Fields[field].m_pValueAttribute;
	const CDmAttribute* indices = m_Fields[field].m_pIndexAttribute;
	// The cloth field is an indexed one, so both its values and its indices must be present and
	// not empty.
	return values && indices && values->GetArrayCount() > 0 && indices->GetArrayCount() > 0;
}
