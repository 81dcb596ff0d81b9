// The pass over the old map's connections right after the entity walk: connections to tonemap and fog controllers
// get the new controllers' inputs, or become static exposure values, and every connection whose target is found is
// written back with escape separators.
#include <zmftozmap/zmftozmap.h>

#include "fogcontroller.h"
#include "tonemapinputs.h"

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>
#include <quarn1importlib/importsettings.h>

#include <cstring>

namespace
{
// Further tonemap controller classes, known by their name tokens only.
constexpr uint32 kTonemapControllerTokens[] = {0xF9A870F5u, 0xFB91D76Cu};

bool IsFurtherTonemapController(const CUtlStringToken& className)
{
	for (uint32 token : kTonemapControllerTokens)
	{
		if (className.GetHashCode() == token)
			return true;
	}
	return false;
}

// What one target class makes of a connection.
struct ConnectionResult_t
{
	const char* m_pClassName;
	CUtlString m_Text;
	bool m_bConsumed;
};

// The target-name registry's entities of a name, as the connection pass reads them.
void FindRegisteredConnectionTargets(const CZMFtoZMAP& conv, const char* name, CUtlVector<ZmfConnectionTarget_t>& out)
{
	// Targets of a class already met change nothing, so only the first of each is read.
	CUtlVector<const EntityNameRecord_t*> records;
	conv.m_EntityRecordsByName.FindFirstRecordOfEachClass(name, records);
	for (const EntityNameRecord_t* record : records)
		out.AddToTail(ZmfConnectionTarget_t{record->m_ClassName.Get(), record->m_pBlock});
}

// Rebuilds the block without the consumed keys in one walk: every sub-key is unlinked from the front and the others
// appended again in their order. keys are the block's values in order, consumed[i] set for those converted so far.
void RemoveConsumedConnections(KeyValues* connections, const CUtlVector<KeyValues*>& keys, const CUtlVector<bool>& consumed)
{
	CUtlVector<KeyValues*> subKeys;
	while (KeyValues* sub = connections->GetFirstSubKey())
	{
		connections->RemoveSubKey(sub);
		subKeys.AddToTail(sub);
	}
	int next = 0;
	for (KeyValues* sub : subKeys)
	{
		// Sub-blocks are no values and stay; the values come in the order of keys.
		const bool isConsumedValue = next < keys.Count() && sub == keys[next] && consumed[next];
		if (next < keys.Count() && sub == keys[next])
			++next;
		if (isConsumedValue)
			sub->deleteThis();
		else
			connections->AddSubKey(sub);
	}
}

void WarnUnresolvedConnection(KeyValues* entity, const ZmfConnectionFields_t& fields)
{
	const char* origin = entity->GetString("origin", "");
	Warning("Unable to find class mapping for Entity I/O\n\tTarget Entity: \"%s\"\n\tTarget Input: \"%s(%s)\"\n"
			"\tSource Entity: \"%s\"\n\tSource Class: \"%s\"\n\tSource Origin: %s\n",
		fields.m_Target.Get(), fields.m_Input.Get(), fields.m_Parameter.Get(), entity->GetString("targetname", ""),
		entity->GetString("classname", ""), entity->FindKey("origin") ? origin : "unknown location");
}
} // namespace

bool CZMFtoZMAP::ConvertConnections(KeyValues* first)
{
	static const CUtlStringToken s_Entity("entity");
	// The master is chosen anew in every map.
	m_pMasterTonemapController = nullptr;
	for (KeyValues* block = first; block; block = block->GetNextKey())
	{
		KeyValues* connections = CUtlStringToken(block->GetName()) == s_Entity ? block->FindKey("connections") : nullptr;
		if (!connections || connections == block)
			continue;
		CUtlVector<KeyValues*> keys;
		for (KeyValues* key = connections->GetFirstValue(); key; key = key->GetNextValue())
			keys.AddToTail(key);
		// Consumed keys leave the block together once the entity is done (or has failed), not one search each.
		CUtlVector<bool> consumed;
		consumed.AddMultipleToTail(keys.Count());
		bool converted = true;
		bool anyConsumed = false;
		for (int i = 0; i < keys.Count() && converted; ++i)
		{
			converted = ConvertConnectionValue(block, keys[i], consumed[i]);
			anyConsumed = anyConsumed || consumed[i];
		}
		if (anyConsumed)
			RemoveConsumedConnections(connections, keys, consumed);
		if (!converted)
			return false;
	}
	return true;
}

