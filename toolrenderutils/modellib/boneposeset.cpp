// Bone pose sets: entries by name token, their checksum and their text dump.
#include <toolrenderutils/modellib/boneposeset.h>

#include <plinth0/crc32.h>

#include <cstring>

// Keeps named transforms in an array in order of first insertion, with a hash map from name token
// to array index for lookups. Set, Clear and Assign change both together, because each map value
// must stay a valid index into the array. The checksum and the dump walk the array, so both depend
// on insertion order.
CBonePoseSet::CBonePoseSet() : m_Map(32) {}

void CBonePoseSet::Set(const char* name, const PoseTransform_t& transform)
{
	const CUtlStringToken token(name);
	int32 entry;
	const int found = m_Map.Find(token);
	if (found != m_Map.InvalidIndex())
		entry = m_Map.Element(found);
	else
	{
		entry = m_Entries.AddToTail();
		m_Entries[entry].m_Name = name;
		m_Map.Insert(token, entry);
	}
	// A name already present keeps its slot and only has its transform replaced.
	m_Entries[entry].m_Transform = transform;
}

bool CBonePoseSet::Find(CUtlStringToken token, PoseTransform_t& out) const
{
	const int found = m_Map.Find(token);
	if (found == m_Map.InvalidIndex())
	{
		// A miss still writes the output, so a caller that ignores the result gets the identity.
		out = g_IdentityTransform;
		return false;
	}
	out = m_Entries[m_Map.Element(found)].m_Transform;
	return true;
}

bool CBonePoseSet::Find(const char* name, PoseTransform_t& out) const
{
	return Find(CUtlStringToken(name), out);
}

bool CBonePoseSet::Contains(CUtlStringToken token) const
{
	return m_Map.Find(token) != m_Map.InvalidIndex();
}

void CBonePoseSet::Clear()
{
	m_Entries.RemoveAll();
	m_Map.RemoveAll();
}

void CBonePoseSet::Reserve(int32 n)
{
	if (n <= 0)
		return;
	m_Entries.EnsureCapacityExact(n);
	// Leaves a third more room than entries: 30 ask for 40. The product is taken in 64 bits, since
	// n * 4 leaves the int32 range above 536870911.
	m_Map.Rehash(int32(int64(n) * 4 / 3));
}

void CBonePoseSet::Assign(const CBonePoseSet& other)
{
	if (this == &other)
		return;
	m_Entries = other.m_Entries;
	m_Map.RemoveAll();
	// The indices can be copied unchanged because m_Entries was copied in the same order.
	for (int i = other.m_Map.FirstIndex(); i != other.m_Map.InvalidIndex(); i = other.m_Map.NextIndex(i))
		m_Map.Insert(other.m_Map.Key(i), other.m_Map.Element(i));
}

uint32 CBonePoseSet::ComputeChecksum() const
{
	// The same value the code below would give without entries, as ~0xFFFFFFFF is 0.
	if (m_Entries.IsEmpty())
		return 0;
	CRC32_t crc = 0xFFFFFFFFu;
	for (const BonePoseEntry_t& entry : m_Entries)
	{
		// The length takes in the terminating zero, so the end of the name is part of the sum.
		if (!entry.m_Name.IsNull())
			CRC32_ProcessBuffer(&crc, entry.m_Name.Get(), int(std::strlen(entry.m_Name.Get())) + 1);
		CRC32_ProcessBuffer(&crc, &entry.m_Transform, int(sizeof(entry.m_Transform)));
	}
	return ~crc;
}

void CBonePoseSet::Dump(CUtlString& out) const
{
	for (const BonePoseEntry_t& entry : m_Entries)
	{
		const PoseTransform_t& t = entry.m_Transform;
		CUtlString line;
		line.Format("%s: %f %f %f %f %f %f %f;", entry.m_Name.Get(), t.m_vPosition.x, t.m_vPosition.y,
			t.m_vPosition.z, t.m_orientation.x, t.m_orientation.y, t.m_orientation.z, t.m_orientation.w);
		out.Append(line.Get());
	}
}
