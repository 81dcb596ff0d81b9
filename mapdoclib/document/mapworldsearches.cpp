// Entity searches, unique names and map settings of a world.
#include <mapdoclib/document/mapworldsearches.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/takennumberrun.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools.h>
#include <plinth0/utlbuffer.h>

#include <cstring>
#include <string>

namespace
{
// Answers questions about a world's entities, makes entity names that are not yet in use, and
// reads and writes the world's map settings. The searches share one pattern: clear the output
// unless appending, collect from the world itself, then repeat on each nested world through
// SearchNested with the append flag set. Nested worlds come from GetChildWorlds, which applies the
// nesting and visibility flags. Naming relies on the world's name look-up and on runs of taken
// numbers that the world remembers between calls. Map settings are attributes on the world
// element, with the usage table translating between stored text and value.
const MapUsageTypeRow_t kUsageTypes[] = {
	{"standard", MAP_USAGE_STANDARD},
	{"background", MAP_USAGE_BACKGROUND},
	{"skybox", MAP_USAGE_SKYBOX},
	{"minigame", MAP_USAGE_MINIGAME},
	{"sharedenvironment", MAP_USAGE_SHARED_ENVIRONMENT},
};

// Pairs a label with the text to store. The second text has to match a name in kUsageTypes, or
// FindUsageRow will not find it and the type falls back to standard.
const MapTypeChoice_t kMapTypeChoices[] = {
	{"Standard", "standard"},
	{"UI Background", "background"},
	{"3D Skybox", "skybox"},
	{"Minigame", "minigame"},
	{"Shared Environment", "sharedenvironment"},
};

// The entities searches consider. Until the entity classes exist, every game-data node other than a world is one.
const CMapGameDataNode* AsEntity(const CMapNode* node)
{
	if (!node || node->IsWorld())
		return nullptr;
	return dynamic_cast<const CMapGameDataNode*>(node);
}

bool Skipped(const CMapNode* node, int32 flags)
{
	return (flags & MAP_SEARCH_VISIBLE_ONLY) && !node->IsVisible();
}

// A placing node shows its target when it is visible and, for an instance, has its contents shown.
bool ShowsTarget(const CMapNode* node)
{
	if (!node || !node->IsVisible())
		return false;
	// Only instances have a contents switch; any other placing node shows its target as soon as it
	// is visible.
	const auto* instance = dynamic_cast<const CMapInstance*>(node);
	return !instance || instance->GetShowContents();
}

void BeginSearch(CUtlVector<CMapNode*>* out, int32 flags)
{
	if (!(flags & MAP_SEARCH_APPEND))
		out->RemoveAll();
}

// Adds the append flag so that a child's search does not clear what its parent found. The other
// flags pass on unchanged, which is what carries the recursion down through every level; without
// the nested-worlds flag the list stays empty and nothing happens here.
template <typename Fn>
void SearchNested(const CMapWorld* world, int32 flags, Fn&& searchOne)
{
	CUtlVector<CMapWorld*> nested;
	GetChildWorlds(world, &nested, flags);
	for (CMapWorld* child : nested)
		searchOne(child, flags | MAP_SEARCH_APPEND);
}

// Ignores case and returns null for null, empty or unknown text, leaving the choice of a fallback
// to the caller.
const MapUsageTypeRow_t* FindUsageRow(const char* text)
{
	if (!text || !*text)
		return nullptr;
	for (const MapUsageTypeRow_t& row : kUsageTypes)
	{
		if (Z_stricmp_fast(row.m_pszName, text) == 0)
			return &row;
	}
	return nullptr;
}

const char* StoredUsageText(const CMapWorld* world)
{
	const CDmAttribute* attribute = world->CDmElement::FindAttribute("mapUsageType");
	return attribute ? attribute->GetStringValue() : "";
}

// Counts trailing decimal digits up as text, so names of any length step without overflow; leading zeros of the
// result are dropped, as a printed number would have none (door09 -> door10, unit007 -> unit8).
void StepTrailingDigits(CUtlString* name)
{
	const char* text = name->Get() ? name->Get() : "";
	const int64 length = static_cast<int64>(std::strlen(text));
	int64 first = length;
	while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9')
		--first;
	// No trailing digits, so counting starts at 1: door becomes door1.
	if (first == length)
	{
		name->Append("1");
		return;
	}
	std::string digits(text + first, text + length);
	int64 i = static_cast<int64>(digits.size()) - 1;
	// Carries from the right: each 9 turns to 0 and the first other digit takes the one, so 199
	// becomes 200.
	for (; i >= 0; --i)
	{
		if (digits[i] != '9')
		{
			++digits[i];
			break;
		}
		digits[i] = '0';
	}
	// Every digit was a 9, so the carry needs a new place: 999 has become 000 and now becomes
	// 1000.
	if (i < 0)
		digits.insert(digits.begin(), '1');
	const size_t nonZero = digits.find_first_not_of('0');
	digits.erase(0, nonZero == std::string::npos ? digits.size() - 1 : nonZero);
	// Built in full before Set, because text still points into the name being replaced.
	std::string result(text, text + first);
	result += digits;
	name->Set(result.c_str());
}
} // namespace

