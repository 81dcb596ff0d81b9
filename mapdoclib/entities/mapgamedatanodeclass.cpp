// CMapGameDataNode: binding to a game-data class, the class defaults, the spawn-flag remapping of a class change, the
// copy of keys from another node, and the rules the class metadata sets for parents and children.
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/baseentitystandins.h>

#include "../nodes/mapdoclog.h"
#include "gamedatanodeinternal.h"
#include "kv3fgdmetadata.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <gamedata/gamedata.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <plinth0/strtools.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Takes the six ASCII blanks by value, so the result depends on neither the locale nor the sign of
// char.
bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Class names are kept in 256 bytes: a longer one is cut, and the cut is reported.
std::string TrimClassName(const char* name, const CMapGameDataNode* node)
{
	const char* text = name ? name : "";
	const size_t length = std::strlen(text);
	std::string copy(text, length < 255 ? length : 255);
	if (length > 255)
	{
		Log_Warning(GetMapDocLogChannel(), "Entity %d: class name \"%.32s...\" is %d characters long; cut to 255.\n",
			node->GetNodeID(), text, int(length));
	}
	size_t begin = 0;
	while (begin < copy.size() && IsBlank(copy[begin]))
		++begin;
	size_t end = copy.size();
	while (end > begin && IsBlank(copy[end - 1]))
		--end;
	return copy.substr(begin, end - begin);
}

// Case is ignored. Missing metadata and unrecognised text both mean that no lines are drawn.
int32 LineModeFromText(const char* text)
{
	if (!text)
		return GAMEDATANODE_LINES_NEVER;
	if (Z_stricmp_fast(text, "ALWAYS") == 0)
		return GAMEDATANODE_LINES_ALWAYS;
	if (Z_stricmp_fast(text, "WHEN_SELECTED") == 0)
		return GAMEDATANODE_LINES_WHEN_SELECTED;
	return GAMEDATANODE_LINES_NEVER;
}

// A variable's items as flags: value and caption.
const CGameDataItemSet* ItemsOf(const CGameDataClass* gameDataClass, const char* name)
{
	const CGameDataVariable* variable = gameDataClass ? gameDataClass->FindVariable(name) : nullptr;
	return variable ? variable->GetItemSet() : nullptr;
}

const char* ClassTextOf(const CUtlString& text)
{
	return text.Get() ? text.Get() : "";
}

// The custom form of a tag: upper-cased, every character but letters and digits as '_'.
std::string CustomTagValue(const char* tag)
{
	std::string value;
	for (const char* p = tag; *p; ++p)
	{
		const unsigned char c = static_cast<unsigned char>(*p);
		value += std::isalnum(c) && c < 0x80 ? char(std::toupper(c)) : '_';
	}
	return value;
}

// A null requirement accepts any parent, even none. With a requirement, a null parent, a parent
// that is no game-data node and one without a bound class all fail.
bool ParentSatisfies(const CGameDataClass* required, const CMapNode* parent)
{
	if (!required)
		return true;
	const CMapGameDataNode* entity = dynamic_cast<const CMapGameDataNode*>(parent);
	return entity && entity->GetClass() && entity->GetClass()->IsDerivedFrom(required);
}
} // namespace

