// The process-wide value-change protocol: nesting levels and pending change ids per (object, attribute).
#include <toolattributes/basetoolattr.h>

#include <plinth0/logging.h>
#include <plinth0/murmurhash.h>
#include <plinth0/utlhashmap.h>

namespace
{
struct ToolAttrChangeKey_t
{
	void* m_pObject;
	const IBaseToolAttr* m_pAttribute;
	bool operator==(const ToolAttrChangeKey_t& other) const = default;
};

struct ToolAttrChangeKeyHash
{
	uint32 operator()(const ToolAttrChangeKey_t& key) const
	{
		const uint32 object = MurmurHash2(&key.m_pObject, sizeof(key.m_pObject), 0x3501a674u);
		const uint32 attribute = MurmurHash2(&key.m_pAttribute, sizeof(key.m_pAttribute), 0x3501a674u);
		return object ^ (attribute << 1);
	}
};

using ChangeLevelMap_t = CUtlHashMap<ToolAttrChangeKey_t, int32, ToolAttrChangeKeyHash>;
using PendingIdMap_t = CUtlHashMap<ToolAttrChangeKey_t, uint32, ToolAttrChangeKeyHash>;

// Made on first use and kept to exit: attribute tables are statics whose destructors may still run changes.
ChangeLevelMap_t& ChangeLevels()
{
	static ChangeLevelMap_t* s_pLevels = new ChangeLevelMap_t();
	return *s_pLevels;
}

PendingIdMap_t& PendingChangeIds()
{
	static PendingIdMap_t* s_pIds = new PendingIdMap_t();
	return *s_pIds;
}

uint32 g_nNextToolAttrChangeId = 1;

ToolAttrChangeKey_t MakeKey(const HToolAttrTableInstance& instance, const IBaseToolAttr* attribute)
{
	return ToolAttrChangeKey_t{instance.m_pObject, attribute};
}
} // namespace

void HToolAttrTableInstance::BeginValueChange(IBaseToolAttr* attribute, uint32 flags) const
{
	ChangeLevelMap_t& levels = ChangeLevels();
	const int index = levels.Insert(MakeKey(*this, attribute), 0);
	if (++levels[index] != 1)
		return;
	if (m_pNotifyRoot)
		m_pNotifyRoot->OnToolAttrValueChanging(*this, attribute);
	if (attribute)
		attribute->OnPreValueChange(*this, flags);
}

void HToolAttrTableInstance::BeginValueChangeWithId(uint32* outId, IBaseToolAttr* attribute, uint32 flags) const
{
	const uint32 id = g_nNextToolAttrChangeId++;
	*outId = id;
	PendingChangeIds().Insert(MakeKey(*this, attribute), id);
	BeginValueChange(attribute, flags);
}

void HToolAttrTableInstance::EndValueChange(IBaseToolAttr* attribute, uint32 flags) const
{
	ChangeLevelMap_t& levels = ChangeLevels();
	const ToolAttrChangeKey_t key = MakeKey(*this, attribute);
	int index = levels.Find(key);
	AssertMsg(index >= 0, "EndValueChange without an open change");
	if (index < 0)
		return;
	if (levels[index] == 1)
	{
		if (m_pNotifyRoot)
			m_pNotifyRoot->OnToolAttrValueChanged(*this, attribute);
		if (attribute)
			attribute->OnPostValueChange(*this, flags);
		// The callbacks may have opened and closed other keys, moving entries.
		index = levels.Find(key);
		if (index < 0)
			return;
	}
	if (--levels[index] <= 0)
		levels.Remove(key);
}

int32 HToolAttrTableInstance::FindPendingChange(const IBaseToolAttr* attribute) const
{
	return PendingChangeIds().Find(MakeKey(*this, attribute));
}

int32 HToolAttrTableInstance::ReleasePendingChangeId(const IBaseToolAttr* attribute) const
{
	PendingIdMap_t& ids = PendingChangeIds();
	const ToolAttrChangeKey_t key = MakeKey(*this, attribute);
	const int index = ids.Find(key);
	if (index < 0)
		return -1;
	ids.Remove(key);
	return index;
}
