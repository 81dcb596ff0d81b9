// Save and load hooks of a node and their support: tool attributes to temporary element attributes and back, the
// node-data table, the bone pose, the narrowing of children around a save, and the snapshot file.
#include <mapdoclib/nodes/mapnode.h>

#include "mapdoclog.h"
#include "mapnodeattributetable.h"
#include "typecacheddowncast.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmmemoryinfo.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/kv3transfersavestate.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/elementkv3.h>
#include <plinth0/strtools_parse.h>
#include <toolattributes/basetoolattr.h>
#include <toolrenderutils/bonepose.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

namespace
{
// The element attribute type for each plain value kind; -1 for kinds that have none.
int ElementTypeForKind(ToolAttrValueKind_t kind)
{
	switch (kind)
	{
	case TOOLATTR_VALUE_BOOL: return AT_BOOL;
	case TOOLATTR_VALUE_INT: return AT_INT;
	case TOOLATTR_VALUE_UINT64: return AT_UINT64;
	case TOOLATTR_VALUE_FLOAT: return AT_FLOAT;
	case TOOLATTR_VALUE_VECTOR: return AT_VECTOR3;
	case TOOLATTR_VALUE_VECTOR2: return AT_VECTOR2;
	case TOOLATTR_VALUE_VECTOR4: return AT_VECTOR4;
	case TOOLATTR_VALUE_ANGLES: return AT_QANGLE;
	case TOOLATTR_VALUE_COLOR:
	case TOOLATTR_VALUE_COLOR_ALPHA: return AT_COLOR;
	case TOOLATTR_VALUE_STRING: return AT_STRING;
	default: return -1;
	}
}

// The parse flags of the text fallback of a store: a text that does not parse is reported, and a bool also reads the
// words ("true", "yes", "on" ...) that attributes without a typed face show.
constexpr int STORED_TEXT_PARSE_FLAGS = PARSE_REPORT_ERRORS;
constexpr int STORED_BOOL_PARSE_FLAGS = PARSE_REPORT_ERRORS | PARSE_BOOL_WORDS;

int32 ParseStoredInt(const char* t)
{
	return Z_StringToInt32(t, 0, nullptr, nullptr, STORED_TEXT_PARSE_FLAGS);
}
float ParseStoredFloat(const char* t)
{
	return float(Z_StringToFloat64(t, 0.0, nullptr, nullptr, STORED_TEXT_PARSE_FLAGS));
}
bool ParseStoredBool(const char* t)
{
	return Z_StringToBool(t, false, nullptr, nullptr, STORED_BOOL_PARSE_FLAGS);
}
Color ParseStoredColor(const char* t)
{
	return Z_StringToColor(t, Color(), nullptr, nullptr, STORED_TEXT_PARSE_FLAGS);
}
Vector2D ParseStoredVector2D(const char* t)
{
	return Z_StringToVector2D(t, Vector2D(), nullptr, nullptr, STORED_TEXT_PARSE_FLAGS);
}
Vector ParseStoredVector(const char* t)
{
	return Z_StringToVector(t, Vector(), nullptr, nullptr, STORED_TEXT_PARSE_FLAGS);
}
Vector4D ParseStoredVector4D(const char* t)
{
	return Z_StringToVector4D(t, Vector4D(), nullptr, nullptr, STORED_TEXT_PARSE_FLAGS);
}
QAngle ParseStoredQAngle(const char* t)
{
	return Z_StringToQAngle(t, QAngle(), nullptr, nullptr, STORED_TEXT_PARSE_FLAGS);
}
uint64 ParseStoredUint64(const char* t)
{
	return Z_StringToUint64(t, 0, nullptr, nullptr, STORED_TEXT_PARSE_FLAGS);
}

// Colour with alpha is copied like colour: the element type gives both a color attribute.
bool KindMatchesElementType(ToolAttrValueKind_t kind, int elementType)
{
	if (elementType == AT_COLOR)
		return kind == TOOLATTR_VALUE_COLOR || kind == TOOLATTR_VALUE_COLOR_ALPHA;
	return ElementTypeForKind(kind) == elementType;
}

// The two metadata keys every save and load asks of every tool attribute, their member tokens made once: hashing the
// key text on each question was a tenth of the cost of a node's save hooks.
const KV3MemberName_t& SerializationNameKey()
{
	static const KV3MemberName_t s_Key("serialization_name");
	return s_Key;
}

const KV3MemberName_t& SerializationDisabledKey()
{
	static const KV3MemberName_t s_Key("serialization_disabled");
	return s_Key;
}

const char* StoredAttributeName(IBaseToolAttr* attribute, bool useValueName)
{
	KeyValues3* metadata = const_cast<KeyValues3*>(attribute->GetMetadata());
	if (KeyValues3* stored = metadata->FindMemberNoHint(SerializationNameKey()))
	{
		if (stored->IsString())
			return stored->GetString();
	}
	return useValueName ? "value" : attribute->GetName();
}

bool IsSerializationDisabled(IBaseToolAttr* attribute)
{
	KeyValues3* metadata = const_cast<KeyValues3*>(attribute->GetMetadata());
	return metadata->GetMemberBool(SerializationDisabledKey(), false);
}

template <typename T>
bool ReadTypedOrText(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, T* out,
	T (*parse)(const char* text))
{
	if (auto* typed = dynamic_cast<IToolAttr_TypedValue<T>*>(attribute))
	{
		typed->GetValue(instance, out);
		return true;
	}
	if (IToolAttr_Value* value = attribute->AsValue())
	{
		CUtlString text;
		value->GetValueAsString(instance, &text);
		*out = parse(text.Get() ? text.Get() : "");
		return true;
	}
	return false;
}

template <typename T>
void WriteTypedOrText(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, const T& value,
	const char* text)
{
	if (auto* typed = dynamic_cast<IToolAttr_TypedValue<T>*>(attribute))
		typed->SetValue(instance, value, 0);
	else if (IToolAttr_Value* generic = attribute->AsValue())
		generic->SetValueFromString(instance, text, 0);
}

// A fresh element attribute counts as "not yet changed" until a store changes its value, and such attributes are
// left out of the file. A node value equal to the attribute type's zero (an angle of 0, a switch off, an empty
// string) changes nothing, so it would be dropped and load back as the node's default instead. A value the tool
// attribute knows to be its default may stay out: loading gives it back, and files of untouched nodes keep their
// form. The random seed is at its default whatever its value, and a load does not give it back (a new node draws a
// fresh seed), so it is always written.
// zeroIsDefault: the list's answer for a value at the type's zero, -1 before the first question; null when there is
// none to keep.
void MarkWrittenValueSet(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, bool randomSeed,
	CDmAttribute* target, int8* zeroIsDefault = nullptr)
{
	// A store that changed the value has cleared the flag already; only a value equal to the type's zero asks the
	// tool attribute whether it is its default.
	if (!target->IsFlagSet(FATTRIB_NOT_YET_CHANGED))
		return;
	if (randomSeed)
	{
		target->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
		return;
	}
	bool atDefault;
	if (zeroIsDefault && *zeroIsDefault >= 0)
		atDefault = *zeroIsDefault != 0;
	else
	{
		bool known = false;
		atDefault = attribute->IsDefaultValue(instance, &known) && known;
		if (zeroIsDefault)
			*zeroIsDefault = atDefault ? 1 : 0;
	}
	if (!atDefault)
		target->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
}

bool s_bInSaveWalk = false;

// What a save or load asks of a tool attribute apart from its value: the same for every node of a class. The metadata
// look-ups, the interning of the stored name and the cast to the typed interface (a walk over the class hierarchy
// that compares type names) were most of the cost of a node's hooks, so a hook walk over a tree works them out once
// per attribute.
struct StoredAttributePlan_t
{
	bool m_bDisabled = false;
	bool m_bRandomSeed = false;
	// The stored value is the attribute's own (read through m_pTyped) and its default check looks at nothing else: a
	// node whose value is at the type's zero gets the answer the first such node of the walk got.
	bool m_bZeroDefaultKept = false;
	const char* m_pName = nullptr; // the element attribute's name; null or empty: not stored
	CUtlSymbolLarge m_Symbol;      // m_pName interned
	int m_nElementType = -1;       // for a plain value
	IToolAttr_Array* m_pArray = nullptr;
	IToolAttr_Value* m_pValue = nullptr;
	void* m_pTyped = nullptr; // IToolAttr_TypedValue<T> of the element type's T, when the attribute has it
	// An integer stored from a byte value: its text form was made and parsed back on every save and load, for the
	// number the byte already is ("%u" read back whole; a stored number clamped to 0 .. 255 as its parse clamps).
	IToolAttr_TypedValue<uint8>* m_pByte = nullptr;
};

// The symbol of the text a string value stored last under one attribute of a list. Nodes of a class mostly store the
// same text there (an empty group name, a setting's name): interning it again on every node was most of the cost of
// storing it. Texts too long for the record are interned each time.
struct StoredTextSymbol_t
{
	CUtlSymbolLarge Get(const char* text)
	{
		if (m_bKept && std::strcmp(m_szText, text) == 0)
			return m_Symbol;
		const CUtlSymbolLarge symbol = g_pDataModel->GetSymbol(text);
		const size_t length = std::strlen(text);
		m_bKept = length < sizeof(m_szText);
		if (m_bKept)
		{
			std::memcpy(m_szText, text, length + 1);
			m_Symbol = symbol;
		}
		return symbol;
	}

