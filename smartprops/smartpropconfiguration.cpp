// The node's stored configuration: element configurations keyed by path, parameter values keyed by id, and the
// rules that keep stored values in line with a definition's parameters.
#include <smartprops/smartpropconfiguration.h>

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/strtools_text.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartproptransfer.h>

#include <utility>

// ---- element configurations ----

SmartPropElementConfig_t::SmartPropElementConfig_t() = default;

SmartPropElementConfig_t::SmartPropElementConfig_t(const SmartPropElementPath_t& path, int32 seed, int32 choiceValue)
	: m_ElementPath(path), m_nRandomSeed(seed), m_nChoiceValue(choiceValue)
{
}

SmartPropElementConfig_t::SmartPropElementConfig_t(const SmartPropElementConfig_t& other)
	: m_ElementPath(other.m_ElementPath), m_nRandomSeed(other.m_nRandomSeed), m_nChoiceValue(other.m_nChoiceValue),
	  m_bUsed(other.m_bUsed)
{
}

SmartPropElementConfig_t& SmartPropElementConfig_t::operator=(const SmartPropElementConfig_t& other)
{
	if (this != &other)
	{
		m_ElementPath = other.m_ElementPath;
		m_nRandomSeed = other.m_nRandomSeed;
		m_nChoiceValue = other.m_nChoiceValue;
		m_bUsed = other.m_bUsed;
		m_LocatorConfigs = other.m_LocatorConfigs;
	}
	return *this;
}

SmartPropElementConfig_t::SmartPropElementConfig_t(SmartPropElementConfig_t&& other) noexcept = default;
SmartPropElementConfig_t& SmartPropElementConfig_t::operator=(SmartPropElementConfig_t&& other) noexcept = default;
SmartPropElementConfig_t::~SmartPropElementConfig_t() = default;

// Compares names without regard to case and treats null as an empty name. The returned reference
// points into m_LocatorConfigs, so adding or removing another locator configuration can invalidate
// it.
SmartPropLocatorConfig_t& SmartPropElementConfig_t::FindOrAddLocatorConfig(const char* name)
{
	for (SmartPropLocatorConfig_t& config : m_LocatorConfigs)
	{
		if (Z_stricmp_fast(config.m_LocatorName.Get(), name ? name : "") == 0)
			return config;
	}
	const int i = m_LocatorConfigs.AddToTail();
	m_LocatorConfigs[i].m_LocatorName = name ? name : "";
	return m_LocatorConfigs[i];
}

const SmartPropLocatorConfig_t* SmartPropElementConfig_t::FindLocatorConfig(const char* name) const
{
	for (const SmartPropLocatorConfig_t& config : m_LocatorConfigs)
	{
		if (Z_stricmp_fast(config.m_LocatorName.Get(), name ? name : "") == 0)
			return &config;
	}
	return nullptr;
}

void SmartPropElementConfig_t::RemoveLocatorConfig(const char* name)
{
	for (int i = 0; i < m_LocatorConfigs.Count(); ++i)
	{
		if (Z_stricmp_fast(m_LocatorConfigs[i].m_LocatorName.Get(), name ? name : "") == 0)
		{
			// The last entry fills the gap, which avoids shifting the rest but changes the order
			// of the list: removing B from A, B, C, D leaves A, D, C.
			if (i != m_LocatorConfigs.Count() - 1)
				m_LocatorConfigs[i] = m_LocatorConfigs.Tail();
			m_LocatorConfigs.RemoveMultipleFromTail(1);
			return;
		}
	}
}

// ---- parameter values ----

SmartPropParameterValue_t& SmartPropParameterValue_t::operator=(const SmartPropParameterValue_t& other)
{
	if (this != &other)
	{
		m_nParameterID = other.m_nParameterID;
		m_ParameterName = other.m_ParameterName;
		m_Value.CopyFrom(other.m_Value);
	}
	return *this;
}