// The kinds are alternatives, and an entity matching several of them is added once. The result
// tells whether out holds anything at the end, so with the append flag it can be true from earlier
// finds alone.
bool FindEntities(const CMapWorld* world, CUtlVector<CMapNode*>* out, const char* pattern, int32 kinds, int32 flags)
{
	if (!out)
		return false;
	// Cleared before the world is checked, so a search without a world does not leave old results
	// behind.
	BeginSearch(out, flags);
	if (!world)
		return false;
	for (CMapEntityIONode* listed : world->GetEntityList())
	{
		const CMapGameDataNode* entity = AsEntity(listed);
		if (!entity || Skipped(entity, flags))
			continue;
		const bool match = ((kinds & MAP_SEARCH_CLASS_OR_BASE) && entity->ClassHierarchyMatches(pattern)) ||
			((kinds & MAP_SEARCH_CLASS_NAME) && entity->ClassNameMatches(pattern)) ||
			((kinds & MAP_SEARCH_TARGET_NAME) && entity->TargetNameMatches(pattern));
		if (match)
			out->AddToTail(listed);
	}
	SearchNested(world, flags, [&](const CMapWorld* child, int32 childFlags) {
		FindEntities(child, out, pattern, kinds, childFlags);
	});
	return out->Count() > 0;
}

bool FindEntitiesByClassName(const CMapWorld* world, CUtlVector<CMapNode*>* out, const char* className, int32 flags)
{
	return FindEntities(world, out, className, MAP_SEARCH_CLASS_NAME, flags);
}

bool FindEntitiesDerivedFromClass(const CMapWorld* world, CUtlVector<CMapNode*>* out, const char* className,
	int32 flags)
{
	return FindEntities(world, out, className, MAP_SEARCH_CLASS_OR_BASE, flags);
}

bool FindEntitiesByName(const CMapWorld* world, CUtlVector<CMapNode*>* out, const char* name, int32 flags)
{
	if (!out)
		return false;
	BeginSearch(out, flags);
	if (!world || !name || !*name)
		return false;
	// A name is answered from the world's target-name index (a pattern walks the list), so looking up the target of
	// every connection of a large map does not walk every entity each time.
	world->AppendEntitiesNamed(name, (flags & MAP_SEARCH_VISIBLE_ONLY) != 0, out);
	SearchNested(world, flags, [&](const CMapWorld* child, int32 childFlags) {
		FindEntitiesByName(child, out, name, childFlags);
	});
	return out->Count() > 0;
}

bool FindEntitiesByKeyValue(const CMapWorld* world, CUtlVector<CMapNode*>* out, const char* key, const char* value,
	int32 flags)
{
	if (!out)
		return false;
	BeginSearch(out, flags);
	if (!world || !key)
		return false;
	for (CMapEntityIONode* listed : world->GetEntityList())
	{
		const CMapGameDataNode* entity = AsEntity(listed);
		if (!entity || Skipped(entity, flags))
			continue;
		const char* text = entity->GetKeyValue(key, nullptr);
		// A null value asks only whether the entity has the key; otherwise the texts are compared
		// without case.
		if (text && (!value || Z_stricmp_fast(text, value) == 0))
			out->AddToTail(listed);
	}
	SearchNested(world, flags, [&](const CMapWorld* child, int32 childFlags) {
		FindEntitiesByKeyValue(child, out, key, value, childFlags);
	});
	return out->Count() > 0;
}