	bool m_bKept = false;
	char m_szText[47];
	CUtlSymbolLarge m_Symbol;
};

template <typename T>
void* TypedInterface(IBaseToolAttr* attribute)
{
	return static_cast<void*>(dynamic_cast<IToolAttr_TypedValue<T>*>(attribute));
}

StoredAttributePlan_t MakeStoredAttributePlan(IBaseToolAttr* attribute, bool useValueName)
{
	StoredAttributePlan_t plan;
	plan.m_bDisabled = IsSerializationDisabled(attribute);
	if (plan.m_bDisabled)
		return plan;
	plan.m_pName = StoredAttributeName(attribute, useValueName);
	if (plan.m_pName && *plan.m_pName)
		plan.m_Symbol = g_pDataModel->GetSymbol(plan.m_pName);
	plan.m_bRandomSeed = IsNodeRandomSeedAttribute(attribute);
	plan.m_pArray = attribute->AsArray();
	plan.m_pValue = attribute->AsValue();
	plan.m_nElementType = ElementTypeForKind(attribute->GetValueKind());
	switch (plan.m_nElementType)
	{
	case AT_INT:
		plan.m_pTyped = TypedInterface<int32>(attribute);
		if (!plan.m_pTyped)
			plan.m_pByte = dynamic_cast<IToolAttr_TypedValue<uint8>*>(attribute);
		break;
	case AT_FLOAT: plan.m_pTyped = TypedInterface<float>(attribute); break;
	case AT_BOOL: plan.m_pTyped = TypedInterface<bool>(attribute); break;
	case AT_COLOR: plan.m_pTyped = TypedInterface<Color>(attribute); break;
	case AT_VECTOR2: plan.m_pTyped = TypedInterface<Vector2D>(attribute); break;
	case AT_VECTOR3: plan.m_pTyped = TypedInterface<Vector>(attribute); break;
	case AT_VECTOR4: plan.m_pTyped = TypedInterface<Vector4D>(attribute); break;
	case AT_QANGLE: plan.m_pTyped = TypedInterface<QAngle>(attribute); break;
	case AT_UINT64: plan.m_pTyped = TypedInterface<uint64>(attribute); break;
	case AT_STRING: plan.m_pTyped = TypedInterface<CUtlString>(attribute); break;
	default: break;
	}
	plan.m_bZeroDefaultKept = plan.m_pTyped && !plan.m_pArray && attribute->IsDefaultFromValueAlone();
	return plan;
}

// A 64-bit filter of names by the hash the symbol table stores with each: a walk over an element's attributes tests
// one bit per attribute, and only a hit compares the name with a list's names.
uint64 NameFilterBit(CUtlSymbolLarge name)
{
	return uint64(1) << (name.GetHash() & 63);
}

// Bit i set when the element has an attribute named names[i] (at most 32 names); filter: the names' filter bits. Only
// an attribute whose bit is in the filter is compared with the names.
uint32 PresentNames(const CDmElement* element, const CUtlSymbolLarge* names, int32 count, uint64 filter)
{
	uint32 present = 0;
	for (const CDmAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		const CUtlSymbolLarge name = attribute->GetNameSymbol();
		if (!(filter & NameFilterBit(name)))
			continue;
		for (int32 i = 0; i < count; ++i)
			present |= name == names[i] ? 1u << i : 0u;
	}
	return present;
}

// The temporaries a save writes beside the tool attributes and a load reads back: the bone arrays and the node data,
// which most nodes do not have. One walk over a node's list tells which of them it has, where a look-up of each name
// hashed the name and walked the whole list. Their names' symbols are made once.
enum TemporaryName_t
{
	TEMPORARY_BONE_NAMES,
	TEMPORARY_BONE_POSITIONS,
	TEMPORARY_BONE_ROTATIONS,
	TEMPORARY_NODE_DATA,
	TEMPORARY_COUNT
};

const CUtlSymbolLarge* TemporaryNames()
{
	static const CUtlSymbolLarge s_Names[TEMPORARY_COUNT] = {g_pDataModel->GetSymbol("boneNames"),
		g_pDataModel->GetSymbol("bonePositions"), g_pDataModel->GetSymbol("boneRotations"),
		g_pDataModel->GetSymbol("nodeData")};
	return s_Names;
}

// Bit i set when the node has the temporary i.
inline uint32 PresentTemporaries(const CDmElement* element)
{
	static const CUtlSymbolLarge* const s_pNames = TemporaryNames();
	static const uint64 s_Filter = NameFilterBit(s_pNames[0]) | NameFilterBit(s_pNames[1]) |
		NameFilterBit(s_pNames[2]) | NameFilterBit(s_pNames[3]);
	return PresentNames(element, s_pNames, TEMPORARY_COUNT, s_Filter);
}

// The most attributes of a list whose element attributes a transfer finds in one walk (a node class table has about
// ten); a longer list looks each up.
constexpr int32 FOUND_IN_ONE_WALK = 64;

// The plans of one attribute list, with what lets a transfer find the list's element attributes in one walk.
struct StoredPlanList_t
{
	const StoredAttributePlan_t* m_pPlans = nullptr;
	StoredTextSymbol_t* m_pTexts = nullptr; // one per plan
	int8* m_pZeroIsDefault = nullptr;       // one per plan: MarkWrittenValueSet's kept answer
	uint64 m_nNameFilter = 0;
	// The stored plans by filter bit: bucket b holds m_pBucketPlans[m_pBucketStart[b] .. m_pBucketStart[b + 1]), in
	// the list's order. An element attribute that passes the filter is compared with its bucket's names only, where
	// it was compared with every name of the list (a mesh node's table has over thirty). Null for a longer list.
	const uint8* m_pBucketStart = nullptr; // 65 entries
	const uint8* m_pBucketPlans = nullptr;
	// Every stored name of the list differs from the others: no attribute of the list writes or removes what another
	// finds, so each finds its own element attribute independently of the others' order.
	bool m_bDistinctNames = false;
	// The attributes a transfer handles (present, not disabled, with a stored name), in the list's order: the others
	// are passed over without their plans being read again on every node. Null: every attribute is looked at.
	const uint8* m_pStored = nullptr;
	int32 m_nStored = 0;
	// No stored attribute of the list is an array: after a save each takes out a plain value or the link of a table
	// of its own.
	bool m_bNoStoredArray = false;
};

StoredPlanList_t DescribePlans(const StoredAttributePlan_t* plans, int32 count)
{
	StoredPlanList_t list;
	list.m_pPlans = plans;
	list.m_bDistinctNames = true;
	for (int32 i = 0; i < count; ++i)
	{
		if (plans[i].m_bDisabled || !plans[i].m_Symbol.IsValid())
			continue;
		list.m_nNameFilter |= NameFilterBit(plans[i].m_Symbol);
		for (int32 j = 0; j < i; ++j)
		{
			if (!plans[j].m_bDisabled && plans[j].m_Symbol == plans[i].m_Symbol)
				list.m_bDistinctNames = false;
		}
	}
	return list;
}

// Fills start (65 entries) and indices (one per stored plan) with the list's plans by filter bit; false for a list
// too long for byte indices.
bool BucketPlansByFilterBit(const StoredAttributePlan_t* plans, int32 count, std::vector<uint8>* start,
	std::vector<uint8>* indices)
{
	if (count > FOUND_IN_ONE_WALK)
		return false;
	const auto stored = [&](int32 i) { return !plans[i].m_bDisabled && plans[i].m_Symbol.IsValid(); };
	start->assign(65, 0);
	for (int32 i = 0; i < count; ++i)
	{
		if (stored(i))
			++(*start)[(plans[i].m_Symbol.GetHash() & 63) + 1];
	}
	for (int b = 0; b < 64; ++b)
		(*start)[b + 1] = uint8((*start)[b + 1] + (*start)[b]);
	indices->assign((*start)[64], 0);
	uint8 next[64];
	std::copy(start->begin(), start->begin() + 64, next);
	for (int32 i = 0; i < count; ++i)
	{
		if (stored(i))
			(*indices)[next[plans[i].m_Symbol.GetHash() & 63]++] = uint8(i);
	}
	return true;
}

// The plans of the attribute lists met during one outermost hook walk. They are kept only for the walk: the lists
// are the node classes' tables, which no hook creates or destroys, while a caller outside a walk may pass attributes
// that do not outlive its call.
class CStoredAttributePlanCache
{
public:
	// By value: a later list's entry may move the entries. entryIndex: where the list's entry is.
	StoredPlanList_t Find(IBaseToolAttr* const* attributes, int32 count, int32* entryIndex = nullptr)
	{
		for (size_t i = 0; i < m_Entries.size(); ++i)
		{
			const Entry_t& entry = m_Entries[i];
			if (entry.m_Attributes.size() == size_t(count) &&
				std::equal(entry.m_Attributes.begin(), entry.m_Attributes.end(), attributes))
			{
				if (entryIndex)
					*entryIndex = int32(i);
				return entry.m_List;
			}
		}
		if (entryIndex)
			*entryIndex = int32(m_Entries.size());
		Entry_t& entry = m_Entries.emplace_back();
		entry.m_Attributes.assign(attributes, attributes + count);
		entry.m_Plans.reserve(size_t(count));
		for (int32 i = 0; i < count; ++i)
			entry.m_Plans.push_back(attributes[i] ? MakeStoredAttributePlan(attributes[i], false) : StoredAttributePlan_t{});
		entry.m_Texts.resize(size_t(count));
		entry.m_ZeroIsDefault.assign(size_t(count), int8(-1));
		entry.m_List = DescribePlans(entry.m_Plans.data(), count);
		entry.m_List.m_pTexts = entry.m_Texts.data();
		entry.m_List.m_pZeroIsDefault = entry.m_ZeroIsDefault.data();
		if (BucketPlansByFilterBit(entry.m_Plans.data(), count, &entry.m_BucketStart, &entry.m_BucketPlans))
		{
			entry.m_List.m_pBucketStart = entry.m_BucketStart.data();
			entry.m_List.m_pBucketPlans = entry.m_BucketPlans.data();
		}
		if (count <= FOUND_IN_ONE_WALK)
		{
			for (int32 i = 0; i < count; ++i)
			{
				const StoredAttributePlan_t& plan = entry.m_Plans[size_t(i)];
				if (attributes[i] && !plan.m_bDisabled && plan.m_pName && *plan.m_pName)
					entry.m_Stored.push_back(uint8(i));
			}
			entry.m_List.m_pStored = entry.m_Stored.data();
			entry.m_List.m_nStored = int32(entry.m_Stored.size());
			entry.m_List.m_bNoStoredArray = std::none_of(entry.m_Stored.begin(), entry.m_Stored.end(),
				[&](uint8 i) { return entry.m_Plans[i].m_pArray != nullptr; });
		}
		return entry.m_List;
	}

