// Construction, the four initialisations, finding and writing the value, and the text face.
#include <mapdoclib/entities/kv3fgdtoolattr.h>

#include <mapdoclib/entities/kv3fgdtoolattrcache.h>

#include "kv3fgdmetadata.h"

#include <gamedata/gamedataclass.h>
#include <gamedata/kv3gamedatatransfer.h>
#include <gamedata/toolattrhost.h>
#include <plinth0/strtools.h>

#include <cstdlib>

CKV3FGDToolAttr::CKV3FGDToolAttr(GameData* gameData, IKV3FGDTargetResolver* resolver, uint32 optionFlags)
	: m_pResolver(resolver), m_pGameData(gameData), m_nOptionFlags(optionFlags)
{
	m_DefaultValue.SetToNull();
}

CKV3FGDToolAttr::~CKV3FGDToolAttr()
{
	// Element attributes and the child cache belong to this attribute. Parents, variable, class
	// and resolver are only pointed to and stay alive.
	for (CKV3FGDToolAttr* element : m_ElementAttributes)
		delete element;
	delete m_pChildCache;
}

void CKV3FGDToolAttr::SetName(const char* name)
{
	m_Name.Set(name ? name : "");
	// The token is made from the stored name, so both must change together.
	m_nNameToken = KV3MemberToken(m_Name.Get());
}

const GameData* CKV3FGDToolAttr::OwnerGameData() const
{
	// The owner class decides when there is one; the game data given to the constructor serves
	// attributes without a class.
	return m_pOwnerClass ? m_pOwnerClass->GetGameData() : m_pGameData;
}

namespace
{
// A range bound is a text (numbers written in metadata count by their text form); what does not parse gives 0.
void ReadRangeBound(const KeyValues3* bound, int32& intOut, float& floatOut)
{
	// A missing bound leaves the range at the value it already had.
	if (!bound)
		return;
	CUtlString text;
	if (bound->IsString())
		text = bound->GetString();
	else if (bound->IsSimpleValue())
		bound->ToUtlString(text);
	// The same text is read twice, so "0.5" gives 0 as the integer bound and 0.5 as the float
	// bound. An array or table leaves the text empty and gives 0 for both.
	intOut = int32(std::strtol(text.Get(), nullptr, 10));
	floatOut = float(std::strtod(text.Get(), nullptr));
}
} // namespace

void CKV3FGDToolAttr::SetDefaultFromEmptyText()
{
	m_DefaultValue.SetToNull();
	// Reads the type record, the depth and the owner's game data, so each initialisation must set
	// these before it calls this.
	SetKV3FromGameDataText(m_DefaultValue, OwnerGameData(), GetTypeRecord(), m_nDepth, "");
}

void CKV3FGDToolAttr::InitFromVariable(CGameDataClass* ownerClass, CGameDataVariable* variable,
	CKV3FGDToolAttr* parentTable)
{
	// Class and variable come first, because converting the default below asks OwnerGameData,
	// which looks at the class.
	m_pOwnerClass = ownerClass;
	m_pVariable = variable;
	SetName(variable->GetName());
	// A legacy default is kept as text and has to be converted by the variable's type; otherwise
	// the default is already a KeyValues3 value and is copied.
	if (variable->IsUsingLegacyDefault())
	{
		CUtlString text;
		variable->GetDefaultValueString(text);
		m_DefaultValue.SetToNull();
		SetKV3FromGameDataText(m_DefaultValue, OwnerGameData(), *variable, m_nDepth, text.Get());
	}
	else
		m_DefaultValue.CopyFrom(variable->GetDefaultKV3());
	m_pParentTable = parentTable;

	const KeyValues3& metadata = variable->GetMetadata();
	ReadRangeBound(kv3fgd::FindMember(metadata, "min"), m_IntRange.m_Min, m_FloatRange.m_Min);
	ReadRangeBound(kv3fgd::FindMember(metadata, "max"), m_IntRange.m_Max, m_FloatRange.m_Max);
}