// Appends direct children only and does not clear out. Leaving out a hidden child also leaves out
// everything below it, since the searches descend only through the worlds returned here.
void GetChildWorlds(const CMapWorld* world, CUtlVector<CMapWorld*>* out, int32 flags)
{
	if (!world || !out || !(flags & MAP_SEARCH_NESTED_WORLDS))
		return;
	for (CMapWorld* child : world->GetChildWorlds())
	{
		if (!child)
			continue;
		if (flags & MAP_SEARCH_VISIBLE_ONLY)
		{
			if (!child->IsVisible())
				continue;
			// A world shown only through instances counts as hidden when no node placing it is visible with its
			// contents shown.
			CUtlVector<CMapNode*> targeting;
			// A visible child that no node targets skips this test and is kept.
			if (CMapNode::GetTargetingNodes(child, &targeting) && targeting.Count() > 0)
			{
				bool anyShown = false;
				for (CMapNode* node : targeting)
					anyShown = anyShown || ShowsTarget(node);
				if (!anyShown)
					continue;
			}
		}
		out->AddToTail(child);
	}
}

// Lists all direct children before any grandchild: with children A and B, and C below A, the order
// is A, B, C. Visibility plays no part.
void CollectChildWorldsRecursive(const CMapWorld* world, CUtlVector<CMapWorld*>* out)
{
	if (!world || !out)
		return;
	const CUtlVector<CMapWorld*>& children = world->GetChildWorlds();
	for (CMapWorld* child : children)
		out->AddToTail(child);
	for (CMapWorld* child : children)
		CollectChildWorldsRecursive(child, out);
}

// Mode 0 copies the direct children and mode 1 all descendants; any other mode leaves the list
// empty.
void CopyChildWorlds(const CMapWorld* world, CUtlVector<CMapWorld*>* out, int32 mode)
{
	if (!out)
		return;
	out->RemoveAll();
	if (!world)
		return;
	if (mode == 1)
		CollectChildWorldsRecursive(world, out);
	else if (mode == 0)
	{
		for (CMapWorld* child : world->GetChildWorlds())
			out->AddToTail(child);
	}
}