	// A node class's tool attribute table is its class chain's static tables (the same list for every node of the
	// class), so within a walk the table and its plans are found once per class: collecting the table and matching it
	// with the lists met cost most of what a node's hook spends outside its values. False when the class is not met
	// yet.
	bool FindForClass(const std::type_info& type, IBaseToolAttr* const** attributes, int32* count,
		StoredPlanList_t* plans) const
	{
		for (const ClassEntry_t& known : m_Classes)
		{
			if (known.m_pType == &type)
			{
				const Entry_t& entry = m_Entries[size_t(known.m_nEntry)];
				*attributes = entry.m_Attributes.data();
				*count = int32(entry.m_Attributes.size());
				*plans = entry.m_List;
				return true;
			}
		}
		return false;
	}
	void RememberClass(const std::type_info& type, int32 entryIndex)
	{
		m_Classes[m_nNextClass] = {&type, entryIndex};
		m_nNextClass = (m_nNextClass + 1) % CLASSES_KEPT;
	}

	// The list a node's hook collects its tool attribute table into, emptied, with the room the last node left in
	// it: lent to one hook at a time (null when lent out).
	CUtlVector<IBaseToolAttr*>* LendTableList()
	{
		if (m_bTableListLent)
			return nullptr;
		m_bTableListLent = true;
		m_TableList.RemoveAll();
		return &m_TableList;
	}
	void ReturnTableList() { m_bTableListLent = false; }
	// The table a node's data is saved into; each save empties it first.
	KeyValues3& NodeDataTable() { return m_NodeData; }
	// The context a node's data is saved through, lent to one save at a time (null when lent out): making one per
	// node cost an allocation and a free of its value stack. A save that leaves anything in it that a new one would
	// not hold (an error, an interface, an option, a value) gives it up for a new one, so every save starts as with
	// its own.
	CKV3TransferSaveContext* LendNodeDataContext()
	{
		if (m_bNodeDataContextLent)
			return nullptr;
		m_bNodeDataContextLent = true;
		return m_pNodeDataContext.get();
	}
	void ReturnNodeDataContext()
	{
		m_bNodeDataContextLent = false;
		if (!KV3SaveContextIsAsNew(*m_pNodeDataContext))
			m_pNodeDataContext = std::make_unique<CKV3TransferSaveContext>();
	}

private:
	struct Entry_t
	{
		std::vector<IBaseToolAttr*> m_Attributes;
		std::vector<StoredAttributePlan_t> m_Plans;
		std::vector<StoredTextSymbol_t> m_Texts;
		std::vector<int8> m_ZeroIsDefault;
		std::vector<uint8> m_BucketStart;
		std::vector<uint8> m_BucketPlans;
		std::vector<uint8> m_Stored;
		StoredPlanList_t m_List;
	};
	std::vector<Entry_t> m_Entries;
	// The classes met last, each with its table's entry; a tree mostly holds nodes of a few classes.
	struct ClassEntry_t
	{
		const std::type_info* m_pType = nullptr;
		int32 m_nEntry = 0;
	};
	static constexpr int32 CLASSES_KEPT = 8;
	ClassEntry_t m_Classes[CLASSES_KEPT];
	int32 m_nNextClass = 0;
	CUtlVector<IBaseToolAttr*> m_TableList;
	bool m_bTableListLent = false;
	KeyValues3 m_NodeData;
	std::unique_ptr<CKV3TransferSaveContext> m_pNodeDataContext = std::make_unique<CKV3TransferSaveContext>();
	bool m_bNodeDataContextLent = false;
};

CStoredAttributePlanCache* s_pPlanCache = nullptr;
} // namespace

CMapNodeHookWalk::CMapNodeHookWalk()
{
	if (!s_pPlanCache)
		m_pOwned = s_pPlanCache = new CStoredAttributePlanCache;
}

CMapNodeHookWalk::~CMapNodeHookWalk()
{
	if (m_pOwned)
	{
		s_pPlanCache = nullptr;
		delete static_cast<CStoredAttributePlanCache*>(m_pOwned);
	}
}

// Tool attributes and element attributes -----------------------------------------------------------------------------------

void CMapNode::CopyToolAttributeToElementAttribute(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute,
	CDmAttribute* target)
{
	const ToolAttrValueKind_t kind = attribute->GetValueKind();
	const int type = target->GetType();
	if (!KindMatchesElementType(kind, type))
		return;
	switch (type)
	{
	case AT_INT:
	{
		int32 v = 0;
		if (ReadTypedOrText<int32>(instance, attribute, &v, &ParseStoredInt))
			target->SetValue<int>(v);
		break;
	}
	case AT_FLOAT:
	{
		float v = 0;
		if (ReadTypedOrText<float>(instance, attribute, &v,
				&ParseStoredFloat))
			target->SetValue<float>(v);
		break;
	}
	case AT_BOOL:
	{
		bool v = false;
		if (ReadTypedOrText<bool>(instance, attribute, &v, &ParseStoredBool))
			target->SetValue<bool>(v);
		break;
	}
	case AT_STRING:
	{
		IToolAttr_Value* value = attribute->AsValue();
		if (!value)
			break;
		CUtlString text;
		value->GetValueAsString(instance, &text);
		target->SetValue(text.Get() ? text.Get() : "");
		break;
	}
	case AT_COLOR:
	{
		Color v;
		if (ReadTypedOrText<Color>(instance, attribute, &v, &ParseStoredColor))
			target->SetValue<Color>(v);
		break;
	}
	case AT_VECTOR2:
	{
		Vector2D v;
		if (ReadTypedOrText<Vector2D>(instance, attribute, &v,
				&ParseStoredVector2D))
			target->SetValue<Vector2D>(v);
		break;
	}
	case AT_VECTOR3:
	{
		Vector v;
		if (ReadTypedOrText<Vector>(instance, attribute, &v, &ParseStoredVector))
			target->SetValue<Vector>(v);
		break;
	}
	case AT_VECTOR4:
	{
		Vector4D v;
		if (ReadTypedOrText<Vector4D>(instance, attribute, &v,
				&ParseStoredVector4D))
			target->SetValue<Vector4D>(v);
		break;
	}
	case AT_QANGLE:
	{
		QAngle v;
		if (ReadTypedOrText<QAngle>(instance, attribute, &v, &ParseStoredQAngle))
			target->SetValue<QAngle>(v);
		break;
	}
	case AT_UINT64:
	{
		uint64 v = 0;
		if (ReadTypedOrText<uint64>(instance, attribute, &v, &ParseStoredUint64))
			target->SetValue<uint64>(v);
		break;
	}
	default: break;
	}
}

void CMapNode::CopyElementAttributeToToolAttribute(CDmAttribute* source, const HToolAttrTableInstance& instance,
	IBaseToolAttr* attribute)
{
	const ToolAttrValueKind_t kind = attribute->GetValueKind();
	const int type = source->GetType();
	if (!KindMatchesElementType(kind, type))
		return;
	char text[160];
	switch (type)
	{
	case AT_INT:
	{
		const int v = source->GetValue<int>();
		std::snprintf(text, sizeof(text), "%d", v);
		WriteTypedOrText<int32>(instance, attribute, v, text);
		break;
	}
	case AT_FLOAT:
	{
		const float v = source->GetValue<float>();
		std::snprintf(text, sizeof(text), "%g", v);
		WriteTypedOrText<float>(instance, attribute, v, text);
		break;
	}
	case AT_BOOL:
	{
		const bool v = source->GetValue<bool>();
		WriteTypedOrText<bool>(instance, attribute, v, v ? "1" : "0");
		break;
	}
	case AT_STRING:
	{
		const char* v = source->GetStringValue();
		WriteTypedOrText<CUtlString>(instance, attribute, CUtlString(v ? v : ""), v ? v : "");
		break;
	}
	case AT_COLOR:
	{
		const Color v = source->GetValue<Color>();
		std::snprintf(text, sizeof(text), "%d %d %d %d", v.r(), v.g(), v.b(), v.a());
		WriteTypedOrText<Color>(instance, attribute, v, text);
		break;
	}
	case AT_VECTOR2:
	{
		const Vector2D v = source->GetValue<Vector2D>();
		std::snprintf(text, sizeof(text), "%g %g", v.x, v.y);
		WriteTypedOrText<Vector2D>(instance, attribute, v, text);
		break;
	}
	case AT_VECTOR3:
	{
		const Vector v = source->GetValue<Vector>();
		std::snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
		WriteTypedOrText<Vector>(instance, attribute, v, text);
		break;
	}
	case AT_VECTOR4:
	{
		const Vector4D v = source->GetValue<Vector4D>();
		std::snprintf(text, sizeof(text), "%g %g %g %g", v.x, v.y, v.z, v.w);
		WriteTypedOrText<Vector4D>(instance, attribute, v, text);
		break;
	}
	case AT_QANGLE:
	{
		const QAngle v = source->GetValue<QAngle>();
		std::snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
		WriteTypedOrText<QAngle>(instance, attribute, v, text);
		break;
	}
	case AT_UINT64:
	{
		const uint64 v = source->GetValue<uint64>();
		std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(v));
		WriteTypedOrText<uint64>(instance, attribute, v, text);
		break;
	}
	default: break;
	}
}

