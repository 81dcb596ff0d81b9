// A bone pose set: model-space transforms keyed by bone name. A map node stores one beside its checksum, and bone
// lists take it over (bonelist.h).
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlvector.h>

struct BonePoseEntry_t
{
	PoseTransform_t m_Transform;
	CUtlString m_Name;
	uint8 m_Unused[8] = {};
};


class CBonePoseSet
{
public:
	CBonePoseSet();

	// An unknown name appends an entry; the entry's transform becomes the given one.
	void Set(const char* name, const PoseTransform_t& transform);
	// The entry's transform and true; the identity and false when the name is absent.
	bool Find(const char* name, PoseTransform_t& out) const;
	bool Find(CUtlStringToken token, PoseTransform_t& out) const;
	bool Contains(CUtlStringToken token) const;

	int32 GetCount() const { return m_Entries.Count(); }
	// No range check; "" for an entry without a name.
	const char* GetName(int32 index) const { return m_Entries[index].m_Name.Get(); }
	const PoseTransform_t& GetTransform(int32 index) const { return m_Entries[index].m_Transform; }

	void Clear();
	// Room for n entries; the map is re-bucketed for n * 4 / 3.
	void Reserve(int32 n);
	void Assign(const CBonePoseSet& other);
	// 0 for an empty set; else the complemented CRC-32 over each entry in order: its name with the terminating zero
	// (nothing for an entry without a name), then its 32 transform bytes.
	uint32 ComputeChecksum() const;
	// Appends "name: px py pz rx ry rz rw;" for every entry.
	void Dump(CUtlString& out) const;

private:
	CUtlHashMap<CUtlStringToken, int32> m_Map;
	CUtlVector<BonePoseEntry_t> m_Entries;
};