// Stores the trimmed name, binds the class, carries the flags over, fills in missing keys and
// finally rebuilds the class rules. An unknown name is still stored, with m_pClass left null. With
// fixupKeys set, duplicate keys are removed and tags found in this node's keys are added to the
// class's choices.
void CMapGameDataNode::SetClassName(const char* name, bool fixupKeys)
{
	CEditGameClassProps* props = GetProperties();
	// Copied before the name is overwritten, because the old class is looked up from it further
	// down.
	const std::string old = GetClassName();
	const std::string trimmed = TrimClassName(name, this);
	if (props)
		props->SetClassNameValue(trimmed.c_str());

	ClearAssetKeys();
	// Stays set through the whole change. It is reset to false at the end, not restored, so a
	// caller that wants notifications off for longer must set it again, as CopyKeysFrom does.
	m_bKeyNotificationsSuppressed = true;

	const CGameDataClass* oldClass = FindGameDataClass(old.c_str());
	CGameDataClass* newClass = FindGameDataClass(trimmed.c_str());
	m_pClass = newClass;
	// Has to run before ApplyClassDefaults: a node without the key is left alone here and gets the
	// class default there, while an existing value is translated from the old class's flags.
	if (oldClass && newClass)
		RemapFlagsForClass("spawnflags", oldClass, newClass);
	if (fixupKeys && props)
		props->RemoveDuplicateKeys(newClass);
	ApplyClassDefaults();

	for (int i = 0; newClass && i < newClass->GetVariableCount(); ++i)
	{
		CGameDataVariable* variable = newClass->GetVariable(i);
		// The items belong to the class's variable and not to this node, so a tag added here
		// becomes a choice for other users of the class too. A tag counts as known if an item
		// matches either its own text or its custom form, ignoring case. The item set is created
		// only once there is a token to put in it.
		if (fixupKeys && variable->GetType() == GDVT_TAG_LIST_DYNAMIC)
		{
			CUtlVector<CUtlString> tokens;
			GetKeyTokens(variable->GetName(), &tokens);
			for (const CUtlString& token : tokens)
			{
				if (!variable->GetItemSet())
					variable->SetItemSet(new CGameDataItemSet(GDVT_TAG_LIST_DYNAMIC));
				CGameDataItemSet* items = variable->GetItemSet();
				const std::string custom = CustomTagValue(token.Get());
				bool known = false;
				for (const CGameDataItem& item : items->m_Items)
				{
					known = known || Z_stricmp_fast(ClassTextOf(item.m_Value), token.Get()) == 0 ||
						Z_stricmp_fast(ClassTextOf(item.m_Value), custom.c_str()) == 0;
				}
				if (!known)
					items->AddItem(token.Get(), token.Get(), false, true);
			}
		}
		if (const char* destination = kv3fgd::GetText(variable->GetMetadata(), "asset_specific_keys_destination"))
			m_AssetKeys.AddToTail(new CMapGameDataNodeAssetKey(this, variable, destination));
	}

	RefreshClassRules();
	m_bKeyNotificationsSuppressed = false;
}

// Binds again when the stored name now resolves to a different class object. Unlike SetClassName
// it writes no keys: defaults, flags and duplicates stay as they are, and only the pointer, the
// asset keys and the rules are renewed.
void CMapGameDataNode::RebindClassFromName()
{
	CGameDataClass* named = FindGameDataClass(GetClassName());
	if (named == m_pClass)
		return;
	m_pClass = named;
	ClearAssetKeys();
	for (int i = 0; named && i < named->GetVariableCount(); ++i)
	{
		CGameDataVariable* variable = named->GetVariable(i);
		if (const char* destination = kv3fgd::GetText(variable->GetMetadata(), "asset_specific_keys_destination"))
			m_AssetKeys.AddToTail(new CMapGameDataNodeAssetKey(this, variable, destination));
	}
	RefreshClassRules();
}

// Starts from the new class's default bits, then takes the node's current state for flags that
// both classes define with the same value and caption. Bits that no new item uses are dropped. If
// the key is missing or either class has no items for it, the value stays untouched.
void CMapGameDataNode::RemapFlagsForClass(const char* key, const CGameDataClass* oldClass,
	const CGameDataClass* newClass)
{
	if (!key || !GetKeyValue(key))
		return;
	const CGameDataItemSet* oldItems = ItemsOf(oldClass, key);
	const CGameDataItemSet* newItems = ItemsOf(newClass, key);
	if (!oldItems || !newItems)
		return;
	const int32 current = GetKeyValueInt(key, 0);
	int32 bits = 0;
	if (newItems->m_eType == GDVT_FLAGS)
	{
		for (const CGameDataItem& item : newItems->m_Items)
		{
			if (item.m_bDefault)
				bits |= item.m_iValue;
		}
	}
	// Example: the new class has 1 "Start on" (default), 2 "Frozen" (default) and 4 "Silent"; the
	// old one has 1 "Start on" and 4 "Loop"; the current value is 4. The bits start at 3. Flag 1
	// matches and is off in the current value, leaving 2. Flag 2 has no counterpart and keeps its
	// default. Flag 4 has another caption, so the old setting is not carried over. The result is
	// 2.
	for (const CGameDataItem& item : newItems->m_Items)
	{
		for (const CGameDataItem& oldItem : oldItems->m_Items)
		{
			if (oldItem.m_iValue == item.m_iValue &&
				Z_stricmp_fast(ClassTextOf(oldItem.m_FriendlyName), ClassTextOf(item.m_FriendlyName)) == 0)
			{
				bits = (current & item.m_iValue) | (bits & ~item.m_iValue);
				break;
			}
		}
	}
	SetKeyValueInt(key, bits);
}