namespace
{
// CopyToolAttributeToElementAttribute and CopyElementAttributeToToolAttribute with the attribute's plan: the same
// values and the same text fallbacks, without asking for the typed interface again.
template <typename T>
bool ReadPlanned(const HToolAttrTableInstance& instance, const StoredAttributePlan_t& plan, T* out,
	T (*parse)(const char* text))
{
	if (plan.m_pTyped)
	{
		static_cast<IToolAttr_TypedValue<T>*>(plan.m_pTyped)->GetValue(instance, out);
		return true;
	}
	if (plan.m_pValue)
	{
		CUtlString text;
		plan.m_pValue->GetValueAsString(instance, &text);
		*out = parse(text.Get() ? text.Get() : "");
		return true;
	}
	return false;
}

template <typename T>
void StorePlannedValue(CDmAttribute* target, const HToolAttrTableInstance& instance, const StoredAttributePlan_t& plan,
	T (*parse)(const char* text))
{
	T v{};
	if (ReadPlanned<T>(instance, plan, &v, parse))
		target->SetValue<T>(v);
}

// The caller has matched the element attribute's type with the plan's, which the plan took from the attribute's kind:
// the kind needs no second question.
void CopyPlannedValueToElement(const HToolAttrTableInstance& instance, const StoredAttributePlan_t& plan,
	StoredTextSymbol_t* textSymbol, CDmAttribute* target)
{
	switch (target->GetType())
	{
	case AT_INT:
		if (plan.m_pByte)
		{
			uint8 v = 0;
			plan.m_pByte->GetValue(instance, &v);
			target->SetValue<int>(int32(v));
			break;
		}
		StorePlannedValue<int32>(target, instance, plan, &ParseStoredInt);
		break;
	case AT_FLOAT:
		StorePlannedValue<float>(target, instance, plan, &ParseStoredFloat);
		break;
	case AT_BOOL: StorePlannedValue<bool>(target, instance, plan, &ParseStoredBool); break;
	case AT_STRING:
	{
		if (!plan.m_pValue)
			break;
		// What SetValue with the text does, with the symbol the list kept when the text is the one before.
		const auto store = [target, textSymbol](const char* value) {
			if (!value)
				value = "";
			if (textSymbol)
				target->SetValue<CUtlSymbolLarge>(textSymbol->Get(value));
			else
				target->SetValue(value);
		};
		// The owner's own text when it can be read in place: a copy of it was an allocation and a free per node. The
		// copy's string is made only when it is needed, so the text read in place has no destructor to run.
		const char* value = nullptr;
		if (plan.m_pValue->PeekValueText(instance, &value))
		{
			store(value);
			break;
		}
		CUtlString text;
		plan.m_pValue->GetValueAsString(instance, &text);
		store(text.Get());
		break;
	}
	case AT_COLOR:
		StorePlannedValue<Color>(target, instance, plan, &ParseStoredColor);
		break;
	case AT_VECTOR2:
		StorePlannedValue<Vector2D>(target, instance, plan, &ParseStoredVector2D);
		break;
	case AT_VECTOR3:
		StorePlannedValue<Vector>(target, instance, plan, &ParseStoredVector);
		break;
	case AT_VECTOR4:
		StorePlannedValue<Vector4D>(target, instance, plan, &ParseStoredVector4D);
		break;
	case AT_QANGLE:
		StorePlannedValue<QAngle>(target, instance, plan, &ParseStoredQAngle);
		break;
	case AT_UINT64:
		StorePlannedValue<uint64>(target, instance, plan, &ParseStoredUint64);
		break;
	default: break;
	}
}

// The text form is made only for an attribute without the typed interface: formatting every value was most of what
// reading a node's stored values back cost after a load.
template <typename T, typename Format_t>
void WritePlanned(const HToolAttrTableInstance& instance, const StoredAttributePlan_t& plan, const T& value,
	const Format_t& format)
{
	if (plan.m_pTyped)
		static_cast<IToolAttr_TypedValue<T>*>(plan.m_pTyped)->SetValue(instance, value, 0);
	else if (plan.m_pValue)
	{
		char text[160];
		plan.m_pValue->SetValueFromString(instance, format(text, sizeof(text)), 0);
	}
}

void CopyElementValueToPlanned(CDmAttribute* source, const HToolAttrTableInstance& instance,
	const StoredAttributePlan_t& plan)
{
	switch (source->GetType())
	{
	case AT_INT:
	{
		const int v = source->GetValue<int>();
		if (!plan.m_pTyped && plan.m_pByte)
		{
			plan.m_pByte->SetValue(instance, uint8(v < 0 ? 0 : v > 255 ? 255 : v), 0);
			break;
		}
		WritePlanned<int32>(instance, plan, v, [v](char* text, size_t size) {
			std::snprintf(text, size, "%d", v);
			return text;
		});
		break;
	}
	case AT_FLOAT:
	{
		const float v = source->GetValue<float>();
		WritePlanned<float>(instance, plan, v, [v](char* text, size_t size) {
			std::snprintf(text, size, "%g", v);
			return text;
		});
		break;
	}
	case AT_BOOL:
	{
		const bool v = source->GetValue<bool>();
		WritePlanned<bool>(instance, plan, v, [v](char*, size_t) { return v ? "1" : "0"; });
		break;
	}
	case AT_STRING:
	{
		const char* v = source->GetStringValue();
		const char* text = v ? v : "";
		if (plan.m_pTyped)
			static_cast<IToolAttr_TypedValue<CUtlString>*>(plan.m_pTyped)->SetValue(instance, CUtlString(text), 0);
		else if (plan.m_pValue)
			plan.m_pValue->SetValueFromString(instance, text, 0);
		break;
	}
	case AT_COLOR:
	{
		const Color v = source->GetValue<Color>();
		WritePlanned<Color>(instance, plan, v, [&v](char* text, size_t size) {
			std::snprintf(text, size, "%d %d %d %d", v.r(), v.g(), v.b(), v.a());
			return text;
		});
		break;
	}
	case AT_VECTOR2:
	{
		const Vector2D v = source->GetValue<Vector2D>();
		WritePlanned<Vector2D>(instance, plan, v, [&v](char* text, size_t size) {
			std::snprintf(text, size, "%g %g", v.x, v.y);
			return text;
		});
		break;
	}
	case AT_VECTOR3:
	{
		const Vector v = source->GetValue<Vector>();
		WritePlanned<Vector>(instance, plan, v, [&v](char* text, size_t size) {
			std::snprintf(text, size, "%g %g %g", v.x, v.y, v.z);
			return text;
		});
		break;
	}
	case AT_VECTOR4:
	{
		const Vector4D v = source->GetValue<Vector4D>();
		WritePlanned<Vector4D>(instance, plan, v, [&v](char* text, size_t size) {
			std::snprintf(text, size, "%g %g %g %g", v.x, v.y, v.z, v.w);
			return text;
		});
		break;
	}
	case AT_QANGLE:
	{
		const QAngle v = source->GetValue<QAngle>();
		WritePlanned<QAngle>(instance, plan, v, [&v](char* text, size_t size) {
			std::snprintf(text, size, "%g %g %g", v.x, v.y, v.z);
			return text;
		});
		break;
	}
	case AT_UINT64:
	{
		const uint64 v = source->GetValue<uint64>();
		WritePlanned<uint64>(instance, plan, v, [v](char* text, size_t size) {
			std::snprintf(text, size, "%llu", static_cast<unsigned long long>(v));
			return text;
		});
		break;
	}
	default: break;
	}
}

// Stored values are kept in elements of the plain type: the save makes no other kind for them.
bool IsStoredValueElement(const CDmElement* element)
{
	return element && element->GetType() == CDmElement::GetStaticTypeSymbol();
}

// Destroys an element that held stored values (tool attributes, node data), with the stored-value elements it reaches,
// as the save made them. A file may make such an element reach map nodes (even the node being read, or its world) or
// other elements of the document (its root, a selection set, another node's plug list); those are not stored values,
// so the walk neither enters nor destroys them.
void DestroyStoredValueTree(CDmElement* root)
{
	if (!IsStoredValueElement(root))
		return;
	CUtlVector<DmElementHandle_t> handles;
	CDmElementHandleSet visited;
	handles.AddToTail(root->GetHandle());
	visited.Insert(root->GetHandle());
	for (int i = 0; i < handles.Count(); ++i)
	{
		CDmElement* element = g_pDataModel->GetElement(handles[i]);
		if (!element)
			continue;
		element->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t h) {
			CDmElement* reached = g_pDataModel->GetElement(h);
			if (IsStoredValueElement(reached) && visited.Insert(h))
				handles.AddToTail(h);
		});
	}
	for (int i = 0; i < handles.Count(); ++i)
		g_pDataModel->DestroyElement(handles[i]);
}
} // namespace


