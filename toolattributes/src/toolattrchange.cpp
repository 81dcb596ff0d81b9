// The process-wide value-change protocol: nesting levels and pending change ids per (object, attribute).
#include <toolattributes/basetoolattr.h>

#include <plinth0/logging.h>
#include <plinth0/utlhashmap.h>

namespace
{
struct ToolAttrChangeKey_t
{
	void* m_pObject;
	const IBaseToolAttr* m_pAttribute;
	bool operator==(const ToolAttrChangeKey_t& other) const = default;
};

// The keys are addresses: two multiplies spread their low bits over the high half, and a fold brings them back.
struct ToolAttrChangeKeyHash
{
	uint32 operator()(const ToolAttrChangeKey_t& key) const
	{
		uint64 h = uint64(reinterpret_cast<uintptr_t>(key.m_pObject)) * 0x9E3779B97F4A7C15ull;
		h ^= uint64(reinterpret_cast<uintptr_t>(key.m_pAttribute)) * 0xC2B2AE3D27D4EB4Full;
		return uint32(h >> 32) ^ uint32(h);
	}
};

// The nesting level and the pending id of a key live in one entry, so a write finds its key once when it opens and
// once when it closes. An entry goes when its level is back at 0 and no id is pending.
struct ToolAttrChangeState_t
{
	int32 m_nLevel = 0;
	uint32 m_nPendingId = 0;
	bool m_bPending = false;
};

using OverflowMap_t = CUtlHashMap<ToolAttrChangeKey_t, ToolAttrChangeState_t, ToolAttrChangeKeyHash>;

// The open keys. A write opens one key and closes it before the next, and nesting goes a few keys deep, so the
// keys live in a short array searched newest first; only keys beyond it (many changes held open at once) go to a
// hash map. Slots below kInline are the array's, the others the map's buckets offset by kInline.
class CToolAttrOpenChanges
{
public:
	static constexpr int kInline = 8;

	int Find(const ToolAttrChangeKey_t& key) const
	{
		for (int i = m_nInline - 1; i >= 0; --i)
		{
			if (m_InlineKeys[i] == key)
				return i;
		}
		if (m_Overflow.Count() == 0)
			return -1;
		const int bucket = m_Overflow.Find(key);
		return bucket >= 0 ? kInline + bucket : -1;
	}

	// The key's slot, made with a fresh state when the key is not open.
	int Insert(const ToolAttrChangeKey_t& key)
	{
		const int found = Find(key);
		if (found >= 0)
			return found;
		if (m_nInline < kInline)
		{
			m_InlineKeys[m_nInline] = key;
			m_InlineStates[m_nInline] = ToolAttrChangeState_t{};
			return m_nInline++;
		}
		return kInline + m_Overflow.Insert(key);
	}

	ToolAttrChangeState_t& operator[](int slot)
	{
		return slot < kInline ? m_InlineStates[slot] : m_Overflow[slot - kInline];
	}

	// Slots of other keys may move.
	void RemoveAt(int slot)
	{
		if (slot >= kInline)
		{
			m_Overflow.RemoveAt(slot - kInline);
			return;
		}
		// Keep the array in opening order, so the newest keys stay at the end where the search starts.
		for (int i = slot + 1; i < m_nInline; ++i)
		{
			m_InlineKeys[i - 1] = m_InlineKeys[i];
			m_InlineStates[i - 1] = m_InlineStates[i];
		}
		--m_nInline;
	}

private:
	ToolAttrChangeKey_t m_InlineKeys[kInline] = {};
	ToolAttrChangeState_t m_InlineStates[kInline] = {};
	int m_nInline = 0;
	OverflowMap_t m_Overflow;
};

using ChangeMap_t = CToolAttrOpenChanges;

// Made on first use and kept to exit: attribute tables are statics whose destructors may still run changes.
ChangeMap_t& OpenChanges()
{
	static ChangeMap_t* s_pChanges = new ChangeMap_t();
	return *s_pChanges;
}

uint32 g_nNextToolAttrChangeId = 1;

ToolAttrChangeKey_t MakeKey(const HToolAttrTableInstance& instance, const IBaseToolAttr* attribute)
{
	return ToolAttrChangeKey_t{instance.m_pObject, attribute};
}

void ForgetIfIdle(ChangeMap_t& changes, int index)
{
	const ToolAttrChangeState_t& state = changes[index];
	if (state.m_nLevel <= 0 && !state.m_bPending)
		changes.RemoveAt(index);
}

// Raises the key's level; the outermost level tells the notify root, then the attribute.
void OpenChange(const HToolAttrTableInstance& instance, ChangeMap_t& changes, int index, IBaseToolAttr* attribute,
	uint32 flags)
{
	if (++changes[index].m_nLevel != 1)
		return;
	if (instance.m_pNotifyRoot)
		instance.m_pNotifyRoot->OnToolAttrValueChanging(instance, attribute);
	if (attribute)
		attribute->OnPreValueChange(instance, flags);
}
} // namespace

void HToolAttrTableInstance::BeginValueChange(IBaseToolAttr* attribute, uint32 flags) const
{
	ChangeMap_t& changes = OpenChanges();
	OpenChange(*this, changes, changes.Insert(MakeKey(*this, attribute)), attribute, flags);
}

void HToolAttrTableInstance::BeginValueChangeWithId(uint32* outId, IBaseToolAttr* attribute, uint32 flags) const
{
	const uint32 id = g_nNextToolAttrChangeId++;
	*outId = id;
	ChangeMap_t& changes = OpenChanges();
	const int index = changes.Insert(MakeKey(*this, attribute));
	ToolAttrChangeState_t& state = changes[index];
	if (!state.m_bPending)
	{
		state.m_bPending = true;
		state.m_nPendingId = id;
	}
	OpenChange(*this, changes, index, attribute, flags);
}

void HToolAttrTableInstance::EndValueChange(IBaseToolAttr* attribute, uint32 flags) const
{
	ChangeMap_t& changes = OpenChanges();
	const ToolAttrChangeKey_t key = MakeKey(*this, attribute);
	int index = changes.Find(key);
	AssertMsg(index >= 0 && changes[index].m_nLevel > 0, "EndValueChange without an open change");
	if (index < 0 || changes[index].m_nLevel <= 0)
		return;
	if (changes[index].m_nLevel == 1)
	{
		if (m_pNotifyRoot)
			m_pNotifyRoot->OnToolAttrValueChanged(*this, attribute);
		if (attribute)
			attribute->OnPostValueChange(*this, flags);
		// The callbacks may have opened and closed other keys, moving entries.
		index = changes.Find(key);
		if (index < 0)
			return;
	}
	--changes[index].m_nLevel;
	ForgetIfIdle(changes, index);
}

int32 HToolAttrTableInstance::FindPendingChange(const IBaseToolAttr* attribute) const
{
	ChangeMap_t& changes = OpenChanges();
	const int index = changes.Find(MakeKey(*this, attribute));
	return index >= 0 && changes[index].m_bPending ? index : -1;
}

int32 HToolAttrTableInstance::ReleasePendingChangeId(const IBaseToolAttr* attribute) const
{
	ChangeMap_t& changes = OpenChanges();
	const int index = changes.Find(MakeKey(*this, attribute));
	if (index < 0 || !changes[index].m_bPending)
		return -1;
	changes[index].m_bPending = false;
	ForgetIfIdle(changes, index);
	return index;
}
