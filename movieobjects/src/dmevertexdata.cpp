// Vertex data: fields as value and index arrays, the cached field table rebuilt from the attributes.
#include <movieobjects/dmevertexdata.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>

#include <strings.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(DmeVertexDataBase, CDmeVertexDataBase, CDmElement, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeVertexData, CDmeVertexData, CDmeVertexDataBase, 1)

CUtlSymbolLarge CDmeVertexDataBase::s_TypeSymbol;
CUtlSymbolLarge CDmeVertexData::s_TypeSymbol;

void LinkMovieObjectsVertexData() {}

namespace
{
struct StandardFieldRow_t
{
	const char* m_pName;
	int m_nType;
};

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

// The blend fields are addressed by vertex directly and have no index array.
bool IsBlendField(const char* name)
{
	return !strcasecmp(name, "blendweights$0") || !strcasecmp(name, "blendindices$0");
}

CUtlString IndicesName(const char* name)
{
	CUtlString indices(name);
	indices += "Indices";
	return indices;
}

// Sets an array attribute of any type to count entries.
void SetArrayCount(CDmAttribute* attribute, int count)
{
	if (!attribute || !attribute->IsArray() || count < 0)
		return;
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

bool IsOwnOrAncestor(CUtlSymbolLarge type, std::initializer_list<CUtlSymbolLarge> chain)
{
	if (!type.IsValid())
		return true;
	for (CUtlSymbolLarge s : chain)
	{
		if (s.IsValid() && s == type)
			return true;
	}
	return false;
}

int DepthIn(CUtlSymbolLarge type, std::initializer_list<CUtlSymbolLarge> chain)
{
	int depth = 0;
	for (CUtlSymbolLarge s : chain)
	{
		if (s.IsValid() && s == type)
			return depth;
		++depth;
	}
	// The empty type answers the depth of the root.
	return type.IsValid() ? -1 : depth - 1;
}
} // namespace

// --- Type tests ---------------------------------------------------------------------------------------------------

bool CDmeVertexDataBase::IsA(CUtlSymbolLarge type) const
{
	return IsOwnOrAncestor(type, {s_TypeSymbol, CDmElement::GetStaticTypeSymbol()});
}

int CDmeVertexDataBase::GetInheritanceDepth(CUtlSymbolLarge type) const
{
	return DepthIn(type, {s_TypeSymbol, CDmElement::GetStaticTypeSymbol()});
}

bool CDmeVertexData::IsA(CUtlSymbolLarge type) const
{
	return IsOwnOrAncestor(type, {s_TypeSymbol, CDmeVertexDataBase::GetStaticTypeSymbol(),
									 CDmElement::GetStaticTypeSymbol()});
}

int CDmeVertexData::GetInheritanceDepth(CUtlSymbolLarge type) const
{
	return DepthIn(type, {s_TypeSymbol, CDmeVertexDataBase::GetStaticTypeSymbol(), CDmElement::GetStaticTypeSymbol()});
}

// --- Life ---------------------------------------------------------------------------------------------------------

CDmeVertexDataBase::~CDmeVertexDataBase()
{
	// The member-bound attributes go before the members they point at.
	RemoveAllAttributes();
}

void CDmeVertexDataBase::OnConstruction()
{
	for (int& index : m_StandardFields)
		index = -1;
	AddExternalAttribute("vertexFormat", AT_STRING_ARRAY, &m_VertexFormat);
	AddExternalAttribute("jointCount", AT_INT, &m_nJointCount);
	AddExternalAttribute("flipVCoordinates", AT_BOOL, &m_bFlipVCoordinates);
	m_bCacheStale = true;
}

void CDmeVertexDataBase::OnAttributeChanged(CDmAttribute* /*attribute*/)
{
	m_bCacheStale = true;
}

void CDmeVertexDataBase::OnEvaluated()
{
	m_bCacheStale = true;
	RefreshFieldTable();
}

// --- Field table --------------------------------------------------------------------------------------------------

// Attributes change through many doors (files, undo, copies, array operations), so the table is rebuilt whenever it
// is read; a rebuild costs two attribute lookups per field.
void CDmeVertexDataBase::RefreshFieldTable() const
{
	for (VertexFieldInfo_t& field : m_Fields)
	{
		field.m_pValueAttribute = nullptr;
		field.m_pIndexAttribute = nullptr;
	}
	for (int i = 0; i < m_VertexFormat.Count(); ++i)
	{
		const char* name = m_VertexFormat[i].String();
		CDmAttribute* value = FindAttribute(name);
		if (!value || !value->IsArray())
			continue;
		CDmAttribute* index = nullptr;
		if (!IsBlendField(name))
		{
			index = FindAttribute(IndicesName(name).Get());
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
				if (s_StandardFields[k].m_nType == value->GetType())
					m_StandardFields[k] = record;
				break;
			}
			if (!standard && value->GetType() == AT_FLOAT_ARRAY)
			{
				for (const ShortFieldRow_t& row : s_ShortFields)
				{
					if (!strcasecmp(row.m_pName, name) && m_StandardFields[row.m_Field] < 0)
						m_StandardFields[row.m_Field] = record;
				}
			}
		}
		m_Fields[record].m_pValueAttribute = value;
		m_Fields[record].m_pIndexAttribute = index;
	}