static void TransferPlannedToolAttributes(int32 mode, CDmElement* element, bool useValueName,
	const HToolAttrTableInstance& instance, IBaseToolAttr* const* attributes, int32 count,
	const StoredPlanList_t* planList);

void CMapNode::TransferToolAttributesToElement(int32 mode, CDmElement* element, bool useValueName,
	const HToolAttrTableInstance& instance, IBaseToolAttr* const* attributes, int32 count)
{
	TransferPlannedToolAttributes(mode, element, useValueName, instance, attributes, count, nullptr);
}

namespace
{
// found[i]: the first element attribute named by list i's stored name, or null. A look-up per name walked the whole
// attribute list of the node for each name it does not have (most of them, before a save).
void FindStoredAttributes(const CDmElement* element, const StoredPlanList_t& list, int32 count, CDmAttribute** found)
{
	std::fill(found, found + count, nullptr);
	for (CDmAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		const CUtlSymbolLarge name = attribute->GetNameSymbol();
		if (!(list.m_nNameFilter & NameFilterBit(name)))
			continue;
		if (list.m_pBucketStart)
		{
			const uint32 bucket = name.GetHash() & 63;
			for (uint32 k = list.m_pBucketStart[bucket]; k < list.m_pBucketStart[bucket + 1]; ++k)
			{
				const uint8 i = list.m_pBucketPlans[k];
				if (list.m_pPlans[i].m_Symbol == name && !found[i])
					found[i] = attribute;
			}
			continue;
		}
		for (int32 i = 0; i < count; ++i)
		{
			if (list.m_pPlans[i].m_Symbol == name && !list.m_pPlans[i].m_bDisabled && !found[i])
				found[i] = attribute;
		}
	}
}

// The stored plain values of a list, removed last first: a save adds each at the head of the element's list, so the
// last is found first and unlinked without a walk. Removing them in the list's order walked past all that followed.
void RemoveStoredPlainValues(CDmElement* element, const StoredAttributePlan_t* plans, const bool* plain, int32 count)
{
	for (int32 a = count - 1; a >= 0; --a)
	{
		if (!plain[a])
			continue;
		const CUtlSymbolLarge name = plans[a].m_Symbol;
		CDmAttribute* head = element->FirstAttribute();
		element->RemoveAttributeByPtr(head && head->GetNameSymbol() == name ? head : element->FindAttribute(name));
	}
}

// The kinds of tool attribute a node class table rarely has (a table of its own, an array) go out of line: the loop
// over a table's plain values then keeps more of its state in registers, where one body for every kind reloaded it
// from the stack for every attribute.

// A tool attribute with a table of its own: an element of its own under the stored name, made before a save and
// read back (on load) and removed after.
[[gnu::noinline]] void TransferSubTable(int32 mode, CDmElement* element, bool useValueName, IBaseToolAttr* attribute,
	const char* name, const HToolAttrTableInstance& sub)
{
	CUtlVector<IBaseToolAttr*> subAttributes;
	sub.m_pTable->GetAttributes(sub, &subAttributes);
	if (mode == 0)
	{
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", name, element->GetFileId());
		element->RemoveAttribute(name);
		if (CDmAttribute* link = element->CreateAttribute(name, AT_ELEMENT))
			link->SetValue<DmElementHandle_t>(h);
		CMapNode::TransferToolAttributesToElement(0, g_pDataModel->GetElement(h), false, sub, subAttributes.Base(),
			subAttributes.Count());
		return;
	}
	const char* linkName = name;
	CDmAttribute* link = element->FindAttribute(linkName);
	if ((!link || link->GetType() != AT_ELEMENT || !link->GetValueElement()) && useValueName)
	{
		linkName = attribute->GetName();
		link = element->FindAttribute(linkName);
	}
	CDmElement* subElement = link && link->GetType() == AT_ELEMENT ? link->GetValueElement() : nullptr;
	if (mode == 1 && subElement)
		CMapNode::TransferToolAttributesToElement(1, subElement, false, sub, subAttributes.Base(), subAttributes.Count());
	if (subElement)
		DestroyStoredValueTree(subElement);
	// The attribute that pointed at the destroyed element goes too, so no dangling link is left.
	if (link)
		element->RemoveAttributeByPtr(link);
}

// An array tool attribute: an element array of one element per entry, each holding the entry's value. target: the
// element attribute of the stored name, found beforehand (mode 0 with found set only).
[[gnu::noinline]] void TransferArray(int32 mode, CDmElement* element, const HToolAttrTableInstance& instance,
	IBaseToolAttr* attribute, const StoredAttributePlan_t& plan, bool found, CDmAttribute* target)
{
	IToolAttr_Array* array = plan.m_pArray;
	const char* name = plan.m_pName;
	if (mode == 0)
	{
		const int32 n = array->GetCount(instance);
		if (!found)
			target = element->FindAttribute(name);
		if (target && target->GetType() != AT_ELEMENT_ARRAY)
			return;
		if (!target)
			target = element->CreateAttribute(name, AT_ELEMENT_ARRAY);
		if (!target)
			return;
		CDmArrayRef<DmElementHandle_t> entries(target);
		entries.SetCount(n);
		MarkWrittenValueSet(instance, attribute, plan.m_bRandomSeed, target);
		for (int32 i = 0; i < n; ++i)
		{
			IBaseToolAttr* entry = array->GetElementAttribute(instance, i);
			char entryName[32];
			std::snprintf(entryName, sizeof(entryName), "arrayElement_%i", i);
			const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", entryName, element->GetFileId());
			entries.Set(i, h);
			if (entry)
				CMapNode::TransferToolAttributesToElement(0, g_pDataModel->GetElement(h), true, instance, &entry, 1);
		}
		return;
	}
	CDmAttribute* source = element->FindAttribute(name);
	if (!source || source->GetType() != AT_ELEMENT_ARRAY)
		return;
	CUtlVector<DmElementHandle_t> handles;
	handles.AddVectorToTail(source->ArrayStorage<DmElementHandle_t>());
	for (int32 i = 0; i < handles.Count(); ++i)
	{
		CDmElement* entryElement = g_pDataModel->GetElement(handles[i]);
		if (mode == 1 && entryElement)
		{
			IBaseToolAttr* entry = i < array->GetCount(instance) ? array->GetElementAttribute(instance, i)
																 : array->InsertElement(instance, array->GetCount(instance));
			if (entry)
				CMapNode::TransferToolAttributesToElement(1, entryElement, true, instance, &entry, 1);
		}
		if (entryElement)
			DestroyStoredValueTree(entryElement);
	}
	element->RemoveAttributeByPtr(source);
}

// After a save, the stored values of a list without arrays (stored by their own names, not as "value"), with what
// the loop over the list does for each: a plain value's attribute goes (last first, as RemoveStoredPlainValues takes
// them), and the link of a table of its own goes with the table's element. Only an element link can be a table's, so only for one of those is the tool attribute
// asked whether it has a table: for any other attribute under the name the table's removal takes out just that
// attribute, as the plain value's removal does. The links go after the plain values, in the list's order, as the loop
// meets them. (Without undo recording: the order in which attributes leave the list then changes nothing.)
void RemoveStoredValuesAfterSave(CDmElement* element, const HToolAttrTableInstance& instance,
	IBaseToolAttr* const* attributes, const StoredPlanList_t& list)
{
	uint8 links[FOUND_IN_ONE_WALK];
	int32 linkCount = 0;
	for (int32 k = list.m_nStored - 1; k >= 0; --k)
	{
		const uint8 a = list.m_pStored[k];
		const CUtlSymbolLarge name = list.m_pPlans[a].m_Symbol;
		CDmAttribute* head = element->FirstAttribute();
		CDmAttribute* stored = head && head->GetNameSymbol() == name ? head : element->FindAttribute(name);
		if (stored && stored->GetType() == AT_ELEMENT)
			links[linkCount++] = a;
		else
			element->RemoveAttributeByPtr(stored);
	}
	for (int32 k = linkCount - 1; k >= 0; --k)
	{
		const uint8 a = links[k];
		const StoredAttributePlan_t& plan = list.m_pPlans[a];
		const HToolAttrTableInstance sub = attributes[a]->GetSubTableInstance(instance);
		if (sub.IsValid())
			TransferSubTable(2, element, false, attributes[a], plan.m_pName, sub);
		else
			element->RemoveAttributeByPtr(element->FindAttribute(plan.m_Symbol));
	}
}

// Before a save: the plain value into the element attribute of its stored name (made when missing; one of another
// type is left as it is). target: that attribute, found beforehand (found set only); textSymbol, zeroIsDefault: the
// list's records for this attribute, null without a list.
void StorePlainValue(CDmElement* element, const HToolAttrTableInstance& instance,
	IBaseToolAttr* attribute, const StoredAttributePlan_t& plan, StoredTextSymbol_t* textSymbol, int8* zeroIsDefault,
	bool found, CDmAttribute* target)
{
	const int type = plan.m_nElementType;
	if (!found)
		target = element->FindAttribute(plan.m_Symbol);
	if (target && target->GetType() != type)
		return;
	if (!target)
		target = element->CreateAttribute(plan.m_Symbol, type);
	if (!target)
		return;
	CopyPlannedValueToElement(instance, plan, textSymbol, target);
	MarkWrittenValueSet(instance, attribute, plan.m_bRandomSeed, target, plan.m_bZeroDefaultKept ? zeroIsDefault : nullptr);
}

// On load: the stored value (source: the element attribute of the plan's name, or null) read into the tool attribute,
// and the element attribute removed. watchList: whether the caller needs to know that the tool attribute's write
// changed the element's list; false when it did. (One body for both, so the value's copy stays in line.)
bool LoadPlainValue(CDmElement* element, const HToolAttrTableInstance& instance, const StoredAttributePlan_t& plan,
	CDmAttribute* source, bool watchList)
{
	if (!source)
		return true;
	const int type = plan.m_nElementType;
	bool listKept = true;
	if (type >= 0 && source->GetType() == type)
	{
		const uint64 stamp = watchList ? element->GetAttributeListStamp() : 0;
		CopyElementValueToPlanned(source, instance, plan);
		listKept = !watchList || element->GetAttributeListStamp() == stamp;
	}
	// A stored value of another type is not read, but it goes too: left behind it would keep the node's own value out
	// of the next save and be written again in its place. Only names this transfer writes (a kind with an element
	// type) are ours, and member storage never is.
	if (type >= 0 && !source->IsFlagSet(FATTRIB_EXTERNAL))
		element->RemoveAttributeByPtr(source);
	return listKept;
}
} // namespace

