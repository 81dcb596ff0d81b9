// CMapGameDataNode: identity, life cycle, and the keys of the properties element (reading, iterating, writing).
#include <mapdoclib/entities/mapgamedatanode.h>

#include "../nodes/mapdoclog.h"
#include "gamedatanodeinternal.h"
#include "gamedatanodekeyindex.h"
#include "keytext.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/colorconversion.h>
#include <plinth0/strtools.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

// Keeps an entity's keys as string attributes of a separate properties element, which the node
// holds through its entity_properties attribute. Readers find a key through a per-node index and
// convert its text. The typed setters format their value and hand it to SetKeyValue, which stores
// it, tells the target-name index, runs the key's effects and then notifies.
// CreateEntityPropertiesElement has to run before a key can be stored, and
// DestroyEntityPropertiesElement takes the element and what hangs on it away again. While no
// properties element exists, SetKeyValue does nothing.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapGameDataNode, CMapGameDataNode, CMapEntityIONode, 0)

// Identity -------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapGameDataNode::GetClassInfo()
{
	// Built on the first call, so the registration object below and other static initialisers can
	// ask for it without depending on the order in which they run.
	static const CMapClassInfo s_Info("CMapGameDataNode", "CMapEntityIONode", &CreateMapNodeOfType<CMapGameDataNode>);
	return s_Info;
}

const CMapClassInfo* CMapGameDataNode::GetMapClassInfo() const
{
	return &GetClassInfo();
}

static CMapClassRegistration s_GameDataNodeRegistration(&CMapGameDataNode::GetClassInfo);

CMapGameDataNode* CMapGameDataNode::CreateNode(DmFileHandle_t file, const char* name, const char* sourceFile,
	int32 sourceLine)
{
	return static_cast<CMapGameDataNode*>(CreateMapNodeOfType<CMapGameDataNode>(file, name, sourceFile, sourceLine));
}

bool CMapGameDataNode::IsKindOfMapClassByName(const char* className) const
{
	// Answers for this class and its direct base by name only, letter case ignored. A null name
	// matches neither.
	return className && (Z_stricmp_fast(className, "CMapGameDataNode") == 0 ||
							Z_stricmp_fast(className, "CMapEntityIONode") == 0);
}

// Life cycle -----------------------------------------------------------------------------------------------------------

CMapGameDataNode::~CMapGameDataNode()
{
	// Frees only what the node holds beside its properties element. The element, the auxiliary
	// text and the connections are released by OnDestruction, which has to run first.
	m_ValidChildClassTypes.Purge();
	m_ValidChildClasses.Purge();
	m_ValidChildMapClasses.Purge();
	delete m_pNestedKeys;
	m_pNestedKeys = nullptr;
	FreeGameDataNodeKeyIndex(m_pKeyIndex);
	m_pKeyIndex = nullptr;
	ClearAssetKeys();
}

void CMapGameDataNode::OnConstruction()
{
	BaseClass::OnConstruction();
	// An existing object is kept, so a second construction neither leaks it nor drops the nested
	// keys.
	if (!m_pNestedKeys)
		m_pNestedKeys = new KeyValues3();
	CreateEntityPropertiesElement();
}

void CMapGameDataNode::OnDestruction()
{
	// The properties go before the base class tears down, the reverse of the order in
	// OnConstruction.
	DestroyEntityPropertiesElement();
	BaseClass::OnDestruction();
}