// Tries prefix plus base as it stands, then counts up until a name is neither excluded nor taken.
// With check off the first name is returned without any look-up. False means only that out was
// null.
bool MakeUniqueEntityName(const CMapWorld* world, const char* base, CUtlString* out, bool check, const char* prefix,
	const CUtlVector<CUtlString>* exclusions)
{
	if (!out)
		return false;
	std::string name = prefix ? prefix : "";
	name += base ? base : "";
	if (name.empty())
		name = "entity";
	out->Set(name.c_str());
	if (!check)
		return true;
	auto excluded = [exclusions](const char* candidate) {
		if (exclusions)
		{
			for (const CUtlString& exclusion : *exclusions)
			{
				// An exact comparison: excluding Door1 does not exclude door1.
				if (std::strcmp(exclusion.Get() ? exclusion.Get() : "", candidate) == 0)
					return true;
			}
		}
		return false;
	};
	// Without a world nothing counts as taken, and only the exclusions matter.
	auto taken = [world](const char* candidate) { return world && world->FindEntityByName(candidate, false); };
	if (!excluded(out->Get()) && !taken(out->Get()))
		return true;

	// Every later candidate is the stem followed by a number printed plainly, counted up from the name's own digits
	// (or from 1). The numbers the world's index remembers as taken for the stem are passed over at once, so naming
	// the copy of one of n numbered entities costs the same for any n.
	size_t digitsStart = name.size();
	while (digitsStart > 0 && name[digitsStart - 1] >= '0' && name[digitsStart - 1] <= '9')
		--digitsStart;
	// Leading zeros do not count towards the length: door007 has one significant digit, and
	// door000 has none and goes on to door1.
	const size_t significant = name.find_first_not_of('0', digitsStart);
	const size_t digitCount = significant == std::string::npos ? 0 : name.size() - significant;
	// Names whose numbers outgrow 18 digits, or whose stem is a pattern, step as text one look-up at a time.
	if (!world || digitCount > 18 || name.find('*') != std::string::npos)
	{
		for (StepTrailingDigits(out); excluded(out->Get()) || taken(out->Get()); StepTrailingDigits(out))
		{
		}
		return true;
	}
	const std::string stem = name.substr(0, digitsStart);
	// The remembered runs are looked up by the lower-case stem, while the candidates keep the
	// stem's own spelling.
	std::string stemKey = stem;
	for (char& c : stemKey)
		c = Z_ToLowerAscii(c);
	uint64 number = 0;
	for (size_t i = digitsStart; i < name.size(); ++i)
		number = number * 10 + uint64(name[i] - '0');
	// "door" steps to door1, door09 to door10.
	number = digitsStart == name.size() ? 1 : number + 1;

	TakenNumberRun_t known;
	// Falls back to an empty run when nothing is remembered for this stem.
	if (!world->FindTakenTargetNumberRun(stemKey.c_str(), &known.m_nFirst, &known.m_nLast))
		known = TakenNumberRun_t{};
	for (;; ++number)
	{
		TakenNumberRun_t seen;
		// The search starts at number and gathers in seen what it finds taken. If door2 and door3
		// are taken and the base is door1, it starts at 2 and comes back with 4.
		number = FindUntakenNumber(number, number, known,
			[&](uint64 n) { return taken((stem + std::to_string(n)).c_str()); }, &seen);
		// Past the limit of the run bookkeeping, counting goes on as text, with a look-up for each
		// name.
		if (number >= kTakenNumberLimit)
		{
			out->Set((stem + std::to_string(number)).c_str());
			for (; excluded(out->Get()) || taken(out->Get()); StepTrailingDigits(out))
			{
			}
			return true;
		}
		// An excluded number that no entity carries ends the run: only names of the index are remembered.
		if (!seen.IsEmpty())
			world->NoteTakenTargetNumberRun(stemKey.c_str(), seen.m_nFirst, seen.m_nLast);
		const std::string candidate = stem + std::to_string(number);
		// Only the exclusions remain to be tested, as the search has already asked about taken
		// names. If door4 is excluded, the loop goes on from 5.
		if (!excluded(candidate.c_str()))
		{
			out->Set(candidate.c_str());
			return true;
		}
	}
}

void FixupEntityNames(CMapWorld* world, const char* prefix)
{
	if (!world)
		return;
	// All names are gathered as copies before the fix-up starts, so a rename during it cannot
	// change the list. Unnamed entities are left out.
	CUtlVector<CUtlString> names;
	for (CMapEntityIONode* entity : world->GetEntityList())
	{
		if (entity && *entity->GetTargetName())
			names.AddToTail(CUtlString(entity->GetTargetName()));
	}
	// Calls the world's own method, not this function again.
	world->FixupEntityNames(prefix, &names);
}

// Looks at direct children only; an invalid node deeper down is not reported.
void CollectInvalidNodes(const CMapWorld* world, CUtlVector<CMapNode*>* out)
{
	if (!world || !out)
		return;
	for (int32 i = 0; i < world->GetChildCount(); ++i)
	{
		CMapNode* child = world->GetChild(i);
		if (child && !child->IsValid())
			out->AddToTail(child);
	}
}

void CollectWorldAssetReferences(CMapWorld* world, MapAssetReferenceList_t* references, int32 flags)
{
	if (!world || !references)
		return;
	CMapNodeIterator it;
	for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
	{
		if (!(flags & MAP_ASSETS_ALL))
		{
			// Skips this node alone. The walk still reaches its descendants, and each is tested
			// for itself.
			if (!node->IsVisible())
				continue;
			if (CMapNode::IsInShownMap(node, 0))
			{
				CUtlVector<CMapInstancePath> shown;
				// A node in the shown map also needs at least one instance path; a node outside it
				// is kept on its visibility alone.
				CMapNode::GetInstancePaths(node, &shown, 2);
				if (shown.Count() == 0)
					continue;
			}
		}
		node->CollectAssetReferences(references);
	}
}

// The rows are static, so the caller must not free them; count may be null.
const MapUsageTypeRow_t* GetMapUsageTypeRows(int32* count)
{
	if (count)
		*count = static_cast<int32>(std::size(kUsageTypes));
	return kUsageTypes;
}

