// The resource registration table: two open-addressing tables, resources keyed by name token and type, named
// references by a case-blind pair of texts.
#include <mapdoclib/document/mapresourcetable.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <plinth0/hashes.h>
#include <plinth0/murmurhash.h>

#include <strings.h>

namespace
{
// Keeps two hash tables recording what a map refers to, and writes the collected resource names
// into the map's prefix element. Registering first grows the table if needed, then probes for the
// key's slot and either fills it or updates the entry already there. The slot arrays hold pointers
// to heap entries that the table owns, so growth moves pointers and leaves the entries in place.
// Look-ups share the same probe, which needs a non-empty slot array, so they answer zero before
// probing an empty one.
constexpr int kInitialSlots = 32;

uint32 ResourceHash(const CResourceNameTyped& name)
{
	// The type code is left out of the hash, so resources of one name and different types start at
	// the same slot and are told apart by the comparison in FindResourceSlot.
	return static_cast<uint32>(HashIntWang64(name.GetNameHash()));
}

// Case-blind on both texts, as the equality is.
uint32 NamedHash(const char* first, const char* second)
{
	// The first text's hash seeds the second's, so the order of the pair counts: swapped texts are
	// another key.
	const uint32 a = MurmurHash2LowerCaseSz(first, 0x31415926);
	return MurmurHash2LowerCaseSz(second, a);
}

// With 32 slots the 24th entry still fits (4 * 24 = 96, not above 96) and the 25th asks for growth
// (100 > 96). The slots left free are also what ends the probe loops.
template <typename Slots>
bool NeedsGrowth(const Slots& slots, int count)
{
	// Grow before an insertion would make four times the new count exceed three times the capacity.
	return slots.Count() == 0 || 4 * (count + 1) > 3 * slots.Count();
}
} // namespace

CMapResourceRegistrationTable::CMapResourceRegistrationTable(int flags) : m_nFlags(flags) {}

CMapResourceRegistrationTable::~CMapResourceRegistrationTable()
{
	for (const Slot_t<ResourceEntry_t>& slot : m_Resources)
		delete slot.m_pEntry;
	for (const Slot_t<NamedReferenceEntry_t>& slot : m_Named)
		delete slot.m_pEntry;
}

int CMapResourceRegistrationTable::FindResourceSlot(const CResourceNameTyped& name, uint32 hash) const
{
	// The mask wraps correctly only for a power-of-two count, which doubling from 32 keeps.
	const int mask = m_Resources.Count() - 1;
	for (int i = static_cast<int>(hash) & mask;; i = (i + 1) & mask)
	{
		const Slot_t<ResourceEntry_t>& slot = m_Resources[i];
		if (!slot.m_pEntry)
			return i;
		// The stored hash is a cheap filter; the decision rests on name hash and type code, and
		// the text is not compared.
		if (slot.m_nHash == hash && slot.m_pEntry->m_Name.GetNameHash() == name.GetNameHash() &&
			slot.m_pEntry->m_Name.GetTypeCode() == name.GetTypeCode())
			return i;
	}
}

int CMapResourceRegistrationTable::FindNamedSlot(const char* first, const char* second, uint32 hash) const
{
	const int mask = m_Named.Count() - 1;
	for (int i = static_cast<int>(hash) & mask;; i = (i + 1) & mask)
	{
		const Slot_t<NamedReferenceEntry_t>& slot = m_Named[i];
		if (!slot.m_pEntry)
			return i;
		if (slot.m_nHash == hash && strcasecmp(slot.m_pEntry->m_First.Get(), first) == 0 &&
			strcasecmp(slot.m_pEntry->m_Second.Get(), second) == 0)
			return i;
	}
}

void CMapResourceRegistrationTable::GrowResources()
{
	CUtlVector<Slot_t<ResourceEntry_t>> old;
	// The old slots are walked from the local while the member is rebuilt. Each entry is probed
	// again because the wider mask can change its place: hash 40 starts at slot 8 of 32 but at
	// slot 40 of 64.
	old.Swap(m_Resources);
	m_Resources.SetCount(old.Count() ? old.Count() * 2 : kInitialSlots);
	for (const Slot_t<ResourceEntry_t>& slot : old)
	{
		if (slot.m_pEntry)
			m_Resources[FindResourceSlot(slot.m_pEntry->m_Name, slot.m_nHash)] = slot;
	}
}

void CMapResourceRegistrationTable::GrowNamed()
{
	CUtlVector<Slot_t<NamedReferenceEntry_t>> old;
	old.Swap(m_Named);
	m_Named.SetCount(old.Count() ? old.Count() * 2 : kInitialSlots);
	for (const Slot_t<NamedReferenceEntry_t>& slot : old)
	{
		if (slot.m_pEntry)
			m_Named[FindNamedSlot(slot.m_pEntry->m_First.Get(), slot.m_pEntry->m_Second.Get(), slot.m_nHash)] = slot;
	}
}