void CMapGameDataNode::CreateEntityPropertiesElement()
{
	// The auxiliary text pointer is reset here without being freed, so this may run only on a
	// fresh node or after DestroyEntityPropertiesElement.
	m_pClass = nullptr;
	m_pszAuxiliaryText = nullptr;
	m_bKeyNotificationsSuppressed = false;
	m_pPropertiesAttribute = AddExternalAttribute("entity_properties", AT_ELEMENT, &m_hProperties);
	if (!m_pPropertiesAttribute)
		return;
	m_pPropertiesAttribute->SetElementTypeSymbol(CEditGameClassProps::GetStaticTypeSymbol().IsValid()
			? CEditGameClassProps::GetStaticTypeSymbol()
			: g_pDataModel->GetSymbol("EditGameClassProps"));
	DmElementHandle_t handle = DMELEMENT_HANDLE_INVALID;
	// While a file is being read no element is made, because the file brings its own. The
	// attribute then starts with an invalid handle, and OnAttributeChanged has no placeholder to
	// destroy.
	if (!g_pDataModel->IsUnserializing())
		handle = g_pDataModel->CreateElement("EditGameClassProps", nullptr, GetFileId());
	m_pPropertiesAttribute->SetValue<DmElementHandle_t>(handle);
	m_pPropertiesAttribute->AddFlag(FATTRIB_MUSTCOPY | FATTRIB_HAS_CALLBACK);
	// Remembers the element made here, so that OnAttributeChanged can tell this placeholder from
	// an element that a copy or a file puts in its place.
	m_hConstructedProperties = handle;
}

void CMapGameDataNode::OnAttributeChanged(CDmAttribute* attribute)
{
	BaseClass::OnAttributeChanged(attribute);
	// Other properties (an undo or redo puts back the element a copy replaced) bring their own target name.
	if (attribute == m_pPropertiesAttribute)
		CMapWorld::NoteEntityTargetNameWritten(this);
	// Goes on only when the element made at construction has just been replaced by another. Later
	// swaps, such as an undo and its redo, find the remembered handle invalid and destroy nothing,
	// so both elements stay available to them.
	if (attribute != m_pPropertiesAttribute || m_hConstructedProperties == DMELEMENT_HANDLE_INVALID ||
		m_hConstructedProperties == m_hProperties)
		return;
	const DmElementHandle_t replaced = m_hConstructedProperties;
	// Cleared before the element is destroyed, so a change reported during the destruction returns
	// early and the element is destroyed once.
	m_hConstructedProperties = DMELEMENT_HANDLE_INVALID;
	if (g_pDataModel->GetElement(replaced))
		g_pDataModel->DestroyElement(replaced);
}

void CMapGameDataNode::DestroyEntityPropertiesElement()
{
	// The handle can outlive its element, so the element is looked up before it is destroyed. With
	// the handles and the text pointer reset afterwards, a second call finds none of them left to
	// release.
	if (m_hProperties != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(m_hProperties))
		g_pDataModel->DestroyElement(m_hProperties);
	m_hProperties = DMELEMENT_HANDLE_INVALID;
	m_hConstructedProperties = DMELEMENT_HANDLE_INVALID;
	std::free(m_pszAuxiliaryText);
	m_pszAuxiliaryText = nullptr;
	RemoveAllConnections();
	DestroyProceduralConnectionsClass();
	UnregisterResourceListener();
}

CEditGameClassProps* CMapGameDataNode::GetProperties() const
{
	// Gives null for an invalid handle, a handle whose element is gone, and an element of another
	// class. Callers have to test the result.
	if (m_hProperties == DMELEMENT_HANDLE_INVALID)
		return nullptr;
	CDmElement* element = g_pDataModel->GetElement(m_hProperties);
	// The exact class answers with a type-info compare; anything else (a class derived from it, an element loaded
	// untyped) takes the full checked cast.
	if (element && typeid(*element) == typeid(CEditGameClassProps))
		return static_cast<CEditGameClassProps*>(element);
	return dynamic_cast<CEditGameClassProps*>(element);
}

const char* CMapGameDataNode::GetClassName() const
{
	const CEditGameClassProps* props = GetProperties();
	return props ? props->GetClassName() : "";
}

void CMapGameDataNode::SetAuxiliaryText(const char* text)
{
	// The node owns a strdup copy, which is why std::free releases it. The old copy goes first, so
	// text must not point into it; null just clears.
	std::free(m_pszAuxiliaryText);
	m_pszAuxiliaryText = text ? strdup(text) : nullptr;
}

// Reading keys ---------------------------------------------------------------------------------------------------------