// For a material group the declared default holds only if it is among the available choices;
// otherwise the first choice replaces it. With no choices to check against, the declared default
// stands.
void CMapGameDataNode::GetVariableDefaultText(const CGameDataVariable* variable, CUtlString* out)
{
	variable->GetDefaultValueString(*out);
	if (variable->GetType() != GDVT_MATERIALGROUP)
		return;
	CUtlVector<KeyChoice> choices;
	GetMaterialGroupChoices(variable->GetAssociatedKey(), &choices);
	if (choices.IsEmpty())
		return;
	for (const KeyChoice& choice : choices)
	{
		if (Z_stricmp_fast(ClassTextOf(choice.m_Value), ClassTextOf(*out)) == 0)
			return;
	}
	*out = choices[0].m_Value;
}

// Fills gaps only: a key that already has a value keeps it, which makes a repeated call harmless
// to edited keys.
void CMapGameDataNode::ApplyClassDefaults()
{
	for (int i = 0; m_pClass && i < m_pClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = m_pClass->GetVariable(i);
		const char* name = variable->GetName();
		if (!name || !*name)
			continue;
		CUtlString defaultText;
		GetVariableDefaultText(variable, &defaultText);
		// Angles are judged by the node's rotation and not by whether the key exists: exactly zero
		// on all three axes counts as unset and takes the class default. This test must stay ahead
		// of the general check for an existing key.
		if (Z_stricmp_fast(name, "angles") == 0)
		{
			const QAngle& angles = GetAngles();
			if (angles.x == 0.0f && angles.y == 0.0f && angles.z == 0.0f)
				SetAttributeValueFromString("angles", ClassTextOf(defaultText));
			continue;
		}
		if (GetKeyValue(name))
			continue;
		// A missing origin or scales key is left missing, so a class default never moves or
		// resizes the node.
		if (Z_stricmp_fast(name, "origin") == 0 || Z_stricmp_fast(name, "scales") == 0)
			continue;
		SetKeyValue(name, ClassTextOf(defaultText));
	}
}

// Copying --------------------------------------------------------------------------------------------------------------

void CMapGameDataNode::CopyFrom(CMapNode* other, int32 flags)
{
	BaseClass::CopyFrom(other, flags);
	if (const CMapGameDataNode* entity = dynamic_cast<const CMapGameDataNode*>(other))
	{
		CopyKeysFrom(entity, flags);
		SetAuxiliaryText(entity->m_pszAuxiliaryText);
	}
}