void CKV3FGDToolAttr::InitDynamic(const char* name, KV3BasicType_t basicType, KV3SubType_t subType,
	CKV3FGDToolAttr* parentTable)
{
	SetName(name);
	m_pParentTable = parentTable;
	m_nBasicType = basicType;
	m_nSubType = subType;
	// The type has to be settled before the default, which is the value of empty text in that
	// type.
	SetOwnTypeFromBasicType(basicType, subType);
	SetDefaultFromEmptyText();
}

void CKV3FGDToolAttr::SetOwnTypeFromBasicType(KV3BasicType_t basicType, KV3SubType_t subType)
{
	// Null and other kinds without a case are treated as strings, as is a string whose subtype is
	// neither a resource name nor an entity name.
	int32 type = GDVT_STRING;
	switch (basicType)
	{
	case KV3_TYPE_BOOL:
		type = GDVT_BOOLEAN;
		break;
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
		type = GDVT_INTEGER;
		break;
	case KV3_TYPE_DOUBLE:
		type = GDVT_FLOAT;
		break;
	case KV3_TYPE_STRING:
		type = subType == KV3_SUBTYPE_RESOURCE_NAME ? GDVT_RESOURCE_NAME
			   : subType == KV3_SUBTYPE_ENTITY_NAME ? GDVT_TARGET_DESTINATION
													 : GDVT_STRING;
		break;
	case KV3_TYPE_ARRAY:
		type = GDVT_ARRAY;
		break;
	case KV3_TYPE_TABLE:
		type = GDVT_STRUCT;
		break;
	default:
		break;
	}
	GameDataFullType fullType;
	fullType.m_eType = type;
	m_OwnType.SetFullType(fullType);
	// The own type describes this value itself, not an array or map around it, so reading starts
	// at its outermost level.
	m_nDepth = 0;
}

void CKV3FGDToolAttr::InitElement(CKV3FGDToolAttr* array, int index)
{
	// An element has its array's name and is found by position. Depth and default are not set
	// here; GetElementAttribute does that right after.
	SetName(array->m_Name.Get());
	m_pOwnerClass = array->m_pOwnerClass;
	m_pVariable = array->m_pVariable;
	m_pParentArray = array;
	m_nElementIndex = index;
}

void CKV3FGDToolAttr::InitMapValue(CKV3FGDToolAttr* map, const char* key)
{
	SetName(key);
	m_pOwnerClass = map->m_pOwnerClass;
	m_pVariable = map->m_pVariable;
	// A value lies one level inside the map's type. The depth must be set before the default,
	// which is converted at that depth.
	m_nDepth = map->m_nDepth + 1;
	m_pParentMap = map;
	SetDefaultFromEmptyText();
}

IKV3FGDValueHandler* CKV3FGDToolAttr::GetValueHandler(const HToolAttrTableInstance& instance) const
{
	return m_pResolver ? m_pResolver->GetValueHandler(instance, const_cast<CKV3FGDToolAttr*>(this)) : nullptr;
}

// Climbs to the root attribute, asks the resolver for the root table and steps down again. For
// element 2 of a member "points", the array attribute finds "points" in the root table and this
// one takes its element 2. A missing link gives null, and nothing is created on the way.
const KeyValues3* CKV3FGDToolAttr::FindValue(const HToolAttrTableInstance& instance, KV3FGDClassInfo_t* classInfo)
{
	if (m_pParentArray)
	{
		const KeyValues3* array = m_pParentArray->FindValue(instance, classInfo);
		if (!array || !array->IsArray() || m_nElementIndex < 0 || m_nElementIndex >= array->GetArrayElementCount())
			return nullptr;
		return const_cast<KeyValues3*>(array)->GetArrayElement(m_nElementIndex);
	}
	const KeyValues3* base = nullptr;
	if (CKV3FGDToolAttr* parent = Parent())
		base = parent->FindValue(instance, classInfo);
	else
	{
		if (!m_pResolver)
			return nullptr;
		base = m_pResolver->GetRootTable(instance, classInfo);
		// Only the root attribute of the chain fills this in, so for nested attributes it tells
		// whether the root member is declared: 1 when the class has a variable of that name, 2
		// when it has not.
		if (classInfo && classInfo->m_pClass)
			classInfo->m_nDeclared = classInfo->m_pClass->FindVariable(m_Name.Get()) ? 1 : 2;
	}
	if (!base)
		return nullptr;
	// An attribute with this option stands for the root table itself and not for a member of it.
	if (m_nOptionFlags & KV3FGD_ATTR_ROOT_TABLE)
		return base;
	return kv3fgd::FindMember(*base, MemberName());
}