bool CZMFtoZMAP::ConvertConnection(KeyValues* entity, KeyValues* key, KeyValues* connections)
{
	bool consumed = false;
	if (!ConvertConnectionValue(entity, key, consumed))
		return false;
	if (consumed)
	{
		connections->RemoveSubKey(key);
		key->deleteThis();
	}
	return true;
}

bool CZMFtoZMAP::ConvertConnectionValue(KeyValues* entity, KeyValues* key, bool& consumed)
{
	consumed = false;
	static const CUtlStringToken s_TonemapController("env_tonemap_controller");
	static const CUtlStringToken s_FogController("env_fog_controller");
	const bool atStart = Z_stricmp_fast(entity->GetString("classname", ""), "logic_auto") == 0 &&
		Z_stricmp_fast(key->GetName(), "OnMapSpawn") == 0;
	ZmfConnectionFields_t parsed;
	if (!ParseConnectionFields(key->GetString(nullptr, ""), parsed))
		return true;

	CUtlVector<ZmfConnectionTarget_t> targets;
	(m_pFindConnectionTargets ? m_pFindConnectionTargets : FindRegisteredConnectionTargets)(
		*this, parsed.m_Target.Get(), targets);
	if (targets.IsEmpty())
	{
		const int length = parsed.m_Target.Length();
		if (length == 0 || parsed.m_Target.Get()[length - 1] != '*')
			WarnUnresolvedConnection(entity, parsed);
		return true;
	}

	CUtlVector<ConnectionResult_t> results;
	for (const ZmfConnectionTarget_t& target : targets)
	{
		bool handled = false;
		for (const ConnectionResult_t& result : results)
			handled = handled || Z_stricmp_fast(result.m_pClassName, target.m_pClassName) == 0;
		if (handled)
			continue;
		ZmfConnectionFields_t fields = parsed;
		bool consumed = false;
		const CUtlStringToken className(target.m_pClassName);
		if (className == s_TonemapController)
		{
			consumed = ConvertTonemapInput(fields, target.m_pBlock, atStart);
			if (!m_pMasterTonemapController)
				m_pMasterTonemapController = target.m_pBlock;
			else if (m_pMasterTonemapController != target.m_pBlock)
				Log_Warning(LOG_ZMFTOZMAP, "More than one env_tonemap_controller found, ignoring this one and assuming "
										   "first one found is the master.\n");
		}
		else if (IsFurtherTonemapController(className))
		{
			consumed = ConvertTonemapInput(fields, target.m_pBlock, atStart);
		}
		else if (className == s_FogController && IsImportModBrix())
		{
			const char* input = FindFogControllerInput(fields.m_Input.Get());
			if (!input)
				Warning("Quarn1 env_fog_controller input \"%s\" does not map to a Quarn2 input", fields.m_Input.Get());
			fields.m_Input = input ? input : "";
		}
		ConnectionResult_t& result = results[results.AddToTail()];
		result.m_pClassName = target.m_pClassName;
		result.m_bConsumed = consumed;
		result.m_Text = fields.m_Target.IsEmpty() || fields.m_Input.IsEmpty() ? CUtlString("hidden")
																				  : FormatConnectionFields(fields);
	}

	// Entities of different classes sharing the name must agree, or the connection has no one meaning: the map
	// fails (the run goes on with the next map).
	const ConnectionResult_t& first = results[0];
	for (const ConnectionResult_t& other : results)
	{
		if (other.m_Text == first.m_Text && other.m_bConsumed == first.m_bConsumed)
			continue;
		Log_Error(LOG_ZMFTOZMAP,
			"Conversion of entity I/O \"%s( %s )\" for entity target classes \"%s\" and \"%s\" sharing target name "
			"\"%s\" did not agree on the conversion result\n",
			parsed.m_Input.Get(), parsed.m_Parameter.Get(), first.m_pClassName, other.m_pClassName,
			parsed.m_Target.Get());
		return false;
	}
	consumed = first.m_bConsumed;
	if (!consumed)
		key->SetString(nullptr, first.m_Text.Get());
	return true;
}