// Mixes the bits of the id with shifts and constants, because the index picks a slot from the low
// bits of the hash alone and neighbouring ids need to spread. Unsigned arithmetic wraps, so
// overflow is well defined.
uint32 HashParameterId(uint32 a)
{
	a = (a + 0x7ED55D16u) + (a << 12);
	a = (a ^ 0xC761C23Cu) ^ (a >> 19);
	a = (a + 0x165667B1u) + (a << 5);
	a = (a + 0xD3A2646Cu) ^ (a << 9);
	a = (a + 0xFD7046C5u) + (a << 3);
	a = (a ^ 0xB55A4F09u) ^ (a >> 16);
	return a;
}

namespace
{
// The top bit of a slot's stored hash marks the slot as free. Hashes are masked with kHashBits
// before they are stored, so a used slot can never look free.
constexpr uint32 kEmptySlot = 0x80000000u;
constexpr uint32 kHashBits = 0x3FFFFFFFu;

// Gives a power of two, so that count - 1 works as a mask, and leaves at least a quarter of the
// slots free to end a probe. For n = 23, 4 * 23 / 3 + 1 = 31 fits in 32 slots; n = 24 needs 33 and
// gets 64.
int SlotCountFor(int n)
{
	int slots = 32;
	while (slots < 4 * n / 3 + 1)
		slots *= 2;
	return slots;
}

// The KV3 basic type a description expects of its stored value.
int ExpectedBasicType(const SmartPropParameterDesc_t& desc)
{
	// Parameters of other kinds hold text, such as the option name of a choice.
	if (desc.m_nKind != SMARTPROP_PARAM_VALUE)
		return KV3_TYPE_STRING;
	switch (desc.m_nDataType)
	{
	case 1:
		return KV3_TYPE_STRING;
	case 2:
		return KV3_TYPE_BOOL;
	case 3:
		return KV3_TYPE_INT;
	case 4:
		return KV3_TYPE_DOUBLE;
	case 5:
	case 6:
	case 7:
	case 8:
	case 9:
		return KV3_TYPE_ARRAY;
	default:
		return KV3_TYPE_INVALID;
	}
}

int BasicTypeOf(const KeyValues3& value)
{
	// Typed arrays are arrays to the reader.
	return value.IsTypedArray() ? KV3_TYPE_ARRAY : value.GetType();
}

// Tells whether SyncParameterValues may carry a value of the wrong type over as text. Typed arrays
// qualify up to four elements; plain arrays, tables, longer typed arrays and pointers are replaced
// by the default.
bool HasSimpleTextForm(const KeyValues3& value)
{
	switch (value.GetType())
	{
	case KV3_TYPE_NULL:
	case KV3_TYPE_BOOL:
	case KV3_TYPE_INT:
	case KV3_TYPE_DOUBLE:
	case KV3_TYPE_STRING:
		return true;
	case KV3_TYPE_UINT:
		return value.GetSubType() != KV3_SUBTYPE_POINTER;
	default:
		return value.IsTypedArray() && value.GetArrayElementCount() <= 4;
	}
}

bool NamesMatch(const CUtlString& stored, const SmartPropParameterDesc_t& desc)
{
	return Z_stricmp_fast(stored.Get(), desc.m_Name.Get()) == 0 || Z_stricmp_fast(stored.Get(), desc.m_DisplayName.Get()) == 0;
}
} // namespace

// Probes slot by slot from the hash: with 32 slots and a start at 31, the next ones tried are 0
// and 1. A free slot ends the search, because InsertId would have used it. The early return for a
// zero count also covers an index that was never built and has no slots.
int CSmartPropParameterValueStore::FindSlot(int32 id) const
{
	if (m_nIdCount == 0)
		return -1;
	const uint32 hash = HashParameterId(uint32(id));
	const uint32 mask = uint32(m_IdIndex.Count() - 1);
	for (uint32 step = 0; step <= mask; ++step)
	{
		const Slot_t& slot = m_IdIndex[int((hash + step) & mask)];
		if (slot.m_nHash & kEmptySlot)
			return -1;
		if (slot.m_nId == id)
			return int((hash + step) & mask);
	}
	return -1;
}