// planList: one plan per attribute, or null to work them out here.
// One body per mode: the mode's tests fold away, and the loop over a table keeps more of its state in registers.
template <int32 Mode>
static void TransferPlannedInMode(CDmElement* element, bool useValueName, const HToolAttrTableInstance& instance,
	IBaseToolAttr* const* attributes, int32 count, const StoredPlanList_t* planList)
{
	constexpr int32 mode = Mode;
	const StoredAttributePlan_t* plans = planList ? planList->m_pPlans : nullptr;
	// With distinct names no attribute of the list finds what another writes or removes: before a save one walk finds
	// them all (reading a tool attribute's value adds or removes no element attribute), and after it the plain values
	// go in any order once no undo records the order (the element's list ends the same).
	const bool distinct = planList && planList->m_bDistinctNames && count <= FOUND_IN_ONE_WALK;
	CDmAttribute* found[FOUND_IN_ONE_WALK];
	const bool foundInOneWalk = distinct && mode == 0;
	// After a load the same walk finds the values to read back (a look-up per name walked the list for each name the
	// file did not write, most of them), while the list changes only as the transfer itself changes it: each read
	// value's removal takes out that attribute alone when no undo records it, and a tool attribute's write that
	// changes the list (its stamp tells) or a table or array of its own sends the rest to a look-up of their own.
	bool foundForLoad = distinct && mode == 1 && !g_pDataModel->IsUndoEnabledForElement(element);
	if (foundInOneWalk || foundForLoad)
		FindStoredAttributes(element, *planList, count, found);
	bool plainLater[FOUND_IN_ONE_WALK];
	const bool removePlainLater = distinct && mode == 2 && !g_pDataModel->IsUndoEnabledForElement(element);
	if (removePlainLater && !useValueName && planList->m_bNoStoredArray && planList->m_pStored)
		return RemoveStoredValuesAfterSave(element, instance, attributes, *planList);
	if (removePlainLater)
		std::fill(plainLater, plainLater + count, false);
	// The list's records, read once here rather than again for every value after each call out.
	StoredTextSymbol_t* const texts = planList ? planList->m_pTexts : nullptr;
	int8* const zeroIsDefault = planList ? planList->m_pZeroIsDefault : nullptr;
	// With the list's stored attributes at hand only those are visited; else every attribute is looked at.
	const uint8* const stored = planList ? planList->m_pStored : nullptr;
	const int32 steps = stored ? planList->m_nStored : count;
	StoredAttributePlan_t ownPlan;
	for (int32 k = 0; k < steps; ++k)
	{
		const int32 a = stored ? stored[k] : k;
		IBaseToolAttr* attribute = attributes[a];
		if (!stored)
		{
			if (!attribute)
				continue;
			if (!plans)
				ownPlan = MakeStoredAttributePlan(attribute, useValueName);
		}
		const StoredAttributePlan_t& plan = plans ? plans[a] : ownPlan;
		if (!stored && (plan.m_bDisabled || !plan.m_pName || !*plan.m_pName))
			continue;
		const char* name = plan.m_pName;

		const HToolAttrTableInstance sub = attribute->GetSubTableInstance(instance);
		if (sub.IsValid())
		{
			TransferSubTable(mode, element, useValueName, attribute, name, sub);
			foundForLoad = false;
		}
		else if (plan.m_pArray)
		{
			TransferArray(mode, element, instance, attribute, plan, foundInOneWalk, foundInOneWalk ? found[a] : nullptr);
			foundForLoad = false;
		}
		else if (mode == 0)
		{
			if (plan.m_nElementType >= 0)
				StorePlainValue(element, instance, attribute, plan, texts ? &texts[a] : nullptr,
					zeroIsDefault ? &zeroIsDefault[a] : nullptr, foundInOneWalk, foundInOneWalk ? found[a] : nullptr);
		}
		else if (mode == 1)
		{
			CDmAttribute* source = foundForLoad ? found[a] : element->FindAttribute(plan.m_Symbol);
			foundForLoad = LoadPlainValue(element, instance, plan, source, foundForLoad) && foundForLoad;
		}
		else if (removePlainLater)
			plainLater[a] = true;
		else
			element->RemoveAttributeByPtr(element->FindAttribute(plan.m_Symbol));
	}
	if (removePlainLater)
		RemoveStoredPlainValues(element, plans, plainLater, count);
}

static void TransferPlannedToolAttributes(int32 mode, CDmElement* element, bool useValueName,
	const HToolAttrTableInstance& instance, IBaseToolAttr* const* attributes, int32 count,
	const StoredPlanList_t* planList)
{
	if (!element || count <= 0)
		return;
	switch (mode)
	{
	case 0: TransferPlannedInMode<0>(element, useValueName, instance, attributes, count, planList); break;
	case 1: TransferPlannedInMode<1>(element, useValueName, instance, attributes, count, planList); break;
	default: TransferPlannedInMode<2>(element, useValueName, instance, attributes, count, planList); break;
	}
}

// Node data, bone pose and element-valued attributes --------------------------------------------------------------------------

void CMapNode::SaveNodeDataKV3(CKV3TransferSaveContext* context)
{
	if (!m_pMarkupAttributes || m_pMarkupAttributes->GetMemberCount() == 0)
		return;
	KeyValues3* table = context->GetCurrentValue();
	if (!table)
		return;
	KeyValues3* member = table->FindMemberNoHint("markupAttributes");
	if (member)
		ReportTransferError(context, "Double-save to Member '%s'", "markupAttributes");
	else
		member = table->FindOrCreateMember("markupAttributes");
	member->CopyFrom(*m_pMarkupAttributes);
	if (!member->IsTable())
		member->SetToEmptyTable();
}

void CMapNode::LoadNodeDataKV3(CKV3TransferLoadContext* context)
{
	KeyValues3* value = context->GetCurrentValue();
	if (!m_pMarkupAttributes)
		m_pMarkupAttributes = new KeyValues3;
	m_pMarkupAttributes->SetToEmptyTable();
	if (!value || value->IsNull())
		return;
	if (!value->IsTable())
	{
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value->GetType()));
		return;
	}
	if (KeyValues3* member = value->FindMemberNoHint("markupAttributes"))
	{
		if (member->IsTable())
			m_pMarkupAttributes->CopyFrom(*member);
	}
}

void CMapNode::SaveNodeDataToElement()
{
	// Inside a hook walk every node fills the walk's table, emptied first, instead of making and freeing its own.
	const auto saveInto = [this](KeyValues3& value, CKV3TransferSaveContext& context) {
		value.SetToEmptyTable();
		context.PushValue(&value);
		if (context.GetDepth() >= 64)
			ReportTransferError(&context, "Stack depth limit hit (%d)", context.GetDepth());
		else
			SaveNodeDataKV3(&context);
		context.PopValue();
		if (value.IsTable() && value.GetMemberCount() > 0)
			CopyKV3ToDmAttribute(&value, "nodeData", this);
	};
	if (s_pPlanCache)
	{
		if (CKV3TransferSaveContext* lent = s_pPlanCache->LendNodeDataContext())
		{
			saveInto(s_pPlanCache->NodeDataTable(), *lent);
			s_pPlanCache->ReturnNodeDataContext();
			return;
		}
		CKV3TransferSaveContext context;
		saveInto(s_pPlanCache->NodeDataTable(), context);
	}
	else
	{
		KeyValues3 own;
		CKV3TransferSaveContext context;
		saveInto(own, context);
	}
}