const KeyValues3* CKV3FGDToolAttr::GetEffectiveValue(const HToolAttrTableInstance& instance)
{
	const KeyValues3* value = FindValue(instance);
	return value ? value : &m_DefaultValue;
}

// The writing counterpart of FindValue: it climbs the same chain but creates missing members and
// turns a parent of another kind into a table. Null means there is nothing to write to. In either
// case the caller must finish with NotifyValueChanged.
KeyValues3* CKV3FGDToolAttr::GetValueForModify(const HToolAttrTableInstance& instance, uint32 flags)
{
	KeyValues3* value = nullptr;
	if (m_pParentArray)
	{
		KeyValues3* array = m_pParentArray->GetValueForModify(instance, flags);
		// An element past the end of the current array has nothing to write to: the write is refused.
		if (array && array->IsArray() && m_nElementIndex >= 0 && m_nElementIndex < array->GetArrayElementCount())
			value = array->GetArrayElement(m_nElementIndex);
	}
	else if (CKV3FGDToolAttr* parent = Parent())
	{
		KeyValues3* table = parent->GetValueForModify(instance, flags);
		if (table)
		{
			if (!table->IsTable())
				table->ConvertToType(KV3_TYPE_TABLE, KV3_SUBTYPE_UNSPECIFIED);
			value = table->FindOrCreateMember(MemberName());
		}
	}
	else
	{
		// The change begins before the resolver is asked, so it is open even when no table comes
		// back. Since only the root of the chain gets here, one write begins one change, however
		// deeply it is nested.
		instance.BeginValueChange(this, flags);
		KeyValues3* table = m_pResolver ? m_pResolver->GetRootTableForModify(instance, this) : nullptr;
		if (table && !(m_nOptionFlags & KV3FGD_ATTR_ROOT_TABLE))
		{
			if (!table->IsTable())
				table->ConvertToType(KV3_TYPE_TABLE, KV3_SUBTYPE_UNSPECIFIED);
			value = table->FindOrCreateMember(MemberName());
		}
		else
			value = table;
	}
	if (!value)
		return nullptr;

	// The subtype of the default decides what is stored: a fresh or differently typed value is
	// converted first, so that a resource or entity name does not end up as a plain string. Other
	// subtypes leave the value as it is.
	const KV3SubType_t subType = m_DefaultValue.GetSubType();
	switch (subType)
	{
	case KV3_SUBTYPE_RESOURCE:
	case KV3_SUBTYPE_RESOURCE_NAME:
	case KV3_SUBTYPE_LUMIRA:
	case KV3_SUBTYPE_SOUNDEVENT:
	case KV3_SUBTYPE_ENTITY_NAME:
		if (value->GetType() != KV3_TYPE_STRING || value->GetSubType() != subType)
			value->ConvertToType(KV3_TYPE_STRING, subType);
		break;
	case KV3_SUBTYPE_SUBCLASS:
		if (value->GetType() != KV3_TYPE_TABLE || value->GetSubType() != subType)
			value->ConvertToType(KV3_TYPE_TABLE, subType);
		break;
	default:
		break;
	}
	return value;
}