// Needs a free slot and an id that is not in the index yet; it neither grows the index nor looks
// for duplicates. RebuildIdIndex ensures both by sizing the index first and calling FindSlot
// before an insert.
void CSmartPropParameterValueStore::InsertId(int32 id, int32 position)
{
	const uint32 hash = HashParameterId(uint32(id));
	const uint32 mask = uint32(m_IdIndex.Count() - 1);
	for (uint32 step = 0; step <= mask; ++step)
	{
		Slot_t& slot = m_IdIndex[int((hash + step) & mask)];
		if (slot.m_nHash & kEmptySlot)
		{
			slot.m_nHash = hash & kHashBits;
			slot.m_nId = id;
			slot.m_nPosition = position;
			++m_nIdCount;
			return;
		}
	}
}

void CSmartPropParameterValueStore::RebuildIdIndex()
{
	m_IdIndex.RemoveAll();
	m_IdIndex.SetCount(SlotCountFor(m_Values.Count()));
	m_nIdCount = 0;
	for (int i = 0; i < m_Values.Count(); ++i)
	{
		const int32 id = m_Values[i].m_nParameterID;
		// Negative ids, such as the -1 that Load gives to values from a parameterValues table,
		// stay out of the index, though name matching still finds them. Of several values with one
		// id, the first is indexed.
		if (id >= 0 && FindSlot(id) < 0)
			InsertId(id, i);
	}
}

int CSmartPropParameterValueStore::FindValueSlotById(int32 id) const
{
	const int slot = FindSlot(id);
	return slot < 0 ? -1 : m_IdIndex[slot].m_nPosition;
}

bool CSmartPropParameterValueStore::GetValueById(int32 id, KeyValues3* out) const
{
	const int position = FindValueSlotById(id);
	// The index can lag behind the list after AddValue or ResizeValueList, so the position is
	// checked against the list's length and the id stored there before use.
	if (position < 0 || position >= m_Values.Count() || m_Values[position].m_nParameterID != id)
		return false;
	if (out)
		out->CopyFrom(m_Values[position].m_Value);
	return true;
}

// True means the stored value changed. An unknown id and an equal value both return false, and no
// value is added for an unknown id.
bool CSmartPropParameterValueStore::SetValueById(int32 id, const KeyValues3& value)
{
	const int position = FindValueSlotById(id);
	if (position < 0 || position >= m_Values.Count() || m_Values[position].m_nParameterID != id)
		return false;
	if (m_Values[position].m_Value.IsEqual(value))
		return false;
	m_Values[position].m_Value.CopyFrom(value);
	return true;
}

bool CSmartPropParameterValueStore::RemoveValueById(int32 id)
{
	const int position = FindValueSlotById(id);
	if (position < 0 || position >= m_Values.Count() || m_Values[position].m_nParameterID != id)
		return false;
	m_Values.Remove(position);
	// Removal shifts the later values down by one, so their indexed positions are out of date
	// until the rebuild.
	RebuildIdIndex();
	return true;
}

// Like AddValue, leaves the id index as it was, so a caller must run RebuildIdIndex before it
// looks values up by id.
void CSmartPropParameterValueStore::ResizeValueList(int count)
{
	m_Values.SetCount(count);
}

int CSmartPropParameterValueStore::AddValue(int32 id, const char* name, const KeyValues3& value)
{
	const int i = m_Values.AddToTail();
	m_Values[i].m_nParameterID = id;
	m_Values[i].m_ParameterName = name ? name : "";
	m_Values[i].m_Value.CopyFrom(value);
	return i;
}

// Looks for a stored value in three steps: same id and name, then the same name under any id, then
// the same id alone if the stored type fits. So a renamed parameter keeps its value, unless the id
// now belongs to one of another type. Returns -1 when none fits.
int CSmartPropParameterValueStore::MatchParameter(const SmartPropParameterDesc_t& desc) const
{
	int idMatch = FindValueSlotById(desc.m_nElementID);
	if (idMatch >= m_Values.Count() || (idMatch >= 0 && m_Values[idMatch].m_nParameterID != desc.m_nElementID))
		idMatch = -1;
	if (idMatch >= 0 && NamesMatch(m_Values[idMatch].m_ParameterName, desc))
		return idMatch;
	for (int i = 0; i < m_Values.Count(); ++i)
	{
		if (NamesMatch(m_Values[i].m_ParameterName, desc))
			return i;
	}
	if (idMatch < 0)
		return -1;
	return BasicTypeOf(m_Values[idMatch].m_Value) == ExpectedBasicType(desc) ? idMatch : -1;
}

