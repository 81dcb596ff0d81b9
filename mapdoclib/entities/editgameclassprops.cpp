// The properties element of game-data nodes: keys as string attributes, the class name, the key-types element.
#include <mapdoclib/entities/editgameclassprops.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools.h>

#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

IMPLEMENT_ELEMENT_FACTORY_LIST(EditGameClassProps, CEditGameClassProps, CDmElement, 0)

namespace
{
bool IsKeyTypesAttribute(const CDmAttribute* attribute)
{
	return attribute->GetType() == AT_ELEMENT && std::strcmp(attribute->GetName(), kEntityKeyTypesAttributeName) == 0;
}

// FNV-1a over the lower-cased bytes: one bucket for every spelling of a name.
struct CaseBlindHash
{
	size_t operator()(const std::string& text) const
	{
		uint32 hash = 2166136261u;
		for (const unsigned char c : text)
			hash = (hash ^ uint32(std::tolower(c))) * 16777619u;
		return hash;
	}
};
struct CaseBlindEqual
{
	bool operator()(const std::string& a, const std::string& b) const { return Z_stricmp_fast(a.c_str(), b.c_str()) == 0; }
};

// The keys the world indexes its entities by: their target name and their "target".
bool IsWorldIndexedKey(const char* name)
{
	return name && (Z_stricmp_fast(name, "targetname") == 0 || Z_stricmp_fast(name, "target") == 0);
}

// The value of an attribute as text, at most 128 characters.
std::string ValueText(const CDmAttribute* attribute)
{
	char buffer[129];
	attribute->GetValueAsString(buffer, sizeof(buffer));
	return buffer;
}
} // namespace

void RemoveAttributesNamed(CDmElement* element, const char* name)
{
	if (!element || !name)
		return;
	std::vector<std::string> names;
	for (CDmAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		if (Z_stricmp_fast(attribute->GetName(), name) == 0)
			names.emplace_back(attribute->GetName());
	}
	for (const std::string& exact : names)
		element->RemoveAttribute(exact.c_str());
}

void CEditGameClassProps::OnConstruction()
{
	m_pClassNameAttribute = AddExternalAttribute("classname", AT_STRING, &m_ClassName);
	if (m_pClassNameAttribute)
		m_pClassNameAttribute->AddFlag(FATTRIB_HAS_CALLBACK);
}

CMapGameDataNode* CEditGameClassProps::FindOwningNode() const
{
	// The node whose "entity_properties" names this element.
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(GetHandle()); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
	{
		const CDmAttribute* referrer = g_pDataModel->GetAttributeOfReference(ref);
		CMapGameDataNode* node = referrer ? dynamic_cast<CMapGameDataNode*>(referrer->GetOwner()) : nullptr;
		if (node && node->GetProperties() == this)
			return node;
	}
	return nullptr;
}

void CEditGameClassProps::OnAttributeChanged(CDmAttribute* attribute)
{
	BaseClass::OnAttributeChanged(attribute);
	// A target name or "target" key written by any path (a key write, a store straight on the attribute, undo, redo):
	// the world that indexes the node files it under the value it now has.
	if (attribute && attribute != m_pClassNameAttribute && IsWorldIndexedKey(attribute->GetName()))
	{
		if (CMapGameDataNode* node = FindOwningNode())
			CMapWorld::NoteEntityTargetNameWritten(node);
		return;
	}
	// Only a name the data model puts back: the node's own setters follow up their stores themselves.
	if (attribute != m_pClassNameAttribute ||
		!(g_pDataModel->GetUndoManager().GetNotificationFlags() & NOTIFY_SOURCE_UNDO))
		return;
	// The binding is the node's.
	if (CMapGameDataNode* node = FindOwningNode())
		node->RebindClassFromName();
}

void CEditGameClassProps::OnDestruction()
{
	if (OwnsKeyTypesElement())
		g_pDataModel->DestroyElement(GetKeyTypesElement()->GetHandle());
}

void CEditGameClassProps::Resolve()
{
	if (std::strcmp(GetClassName(), "prop_static") != 0)
		return;
	CDmAttribute* model = FindKeyAttribute("model");
	const char* text = model ? model->GetStringValue() : nullptr;
	if (!text || !_Z_strEndsWith(text, "zmdl_c", true))
		return;
	std::string cut(text, std::strlen(text) - 2);
	model->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol(cut.c_str()));
}

const char* CEditGameClassProps::GetClassName() const
{
	const char* name = m_ClassName.String();
	return name ? name : "";
}

void CEditGameClassProps::SetClassNameValue(const char* name)
{
	if (m_pClassNameAttribute)
		m_pClassNameAttribute->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol(name ? name : ""));
	else
		m_ClassName = g_pDataModel->GetSymbol(name ? name : "");
}

CDmAttribute* CEditGameClassProps::FindKeyAttribute(const char* name) const
{
	if (!name)
		return nullptr;
	for (CDmAttribute* attribute = FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		if (Z_stricmp_fast(attribute->GetName(), name) == 0)
			return attribute;
	}
	return nullptr;
}

