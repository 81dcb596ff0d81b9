// The old "connections" blocks become the connections of the entity nodes. A connection aimed at an entity that came
// from an instance map is redirected to the instance's prefab node, to the relay input named after the entity and its
// input; a converted instance map offers those relay inputs on its world.
#include "connectionstring.h"

#include <gamedata/gamedataio.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <zmftozmap/zmftozmap.h>

namespace
{
// The plug type of a relay output that forwards into the map.
constexpr int32 INSTANCE_RELAY_PLUG_TYPE = 4;

void AddConvertedConnection(CMapEntityIONode* owner, const char* output, const char* target, const char* input,
	const char* parameter, float delay, int32 timesToFire)
{
	CMapEntityConnection connection;
	const char* ownerName = owner->GetTargetName();
	connection.SetSenderName(ownerName && ownerName[0] ? ownerName : nullptr);
	connection.SetOutputName(output);
	connection.m_nTargetType = ENTITY_IO_TARGET_ENTITYNAME_OR_CLASSNAME;
	connection.SetTargetName(target);
	connection.SetInputName(input);
	// The old editor wrote "(null)" for a parameter it had none for.
	const bool noParameter = !parameter || !parameter[0] || Z_stricmp_fast(parameter, "(null)") == 0;
	connection.SetOverrideParam(noParameter ? "" : parameter);
	connection.m_flDelay = delay;
	connection.m_nTimesToFire = timesToFire;
	owner->AddConnection(connection);
}
} // namespace

void CZMFtoZMAP::ConvertEntityConnections(CMapNode* node, KeyValues* block)
{
	auto* ioNode = dynamic_cast<CMapEntityIONode*>(node);
	if (!ioNode || !block)
		return;

	CUtlVector<const EntityNameRecord_t*> records;
	for (KeyValues* connections = block->GetFirstTrueSubKey(); connections;
		 connections = connections->GetNextTrueSubKey())
	{
		if (Z_stricmp_fast(connections->GetName(), "connections") != 0)
			continue;
		for (KeyValues* key = connections->GetFirstValue(); key; key = key->GetNextValue())
		{
			OldEntityConnection_t parsed;
			if (!ParseOldConnection(parsed, key->GetString()))
			{
				Log_Warning(LOG_ZMFTOZMAP,
					"Skipped the connection of output \"%s\" on entity \"%s\" (class \"%s\"): a field is longer than "
					"%d characters.\n",
					key->GetName(), block->GetString("targetname"), block->GetString("classname"),
					OLD_CONNECTION_FIELD_CHARS);
				continue;
			}
			m_EntityRecordsByName.FindInstanceRecordsAndFirstOwn(parsed.target, records);

			// Each entity of an instance is reached through its prefab; the map's own entities share one
			// connection, which the engine sends to every entity of the name.
			bool madeDirect = false;
			for (const EntityNameRecord_t* record : records)
			{
				if (!record->m_InstanceName.IsEmpty())
				{
					CUtlString relayInput;
					relayInput.Format("%s-%s", record->m_EntityName.Get(), parsed.input);
					AddConvertedConnection(ioNode, key->GetName(), record->m_InstanceName.Get(), relayInput.Get(),
						parsed.parameter, parsed.delay, parsed.timesToFire);
				}
				else if (!madeDirect)
				{
					madeDirect = true;
					AddConvertedConnection(ioNode, key->GetName(), parsed.target, parsed.input, parsed.parameter,
						parsed.delay, parsed.timesToFire);
				}
			}
		}
	}
}

void CZMFtoZMAP::AddInstanceInputRelays()
{
	if (!m_bReferencedMap || !m_pDoc || !m_pDoc->GetWorld())
		return;
	CMapWorld* world = m_pDoc->GetWorld();

	CUtlVector<CClassInputOutputBase*> inputs;
	for (const ZmfCreatedNode_t& created : m_CreatedNodes)
	{
		auto* ioNode = dynamic_cast<CMapEntityIONode*>(created.m_pNode);
		if (!ioNode || ioNode == world)
			continue;
		const CUtlString targetName(ioNode->GetTargetName());
		if (targetName.IsEmpty())
			continue;
		inputs.RemoveAll();
		ioNode->CollectInputNames(&inputs);
		for (CClassInputOutputBase* input : inputs)
		{
			if (!input)
				continue;
			CUtlString relay;
			relay.Format("%s-%s", targetName.Get(), input->GetName());
			if (!world->FindOutputByName(relay.Get()) && !world->FindPlugByName(relay.Get()))
				world->AddRelayPlug(relay.Get(), nullptr, INSTANCE_RELAY_PLUG_TYPE);
			AddConvertedConnection(world, relay.Get(), targetName.Get(), input->GetName(), nullptr, 0.0f, -1);
		}
	}
}
