/*
 * Keeps a record of what a graph instance executed and moves it to and from KeyValues3. The
 * history owns its entries, cell descriptions and cursor descriptions through raw pointers, and
 * any of these slots may be null. A cursor's description holds an index into the entry list, which
 * most marking calls follow to flag that cursor's latest entry. Entries must therefore keep their
 * positions, also across a save and a load. Loading first drops whatever the history held before.
 */
#include <pulse_runtime_lib/pulseexecutionhistory.h>

#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulseoutflow.h>

#include <cstdio>
#include <cstring>

const char* PulseFileNamePart(const char* path)
{
	if (!path)
		return "";
	const char* name = path;
	// Both separators count on every platform. For graphs/doors/main.bin the result is main.bin,
	// and a path that ends in a separator gives empty text. The result points into path, so it is
	// valid only as long as path is.
	for (const char* c = path; *c; ++c)
		if (*c == '/' || *c == '\\')
			name = c + 1;
	return name;
}

CPulseGraphExecutionHistory::~CPulseGraphExecutionHistory()
{
	ClearHistory();
}

void CPulseGraphExecutionHistory::SetHistoryIdentity(PulseGraphInstanceID_t instance, const char* resourceName)
{
	m_nInstanceID = instance;
	m_strFileName.Set(PulseFileNamePart(resourceName));
}

void CPulseGraphExecutionHistory::ClearHistory()
{
	// Entries and cursor descriptions have to go together, since a description left behind would
	// index into a list that no longer holds its entry. Null slots need no test, as deleting null
	// does nothing.
	for (PulseGraphExecutionHistoryEntry_t* entry : m_vecHistory)
		delete entry;
	m_vecHistory.RemoveAll();
	for (auto& [key, desc] : m_mapCellDesc)
		delete desc;
	m_mapCellDesc.clear();
	for (auto& [key, desc] : m_mapCursorDesc)
		delete desc;
	m_mapCursorDesc.clear();
}

PulseGraphExecutionHistoryEntry_t* CPulseGraphExecutionHistory::FindLatestEntry(const CPulseExecCursor* cursor,
	PulseGraphExecutionHistoryCursorDesc_t** outDesc) const
{
	auto found = m_mapCursorDesc.find(cursor->GetCursorID().m_Value);
	// An unknown cursor, a null description and an index outside the list all give null, which
	// callers take as nothing to mark. The range test is needed because the index can come from
	// stored data.
	if (found == m_mapCursorDesc.end() || !found->second)
		return nullptr;
	const int32 index = found->second->nLastValidEntryIdx;
	if (index < 0 || index >= m_vecHistory.Count())
		return nullptr;
	if (outDesc)
		*outDesc = found->second;
	// This slot can itself be null after a load, although outDesc is already set by then. Callers
	// therefore test the returned entry before they use the description.
	return m_vecHistory[index];
}

void CPulseGraphExecutionHistory::MarkTagAdded(CPulseExecCursor* cursor, const char* tag)
{
	if (PulseGraphExecutionHistoryEntry_t* entry = FindLatestEntry(cursor))
	{
		// Flag bits are only ever added by the marking calls, so one entry can carry both the
		// added and the removed bit. It has a single tagName, however, and the later call's text
		// replaces the earlier one.
		entry->unFlags |= uint32(EPulseGraphExecutionHistoryFlag::CURSOR_ADD_TAG);
		MakePulseSymbol(entry->tagName, tag ? tag : "");
	}
}

void CPulseGraphExecutionHistory::MarkTagRemoved(CPulseExecCursor* cursor, const char* tag)
{
	if (PulseGraphExecutionHistoryEntry_t* entry = FindLatestEntry(cursor))
	{
		entry->unFlags |= uint32(EPulseGraphExecutionHistoryFlag::CURSOR_REMOVE_TAG);
		MakePulseSymbol(entry->tagName, tag ? tag : "");
	}
}

