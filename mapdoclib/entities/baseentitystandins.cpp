// The entity node bases as the world needs them before the entity code lands.
#include <mapdoclib/entities/baseentitystandins.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools.h>

#include <cstdlib>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapGameDataNode, CMapGameDataNode, CMapEntityIONode, 0)

const CMapClassInfo& CMapGameDataNode::GetClassInfo()
{
	// A function-local static, so the class info is built when first asked for, even by another
	// static initialiser.
	static const CMapClassInfo s_Info("CMapGameDataNode", "CMapEntityIONode", &CreateMapNodeOfType<CMapGameDataNode>);
	return s_Info;
}

const CMapClassInfo* CMapGameDataNode::GetMapClassInfo() const
{
	return &GetClassInfo();
}

// Linear search that ignores case and returns the first match, so "Origin" and "origin" name one
// key. A null or unknown key gives -1.
int32 CMapGameDataNode::FindKey(const char* key) const
{
	if (!key)
		return -1;
	for (int32 i = 0; i < m_Keys.Count(); ++i)
	{
		if (Z_stricmp_fast(m_Keys[i].m_Name.Get(), key) == 0)
			return i;
	}
	return -1;
}

const char* CMapGameDataNode::GetKeyValue(const char* key, const char* defaultValue) const
{
	const int32 i = FindKey(key);
	return i >= 0 ? GetKeyText(i) : defaultValue;
}

bool CMapGameDataNode::GetKeyValueBool(const char* key, bool defaultValue) const
{
	// Null as the default tells a missing key from any stored text. The caller's default applies
	// just to a missing key: "0" gives false and "2" gives true, whatever the default.
	const char* text = GetKeyValue(key, nullptr);
	return text ? Z_StringToInt32(text, 0) != 0 : defaultValue;
}

int32 CMapGameDataNode::GetKeyValueInt(const char* key, int32 defaultValue) const
{
	const char* text = GetKeyValue(key, nullptr);
	// The default serves twice here: for a missing key, and as the fallback handed to the parser.
	return text ? Z_StringToInt32(text, defaultValue) : defaultValue;
}

float CMapGameDataNode::GetKeyValueFloat(const char* key, float defaultValue) const
{
	const char* text = GetKeyValue(key, nullptr);
	// strtod reads the leading number and gives 0 when there is none, so "1.5x" becomes 1.5 and
	// "abc" becomes 0, not the default.
	return text ? static_cast<float>(std::strtod(text, nullptr)) : defaultValue;
}

void CMapGameDataNode::SetKeyValue(const char* key, const char* value)
{
	if (!key || !*key)
		return;
	// A null value deletes the key, while an empty string is stored as a value.
	if (!value)
	{
		RemoveKey(key);
		return;
	}
	const int32 i = FindKey(key);
	if (i >= 0)
	{
		// The key keeps the spelling it was first added with; just its value changes.
		m_Keys[i].m_Value.Set(value);
		return;
	}
	Key_t& added = m_Keys[m_Keys.AddToTail()];
	added.m_Name.Set(key);
	added.m_Value.Set(value);
}

bool CMapGameDataNode::RemoveKey(const char* key)
{
	const int32 i = FindKey(key);
	if (i < 0)
		return false;
	m_Keys.Remove(i);
	return true;
}

void CMapGameDataNode::AddBaseClassName(const char* className)
{
	if (className && *className)
		m_BaseClassNames.AddToTail(CUtlString(className));
}

bool CMapGameDataNode::ClassNameMatches(const char* pattern) const
{
	// The comparison returns 0 for a match, as strcmp does, and takes the pattern first.
	return pattern && Z_CompareNameWithWildcards(pattern, GetGameDataClassName()) == 0;
}

// The node's own class is tried before the recorded base names, and the first hit ends the search.
// A null pattern matches nothing.
bool CMapGameDataNode::ClassOrBaseMatches(const char* pattern) const
{
	if (ClassNameMatches(pattern))
		return true;
	for (const CUtlString& base : m_BaseClassNames)
	{
		if (pattern && Z_CompareNameWithWildcards(pattern, base.Get()) == 0)
			return true;
	}
	return false;
}

bool CMapGameDataNode::TargetNameMatches(const char* pattern) const
{
	const char* name = GetTargetName();
	// An unnamed node matches no pattern, not even a bare wildcard.
	return pattern && *name && Z_CompareNameWithWildcards(pattern, name) == 0;
}

static CMapClassRegistration s_GameDataNodeRegistration(&CMapGameDataNode::GetClassInfo);