// Makes the keys match the source: class first, then key types, then values, then removal of what
// the source lacks. That last step also takes out defaults which SetClassName has just added but
// the source does not have. Copying from itself or without properties on both sides does nothing.
void CMapGameDataNode::CopyKeysFrom(const CMapGameDataNode* other, int32 flags)
{
	CEditGameClassProps* props = GetProperties();
	const CEditGameClassProps* otherProps = other ? other->GetProperties() : nullptr;
	if (!props || !otherProps || other == this)
		return;

	const bool classChanged = Z_stricmp_fast(GetClassName(), other->GetClassName()) != 0;
	if (classChanged)
	{
		SetClassName(other->GetClassName(), false);
		// SetClassName has just switched notifications back on; they go off again so that the key
		// writes below are covered by the single event at the end.
		m_bKeyNotificationsSuppressed = true;
	}

	// Key types travel with the keys.
	if (const CDmElement* otherTypes = otherProps->GetKeyTypesElement())
	{
		// A deep copy, so that later edits to one node's key types do not reach the other. If the
		// copy fails, the attribute gets the invalid handle and does not keep pointing at the
		// element destroyed below.
		CDmElement* copy = otherTypes->Copy(TD_DEEP);
		// Only a types element of this node's own goes; one another element refers to is that element's.
		if (props->OwnsKeyTypesElement())
			g_pDataModel->DestroyElement(props->GetKeyTypesElement()->GetHandle());
		CDmAttribute* attribute = props->FindAttribute(kEntityKeyTypesAttributeName);
		if (!attribute)
			attribute = props->CreateAttribute(kEntityKeyTypesAttributeName, AT_ELEMENT);
		if (attribute)
			attribute->SetValue<DmElementHandle_t>(copy ? copy->GetHandle() : DMELEMENT_HANDLE_INVALID);
	}
	else if (CDmAttribute* attribute = props->FindAttribute(kEntityKeyTypesAttributeName))
	{
		if (attribute->GetType() == AT_ELEMENT)
			attribute->SetValue<DmElementHandle_t>(DMELEMENT_HANDLE_INVALID);
	}

	for (CDmAttribute* key = other->FirstKey(); key; key = other->NextKey(key))
	{
		const char* name = GetKeyName(key);
		if (*name)
			SetKeyValue(name, GetKeyString(key));
	}

	// Names are gathered first and removed afterwards, because removing a key during the walk
	// would pull the attribute from under NextKey.
	std::vector<std::string> missing;
	for (CDmAttribute* key = FirstKey(); key; key = NextKey(key))
	{
		if (!other->FindKeyAttribute(key->GetName()))
			missing.emplace_back(key->GetName());
	}
	for (const std::string& name : missing)
		props->RemoveKey(name.c_str());

	// A node built without a nested-key tree (a concrete entity) takes one for the copy when the source has keys to
	// bring: they must not be lost, and an empty source gives it nothing it would save.
	if (other->m_pNestedKeys && (m_pNestedKeys || !other->m_pNestedKeys->IsNull()))
	{
		if (!m_pNestedKeys)
			m_pNestedKeys = new KeyValues3();
		*m_pNestedKeys = *other->m_pNestedKeys;
	}
	else if (m_pNestedKeys)
	{
		// A source without nested keys leaves none of this node's old ones behind.
		*m_pNestedKeys = KeyValues3();
	}

	if (classChanged)
	{
		m_bKeyNotificationsSuppressed = false;
		// Either bit of this mask in the flags holds the event back. When the class did not
		// change, notifications were never suppressed here and no event is posted.
		if ((flags & 0x5) == 0)
		{
			if (CMapDoc* doc = GetMapDoc())
			{
				CMapNode* self = this;
				EventMapNodeAttributeListChanged_t event;
				event.m_pNodes = &self;
				event.m_nCount = 1;
				doc->PostEvent(event);
			}
		}
	}
}

// Returns whether the change was carried out. A name equal to the current one apart from case is
// refused unless force is set, which lets a caller run the whole change again for the same class.
bool CMapGameDataNode::ChangeClass(const char* name, bool force)
{
	if (!name)
		return false;
	if (!force && Z_stricmp_fast(GetClassName(), name) == 0)
		return false;
	RemoveAllHelpers(GetMapDoc());

	CEditGameClassProps* props = GetProperties();
	const CGameDataClass* oldClass = FindGameDataClass(GetClassName());
	const CGameDataClass* newClass = FindGameDataClass(name);
	if (props && newClass)
	{
		// Keys the new class lacks and the user never changed from the old class's default go.
		std::vector<std::string> queued;
		// Must run while the old class can still be found by the node's name. The comparison is on
		// exact text: with an old default of "100", a value of "100" goes but "100.0" stays.
		// External attributes, keys the old class does not define and values that are not strings
		// are kept.
		for (CDmAttribute* key = FirstKey(); key; key = NextKey(key))
		{
			if (key->IsFlagSet(FATTRIB_EXTERNAL) || newClass->FindVariable(key->GetName()))
				continue;
			const CGameDataVariable* oldVariable = oldClass ? oldClass->FindVariable(key->GetName()) : nullptr;
			const char* text = key->GetStringValue();
			if (!oldVariable || !text)
				continue;
			CUtlString defaultText;
			oldVariable->GetDefaultValueString(defaultText);
			if (std::strcmp(text, ClassTextOf(defaultText)) == 0)
				queued.emplace_back(key->GetName());
		}
		for (const std::string& key : queued)
			props->RemoveKeyExact(key.c_str());
	}
	// Comes after the removal, so that the defaults it fills in are those of the new class.
	SetClassName(name, false);

	// Editable-mesh children take the new class's auto-applied material; a class without one clears theirs.
	if (EditableMeshMaterialFn_t setMaterial = GetEditableMeshMaterialFunction())
	{
		const char* material = GetAutoApplyMaterial();
		CUtlVector<CMapNode*> children;
		GetChildren(&children);
		for (CMapNode* child : children)
		{
			if (CMapNode* mesh = child ? child->AsEditableMesh() : nullptr)
				setMaterial(mesh, material);
		}
	}
	return true;
}