CDmAttribute* CMapGameDataNode::FindKeyAttribute(const char* name) const
{
	// Readers and SetKeyValue share this look-up and its index. Code that creates a key has to
	// report it to the index, as SetKeyValue does through NoteGameDataNodeKeyCreated.
	return FindGameDataNodeKey(this, m_hProperties, name, m_pKeyIndex, m_nKeyIndexLock);
}

const char* CMapGameDataNode::GetKeyValue(const char* name, CDmAttribute** outAttr) const
{
	// A null result means that the key is absent, while an empty string is a key that is present.
	// GetFlagsValue and the typed readers rely on that difference to choose between value and
	// default.
	CDmAttribute* attribute = FindKeyAttribute(name);
	if (outAttr)
		*outAttr = attribute;
	return attribute ? attribute->GetStringValue() : nullptr;
}

bool CMapGameDataNode::GetKeyValueBool(const char* name, bool defaultValue) const
{
	const char* text = GetKeyValue(name);
	if (!text)
		return defaultValue;
	// "TRUE", "1" and "-3" give true; "0", "yes" and an empty text give false. The default counts
	// only when the key is absent, so an empty key is false even with a default of true.
	return Z_stricmp_fast(text, "true") == 0 || Z_atoi(text) != 0;
}

int32 CMapGameDataNode::GetKeyValueInt(const char* name, int32 defaultValue) const
{
	const char* text = GetKeyValue(name);
	return text ? Z_atoi(text) : defaultValue;
}

float CMapGameDataNode::GetKeyValueFloat(const char* name, float defaultValue) const
{
	const char* text = GetKeyValue(name);
	return text ? Z_atofloat32(text) : defaultValue;
}

Vector* CMapGameDataNode::GetKeyValueVector(Vector* out, const char* name, const Vector& defaultValue) const
{
	*out = defaultValue;
	if (const char* text = GetKeyValue(name))
	{
		// The array starts from the default, so a component that the scan does not write keeps its
		// default value.
		float values[3] = {out->x, out->y, out->z};
		ScanKeyFloats(text, values, 3);
		*out = Vector(values[0], values[1], values[2]);
	}
	return out;
}

Vector2D* CMapGameDataNode::GetKeyValueVector2D(Vector2D* out, const char* name, const Vector2D& defaultValue) const
{
	*out = defaultValue;
	if (const char* text = GetKeyValue(name))
	{
		float values[2] = {out->x, out->y};
		ScanKeyFloats(text, values, 2);
		*out = Vector2D(values[0], values[1]);
	}
	return out;
}