void CPulseGraphExecutionHistory::MarkCursorRetired(CPulseExecCursor* cursor, float time)
{
	PulseGraphExecutionHistoryCursorDesc_t* desc = nullptr;
	if (PulseGraphExecutionHistoryEntry_t* entry = FindLatestEntry(cursor, &desc))
	{
		// FindLatestEntry sets desc whenever it returns an entry, so desc needs no test of its
		// own. The node of the cursor's latest entry is taken as the place where it retired.
		entry->unFlags |= uint32(EPulseGraphExecutionHistoryFlag::CURSOR_RETIRED);
		desc->nRetiredAtNodeID = entry->nEditorID;
		desc->flLastReferenced = time;
	}
}

void CPulseGraphExecutionHistory::MarkRequirementResult(CPulseExecCursor* cursor, PulseDocNodeID_t node, bool passed)
{
	// Looks at the newest entry of the whole history, not at the cursor's own latest one, and
	// drops the result unless cursor and node both match. The call therefore has to come before
	// another entry is appended.
	if (m_vecHistory.IsEmpty())
		return;
	PulseGraphExecutionHistoryEntry_t* entry = m_vecHistory.Tail();
	if (!entry || entry->nCursorID != cursor->GetCursorID() || entry->nEditorID != node)
		return;
	entry->unFlags |= uint32(passed ? EPulseGraphExecutionHistoryFlag::REQUIREMENT_PASS
									: EPulseGraphExecutionHistoryFlag::REQUIREMENT_FAIL);
}

// ---- stored form ----

namespace
{
bool PushTable(CKV3TransferSaveContext* context, KeyValues3* value)
{
	// After true the caller must call PopValue. After false it must not, because the value has
	// already been popped and left as null.
	value->SetToEmptyTable();
	context->PushValue(value);
	if (context->CheckDepth())
		return true;
	value->SetToNull();
	context->PopValue();
	return false;
}

void SaveEntry(const PulseGraphExecutionHistoryEntry_t& entry, CKV3TransferSaveContext* context)
{
	context->SaveMemberInt32("nCursorID", entry.nCursorID.m_Value);
	context->SaveMemberInt32("nEditorID", entry.nEditorID.m_Value);
	if (KeyValues3* member = context->CreateMember("flExecTime"))
		member->SetDouble(entry.flExecTime);
	// Written as unsigned, so that flags with the top bit set are not stored as a negative number.
	if (KeyValues3* member = context->CreateMember("unFlags"))
		member->SetUInt64(entry.unFlags, KV3_SUBTYPE_UINT32);
	context->SaveMemberString("tagName", entry.tagName.Get() ? entry.tagName.Get() : "");
}

void SaveNodeDesc(const PulseGraphExecutionHistoryNodeDesc_t& desc, CKV3TransferSaveContext* context)
{
	context->SaveMemberString("strCellDesc", desc.strCellDesc);
	context->SaveMemberString("strBindingName", desc.strBindingName.Get() ? desc.strBindingName.Get() : "");
}

void SaveCursorDesc(const PulseGraphExecutionHistoryCursorDesc_t& desc, CKV3TransferSaveContext* context)
{
	if (KeyValues3* ancestors = context->CreateMember("vecAncestorCursorIDs"))
	{
		ancestors->SetArrayElementCount(desc.vecAncestorCursorIDs.Count(), KV3_TYPE_NULL);
		for (int32 i = 0; i < desc.vecAncestorCursorIDs.Count(); ++i)
			ancestors->GetArrayElement(i)->SetInt(desc.vecAncestorCursorIDs[i].m_Value);
	}
	context->SaveMemberInt32("nSpawnNodeID", desc.nSpawnNodeID.m_Value);
	context->SaveMemberInt32("nRetiredAtNodeID", desc.nRetiredAtNodeID.m_Value);
	if (KeyValues3* member = context->CreateMember("flLastReferenced"))
		member->SetDouble(desc.flLastReferenced);
	// A plain position in m_vecHistory, which is why SaveExecutionHistory keeps a slot for entries
	// it cannot write.
	context->SaveMemberInt32("nLastValidEntryIdx", desc.nLastValidEntryIdx);
}

template <class Desc, class Save>
void SaveMap(const std::map<int32, Desc*>& map, const char* name, CKV3TransferSaveContext* context, Save save)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	member->SetToEmptyTable();
	context->PushValue(member);
	// When the map is nested too deep, the member stays an empty table. The pop at the end applies
	// in both cases.
	if (context->CheckDepth())
	{
		for (const auto& [key, desc] : map)
		{
			// Keys become decimal text. The longest, -2147483648, takes 12 bytes with its
			// terminator.
			char text[16];
			snprintf(text, sizeof(text), "%d", key);
			KeyValues3* value = context->CreateMember(text);
			if (!value)
				continue;
			// A null description still writes its key, so it is counted below and comes back as a
			// null description on load.
			if (!desc)
			{
				value->SetToNull();
				continue;
			}
			if (PushTable(context, value))
			{
				save(*desc, context);
				context->PopValue();
			}
		}
		// Catches members that could not be created: with 3 descriptions and 2 members written,
		// the error says that 2 of 3 were saved.
		if (member->GetMemberCount() < int32(map.size()))
			ReportTransferError(context, "Only wrote %d (of %d) values when saving map!", member->GetMemberCount(),
				int32(map.size()));
	}
	context->PopValue();
}