void CMapResourceRegistrationTable::RegisterResource(int kind, const CResourceNameTyped& name)
{
	if (kind == 0 || name.IsEmpty())
		return;
	if (NeedsGrowth(m_Resources, m_nResourceCount))
		GrowResources();
	const uint32 hash = ResourceHash(name);
	// Taken after the growth check, since growing replaces the array this reference points into.
	Slot_t<ResourceEntry_t>& slot = m_Resources[FindResourceSlot(name, hash)];
	if (!slot.m_pEntry)
	{
		slot.m_nHash = hash;
		slot.m_pEntry = new ResourceEntry_t{name, kind};
		++m_nResourceCount;
	}
	// Kind 2 overrides and is not lowered again: 1 then 2 gives 2, and 2 then 1 stays 2. Any other
	// repeat keeps the first kind.
	if (kind == 2)
		slot.m_pEntry->m_nKind = 2;
}

void CMapResourceRegistrationTable::RegisterNamedReference(const char* first, const char* second)
{
	if (!first || !*first || !second || !*second)
		return;
	if (NeedsGrowth(m_Named, m_nNamedCount))
		GrowNamed();
	const uint32 hash = NamedHash(first, second);
	Slot_t<NamedReferenceEntry_t>& slot = m_Named[FindNamedSlot(first, second, hash)];
	if (!slot.m_pEntry)
	{
		slot.m_nHash = hash;
		// Starts at zero because the increment below also counts the first registration. The first
		// spelling is the one kept.
		slot.m_pEntry = new NamedReferenceEntry_t{CUtlString(first), CUtlString(second), 0};
		++m_nNamedCount;
	}
	++slot.m_pEntry->m_nCount;
}

// Appends in slot order, which follows the hashes and can change with growth, not in order of
// registration. A null kind takes every entry.
void CMapResourceRegistrationTable::GetResourceNames(CUtlVector<CResourceNameTyped>& out, const int* kind) const
{
	for (const Slot_t<ResourceEntry_t>& slot : m_Resources)
	{
		if (slot.m_pEntry && (!kind || slot.m_pEntry->m_nKind == *kind))
			out.AddToTail(slot.m_pEntry->m_Name);
	}
}

int CMapResourceRegistrationTable::GetResourceKind(const CResourceNameTyped& name) const
{
	if (m_Resources.Count() == 0)
		return 0;
	const Slot_t<ResourceEntry_t>& slot = m_Resources[FindResourceSlot(name, ResourceHash(name))];
	return slot.m_pEntry ? slot.m_pEntry->m_nKind : 0;
}

int CMapResourceRegistrationTable::GetNamedReferenceUses(const char* first, const char* second) const
{
	if (m_Named.Count() == 0 || !first || !second)
		return 0;
	const Slot_t<NamedReferenceEntry_t>& slot = m_Named[FindNamedSlot(first, second, NamedHash(first, second))];
	return slot.m_pEntry ? slot.m_pEntry->m_nCount : 0;
}

void WriteMapAssetReferences(CDmElement* root, const CMapResourceRegistrationTable& table)
{
	if (!root || !g_pDataModel)
		return;
	const bool undo = g_pDataModel->IsUndoEnabled();
	g_pDataModel->SetUndoEnabled(false);

	CDmAttribute* prefixAttribute = root->FindAttribute("$prefix_attribute$");
	if (prefixAttribute && prefixAttribute->GetType() != AT_ELEMENT)
	{
		root->RemoveAttribute("$prefix_attribute$");
		prefixAttribute = nullptr;
	}
	if (!prefixAttribute)
		prefixAttribute = root->CreateAttribute("$prefix_attribute$", AT_ELEMENT);
	CDmElement* prefix =
		prefixAttribute ? g_pDataModel->GetElement(prefixAttribute->GetValue<DmElementHandle_t>()) : nullptr;
	// Also covers an existing attribute whose handle resolves to no element.
	if (prefixAttribute && !prefix)
	{
		const DmElementHandle_t made = g_pDataModel->CreateElement("$prefix_element$", nullptr, root->GetFileId());
		prefixAttribute->SetValue(made);
		prefix = g_pDataModel->GetElement(made);
	}
	if (prefix)
	{
		CDmAttribute* names = prefix->FindAttribute("map_asset_references");
		if (names && names->GetType() != AT_STRING_ARRAY)
		{
			prefix->RemoveAttribute("map_asset_references");
			names = nullptr;
		}
		if (!names)
			names = prefix->CreateAttribute("map_asset_references", AT_STRING_ARRAY);
		CUtlVector<CResourceNameTyped> collected;
		table.GetResourceNames(collected);
		CUtlVector<CUtlSymbolLarge> symbols;
		for (const CResourceNameTyped& name : collected)
			symbols.AddToTail(g_pDataModel->GetSymbol(name.GetName()));
		// Replaces the whole stored list, so names from an earlier write do not linger.
		CDmArrayAttributeOp<CUtlSymbolLarge>(names).CopyArray(symbols.Base(), symbols.Count());
	}
	g_pDataModel->SetUndoEnabled(undo);
}