namespace
{
// "%d %d %d" with the components not read left 0; false when the key is absent.
bool ReadColorBytes(const char* text, Color* out)
{
	if (!text)
		return false;
	// Text "255 128" gives 255, 128, 0. The mask keeps the low eight bits, so 300 becomes 44 and
	// -1 becomes 255. Alpha is always 255, as the key does not store it.
	int rgb[3] = {0, 0, 0};
	Z_sscanf(text, "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
	*out = Color(uint8(rgb[0] & 0xFF), uint8(rgb[1] & 0xFF), uint8(rgb[2] & 0xFF), 255);
	return true;
}
} // namespace

Color* CMapGameDataNode::GetKeyValueColor(Color* out, const char* name, const Color& defaultValue) const
{
	if (!ReadColorBytes(GetKeyValue(name), out))
		*out = defaultValue;
	return out;
}

Vector* CMapGameDataNode::GetKeyValueLinearColor(Vector* out, const char* name, const Vector& defaultValue) const
{
	Color bytes;
	// The default is handed back as it is, without conversion, so the caller has to pass it in
	// linear space already. Only bytes read from the key are converted from sRGB.
	if (!ReadColorBytes(GetKeyValue(name), &bytes))
	{
		*out = defaultValue;
		return out;
	}
	SRGBBytesToLinearColor(*out, bytes);
	return out;
}

int32 CMapGameDataNode::GetDefaultFlags(const char* name) const
{
	const CGameDataVariable* variable = m_pClass && name ? m_pClass->FindVariable(name) : nullptr;
	const CGameDataItemSet* items = variable ? variable->GetItemSet() : nullptr;
	if (!items || items->m_eType != GDVT_FLAGS)
		return 0;
	// Joins the values of the choices marked as default: with 1 and 4 marked and 2 not, the result
	// is 5.
	int32 bits = 0;
	for (const CGameDataItem& item : items->m_Items)
	{
		if (item.m_bDefault)
			bits |= item.m_iValue;
	}
	return bits;
}

int32 CMapGameDataNode::GetFlagsValue(const char* name) const
{
	// Only a missing key falls back to the class defaults. A key that is present but empty counts
	// as 0, so a user can switch every default flag off.
	if (GetKeyValue(name))
		return GetKeyValueInt(name, 0);
	return GetDefaultFlags(name);
}

int32 SpawnflagsFromChoiceNames(const CGameDataClass* gameDataClass, const KeyValues3* names)
{
	// Turns an array of display names into flag bits by comparing each with the friendly names of
	// the spawnflags choices. Entries that are not strings or match no choice are passed over, so
	// an unknown name adds no bit.
	if (!gameDataClass || !names || names->GetType() != KV3_TYPE_ARRAY)
		return 0;
	const CGameDataVariable* variable = gameDataClass->FindVariable("spawnflags");
	const CGameDataItemSet* items = variable ? variable->GetItemSet() : nullptr;
	if (!items)
		return 0;
	int32 bits = 0;
	for (int i = 0; i < names->GetArrayElementCount(); ++i)
	{
		const KeyValues3* element = const_cast<KeyValues3*>(names)->GetArrayElement(i);
		const char* caption = element ? element->GetString(nullptr) : nullptr;
		if (!caption)
			continue;
		for (const CGameDataItem& item : items->m_Items)
		{
			if (Z_stricmp_fast(item.m_FriendlyName.Get() ? item.m_FriendlyName.Get() : "", caption) == 0)
				bits |= item.m_iValue;
		}
	}
	return bits;
}

// Iterating keys -------------------------------------------------------------------------------------------------------

namespace
{
bool IsIteratedKey(const CEditGameClassProps* props, const CDmAttribute* attribute)
{
	// Hides the element's own name and the element that holds the key types, as neither is a key
	// of the entity. An attribute that shares the key-types name but is not an element is still
	// walked.
	if (props->IsNameAttribute(attribute))
		return false;
	return std::strcmp(attribute->GetName(), kEntityKeyTypesAttributeName) != 0 || attribute->GetType() != AT_ELEMENT;
}
} // namespace

CDmAttribute* CMapGameDataNode::FirstKey() const
{
	const CEditGameClassProps* props = GetProperties();
	if (!props)
		return nullptr;
	for (CDmAttribute* attribute = props->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		if (IsIteratedKey(props, attribute))
			return attribute;
	}
	return nullptr;
}

CDmAttribute* CMapGameDataNode::NextKey(CDmAttribute* key) const
{
	// Continues from the key itself, so the key must still exist. A loop that removes keys has to
	// fetch the next one first; ApplyToEntityText collects its changes before it makes them.
	const CEditGameClassProps* props = GetProperties();
	if (!props || !key)
		return nullptr;
	for (CDmAttribute* attribute = key->NextAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		if (IsIteratedKey(props, attribute))
			return attribute;
	}
	return nullptr;
}

const char* CMapGameDataNode::GetKeyName(const CDmAttribute* key)
{
	return key ? key->GetName() : "";
}

const char* CMapGameDataNode::GetKeyString(const CDmAttribute* key)
{
	return key ? key->GetStringValue() : "";
}

void CMapGameDataNode::GetKeyNameAndValue(const char** name, const char** value, const CDmAttribute* key)
{
	*name = GetKeyName(key);
	*value = key ? key->GetStringValue() : "";
}

// Writing keys ---------------------------------------------------------------------------------------------------------

void CMapGameDataNode::SetKeyValue(const char* name, const char* value)
{
	// The one path on which a key write has its full effect. The steps run in a fixed order:
	// store, tell the name index, run the effects, tell the document, notify. Later steps
	// therefore see the new value.
	CEditGameClassProps* props = GetProperties();
	if (!props || !name)
		return;
	const char* text = value ? value : "";
	CDmAttribute* attribute = FindKeyAttribute(name);
	const char* stored = attribute ? attribute->GetStringValue() : nullptr;
	// Copied before the write, because the comparison further down needs the text the key had
	// before. A missing key counts as empty.
	const CUtlString old(stored ? stored : "");
	if (attribute && attribute->GetType() != AT_STRING)
	{
		// A typed value from a file: the data model keeps it, so nothing changed and nothing is announced.
		Log_Warning(GetMapDocLogChannel(), "Key \"%s\" of entity %s holds a %s value; \"%s\" was not stored.\n",
			attribute->GetName(), DescribeEntity(this).Get(), attribute->GetTypeString(), text);
		return;
	}
	if (!attribute)
	{
		// Read before the key is created, so that the index is given the state of the attribute
		// list from before its new entry.
		const uint64 stamp = props->GetAttributeListStamp();
		attribute = props->CreateAttribute(name, AT_STRING);
		NoteGameDataNodeKeyCreated(props, m_hProperties, stamp, attribute, m_pKeyIndex, m_nKeyIndexLock);
	}
	if (!attribute)
		return;
	const bool targetName = Z_stricmp_fast(name, "targetname") == 0;
	attribute->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol(text));
	// A key made just now tells no one of its writes yet: the indexes are told here, and watch it from now on.
	if (targetName || Z_stricmp_fast(name, "target") == 0)
		CMapWorld::NoteEntityTargetNameWritten(this);