// ---- loading ----

const KeyValues3* HistoryMember(const KeyValues3* table, const char* name)
{
	// Accepts a null pointer or a value that is no table, so the loaders can look members up
	// without testing first and fall back to their defaults.
	return table && table->IsTable() ? const_cast<KeyValues3*>(table)->FindMemberNoHint(name) : nullptr;
}

int32 ReadInt(CKV3TransferLoadContext* context, const KeyValues3* table, const char* name, int32 missing)
{
	const KeyValues3* value = HistoryMember(table, name);
	if (!value)
		return missing;
	int32 out = missing;
	context->PushMemberPathText(name);
	KV3ToInt32(context, *value, &out);
	context->PopMemberName();
	return out;
}

float ReadFloat(const KeyValues3* table, const char* name)
{
	const KeyValues3* value = HistoryMember(table, name);
	// A missing time reads as 0. A float fits exactly into the double that was saved, so the value
	// returns unchanged.
	return value ? float(value->GetDouble()) : 0.0f;
}

// A record table, or null for none; anything else is reported and read as missing.
bool IsRecordTable(CKV3TransferLoadContext* context, const KeyValues3* value)
{
	if (!value || value->IsNull())
		return false;
	if (value->IsTable())
		return true;
	ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value->GetType()));
	return false;
}

void LoadEntry(PulseGraphExecutionHistoryEntry_t& entry, CKV3TransferLoadContext* context, const KeyValues3* table)
{
	entry.nCursorID = ReadInt(context, table, "nCursorID", -1);
	entry.nEditorID = ReadInt(context, table, "nEditorID", -1);
	entry.flExecTime = ReadFloat(table, "flExecTime");
	const KeyValues3* flags = HistoryMember(table, "unFlags");
	// Taken through 64 bits, so flags above the signed 32-bit range keep their bits in the cast.
	entry.unFlags = flags ? uint32(flags->GetInt64()) : 0u;
	const KeyValues3* tag = HistoryMember(table, "tagName");
	MakePulseSymbol(entry.tagName, tag ? tag->GetString("") : "");
}

// The unnamed context is not used, but it keeps the signature with which LoadDescValue calls its
// loaders.
void LoadNodeDesc(PulseGraphExecutionHistoryNodeDesc_t& desc, CKV3TransferLoadContext*, const KeyValues3* table)
{
	const KeyValues3* text = HistoryMember(table, "strCellDesc");
	desc.strCellDesc.Set(text ? text->GetString("") : "");
	const KeyValues3* binding = HistoryMember(table, "strBindingName");
	MakePulseSymbol(desc.strBindingName, binding ? binding->GetString("") : "");
}

