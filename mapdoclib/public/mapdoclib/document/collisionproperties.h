// The collision property table: named collision settings (group and interaction layers) read once from
// "scripts/collision_properties.txt" into a process-wide, case-blind dictionary; and the name filter with which
// the collision view restricts the shapes it shows.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class ICollisionPropertyInfo
{
public:
	virtual const char* GetName() const = 0;
	virtual const char* GetDescription() const = 0;
	virtual const char* GetCollisionGroup() const = 0;
	virtual void GetInteractAs(CUtlString& out) const = 0;
	virtual void GetInteractWith(CUtlString& out) const = 0;
	virtual void GetInteractExclude(CUtlString& out) const = 0;

protected:
	~ICollisionPropertyInfo() = default;
};

class CCollisionPropertyInfo final : public ICollisionPropertyInfo
{
public:
	const char* GetName() const override { return m_Name.Get() ? m_Name.Get() : ""; }
	const char* GetDescription() const override { return m_Description.Get() ? m_Description.Get() : ""; }
	const char* GetCollisionGroup() const override { return m_CollisionGroup.Get() ? m_CollisionGroup.Get() : ""; }
	// The names joined with "," (no blank); empty when there are none.
	void GetInteractAs(CUtlString& out) const override;
	void GetInteractWith(CUtlString& out) const override;
	void GetInteractExclude(CUtlString& out) const override;
	// Group, interact-as, interact-with, interact-exclude.
	void GetCollisionSettings(CUtlString out[4]) const;

	CUtlString m_Name;
	CUtlString m_Description;
	CUtlString m_CollisionGroup;
	CUtlVector<CUtlString> m_InteractAs;
	CUtlVector<CUtlString> m_InteractWith;
	CUtlVector<CUtlString> m_InteractExclude;
};

inline constexpr const char kCollisionPropertiesFile[] = "scripts/collision_properties.txt";

// Loads the file (GAME search path) on first use; null when the name is absent (any case).
const CCollisionPropertyInfo* FindCollisionProperty(const char* name);
// Reads the file unless the table is loaded; a missing file or one without "collision_properties" leaves the
// table unloaded, so the next lookup tries again.
void LoadCollisionProperties();
// The same from KeyValues3 text in memory; answers whether the table is loaded afterwards.
bool LoadCollisionPropertiesFromText(const char* text, int32 length);
bool AreCollisionPropertiesLoaded();
int32 GetCollisionPropertyCount();
// Empties the table and clears its loaded flag (tests, fuzzing).
void ResetCollisionProperties();

// A set of names, compared byte for byte.
class CollisionNameFilter
{
public:
	CollisionNameFilter() = default;
	CollisionNameFilter(const CollisionNameFilter&) = delete;
	CollisionNameFilter& operator=(const CollisionNameFilter&) = delete;

	void Add(const char* name);
	bool Contains(const char* name) const;
	int32 Count() const { return m_nCount; }
	void RemoveAll();

private:
	static uint32 HashName(const char* name);
	void Grow();

	CUtlVector<CUtlString> m_Buckets;
	CUtlVector<uint8> m_Used;
	int32 m_nCount = 0;
};