// Brings the list in line with descs: matched values take over the description's id and name,
// unmatched descriptions get a new value with their default, and old values that no description
// matched are removed. The id index stays stale until the end, so lookups by id during the loop
// rely on MatchParameter's checks.
void CSmartPropParameterValueStore::SyncParameterValues(const CUtlVector<SmartPropParameterDesc_t>& descs)
{
	const int n = m_Values.Count();
	CUtlVector<bool> marks;
	marks.SetCount(n);
	for (bool& mark : marks)
		mark = false;
	bool changed = false;
	for (const SmartPropParameterDesc_t& desc : descs)
	{
		const int p = MatchParameter(desc);
		if (p < 0)
		{
			AddValue(desc.m_nElementID, desc.m_Name.Get(), desc.m_DefaultValue);
			changed = true;
			continue;
		}
		// A match at or past n is a value added in this same call, for instance when two
		// descriptions share a name. It has no entry in marks and needs no work.
		if (p >= n)
			continue;
		SmartPropParameterValue_t& value = m_Values[p];
		if (value.m_nParameterID != desc.m_nElementID)
		{
			value.m_nParameterID = desc.m_nElementID;
			changed = true;
		}
		value.m_ParameterName = desc.m_Name.Get();
		if (BasicTypeOf(value.m_Value) != ExpectedBasicType(desc))
		{
			if (HasSimpleTextForm(value.m_Value))
			{
				// The text of the old value is parsed over a copy of the default; if parsing
				// fails, the default is put back. A null value has no text to carry over and stays
				// null.
				CUtlString text;
				const bool hasText = value.m_Value.ToUtlString(text) != nullptr && !value.m_Value.IsNull();
				if (hasText)
				{
					value.m_Value.CopyFrom(desc.m_DefaultValue);
					if (!value.m_Value.SetFromString(text.Get(), 0x5A))
						value.m_Value.CopyFrom(desc.m_DefaultValue);
				}
			}
			else
				value.m_Value.CopyFrom(desc.m_DefaultValue);
		}
		marks[p] = true;
	}
	// Going from the back keeps the positions of unvisited entries, and with them marks, valid
	// while Remove shifts the list. Values added above lie at n and beyond and are not considered.
	for (int i = n - 1; i >= 0; --i)
	{
		if (!marks[i])
		{
			m_Values.Remove(i);
			changed = true;
		}
	}
	// Only changes to ids or positions set changed; a new name or a converted value does not
	// affect the index.
	if (changed)
		RebuildIdIndex();
}

// ---- configuration ----

SmartPropConfiguration_t& SmartPropConfiguration_t::operator=(const SmartPropConfiguration_t& other)
{
	if (this != &other)
	{
		m_ElementConfigs.SetCount(other.m_ElementConfigs.Count());
		for (int i = 0; i < other.m_ElementConfigs.Count(); ++i)
			m_ElementConfigs[i] = other.m_ElementConfigs[i];
		m_ParameterValues = other.m_ParameterValues;
		// The index holds positions in this object's list, so it is built anew for the copied
		// entries.
		RebuildPathIndex();
	}
	return *this;
}

void SmartPropConfiguration_t::ClearElementConfigs()
{
	m_ElementConfigs.RemoveAll();
	m_PathIndex.RemoveAll();
}

