// Entity node bases and the editor helper as they stand before the entity code lands: the types the world and the
// node need, answering "nothing attached".
#pragma once

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnode.h>

class CMapWorld;
class CMapDoc;
struct BoundingBox_t;

// Entity nodes with game-data keys.
class CMapGameDataNode : public CMapEntityIONode
{
	DECLARE_MAP_CLASS(CMapGameDataNode, CMapEntityIONode)

	const CMapClassInfo* GetMapClassInfo() const override;
	static const CMapClassInfo& GetClassInfo();

	// The entity name other entities target (until the keys hold it).
	const char* GetTargetName() const override { return m_TargetName.Get() ? m_TargetName.Get() : ""; }
	void SetTargetName(const char* name, bool /*viaKey*/) override { m_TargetName.Set(name); }
	void SetTargetNameValue(const char* name) { m_TargetName.Set(name); }

	const char* GetGameDataClassName() const { return m_GameDataClass.Get() ? m_GameDataClass.Get() : ""; }
	void SetGameDataClassName(const char* className) { m_GameDataClass.Set(className); }
	const char* GetClassName() const { return GetGameDataClassName(); }
	void SetClassName(const char* className) { SetGameDataClassName(className); }
	// The names of the game-data classes the class derives from, nearest first (until game data is attached).
	const CUtlVector<CUtlString>& GetBaseClassNames() const { return m_BaseClassNames; }
	void AddBaseClassName(const char* className);
	// Wildcard matches (case-blind): the class name; the class or one of its bases; the target name (false without).
	bool ClassNameMatches(const char* pattern) const;
	bool ClassOrBaseMatches(const char* pattern) const;
	bool TargetNameMatches(const char* pattern) const;

	// Keys over a plain table (case-blind names, insertion order).
	const char* GetKeyValue(const char* key, const char* defaultValue = nullptr) const;
	bool GetKeyValueBool(const char* key, bool defaultValue) const;
	int32 GetKeyValueInt(const char* key, int32 defaultValue) const;
	float GetKeyValueFloat(const char* key, float defaultValue) const;
	bool HasKey(const char* key) const { return FindKey(key) >= 0; }
	// A null value removes the key.
	void SetKeyValue(const char* key, const char* value);
	bool RemoveKey(const char* key);
	int32 GetKeyCount() const { return m_Keys.Count(); }
	const char* GetKeyName(int32 i) const { return m_Keys[i].m_Name.Get(); }
	const char* GetKeyText(int32 i) const { return m_Keys[i].m_Value.Get() ? m_Keys[i].m_Value.Get() : ""; }

private:
	struct Key_t
	{
		CUtlString m_Name;
		CUtlString m_Value;
	};
	int32 FindKey(const char* key) const;

	CUtlString m_TargetName;
	CUtlString m_GameDataClass;
	CUtlVector<CUtlString> m_BaseClassNames;
	CUtlVector<Key_t> m_Keys;
};