	// Letter case is ignored: going from "Lamp" to "lamp" stores the new text and tells the name
	// index, but runs no effects and sends no notification. Creating a key with an empty text ends
	// here too.
	if (Z_stricmp_fast(text, old.Get()) == 0)
		return;
	ApplyKeyValueEffects(name, text);
	if (targetName)
	{
		if (CMapDoc* doc = GetMapDoc())
			doc->OnEntityTargetNameChanged(this);
		RefreshPulsePlugs();
	}
	// Suppression holds back only these two notifications. The value, the key's effects and the
	// target-name updates have already gone through.
	if (!m_bKeyNotificationsSuppressed)
	{
		PostUpdate(MAPNODE_NOTIFY_CHANGED);
		CMapNode::NotifyAttributeValueChanged(this, name);
	}
}

void CMapGameDataNode::SetKeyValueInt(const char* name, int value)
{
	char buffer[256];
	Z_snprintf(buffer, sizeof(buffer), "%d", value);
	SetKeyValue(name, buffer);
}

void CMapGameDataNode::SetKeyValueFloat(const char* name, float value)
{
	char buffer[256];
	FormatKeyFloat(buffer, sizeof(buffer), value);
	SetKeyValue(name, buffer);
}

void CMapGameDataNode::SetKeyValueVector(const char* name, const Vector& v)
{
	char buffer[256];
	const float values[3] = {v.x, v.y, v.z};
	FormatKeyFloats(buffer, sizeof(buffer), values, 3, true);
	SetKeyValue(name, buffer);
}

void CMapGameDataNode::SetKeyValueColor(const char* name, const Color& c)
{
	char buffer[256];
	// Alpha is not written, which matches ReadColorBytes setting it to 255 on the way back.
	Z_snprintf(buffer, sizeof(buffer), "%d %d %d", int(c.r()), int(c.g()), int(c.b()));
	SetKeyValue(name, buffer);
}

void CMapGameDataNode::SetFlagBits(const char* name, int bits, bool set)
{
	// Starts from the class defaults when the key is absent, so the first change stores them as
	// well: with defaults 5, clearing bit 1 writes "4". Setting a bit that is already on writes
	// nothing and creates no key.
	const int32 current = GetFlagsValue(name);
	const int32 next = set ? (current | bits) : (current & ~bits);
	if (next != current)
		SetKeyValueInt(name, next);
}

void CMapGameDataNode::RemoveKeyAttribute(CDmAttribute* key)
{
	if (!key)
		return;
	if (CEditGameClassProps* props = GetProperties())
	{
		// The name is copied because the text belongs to the attribute that RemoveKey is about to
		// take away.
		const CUtlString name(key->GetName());
		props->RemoveKey(name.Get());
	}
}