void SmartPropConfiguration_t::RebuildPathIndex()
{
	m_PathIndex.RemoveAll();
	m_PathIndex.SetCount(SlotCountFor(m_ElementConfigs.Count()));
	const uint32 mask = uint32(m_PathIndex.Count() - 1);
	for (int i = 0; i < m_ElementConfigs.Count(); ++i)
	{
		// The lookup runs against the partly built index, so of several configurations with one
		// path only the first is indexed.
		if (FindElementConfig(m_ElementConfigs[i].m_ElementPath))
			continue;
		const uint32 hash = m_ElementConfigs[i].m_ElementPath.Hash();
		for (uint32 step = 0; step <= mask; ++step)
		{
			PathSlot_t& slot = m_PathIndex[int((hash + step) & mask)];
			if (slot.m_nHash & kEmptySlot)
			{
				slot.m_nHash = hash & kHashBits;
				slot.m_nPosition = i;
				break;
			}
		}
	}
}

const SmartPropElementConfig_t* SmartPropConfiguration_t::FindElementConfig(const SmartPropElementPath_t& path) const
{
	if (m_PathIndex.IsEmpty())
		return nullptr;
	const uint32 hash = path.Hash();
	const uint32 mask = uint32(m_PathIndex.Count() - 1);
	for (uint32 step = 0; step <= mask; ++step)
	{
		const PathSlot_t& slot = m_PathIndex[int((hash + step) & mask)];
		if (slot.m_nHash & kEmptySlot)
			return nullptr;
		if (slot.m_nHash == (hash & kHashBits) && m_ElementConfigs[slot.m_nPosition].m_ElementPath == path)
			return &m_ElementConfigs[slot.m_nPosition];
	}
	return nullptr;
}

SmartPropElementConfig_t* SmartPropConfiguration_t::FindElementConfig(const SmartPropElementPath_t& path)
{
	return const_cast<SmartPropElementConfig_t*>(static_cast<const SmartPropConfiguration_t*>(this)->FindElementConfig(path));
}

const SmartPropLocatorConfig_t* SmartPropConfiguration_t::FindLocatorConfig(const SmartPropElementPath_t& path,
	const char* name) const
{
	const SmartPropElementConfig_t* config = FindElementConfig(path);
	return config ? config->FindLocatorConfig(name) : nullptr;
}

namespace
{
// Keeps the configurations that keep accepts, in their order, moving each kept one at most once: removing them one
// by one moved every later configuration again for each removal, which a large grid's thousands of entries felt.
// True when any was removed.
template <class Keep>
bool KeepElementConfigs(CUtlVector<SmartPropElementConfig_t>& configs, Keep keep)
{
	int kept = 0;
	for (int i = 0; i < configs.Count(); ++i)
	{
		if (!keep(configs[i]))
			continue;
		// Skips a move onto itself. With five configurations and positions 1 and 3 dropped, 2
		// moves to 1 and 4 to 2, and the last two are cut off.
		if (kept != i)
			configs[kept] = std::move(configs[i]);
		++kept;
	}
	const int removed = configs.Count() - kept;
	configs.RemoveMultipleFromTail(removed);
	return removed > 0;
}
} // namespace

// Without subtree, removes the one configuration that the index finds for path. With it, removes
// each configuration whose path starts with path: {3, 5} takes {3, 5} and {3, 5, 2} but not {3} or
// {3, 6}. An empty path is a prefix of all paths and clears the list.
void SmartPropConfiguration_t::RemoveElementConfigs(const SmartPropElementPath_t& path, bool subtree)
{
	if (!subtree)
	{
		if (const SmartPropElementConfig_t* config = FindElementConfig(path))
			m_ElementConfigs.Remove(int(config - m_ElementConfigs.Base()));
	}
	else
	{
		KeepElementConfigs(m_ElementConfigs, [&path](const SmartPropElementConfig_t& config) {
			const SmartPropElementPath_t& candidate = config.m_ElementPath;
			bool prefix = candidate.Count() >= path.Count();
			for (int k = 0; prefix && k < path.Count(); ++k)
				prefix = candidate[k] == path[k];
			return !prefix;
		});
	}
	RebuildPathIndex();
}

// Removes configurations whose m_bUsed is false; a freshly loaded one has it set to true.
void SmartPropConfiguration_t::PurgeStaleElementConfigs()
{
	if (KeepElementConfigs(m_ElementConfigs, [](const SmartPropElementConfig_t& config) { return config.m_bUsed; }))
		RebuildPathIndex();
}