// Class rules ----------------------------------------------------------------------------------------------------------

void CMapGameDataNode::AddValidChildClass(const char* name)
{
	if (!name || !*name)
		return;
	if (name[0] == '@')
	{
		const int32 type = GameDataClassTypeFromName(name + 1);
		if (type != GDCT_NONE && m_ValidChildClassTypes.Find(type) < 0)
			m_ValidChildClassTypes.AddToTail(type);
		return;
	}
	CGameDataClass* found = FindGameDataClass(name);
	if (found && m_ValidChildClasses.Find(found) < 0)
		m_ValidChildClasses.AddToTail(found);
}

// No lookup is made: the name enters the list as given, and strcmp only keeps out a second entry
// with the same spelling.
void CMapGameDataNode::AddValidChildMapClass(const char* mapClassName)
{
	if (!mapClassName || !*mapClassName)
		return;
	for (const char* known : m_ValidChildMapClasses)
	{
		if (std::strcmp(known, mapClassName) == 0)
			return;
	}
	m_ValidChildMapClasses.AddToTail(mapClassName);
}

// Clears the previous rules before reading the new ones, so a node without a class ends up with
// none. Needs m_pClass to be set already, and uses the current parent to judge the parent rule.
void CMapGameDataNode::RefreshClassRules()
{
	m_pRequiredParentClass = nullptr;
	m_ValidChildClasses.RemoveAll();
	m_ValidChildClassTypes.RemoveAll();
	m_ValidChildMapClasses.RemoveAll();
	m_nDrawLineToParent = GAMEDATANODE_LINES_NEVER;
	m_nDrawLinesToChildren = GAMEDATANODE_LINES_NEVER;
	if (m_nClassRuleFlags & GAMEDATANODE_RULE_PARENT_INVALID)
	{
		m_nClassRuleFlags &= ~GAMEDATANODE_RULE_PARENT_INVALID;
		UpdateHelperVisibility();
	}
	if (!m_pClass)
		return;

	// These entries are a base that the class's own valid_children list can extend but not
	// shorten.
	if (m_pClass->GetClassType() == GDCT_SOLIDCLASS)
	{
		// Interned once: the valid map classes are compared by identity of these texts.
		static const char* const s_SolidChildren[] = {"CMapMesh", "CMapSmartProp", "CMapDeformer", "CMapGroup"};
		for (const char* mapClass : s_SolidChildren)
			AddValidChildMapClass(mapClass);
		AddValidChildClass("prop_static");
	}

	const KeyValues3& metadata = m_pClass->GetMetaData();
	const char* required = kv3fgd::GetTextOrEmpty(metadata, "required_parent_class");
	if (*required)
	{
		m_pRequiredParentClass = FindGameDataClass(required);
		// A required class that cannot be found imposes no restriction. A real violation only
		// marks the node; its parent stays as it is.
		const bool valid = !m_pRequiredParentClass || ParentSatisfies(m_pRequiredParentClass, GetParent());
		if (!valid)
		{
			m_nClassRuleFlags |= GAMEDATANODE_RULE_PARENT_INVALID;
			UpdateHelperVisibility();
		}
	}

	const char* children = kv3fgd::GetTextOrEmpty(metadata, "valid_children");
	if (*children)
	{
		std::string token;
		for (const char* p = children;; ++p)
		{
			// The terminator closes an entry just as ';' does, so the last one needs no semicolon.
			// For "a; @b;" the entries are "a", "@b" and an empty one, which AddValidChildClass
			// ignores.
			if (*p == ';' || *p == 0)
			{
				// Blanks around an entry are not part of the name.
				size_t begin = 0;
				size_t end = token.size();
				while (begin < end && IsBlank(token[begin]))
					++begin;
				while (end > begin && IsBlank(token[end - 1]))
					--end;
				AddValidChildClass(token.substr(begin, end - begin).c_str());
				token.clear();
				if (*p == 0)
					break;
				continue;
			}
			token += *p;
		}
	}

	m_nDrawLineToParent = LineModeFromText(kv3fgd::GetText(metadata, "draw_line_to_parent"));
	m_nDrawLinesToChildren = LineModeFromText(kv3fgd::GetText(metadata, "draw_lines_to_children"));
}