	// Delta data keeps its count; vertex data has as many vertices as its shortest index array.
	if (!IsVertexDeltaData())
	{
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
	m_bCacheStale = false;
}

int CDmeVertexDataBase::CreateField(const char* name, int valueTypeId)
{
	if (!name || IsBlendField(name) || !IsArrayType(valueTypeId))
		return -1;
	const int vertexCount = VertexCount();
	if (!FindAttribute(name))
		CreateAttribute(name, valueTypeId);
	const CUtlString indices = IndicesName(name);
	if (!FindAttribute(indices.Get()))
		CreateAttribute(indices.Get(), AT_INT_ARRAY);

	bool listed = false;
	for (const CUtlSymbolLarge& entry : m_VertexFormat)
	{
		if (!strcasecmp(entry.String(), name))
		{
			listed = true;
			break;
		}
	}
	if (!listed)
		CDmArrayAttributeOp<CUtlSymbolLarge>(FindAttribute("vertexFormat")).InsertBefore(m_VertexFormat.Count(),
			g_pDataModel->GetSymbol(name));

	const int field = FindFieldIndex(name);
	if (field >= 0 && !IsVertexDeltaData())
	{
		CDmAttribute* index = m_Fields[field].m_pIndexAttribute;
		if (index && index->GetArrayCount() < vertexCount)
			SetArrayCount(index, vertexCount);
	}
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
	RefreshFieldTable();
	for (int i = 0; i < m_Fields.Count(); ++i)
	{
		if (!strcasecmp(m_Fields[i].m_Name.Get(), name))
			return i;
	}
	return -1;
}

int CDmeVertexDataBase::FieldCount() const
{
	RefreshFieldTable();
	return m_Fields.Count();
}

const char* CDmeVertexDataBase::FieldName(int field) const
{
	return field >= 0 && field < m_Fields.Count() ? m_Fields[field].m_Name.Get() : "";
}

const char* CDmeVertexDataBase::GetFieldName(int formatIndex) const
{
	if (formatIndex < 0 || formatIndex >= m_VertexFormat.Count())
		return nullptr;
	return m_VertexFormat[formatIndex].String();
}

int CDmeVertexDataBase::FormatCount() const
{
	return m_VertexFormat.Count();
}

CDmAttribute* CDmeVertexDataBase::GetValueAttribute(int field) const
{
	RefreshFieldTable();
	return field >= 0 && field < m_Fields.Count() ? m_Fields[field].m_pValueAttribute : nullptr;
}

CDmAttribute* CDmeVertexDataBase::GetIndexAttribute(int field) const
{
	RefreshFieldTable();
	return field >= 0 && field < m_Fields.Count() ? m_Fields[field].m_pIndexAttribute : nullptr;
}

int CDmeVertexDataBase::GetStandardFieldIndex(StandardVertexField_t field) const
{
	if (field < 0 || field >= VERTEX_FIELD_STANDARD_COUNT)
		return -1;
	RefreshFieldTable();
	return m_StandardFields[field];
}

int CDmeVertexDataBase::VertexCount() const
{
	RefreshFieldTable();
	return m_nVertexCount;
}

// --- Field data ---------------------------------------------------------------------------------------------------

void CDmeVertexDataBase::SetVertexDataCount(int field, int count)
{
	SetArrayCount(GetValueAttribute(field), count);
	if (!IsVertexDeltaData())
		SetArrayCount(GetIndexAttribute(field), count);
}

bool CDmeVertexDataBase::SetVertexData(int field, int first, int count, int valueTypeId, const void* values)
{
	CDmAttribute* attribute = GetValueAttribute(field);
	if (!attribute || first < 0 || count < 0 || (count > 0 && !values) ||
		ValueTypeToArrayType(valueTypeId) != attribute->GetType())
		return false;
	bool written = false;
	DmDispatchValueType(attribute->GetType(), [&]<typename T>() {
		CDmArrayAttributeOp<T> op(attribute);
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
	if (!attribute || !indices || first < 0 || count <= 0 || first + count > attribute->GetArrayCount())
		return;
	CDmArrayAttributeOp<int>(attribute).SetMultiple(first, count, indices);
}

void CDmeVertexDataBase::RemoveAllVertexData(int field)
{
	RemoveAllOf(GetValueAttribute(field));
	if (IsVertexDeltaData())
		RemoveAllOf(GetIndexAttribute(field));
}

void CDmeVertexDataBase::RemoveAllVertexIndices(int field)
{
	RemoveAllOf(GetIndexAttribute(field));
}