const MapTypeChoice_t* GetMapTypeChoices(int32* count)
{
	if (count)
		*count = static_cast<int32>(std::size(kMapTypeChoices));
	return kMapTypeChoices;
}

int32 GetMapUsageType(const CMapWorld* world)
{
	const MapUsageTypeRow_t* row = world ? FindUsageRow(StoredUsageText(world)) : nullptr;
	return row ? row->m_nValue : MAP_USAGE_STANDARD;
}

void SetMapUsageType(CMapWorld* world, int32 value)
{
	if (!world)
		return;
	// The first row is the fallback, so a value missing from the table is stored as standard.
	// Reordering the table would change that default.
	const char* name = kUsageTypes[0].m_pszName;
	for (const MapUsageTypeRow_t& row : kUsageTypes)
	{
		if (row.m_nValue == value)
			name = row.m_pszName;
	}
	world->CDmElement::SetValue("mapUsageType", name);
}

bool GetFixupEntityNames(const CMapWorld* world)
{
	// A world without the attribute counts as on, but a null world gives false.
	return world && world->CDmElement::GetValue<bool>("fixupEntityNames", true);
}

bool GetMapTypeField(const CMapNode* node, CUtlString* out)
{
	const CMapWorld* world = dynamic_cast<const CMapWorld*>(node);
	if (!world || !out)
		return false;
	const MapUsageTypeRow_t* row = FindUsageRow(StoredUsageText(world));
	// Gives the table's spelling rather than the stored one, and standard for unknown text.
	out->Set(row ? row->m_pszName : kUsageTypes[0].m_pszName);
	return true;
}

bool SetMapTypeField(CMapNode* node, const char* text)
{
	CMapWorld* world = dynamic_cast<CMapWorld*>(node);
	if (!world || !text)
		return false;
	// Expects the stored text, not the label: SKYBOX is saved as skybox, but "3D Skybox" matches
	// no row and is saved as standard, still returning true.
	const MapUsageTypeRow_t* row = FindUsageRow(text);
	world->CDmElement::SetValue("mapUsageType", row ? row->m_pszName : kUsageTypes[0].m_pszName);
	return true;
}

// The return value tells whether node is a world and out was given; the setting itself goes into
// out.
bool GetFixupEntityNamesField(const CMapNode* node, bool* out)
{
	const CMapWorld* world = dynamic_cast<const CMapWorld*>(node);
	if (!world || !out)
		return false;
	*out = GetFixupEntityNames(world);
	return true;
}

bool SetFixupEntityNamesField(CMapNode* node, bool value)
{
	CMapWorld* world = dynamic_cast<CMapWorld*>(node);
	if (!world)
		return false;
	world->CDmElement::SetValue("fixupEntityNames", value);
	return true;
}

void WriteWorldKeyValues(const CMapWorld* world, KeyValues* out)
{
	if (!world || !out)
		return;
	const CDmAttribute* properties = world->CDmElement::FindAttribute("entity_properties");
	const CDmElement* element = properties && properties->GetType() == AT_ELEMENT
		? g_pDataModel->GetElement(properties->GetValue<DmElementHandle_t>())
		: nullptr;
	if (element)
	{
		for (const CDmAttribute* attribute = element->FirstAttribute(); attribute;
			 attribute = attribute->NextAttribute())
		{
			// The element's name and its connections are not key values of the world.
			if (element->IsNameAttribute(attribute) || Z_stricmp_fast(attribute->GetName(), "connections") == 0)
				continue;
			if (attribute->GetType() == AT_STRING)
			{
				// Strings go out as they are; every other type takes its serialized text form.
				out->SetString(attribute->GetName(), attribute->GetStringValue());
				continue;
			}
			// The text form whole: a fixed buffer would cut a long array's value short without a word.
			CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
			attribute->Serialize(text);
			// The length comes from the buffer's write position, so no terminator is needed.
			const std::string value = text.TellPut() > 0
				? std::string(static_cast<const char*>(text.Base()), size_t(text.TellPut()))
				: std::string();
			out->SetString(attribute->GetName(), value.c_str());
		}
	}
	// Stands outside the block above, so a background map gets the key even without stored
	// properties, and it is written last to win over a property of the same name.
	if (GetMapUsageType(world) == MAP_USAGE_BACKGROUND)
		out->SetInt("backgroundMap", 1);
}