void CMapNode::SaveBonePoseToElement()
{
	if (!m_pBonePose)
		return;
	auto getOrAdd = [this](const char* name, int type) -> CDmAttribute* {
		CDmAttribute* a = CDmElement::FindAttribute(name);
		if (!a)
			return CreateAttribute(name, type);
		return a->GetType() == type ? a : nullptr;
	};
	CDmAttribute* names = getOrAdd("boneNames", AT_STRING_ARRAY);
	CDmAttribute* positions = getOrAdd("bonePositions", AT_VECTOR3_ARRAY);
	CDmAttribute* rotations = getOrAdd("boneRotations", AT_QUATERNION_ARRAY);
	const int count = m_pBonePose->GetBoneCount();
	CDmArrayRef<CUtlSymbolLarge> nameArray(names);
	CDmArrayRef<Vector> positionArray(positions);
	CDmArrayRef<QuaternionStorage> rotationArray(rotations);
	nameArray.SetCount(count);
	positionArray.SetCount(count);
	rotationArray.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		const BoneTransform_t& t = m_pBonePose->GetBoneTransform(i);
		nameArray.Set(i, g_pDataModel->GetSymbol(m_pBonePose->GetBoneName(i)));
		positionArray.Set(i, Vector(t.m_Values[0], t.m_Values[1], t.m_Values[2]));
		QuaternionStorage q;
		q.x = t.m_Values[4];
		q.y = t.m_Values[5];
		q.z = t.m_Values[6];
		q.w = t.m_Values[7];
		rotationArray.Set(i, q);
	}
}

namespace
{
// A damaged file's bone values would reach every matrix built from the pose: a position component that is no finite
// number reads as 0, and a rotation with such a component, or zero in every component (it turns nothing and collapses
// the bone's axes), reads as the identity. Each names the node and the bone; every other value loads bit for bit.
void ReadFiniteBonePosition(const CMapNode* node, const char* bone, const Vector& stored, float* out)
{
	bool finite = true;
	for (int k = 0; k < 3; ++k)
	{
		out[k] = std::isfinite(stored[k]) ? stored[k] : 0.0f;
		finite = finite && std::isfinite(stored[k]);
	}
	if (!finite)
		Log_Warning(GetMapDocLogChannel(),
			"Node \"%s\" (%s): bone \"%s\" position %g %g %g is no finite number; it reads as %g %g %g\n", node->GetName(),
			node->GetMapClassName(), bone, double(stored.x), double(stored.y), double(stored.z), double(out[0]),
			double(out[1]), double(out[2]));
}

void ReadBoneRotation(const CMapNode* node, const char* bone, const QuaternionStorage& stored, float* out)
{
	const float q[4] = {stored.x, stored.y, stored.z, stored.w};
	const bool finite = std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]) && std::isfinite(q[3]);
	const bool zero = q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f;
	if (finite && !zero)
	{
		std::memcpy(out, q, sizeof(q));
		return;
	}
	out[0] = out[1] = out[2] = 0.0f;
	out[3] = 1.0f;
	Log_Warning(GetMapDocLogChannel(), "Node \"%s\" (%s): bone \"%s\" rotation %g %g %g %g %s; it reads as 0 0 0 1\n",
		node->GetName(), node->GetMapClassName(), bone, double(q[0]), double(q[1]), double(q[2]), double(q[3]),
		finite ? "is zero" : "is no finite number");
}
} // namespace

void CMapNode::LoadBonePoseFromElement()
{
	const uint32 present = PresentTemporaries(this) & ((1u << TEMPORARY_NODE_DATA) - 1);
	if (!present)
		return;
	const CUtlSymbolLarge* temporaries = TemporaryNames();
	auto find = [&](int32 which, int type) -> CDmAttribute* {
		CDmAttribute* a = (present & (1u << which)) ? CDmElement::FindAttribute(temporaries[which]) : nullptr;
		return a && a->GetType() == type ? a : nullptr;
	};
	CDmAttribute* names = find(TEMPORARY_BONE_NAMES, AT_STRING_ARRAY);
	CDmAttribute* positions = find(TEMPORARY_BONE_POSITIONS, AT_VECTOR3_ARRAY);
	CDmAttribute* rotations = find(TEMPORARY_BONE_ROTATIONS, AT_QUATERNION_ARRAY);
	if (names && names->GetArrayCount() > 0)
	{
		if (!m_pBonePose)
			m_pBonePose = new CBonePose;
		m_pBonePose->Clear();
		const CUtlVector<CUtlSymbolLarge>& nameArray = names->ArrayStorage<CUtlSymbolLarge>();
		m_pBonePose->Reserve(nameArray.Count());
		for (int i = 0; i < nameArray.Count(); ++i)
		{
			const char* boneName = nameArray[i].String() ? nameArray[i].String() : "";
			BoneTransform_t t;
			if (positions && i < positions->GetArrayCount())
				ReadFiniteBonePosition(this, boneName, positions->ArrayStorage<Vector>()[i], t.m_Values);
			t.m_Values[3] = 1.0f;
			if (rotations && i < rotations->GetArrayCount())
				ReadBoneRotation(this, boneName, rotations->ArrayStorage<QuaternionStorage>()[i], t.m_Values + 4);
			m_pBonePose->AddBone(boneName, t);
		}
		m_nBonePoseVersion = m_pBonePose->GetVersion();
	}
	// Reading the pose adds or removes no attribute: those present at the walk are there still.
	for (int32 i = TEMPORARY_BONE_NAMES; i <= TEMPORARY_BONE_ROTATIONS; ++i)
	{
		if (present & (1u << i))
			RemoveAttributeByPtr(CDmElement::FindAttribute(temporaries[i]));
	}
}

// The attributes this removes hold values stored as elements (node data and nested keys converted from their tables,
// nested tables as elements below them): each referenced element goes with everything it reaches, or every save and
// load would leave the nested elements behind. Map nodes a file makes them reach are the tree's and stay.
void CMapNode::RemoveElementValuedAttribute(const char* name)
{
	CDmAttribute* attribute = CDmElement::FindAttribute(name);
	if (!attribute)
		return;
	if (attribute->GetType() == AT_ELEMENT)
		DestroyStoredValueTree(g_pDataModel->GetElement(attribute->GetValue<DmElementHandle_t>()));
	else if (attribute->GetType() == AT_ELEMENT_ARRAY)
	{
		CUtlVector<DmElementHandle_t> handles;
		handles.AddVectorToTail(attribute->ArrayStorage<DmElementHandle_t>());
		for (DmElementHandle_t h : handles)
			DestroyStoredValueTree(g_pDataModel->GetElement(h));
	}
	if (CDmAttribute* still = CDmElement::FindAttribute(name))
		RemoveAttributeByPtr(still);
}

void CMapNode::SetBonePose(const CBonePose& pose)
{
	if (!m_pBonePose)
		m_pBonePose = new CBonePose;
	m_pBonePose->CopyFrom(pose);
	OnBonePoseChanged();
}

void CMapNode::SetBones(const char* const* names, const BoneTransform_t* transforms, int32 count)
{
	if (!m_pBonePose)
		m_pBonePose = new CBonePose;
	for (int32 i = 0; i < count; ++i)
		m_pBonePose->AddBone(names[i], transforms[i]);
	OnBonePoseChanged();
}

void CMapNode::OnBonePoseChanged()
{
	m_nBonePoseVersion = m_pBonePose ? m_pBonePose->GetVersion() : 0;
	for (CBaseHelper* helper : m_Helpers)
		helper->OnBonePoseChanged();
	MarkRenderDirty(1);
}

namespace
{
// The node's class table inside a hook walk uses the walk's plans; the class tables are statics of their classes.
void TransferClassTable(int32 mode, CMapNode* node, const HToolAttrTableInstance& instance,
	const CUtlVector<IBaseToolAttr*>& attributes)
{
	if (!s_pPlanCache)
		return TransferPlannedToolAttributes(mode, node, false, instance, attributes.Base(), attributes.Count(), nullptr);
	const StoredPlanList_t plans = s_pPlanCache->Find(attributes.Base(), attributes.Count());
	TransferPlannedToolAttributes(mode, node, false, instance, attributes.Base(), attributes.Count(), &plans);
}

// A node's tool attribute table has about ten entries: room for them at once, rather than growing the list as the
// classes append theirs, saves most of what collecting the table costs every hook of every node. Inside a hook walk
// the list is the walk's, so its room is made once for the whole tree.
constexpr int ATTRIBUTE_TABLE_ROOM = 32;

// Sets the children to handles[0..count) as the array copy does. A list equal to the current one keeps its element
// references where the copy dropped and re-added each of them (twice a save for every child); the change itself still
// happens: its marks, the owner's array hooks, the change notification. With undo recording, the copy records it.
void SetChildHandles(CDmAttribute* children, const DmElementHandle_t* handles, int count)
{
	if (!children)
		return;
	const bool same = children->GetType() == AT_ELEMENT_ARRAY && count == children->GetArrayCount() &&
		std::equal(handles, handles + count, children->ArrayStorage<DmElementHandle_t>().Base()) &&
		!g_pDataModel->IsUndoEnabledForElement(children->GetOwner());
	if (!same)
	{
		CDmArrayAttributeOp<DmElementHandle_t>(children).CopyArray(handles, count);
		return;
	}
	if (!children->PrepareChange())
		return;
	CDmElement* owner = children->GetOwner();
	if (count > 0)
	{
		owner->OnAttributeArrayElementRemoved(children, 0, count - 1);
		owner->OnAttributeArrayElementAdded(children, 0, count - 1);
	}
	children->OnValueChanged(true, NOTIFY_CHANGE_TOPOLOGICAL);
}

// The list a hook collects the node's tool attribute table into: the hook walk's when it is free, else its own.
class CCollectedTable
{
public:
	CCollectedTable()
	{
		m_pList = s_pPlanCache ? s_pPlanCache->LendTableList() : nullptr;
		if (m_pList)
			m_pCache = s_pPlanCache;
		else
			m_pList = &m_Own;
		if (m_pList->NumAllocated() < ATTRIBUTE_TABLE_ROOM)
			m_pList->EnsureCapacity(ATTRIBUTE_TABLE_ROOM);
	}
	~CCollectedTable()
	{
		if (m_pCache)
			m_pCache->ReturnTableList();
	}
	CCollectedTable(const CCollectedTable&) = delete;
	CCollectedTable& operator=(const CCollectedTable&) = delete;