CDmElement* CEditGameClassProps::GetKeyTypesElement() const
{
	const CDmAttribute* attribute = FindAttribute(kEntityKeyTypesAttributeName);
	if (!attribute || attribute->GetType() != AT_ELEMENT)
		return nullptr;
	CDmElement* types = g_pDataModel->GetElement(attribute->GetValue<DmElementHandle_t>());
	if (!types || types == this || dynamic_cast<const CMapNode*>(types) || dynamic_cast<const CEditGameClassProps*>(types))
		return nullptr;
	return types;
}

bool CEditGameClassProps::OwnsKeyTypesElement() const
{
	const CDmElement* types = GetKeyTypesElement();
	// A file's root is the file's, whoever else names it.
	if (!types || g_pDataModel->GetFileRoot(types->GetFileId()) == types->GetHandle())
		return false;
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(types->GetHandle()); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
	{
		const CDmAttribute* referrer = g_pDataModel->GetAttributeOfReference(ref);
		if (referrer && referrer->GetOwner() != this)
			return false;
	}
	return true;
}

int CEditGameClassProps::GetKeyType(const char* name) const
{
	const CDmElement* types = GetKeyTypesElement();
	const CDmAttribute* attribute = types && name ? types->FindAttribute(name) : nullptr;
	return attribute ? attribute->GetType() : AT_STRING;
}

void CEditGameClassProps::RemoveKey(const char* name)
{
	if (CDmElement* types = GetKeyTypesElement())
		RemoveAttributesNamed(types, name);
	RemoveAttributesNamed(this, name);
	NoteTargetNameKeyRemoved(name);
}

void CEditGameClassProps::RemoveKeyExact(const char* name)
{
	if (CDmElement* types = GetKeyTypesElement())
		types->RemoveAttribute(name);
	RemoveAttribute(name);
	NoteTargetNameKeyRemoved(name);
}

void CEditGameClassProps::NoteTargetNameKeyRemoved(const char* name)
{
	// The node's target name ("target" key) is now another spelling of the key, or none: the index drops the value
	// it left.
	if (IsWorldIndexedKey(name))
	{
		if (CMapGameDataNode* node = FindOwningNode())
			CMapWorld::NoteEntityTargetNameWritten(node);
	}
}

void CEditGameClassProps::RemoveDuplicateKeys(const CGameDataClass* gameDataClass)
{
	// Nothing to do unless some name comes twice. Each attribute is filed with the others of its name in any letter
	// case, so a duplicate is looked for among those only.
	std::unordered_map<std::string, std::vector<size_t>, CaseBlindHash, CaseBlindEqual> spellings;
	std::vector<CDmAttribute*> attributes;
	std::vector<size_t> placeInGroup;
	bool duplicate = false;
	for (CDmAttribute* attribute = FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		if (IsNameAttribute(attribute) || IsKeyTypesAttribute(attribute))
			continue;
		std::vector<size_t>& group = spellings[attribute->GetName()];
		duplicate = duplicate || !group.empty();
		placeInGroup.push_back(group.size());
		group.push_back(attributes.size());
		attributes.push_back(attribute);
	}
	if (!duplicate)
		return;

	const LoggingChannelID_t channel = GetMapDocLogChannel();
	std::vector<bool> marked(attributes.size(), false);
	std::vector<size_t> queued;
	for (size_t f = 0; f < attributes.size(); ++f)
	{
		if (marked[f])
			continue;
		const std::vector<size_t>& group = spellings.find(attributes[f]->GetName())->second;
		if (group.size() < 2)
			continue;
		const CGameDataVariable* variable =
			gameDataClass ? gameDataClass->FindVariable(attributes[f]->GetName()) : nullptr;
		const char* preferred = variable ? variable->GetName() : "";
		for (size_t at = placeInGroup[f] + 1; at < group.size(); ++at)
		{
			const size_t g = group[at];
			if (marked[g])
				continue;
			const bool keepLater = std::strcmp(attributes[g]->GetName(), preferred) == 0;
			const size_t kept = keepLater ? g : f;
			const size_t removed = keepLater ? f : g;
			marked[removed] = true;
			queued.push_back(removed);
			if (LoggingSystem_IsChannelEnabled(channel, LS_WARNING))
			{
				LoggingSystem_Log(channel, LS_WARNING,
					"Found duplicate attributes: '%s' and '%s', keeping '%s' < %s > and removing '%s' < %s >\n",
					attributes[kept]->GetName(), attributes[removed]->GetName(), attributes[kept]->GetName(),
					ValueText(attributes[kept]).c_str(), attributes[removed]->GetName(),
					ValueText(attributes[removed]).c_str());
			}
			if (removed == f)
				break;
		}
	}
	// The removed attributes go by themselves: a look-up by name after each removal would index the keys anew.
	CDmElement* types = GetKeyTypesElement();
	for (const size_t removed : queued)
	{
		const std::string name = attributes[removed]->GetName();
		if (types)
			types->RemoveAttribute(name.c_str());
		RemoveAttributeByPtr(attributes[removed]);
		NoteTargetNameKeyRemoved(name.c_str());
	}
}