// The flags combine: 3 resets both seed and choice value but keeps the locators. The
// configurations themselves stay in place, so the path index remains valid.
void SmartPropConfiguration_t::ResetElementConfigs(int flags)
{
	for (SmartPropElementConfig_t& config : m_ElementConfigs)
	{
		if (flags & 1)
			config.m_nRandomSeed = SMARTPROP_VALUE_UNSET;
		if (flags & 2)
			config.m_nChoiceValue = SMARTPROP_VALUE_UNSET;
		if (flags & 4)
			config.m_LocatorConfigs.RemoveAll();
	}
}

// ---- stored form ----

namespace
{
void LoadElementConfig(CKV3TransferLoadContext* context, SmartPropElementConfig_t* config)
{
	config->m_bUsed = true;
	config->m_nRandomSeed = SMARTPROP_VALUE_UNSET;
	config->m_nChoiceValue = SMARTPROP_VALUE_UNSET;
	{
		KeyValues3 path;
		path.CopyFrom(FindSmartPropMember(context, "elementPath", nullptr));
		LoadElementPath(context, path, &config->m_ElementPath);
	}
	KeyValues3* table = context->GetCurrentValue();
	int hint = -1;
	if (table && table->IsTable())
	{
		// Each member is looked up first, so an absent one leaves the unset marker from above.
		if (table->FindMember(KV3MemberName_t("randomSeed"), &hint))
			LoadSmartPropInt32(context, "randomSeed", nullptr, &config->m_nRandomSeed);
		if (table->FindMember(KV3MemberName_t("value"), &hint))
			LoadSmartPropInt32(context, "value", nullptr, &config->m_nChoiceValue);
		// Read after "value", so choiceValue wins when a table has both.
		if (table->FindMember(KV3MemberName_t("choiceValue"), &hint))
			LoadSmartPropInt32(context, "choiceValue", nullptr, &config->m_nChoiceValue);
	}
	bool pushed;
	const KeyValues3* locators = BeginSmartPropMember(context, "m_LocatorConfig", nullptr, &pushed);
	LoadLocatorConfigArray(*context, *locators, config->m_LocatorConfigs);
	context->EndMember(pushed);
}
} // namespace

// A value that is not an array gives an empty path. Typed arrays are expanded in a copy, which
// leaves the caller's array as it was.
void LoadElementPath(CKV3TransferLoadContext* /*context*/, const KeyValues3& array, SmartPropElementPath_t* out)
{
	out->RemoveAll();
	KeyValues3 copy;
	copy.CopyFrom(array);
	if (copy.IsTypedArray())
		copy.ExpandTypedArray();
	if (!copy.IsArray())
		return;
	for (int i = 0; i < copy.GetArrayElementCount(); ++i)
		out->AddToTail(copy.GetArrayElement(i)->GetInt32());
}

void SaveElementPath(const SmartPropElementPath_t& path, KeyValues3* out)
{
	CUtlVector<int32> ids;
	for (int i = 0; i < path.Count(); ++i)
		ids.AddToTail(path[i]);
	out->SetIntArray(ids.Count(), ids.Base(), KV3_SUBTYPE_ARRAY);
}