	CUtlVector<IBaseToolAttr*>& List() { return *m_pList; }

private:
	CUtlVector<IBaseToolAttr*> m_Own;
	CUtlVector<IBaseToolAttr*>* m_pList = nullptr;
	CStoredAttributePlanCache* m_pCache = nullptr;
};

// The node's class table transferred in the mode: inside a hook walk, the table and its plans of a class met before
// are taken as they were found for it.
void TransferNodeClassTable(int32 mode, CMapNode* node, const HToolAttrTableInstance& instance)
{
	const std::type_info& type = typeid(*node);
	if (s_pPlanCache)
	{
		IBaseToolAttr* const* attributes = nullptr;
		int32 count = 0;
		StoredPlanList_t plans;
		if (s_pPlanCache->FindForClass(type, &attributes, &count, &plans))
			return TransferPlannedToolAttributes(mode, node, false, instance, attributes, count, &plans);
	}
	CCollectedTable attributes;
	node->GetAttributeTable(&attributes.List());
	if (!s_pPlanCache)
		return TransferClassTable(mode, node, instance, attributes.List());
	int32 entry = 0;
	const StoredPlanList_t plans = s_pPlanCache->Find(attributes.List().Base(), attributes.List().Count(), &entry);
	s_pPlanCache->RememberClass(type, entry);
	TransferPlannedToolAttributes(mode, node, false, instance, attributes.List().Base(), attributes.List().Count(),
		&plans);
}
} // namespace

// The hooks ------------------------------------------------------------------------------------------------------------------

void CMapNode::PreSaveToFile()
{
	const CMapNodeHookWalk plans;
	const HToolAttrTableInstance instance = GetToolAttrTableInstance();
	TransferNodeClassTable(0, this, instance);
	SaveNodeDataToElement();
	SaveBonePoseToElement();

	// Narrow the children to those this file saves; the full list waits in the saved-children list. Each child is
	// looked up once, and the narrowed list goes in with one change of the attribute.
	m_SavedChildren.RemoveAll();
	m_SavedChildren.EnsureCapacity(m_Children.Count());
	CUtlVector<CMapNode*> saved;
	CUtlVector<DmElementHandle_t> kept;
	for (DmElementHandle_t h : m_Children)
	{
		// The checked cast remembered by class: the class-tree search of a plain one was a sixtieth of a save.
		CMapNode* child = CachedDowncast<CMapNode>(g_pDataModel->GetElement(h));
		m_SavedChildren.AddToTail(child ? h : DMELEMENT_HANDLE_INVALID);
		if (child && child->GetFileId() == GetFileId() && child->ShouldSaveToFile())
		{
			kept.AddToTail(h);
			saved.AddToTail(child);
		}
	}
	SetChildHandles(m_pChildrenAttribute, kept.Base(), kept.Count());
	if (s_bInSaveWalk)
		return;

	// The outermost call walks the subtree itself, so a deep tree costs no call depth.
	s_bInSaveWalk = true;
	CUtlVector<CMapNode*> stack;
	for (int i = saved.Count() - 1; i >= 0; --i)
		stack.AddToTail(saved[i]);
	while (stack.Count())
	{
		CMapNode* n = stack.Tail();
		stack.RemoveMultiple(stack.Count() - 1, 1);
		n->PreSaveToFile();
		for (int i = n->m_Children.Count() - 1; i >= 0; --i)
		{
			if (CMapNode* child = n->GetChild(i))
				stack.AddToTail(child);
		}
	}
	s_bInSaveWalk = false;
}

void CMapNode::PostSaveToFile()
{
	const CMapNodeHookWalk plans;
	if (!s_bInSaveWalk)
	{
		// Children first, each subtree in order, walked with an explicit stack.
		s_bInSaveWalk = true;
		CUtlVector<CMapNodeIterator::Frame_t> stack;
		stack.AddToTail({this, 0});
		while (stack.Count())
		{
			CMapNodeIterator::Frame_t& top = stack.Tail();
			if (top.m_nNextChild < top.m_pNode->m_Children.Count())
			{
				if (CMapNode* child = top.m_pNode->GetChild(top.m_nNextChild++))
					stack.AddToTail({child, 0});
				continue;
			}
			CMapNode* done = top.m_pNode;
			stack.RemoveMultiple(stack.Count() - 1, 1);
			if (done != this)
				done->PostSaveToFile();
		}
		s_bInSaveWalk = false;
	}

	CUtlVector<DmElementHandle_t> restored;
	for (DmElementHandle_t h : m_SavedChildren)
		restored.AddToTail(g_pDataModel->GetElement(h) ? h : DMELEMENT_HANDLE_INVALID);
	m_SavedChildren.RemoveAll();
	SetChildHandles(m_pChildrenAttribute, restored.Base(), restored.Count());

	// The bone arrays and the node data.
	const CUtlSymbolLarge* temporaries = TemporaryNames();
	const uint32 present = PresentTemporaries(this);
	for (int32 i = TEMPORARY_BONE_NAMES; i <= TEMPORARY_BONE_ROTATIONS; ++i)
	{
		if (present & (1u << i))
			RemoveAttributeByPtr(CDmElement::FindAttribute(temporaries[i]));
	}
	const HToolAttrTableInstance instance = GetToolAttrTableInstance();
	TransferNodeClassTable(2, this, instance);
	// Removing adds no attribute: a node without "nodeData" at the walk has none now.
	if ((present & (1u << TEMPORARY_NODE_DATA)) && CDmElement::FindAttribute(temporaries[TEMPORARY_NODE_DATA]))
		RemoveElementValuedAttribute("nodeData");
}

void CMapNode::PostLoadFromFile()
{
	m_nLoadPhase = 1;
	const HToolAttrTableInstance instance = GetToolAttrTableInstance();
	TransferNodeClassTable(1, this, instance);
	m_nLoadPhase = 0;

	KeyValues3 nodeData;
	// Most loaded nodes have no node data: the look-ups by name are made only for a node that has it.
	if (PresentTemporaries(this) & (1u << TEMPORARY_NODE_DATA))
	{
		CopyDmAttributeToKV3(this, "nodeData", &nodeData);
		RemoveElementValuedAttribute("nodeData");
	}
	CKV3TransferLoadContext context;
	context.PushValue(&nodeData);
	if (context.GetDepth() >= 64)
		ReportTransferError(&context, "Stack depth limit hit (%d)", context.GetDepth());
	else
		LoadNodeDataKV3(&context);
	context.PopValue();
	if (!context.IsOk())
		Log_Warning(GetMapDocLogChannel(), "LoadKV3ObjectInPlace error: %s\n", context.GetErrorText().Get());

	RebuildChildLinks();
	LoadBonePoseFromElement();
}

bool IsSafeAuxiliaryFileName(const char* fileName)
{
	if (!fileName || !*fileName)
		return false;
	if (fileName[0] == '/' || fileName[0] == '\\' || (std::isalpha(static_cast<unsigned char>(fileName[0])) && fileName[1] == ':'))
		return false;
	// No path component may be "..".
	const char* p = fileName;
	while (*p)
	{
		const char* end = p;
		while (*end && *end != '/' && *end != '\\')
			++end;
		if (end - p == 2 && p[0] == '.' && p[1] == '.')
			return false;
		p = *end ? end + 1 : end;
	}
	return true;
}

void CMapNode::SerializeAuxiliaryDataFiles(void* context, CUtlVector<MapNodeAuxiliaryFile_t>* files, bool flag)
{
	if (!flag && m_ParticleSnapshotFile.Get() && *m_ParticleSnapshotFile.Get())
	{
		if (!IsSafeAuxiliaryFileName(m_ParticleSnapshotFile.Get()))
		{
			Log_Warning(GetMapDocLogChannel(),
				"Node %d (\"%s\"): snapshot file name \"%s\" leaves the map's folder; no file is written.\n", m_nNodeID,
				GetName(), m_ParticleSnapshotFile.Get());
			return;
		}
		// No node of the core fills a particle snapshot; classes that do override FillParticleSnapshot.
		if (!FillParticleSnapshot(nullptr))
		{
			Log_Warning(GetMapDocLogChannel(), "Particle snapshot data for file %s is empty. File will not be generated.\n",
				m_ParticleSnapshotFile.Get());
			return;
		}
	}
	// With the node's own files done (or none to do), its helpers add theirs.
	for (CBaseHelper* helper : m_Helpers)
	{
		if (helper)
			helper->SerializeAuxiliaryDataFiles(context, files, flag);
	}
}