void LoadCursorDesc(PulseGraphExecutionHistoryCursorDesc_t& desc, CKV3TransferLoadContext* context,
	const KeyValues3* table)
{
	desc.vecAncestorCursorIDs.RemoveAll();
	if (const KeyValues3* ancestors = HistoryMember(table, "vecAncestorCursorIDs");
		ancestors && (ancestors->IsArray() || ancestors->IsTypedArray()))
	{
		auto* array = const_cast<KeyValues3*>(ancestors);
		for (int32 i = 0; i < array->GetArrayElementCount(); ++i)
		{
			// An id whose conversion writes nothing stays -1 and is still added, so the ancestor
			// list keeps its length.
			int32 id = -1;
			KV3ToInt32(context, *array->GetArrayElement(i), &id);
			desc.vecAncestorCursorIDs.AddToTail(id);
		}
	}
	desc.nSpawnNodeID = ReadInt(context, table, "nSpawnNodeID", -1);
	desc.nRetiredAtNodeID = ReadInt(context, table, "nRetiredAtNodeID", -1);
	desc.flLastReferenced = ReadFloat(table, "flLastReferenced");
	// Accepted here without a range test, since the entry list is not at hand. FindLatestEntry
	// checks it on use.
	desc.nLastValidEntryIdx = ReadInt(context, table, "nLastValidEntryIdx", 0);
}

// Leaves the key in the map whatever the value was: null, a wrong type or too deep a nesting
// stores a null pointer. Code that walks these maps must test for that, as SaveMap and
// FindLatestEntry do.
template <class Desc, class Load>
void LoadDescValue(std::map<int32, Desc*>& map, int32 key, const KeyValues3* value, CKV3TransferLoadContext* context,
	Load load)
{
	Desc* desc = nullptr;
	context->PushMemberPathText("<map_value>");
	if (IsRecordTable(context, value))
	{
		context->PushValue(const_cast<KeyValues3*>(value));
		if (context->CheckDepth())
		{
			desc = new Desc();
			load(*desc, context, value);
		}
		context->PopValue();
	}
	context->PopMemberName();
	// A key that occurs twice keeps the later description.
	auto found = map.find(key);
	// The map owns its descriptions, so the earlier one is deleted before its pointer is
	// overwritten. The later value wins even when it is null.
	if (found != map.end())
	{
		delete found->second;
		found->second = desc;
	}
	else
		map[key] = desc;
}

template <class Desc, class Load>
void LoadMap(std::map<int32, Desc*>& map, const KeyValues3* stored, const char* name, CKV3TransferLoadContext* context,
	Load load)
{
	// Emptied before stored is tested, so a missing member gives an empty map and not the previous
	// contents.
	for (auto& [key, desc] : map)
		delete desc;
	map.clear();
	if (!stored)
		return;
	context->PushMemberPathText(name);
	auto* source = const_cast<KeyValues3*>(stored);
	// Two forms are read: a table whose member names are the keys, as SaveMap writes it, and an
	// array of records with key and value. A table member named 7 and an array element with key 7
	// and the same value give the same map.
	if (source->IsTable())
	{
		for (int32 i = 0; i < source->GetMemberCount(); ++i)
		{
			int32 key = 0;
			context->PushMemberPathText("<map_key>");
			// The name is wrapped in a string value so that it goes through the same conversion
			// and error report as a key from the array form.
			KeyValues3 keyText;
			keyText.SetString(source->GetMemberNameText(i));
			KV3ToInt32(context, keyText, &key);
			context->PopMemberName();
			LoadDescValue(map, key, source->GetMember(i), context, load);
		}
	}
	else if (source->IsArray())
	{
		for (int32 i = 0; i < source->GetArrayElementCount(); ++i)
		{
			const KeyValues3* element = source->GetArrayElement(i);
			// HistoryMember gives null for an element that is no table, so such an element is
			// skipped like one that lacks its key or value.
			const KeyValues3* keyValue = HistoryMember(element, "key");
			const KeyValues3* value = HistoryMember(element, "value");
			if (!keyValue || !value)
				continue;
			int32 key = 0;
			context->PushMemberPathText("<map_key>");
			KV3ToInt32(context, *keyValue, &key);
			context->PopMemberName();
			LoadDescValue(map, key, value, context, load);
		}
	}
	context->PopMemberName();
}
} // namespace