void SmartPropConfiguration_t::Load(CKV3TransferLoadContext* context)
{
	{
		bool pushed;
		const KeyValues3* list = BeginSmartPropMember(context, "configuration", nullptr, &pushed);
		const int n = list->IsArray() ? list->GetArrayElementCount() : 0;
		m_ElementConfigs.RemoveAll();
		m_ElementConfigs.SetCount(n);
		for (int i = 0; i < n; ++i)
		{
			context->PushArrayIndex(i);
			context->PushValue(const_cast<KeyValues3*>(list)->GetArrayElement(i));
			if (context->CheckDepth())
				LoadElementConfig(context, &m_ElementConfigs[i]);
			context->PopValue();
			context->PopMemberName();
		}
		context->EndMember(pushed);
		RebuildPathIndex();
	}
	CSmartPropParameterValueStore& store = m_ParameterValues;
	store.ResizeValueList(0);
	KeyValues3* table = context->GetCurrentValue();
	int hint = -1;
	// The parameterValues table maps parameter names to values without ids. They are stored with
	// id -1, so only name matching finds them until SyncParameterValues assigns real ids. When
	// this member exists, "parameters" is not read.
	if (KeyValues3* legacy = table && table->IsTable() ? table->FindMember(KV3MemberName_t("parameterValues"), &hint) : nullptr)
	{
		for (int i = 0; legacy->IsTable() && i < legacy->GetMemberCount(); ++i)
			store.AddValue(-1, legacy->GetMemberNameText(i), *legacy->GetMember(i));
		store.RebuildIdIndex();
		return;
	}
	const KeyValues3& parameters = FindSmartPropMember(context, "parameters", nullptr);
	KeyValues3* values = nullptr;
	if (parameters.IsTable())
		values = const_cast<KeyValues3&>(parameters).FindMember(KV3MemberName_t("values"), &hint);
	const int n = values && values->IsArray() ? values->GetArrayElementCount() : 0;
	store.ResizeValueList(n);
	for (int i = 0; i < n; ++i)
	{
		KeyValues3* entry = values->GetArrayElement(i);
		SmartPropParameterValue_t& value = store.GetValue(i);
		// An entry that is not a table keeps its place with a default-constructed value, so
		// positions still agree with the array.
		if (!entry->IsTable())
			continue;
		value.m_nParameterID = entry->GetMemberInt(KV3MemberName_t("parameterID"), 0);
		value.m_ParameterName = entry->GetMemberString(KV3MemberName_t("parameterName"), "");
		if (KeyValues3* v = entry->FindMember(KV3MemberName_t("value"), &hint))
			value.m_Value.CopyFrom(*v);
	}
	store.RebuildIdIndex();
}

void SmartPropConfiguration_t::Save(CKV3TransferSaveContext* context) const
{
	// Counted first because the array is sized once and only used configurations are written. When
	// there are none, the member is left out.
	int used = 0;
	for (const SmartPropElementConfig_t& config : m_ElementConfigs)
		used += config.m_bUsed ? 1 : 0;
	if (used > 0)
	{
		if (KeyValues3* list = CreateSmartPropMember(context, "configuration"))
		{
			list->SetArrayElementCount(used);
			int k = 0;
			for (const SmartPropElementConfig_t& config : m_ElementConfigs)
			{
				if (!config.m_bUsed)
					continue;
				KeyValues3* element = list->GetArrayElement(k++);
				element->SetToEmptyTable();
				SaveElementPath(config.m_ElementPath, element->FindOrCreateMember(KV3MemberName_t("elementPath")));
				element->SetMemberInt(KV3MemberName_t("randomSeed"), config.m_nRandomSeed);
				element->SetMemberInt(KV3MemberName_t("choiceValue"), config.m_nChoiceValue);
				KeyValues3* locators = element->FindOrCreateMember(KV3MemberName_t("m_LocatorConfig"));
				context->PushValue(element);
				SaveLocatorConfigArray(*context, *locators, config.m_LocatorConfigs);
				context->PopValue();
			}
		}
	}
	// Written even for an empty value list, unlike the configuration member.
	if (KeyValues3* parameters = CreateSmartPropMember(context, "parameters"))
	{
		parameters->SetToEmptyTable();
		KeyValues3* values = parameters->FindOrCreateMember(KV3MemberName_t("values"));
		values->SetArrayElementCount(m_ParameterValues.Count());
		for (int i = 0; i < m_ParameterValues.Count(); ++i)
		{
			const SmartPropParameterValue_t& value = m_ParameterValues.GetValue(i);
			KeyValues3* entry = values->GetArrayElement(i);
			entry->SetToEmptyTable();
			entry->SetMemberInt(KV3MemberName_t("parameterID"), value.m_nParameterID);
			entry->SetMemberString(KV3MemberName_t("parameterName"), value.m_ParameterName.Get());
			entry->SetMemberCopy(KV3MemberName_t("value"), value.m_Value);
		}
	}
}