// Only tells whether this node can take children at all, which is why the argument is ignored.
// CanAddChild decides about a particular node.
bool CMapGameDataNode::AcceptsChild(const CMapNode* /*child*/) const
{
	return m_pClass && (m_ValidChildMapClasses.Count() || m_ValidChildClasses.Count() || m_ValidChildClassTypes.Count());
}

// The child must pass by map class, by class type or by derivation from a listed class. With three
// empty lists nothing passes.
bool CMapGameDataNode::CanAddChild(CMapNode* child)
{
	if (!BaseClass::CanAddChild(child) || !child)
		return false;
	bool qualifies = false;
	for (const char* mapClass : m_ValidChildMapClasses)
		qualifies = qualifies || child->IsKindOfMapClass(mapClass);
	if (!qualifies)
	{
		const CMapGameDataNode* entity = dynamic_cast<const CMapGameDataNode*>(child);
		const CGameDataClass* childClass = entity ? entity->GetClass() : nullptr;
		if (childClass)
		{
			qualifies = m_ValidChildClassTypes.Find(childClass->GetClassType()) >= 0;
			for (const CGameDataClass* valid : m_ValidChildClasses)
				qualifies = qualifies || childClass->IsDerivedFrom(valid);
		}
	}
	if (!qualifies)
		return false;
	// Descendants are tested against this node's rules, not against those of their direct parent.
	// A solid class therefore takes a group of meshes, but refuses the group if it also holds an
	// entity whose class is not permitted here.
	CUtlVector<CMapNode*> grandChildren;
	child->GetChildren(&grandChildren);
	for (CMapNode* grandChild : grandChildren)
	{
		if (!CanAddChild(grandChild))
			return false;
	}
	return true;
}

// A parent that breaks the rule is accepted and flagged, not refused. Detaching a node that
// requires a parent class flags it as well, since a null parent does not satisfy the requirement.
// Helpers are updated only when the flag really changes.
void CMapGameDataNode::SetParent(CMapNode* parent)
{
	BaseClass::SetParent(parent);
	const bool valid = ParentSatisfies(m_pRequiredParentClass, parent);
	const int32 before = m_nClassRuleFlags;
	if (valid)
		m_nClassRuleFlags &= ~GAMEDATANODE_RULE_PARENT_INVALID;
	else
		m_nClassRuleFlags |= GAMEDATANODE_RULE_PARENT_INVALID;
	if (before != m_nClassRuleFlags)
		UpdateHelperVisibility();
	// The line to the parent now has another end, or none, so it has to be drawn anew.
	if (m_nDrawLineToParent != GAMEDATANODE_LINES_NEVER)
		MarkRenderDirty(1);
}

const char* CMapGameDataNode::GetAutoApplyMaterial() const
{
	return m_pClass ? kv3fgd::GetTextOrEmpty(m_pClass->GetMetaData(), "auto_apply_material") : "";
}

// A node without a bound class stays selectable; only solid classes are left out of a lasso.
bool CMapGameDataNode::IsLassoSelectable() const
{
	return !m_pClass || m_pClass->GetClassType() != GDCT_SOLIDCLASS;
}

void CMapGameDataNode::UpdateHelperVisibility()
{
	for (CBaseHelper* helper : GetHelpers())
		helper->UpdateVisibility();
}