void CKV3FGDToolAttr::NotifyValueChanged(const HToolAttrTableInstance& instance, uint32 flags)
{
	if (m_pParentArray)
		m_pParentArray->NotifyValueChanged(instance, flags);
	else if (CKV3FGDToolAttr* parent = Parent())
		parent->NotifyValueChanged(instance, flags);
	else
	{
		// The handler hears of the new value while the change is still open. Both calls name the
		// root attribute, the same one that GetValueForModify gave to BeginValueChange.
		if (IKV3FGDValueHandler* handler = GetValueHandler(instance))
			handler->OnValueChanged(instance, this);
		instance.EndValueChange(this, flags);
	}
}

// Text face.

bool CKV3FGDToolAttr::SetValueFromString(const HToolAttrTableInstance& instance, const char* text, uint32 flags)
{
	if (IKV3FGDValueHandler* handler = GetValueHandler(instance))
	{
		bool result = false;
		// True from the handler means it has dealt with the write, and result, which may be false,
		// is the answer. No change is begun or announced here then. False means the ordinary write
		// follows.
		if (handler->SetValueFromString(instance, this, text, flags, &result))
			return result;
	}
	KeyValues3* value = GetValueForModify(instance, flags);
	if (!value)
	{
		NotifyValueChanged(instance, flags);
		return false;
	}
	SetKV3FromGameDataText(*value, OwnerGameData(), GetTypeRecord(), m_nDepth, text);
	NotifyValueChanged(instance, flags);
	// True says that there was a value to write to, not how well the text could be read.
	return true;
}

void CKV3FGDToolAttr::GetValueAsString(const HToolAttrTableInstance& instance, CUtlString* out)
{
	if (IKV3FGDValueHandler* handler = GetValueHandler(instance))
		if (handler->GetValueAsString(instance, this, out))
			return;
	// Without a stored value this gives the text of the default.
	GameDataValueToText(*GetEffectiveValue(instance), GetTypeRecord(), m_nDepth, *out);
}

bool CKV3FGDToolAttr::Choices(const HToolAttrTableInstance* instance, CUtlVector<ToolAttrGenericChoice_t>* out,
	bool withAttribute)
{
	if (!m_pVariable)
		return false;
	const KeyValues3& metadata = m_pVariable->GetMetadata();
	const char* callback = kv3fgd::GetText(metadata, "choice_name");
	if (!callback)
		callback = kv3fgd::GetText(metadata, "suggestion_name");
	// A named callback takes precedence over the item set. If it is not registered, or the caller
	// did not allow it, the answer is false and the item set is not tried.
	if (callback)
	{
		const ToolAttrLeafChoiceFn_t& function = FindLeafChoiceFunction(callback);
		if (!function || !withAttribute || !instance)
			return false;
		function(*instance, this, out);
		return true;
	}
	const CGameDataItemSet* items = m_pVariable->GetItemSet();
	if (!items)
		return false;
	out->SetCount(items->Count());
	for (int i = 0; i < items->Count(); ++i)
	{
		const CGameDataItem& item = items->GetItem(i);
		ToolAttrGenericChoice_t& choice = (*out)[i];
		choice = ToolAttrGenericChoice_t();
		choice.m_sValue = item.m_Value;
		choice.m_sLabel = item.m_FriendlyName;
		choice.m_sAuxText = item.m_Description;
		// A flags set keeps its numbers in a separate field from the other item sets.
		choice.m_nNumericValue = items->m_eType == GDVT_FLAGS ? int64(item.m_nFlagValue) : int64(item.m_iValue);
	}
	return true;
}

bool CKV3FGDToolAttr::GetGenericChoices(void* context, const HToolAttrTableInstance& instance,
	CUtlVector<ToolAttrGenericChoice_t>* out)
{
	(void)context;
	return Choices(&instance, out, true);
}

const ToolAttrRange_t<int32>* CKV3FGDToolAttr::GetIntRange()
{
	// Both bounds are needed: a variable with only one gets no range, although InitFromVariable
	// has read that bound.
	return m_pVariable && m_pVariable->HasMinAndMax() ? &m_IntRange : nullptr;
}

const ToolAttrRange_t<float32>* CKV3FGDToolAttr::GetFloatRange()
{
	return m_pVariable && m_pVariable->HasMinAndMax() ? &m_FloatRange : nullptr;
}