void CMapGameDataNode::ClearKey(const char* name)
{
	if (!name)
		return;
	// Emptying the key first lets its effects and listeners run as for any other change, which
	// RemoveKeyAttribute does not do. A typed key refuses the empty text but is still removed
	// below.
	SetKeyValue(name, "");
	if (CEditGameClassProps* props = GetProperties())
		props->RemoveKey(name);
}

// Names ----------------------------------------------------------------------------------------------------------------

bool CMapGameDataNode::ClassNameMatches(const char* pattern) const
{
	// An entity without a class name matches no pattern, not even "*".
	const char* className = GetClassName();
	return pattern && *className && Z_CompareNameWithWildcards(pattern, className, false) == 0;
}

bool CMapGameDataNode::ClassHierarchyMatches(const char* pattern) const
{
	// Without a loaded class only the entity's own class name can be compared. With one, the
	// pattern may match the class or any name in its hierarchy, so a base class name finds the
	// derived entities too.
	if (!m_pClass)
		return ClassNameMatches(pattern);
	if (!pattern)
		return false;
	CUtlVector<CUtlString> names;
	m_pClass->GetHierarchyNames(names);
	if (Z_CompareNameWithWildcards(pattern, m_pClass->GetName(), false) == 0)
		return true;
	for (const CUtlString& name : names)
	{
		if (name.Get() && Z_CompareNameWithWildcards(pattern, name.Get(), false) == 0)
			return true;
	}
	return false;
}

bool CMapGameDataNode::TargetNameMatches(const char* pattern) const
{
	const char* name = GetTargetName();
	return pattern && *name && Z_CompareNameWithWildcards(pattern, name, false) == 0;
}

const char* CMapGameDataNode::GetTargetName() const
{
	// Never gives null, so callers such as DescribeEntity can read the first character without a
	// test.
	const char* name = GetKeyValue("targetname");
	return name ? name : "";
}

void CMapGameDataNode::SetTargetName(const char* name, bool viaKey)
{
	// By way of the key, a rename has all the effects of SetKeyValue. The direct way below writes
	// the attribute alone: no key effects, no document call and no change notification.
	if (viaKey)
	{
		SetKeyValue("targetname", name);
		return;
	}
	CEditGameClassProps* props = GetProperties();
	if (!props)
		return;
	CDmAttribute* attribute = props->FindAttribute("targetname");
	if (!attribute)
		attribute = props->CreateAttribute("targetname", AT_STRING);
	if (attribute)
		attribute->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol(name ? name : ""));
	// Untold to the document, but never to the index: look-ups by name find the entity by the name it now has.
	CMapWorld::NoteEntityTargetNameWritten(this);
}

// Operations of derived classes -----------------------------------------------------------------------------------------

bool CMapGameDataNode::EvaluateKeyCondition(const char* /*condition*/, const KeyValues3* /*parameters*/)
{
	// With this answer a variable that depends on a named condition is shown read-only by
	// GetAttributeEditorInfo, until a derived class evaluates the condition.
	return false;
}

bool CMapGameDataNode::KeyConditionUsesKey(const char* /*condition*/, const char* /*key*/) const
{
	return false;
}

// Shared helpers -------------------------------------------------------------------------------------------------------

CGameDataClass* FindGameDataClass(const char* name)
{
	CEditorGameConfig* config = GetActiveGameConfig();
	// Null without an active game configuration, for a null or empty name, and for a class the
	// configuration does not find.
	return config && name && *name ? config->FindClass(name) : nullptr;
}

CUtlString DescribeEntity(const CMapGameDataNode* node)
{
	CUtlString text;
	// The node must not be null. Node 12 of class light named lamp1 reads 12 (light "lamp1"); an
	// unnamed one reads 12 (light).
	const char* targetName = node->GetTargetName();
	if (*targetName)
		text.Format("%d (%s \"%s\")", node->GetNodeID(), node->GetClassName(), targetName);
	else
		text.Format("%d (%s)", node->GetNodeID(), node->GetClassName());
	return text;
}