void CPulseGraphExecutionHistory::SaveExecutionHistory(CKV3TransferSaveContext* context) const
{
	if (KeyValues3* member = context->CreateMember("m_nInstanceID"))
		member->SetUInt64(m_nInstanceID.m_Value, KV3_SUBTYPE_UINT32);
	context->SaveMemberString("m_strFileName", m_strFileName.Get() ? m_strFileName.Get() : "");
	if (KeyValues3* history = context->CreateMember("m_vecHistory"))
	{
		// Every entry gets a slot, also one that is null or nested too deep, so the cursor
		// descriptions' indices still fit after a load.
		history->SetArrayElementCount(m_vecHistory.Count(), KV3_TYPE_NULL);
		for (int32 i = 0; i < m_vecHistory.Count(); ++i)
			if (m_vecHistory[i] && PushTable(context, history->GetArrayElement(i)))
			{
				SaveEntry(*m_vecHistory[i], context);
				context->PopValue();
			}
	}
	SaveMap(m_mapCellDesc, "m_mapCellDesc", context, SaveNodeDesc);
	SaveMap(m_mapCursorDesc, "m_mapCursorDesc", context, SaveCursorDesc);
}

void CPulseGraphExecutionHistory::LoadExecutionHistory(CKV3TransferLoadContext* context)
{
	const KeyValues3* table = context->GetCurrentValue();
	if (table && !table->IsNull() && !table->IsTable())
	{
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(table->GetType()));
		// From here a null table acts like an empty one: each lookup finds nothing, and the
		// history ends with id 0, an empty file name, no entries and empty maps.
		table = nullptr;
	}
	if (const KeyValues3* id = HistoryMember(table, "m_nInstanceID"))
		m_nInstanceID = uint32(id->GetInt64());
	else
		m_nInstanceID = 0u;
	const KeyValues3* name = HistoryMember(table, "m_strFileName");
	m_strFileName.Set(name ? name->GetString("") : "");

	// Freed before the stored list is examined, so old entries are gone even when there is no list
	// to read. The two maps are freed inside LoadMap.
	for (PulseGraphExecutionHistoryEntry_t* entry : m_vecHistory)
		delete entry;
	m_vecHistory.RemoveAll();
	if (const KeyValues3* history = HistoryMember(table, "m_vecHistory"); history && history->IsArray())
	{
		auto* array = const_cast<KeyValues3*>(history);
		context->PushMemberPathText("m_vecHistory");
		for (int32 i = 0; i < array->GetArrayElementCount(); ++i)
		{
			const KeyValues3* element = array->GetArrayElement(i);
			PulseGraphExecutionHistoryEntry_t* entry = nullptr;
			// The index becomes part of the path in reported errors and is taken off again with
			// PopMemberName, once per element.
			context->PushArrayIndex(i);
			if (IsRecordTable(context, element))
			{
				context->PushValue(const_cast<KeyValues3*>(element));
				if (context->CheckDepth())
				{
					entry = new PulseGraphExecutionHistoryEntry_t();
					LoadEntry(*entry, context, element);
				}
				context->PopValue();
			}
			context->PopMemberName();
			// Added even when null, to keep later positions. If the second of three stored entries
			// is damaged, the list holds an entry, a null and an entry, and a cursor whose index
			// is 2 still finds the third.
			m_vecHistory.AddToTail(entry);
		}
		context->PopMemberName();
	}
	LoadMap(m_mapCellDesc, HistoryMember(table, "m_mapCellDesc"), "m_mapCellDesc", context, LoadNodeDesc);
	LoadMap(m_mapCursorDesc, HistoryMember(table, "m_mapCursorDesc"), "m_mapCursorDesc", context, LoadCursorDesc);
}
