// Procedural connections of game-data nodes: point_pulse relays of a prefab, their enumeration by handle, the asset
// classes that provide plugs, and the reactions to changed resources.
#include "gamedatanodetestsupport.h"

#include <gamedata/gamedataio.h>

#include <map>
#include <memory>
#include <string>

namespace
{
// Answers a class per asset name; the classes are built by the test.
class CAssetClasses final : public IAssetGameDataResolver
{
public:
	// A null name is looked up as the empty text, and an asset that was not added answers nullptr.
	// The map keeps ownership of the class it hands out.
	CGameDataClass* FindClassForAsset(const char* name) override
	{
		auto it = m_Classes.find(name ? name : "");
		return it == m_Classes.end() ? nullptr : it->second.get();
	}
	// The asset name doubles as the class name. Adding the same asset again destroys the class
	// built before, so pointers from the earlier call must not be used afterwards.
	CGameDataClass* Add(const char* asset)
	{
		auto& slot = m_Classes[asset];
		slot = std::make_unique<CGameDataClass>();
		slot->SetName(asset);
		return slot.get();
	}
	std::map<std::string, std::unique_ptr<CGameDataClass>> m_Classes;
};

// The marker lands in m_nOrigin and decides who sees the declaration: in these tests inputs and
// outputs with 2 become relay records, while the one with 0 is only listed by name.
void AddDeclaration(CGameDataClass* gameDataClass, bool input, const char* name, int32 marker)
{
	// The casts give both branches of the conditional one common pointer type; two different
	// derived pointers would not compile.
	CClassInputOutputBase* declaration = input ? static_cast<CClassInputOutputBase*>(new CClassInput)
											   : static_cast<CClassInputOutputBase*>(new CClassOutput);
	declaration->m_sName = name;
	declaration->m_nOrigin = marker;
	if (input)
		gameDataClass->AddInput(static_cast<CClassInput*>(declaration));
	else
		gameDataClass->AddOutput(static_cast<CClassOutput*>(declaration));
}

// Puts a bar before each text, so empty texts keep their place. "|prefab_p|Open||Open|" therefore
// reads as five texts: prefab_p, Open, empty, Open, empty.
std::string RecordText(const GameDataIORecord* record)
{
	if (!record)
		return "<none>";
	std::string text;
	for (const CUtlString& part : record->m_Texts)
		text += std::string("|") + (part.Get() ? part.Get() : "");
	return text;
}

class GameDataNodePlugTest : public GameDataNodeDocTest
{
protected:
	// The base set-up comes first because it makes the document whose world is named at the end.
	// That name is the one the relay records carry.
	void SetUp() override
	{
		GameDataNodeDocTest::SetUp();
		SetAssetGameDataResolver(&m_Assets);
		CGameDataClass* graph = m_Assets.Add("graphs/relay.zpulse");
		AddDeclaration(graph, true, "Open", 2);
		AddDeclaration(graph, true, "Open", 2); // one record per name
		AddDeclaration(graph, true, "Internal", 0);
		AddDeclaration(graph, false, "OnDone", 2);
		AddDeclaration(graph, false, "OnFail", 2);
		m_pDoc->GetWorld()->SetKeyValue("targetname", "prefab_p");
	}
	void TearDown() override
	{
		// The resolver points at a member of this fixture, so it is withdrawn before the fixture
		// is destroyed.
		SetAssetGameDataResolver(nullptr);
		GameDataNodeDocTest::TearDown();
	}
	// Only names the graph; the caller still has to set "prefab_relay_interface" to get records.
	// Two calls give two nodes with the same name and graph.
	CMapGameDataNode* AddRelay()
	{
		CMapGameDataNode* pulse = AddEntity("point_pulse", "relay");
		pulse->SetKeyValue("graph", "graphs/relay.zpulse");
		return pulse;
	}
	CAssetClasses m_Assets;
};
} // namespace

TEST_F(GameDataNodePlugTest, ARelayPointPulseExposesItsRelayDeclarationsBetweenTheWorldAndItself)
{
	CMapGameDataNode* pulse = AddRelay();
	EXPECT_FALSE(pulse->IsPrefabRelayPointPulse());
	// Drops the events caused by making the entity, so that "relay" below can only come from the
	// key change.
	m_Events.m_Lines.clear();
	pulse->SetKeyValue("prefab_relay_interface", "1");
	EXPECT_TRUE(pulse->IsPrefabRelayPointPulse());
	EXPECT_NE(m_Events.Lines().find("relay"), std::string::npos) << m_Events.Lines();

	CUtlVector<CMapIORef> incoming;
	pulse->GetPlugs(&incoming, MAPIO_PROCEDURAL_INCOMING);
	// The graph declares three inputs, but the second "Open" folds into the first and "Internal"
	// has marker 0, which leaves one record.
	ASSERT_EQ(incoming.Count(), 1);
	EXPECT_EQ(RecordText(pulse->GetPlugByIndex(incoming[0].GetHandle())), "|prefab_p|Open||Open|");
	CUtlVector<CMapIORef> outgoing;
	pulse->GetPlugs(&outgoing, MAPIO_PROCEDURAL_OUTGOING);
	ASSERT_EQ(outgoing.Count(), 2);
	EXPECT_EQ(RecordText(pulse->GetPlugByIndex(outgoing[0].GetHandle())), "||OnDone|prefab_p|OnDone|");
	EXPECT_EQ(RecordText(pulse->GetPlugByIndex(outgoing[1].GetHandle())), "||OnFail|prefab_p|OnFail|");

	// The outputs the world fires into the relay, and the inputs the relay fires at the world.
	CUtlVector<CMapIORef> outputs;
	// The upper-case spelling still matches the world's name "prefab_p". The single hit is the
	// incoming record, fired by the world.
	pulse->GetOutputs(&outputs, "PREFAB_P");
	EXPECT_EQ(outputs.Count(), 1);
	CUtlVector<CMapIORef> inputs;
	pulse->GetInputs(&inputs, "prefab_p");
	EXPECT_EQ(inputs.Count(), 2);
	pulse->GetInputs(&inputs, "other");
	// The query adds to the list it is given without emptying it: no record targets "other", so
	// the two entries from the query before remain.
	EXPECT_EQ(inputs.Count(), 2);

	// Off again: the records go, the class stays.
	pulse->SetKeyValue("prefab_relay_interface", "false");
	CUtlVector<CMapIORef> none;
	pulse->GetPlugs(&none, MAPIO_PROCEDURAL_OUTGOING);
	EXPECT_EQ(none.Count(), 0);
	EXPECT_NE(pulse->GetProceduralConnectionsClass(), nullptr);
}

TEST_F(GameDataNodePlugTest, HandlesResolveToTheSameRecordsAndFindThemByTheirOwnerHash)
{
	CMapGameDataNode* pulse = AddRelay();
	pulse->SetKeyValue("prefab_relay_interface", "true");
	CUtlVector<CMapIORef> outgoing;
	pulse->GetPlugs(&outgoing, MAPIO_PROCEDURAL_OUTGOING);
	ASSERT_EQ(outgoing.Count(), 2);
	for (int i = 0; i < outgoing.Count(); ++i)
	{
		const MapIOHandle_t handle = outgoing[i].GetHandle();
		// Indexes count from 0 within one kind, in the order GetPlugs lists the records.
		EXPECT_EQ(handle.GetIndex(), i);
		EXPECT_EQ(handle.GetKind(), MAPIO_PROCEDURAL_OUTGOING);
		const GameDataIORecord* record = pulse->GetPlugByIndex(handle);
		ASSERT_NE(record, nullptr);
		MapIOHandle_t found;
		// Goes the other way, from the hash back to the handle, and must end at the record it
		// started from.
		pulse->FindPlug(&found, pulse->HashPlugOwner(record), MAPIO_PROCEDURAL_OUTGOING);
		EXPECT_EQ(found, handle);
		// A reference's serial is this same hash, so it can be passed straight to FindPlug, as is
		// done with the twin below.
		EXPECT_EQ(outgoing[i].GetSerial(), pulse->HashPlugOwner(record));
	}
	// Records of two nodes hash apart; nothing matches elsewhere.
	CMapGameDataNode* twin = AddRelay();
	twin->SetKeyValue("prefab_relay_interface", "1");
	CUtlVector<CMapIORef> twinOutgoing;
	twin->GetPlugs(&twinOutgoing, MAPIO_PROCEDURAL_OUTGOING);
	ASSERT_EQ(twinOutgoing.Count(), 2);
	// Both nodes were set up alike, so the hash has to take in more than the record's texts.
	EXPECT_NE(twinOutgoing[0].GetSerial(), outgoing[0].GetSerial());
	MapIOHandle_t found;
	pulse->FindPlug(&found, twinOutgoing[0].GetSerial(), MAPIO_PROCEDURAL_OUTGOING);
	// A miss keeps the requested kind and sets the index to -1, whereas kind 0 below gives the
	// plain invalid handle.
	EXPECT_EQ(found, MapIOHandle_t(-1, MAPIO_PROCEDURAL_OUTGOING));
	pulse->FindPlug(&found, outgoing[0].GetSerial(), 0);
	EXPECT_EQ(found, MapIOHandle_t::Invalid());
	EXPECT_EQ(pulse->GetPlugByIndex(MapIOHandle_t(5, MAPIO_PROCEDURAL_OUTGOING)), nullptr);
	EXPECT_EQ(pulse->GetPlugByIndex(MapIOHandle_t(0, 0)), nullptr);
	EXPECT_EQ(pulse->HashPlugOwner(nullptr), 0);
}

TEST_F(GameDataNodePlugTest, AMapCompileOpaqueAssetShiftsNoIndexWhereOpaqueKeysAreHidden)
{
	CGameDataClass* compiled = m_Assets.Add("graphs/compiled.zpulse");
	auto* record = new GameDataIORecord;
	// Only the second of the five texts is filled, hence the expected "||FromPlain|||".
	record->m_Texts[1] = "FromCompiled";
	compiled->AddOutputRecord(record);
	CGameDataClass* graph = m_Assets.Add("graphs/plain.zpulse");
	auto* plainRecord = new GameDataIORecord;
	plainRecord->m_Texts[1] = "FromPlain";
	graph->AddOutputRecord(plainRecord);

	CMapGameDataNode* pulse = AddEntity("point_pulse", "p");
	pulse->SetKeyValue("graph", "graphs/plain.zpulse");
	pulse->SetKeyValue("compiled", "graphs/compiled.zpulse");
	CUtlVector<CMapIORef> outgoing;
	pulse->GetPlugs(&outgoing, MAPIO_PROCEDURAL_OUTGOING);
	ASSERT_EQ(outgoing.Count(), 1);
	// GetPlugs and GetPlugByIndex must skip the same hidden asset. If only one of them did, index
	// 0 could resolve to FromCompiled instead of FromPlain.
	EXPECT_EQ(RecordText(pulse->GetPlugByIndex(MapIOHandle_t(0, MAPIO_PROCEDURAL_OUTGOING))), "||FromPlain|||");
	EXPECT_EQ(pulse->GetPlugByIndex(MapIOHandle_t(1, MAPIO_PROCEDURAL_OUTGOING)), nullptr);

	SetDocumentAllowsOpaqueAssetKeys(m_pDoc.get(), true);
	outgoing.RemoveAll();
	pulse->GetPlugs(&outgoing, MAPIO_PROCEDURAL_OUTGOING);
	// Switched back before the assertion, because a failing ASSERT leaves the test at once and
	// would skip the reset.
	SetDocumentAllowsOpaqueAssetKeys(m_pDoc.get(), false);
	ASSERT_EQ(outgoing.Count(), 2);
}

TEST_F(GameDataNodePlugTest, InputAndOutputNamesComeFromTheClassAndItsAssets)
{
	CMapGameDataNode* pulse = AddRelay();
	CUtlVector<CClassInputOutputBase*> inputs;
	pulse->CollectInputNames(&inputs);
	std::string names;
	for (const CClassInputOutputBase* input : inputs)
		names += std::string(input->GetName()) + " ";
	// "Run" comes from the entity class, followed by the asset's declarations in the order they
	// were added. Unlike the relay records, this list keeps the duplicate "Open" and the marker 0
	// input.
	EXPECT_EQ(names, "Run Open Open Internal ");
	EXPECT_NE(pulse->FindInputByName("Internal"), nullptr);
	EXPECT_NE(pulse->FindOutputByName("OnFail"), nullptr);
	EXPECT_EQ(pulse->FindOutputByName("Run"), nullptr);
}

TEST_F(GameDataNodePlugTest, RelaysNeedAPointPulseInANamedWorld)
{
	// Another class: the key is a key and nothing more.
	CMapGameDataNode* node = AddEntity("info_node", "n");
	m_Events.m_Lines.clear();
	node->SetKeyValue("prefab_relay_interface", "1");
	// The exact text also rules out a "relay" or "io" event.
	EXPECT_EQ(m_Events.Lines(), "value");
	EXPECT_EQ(node->GetProceduralConnectionsClass(), nullptr);

	// Without a world name the records have no entity to connect to, so even an enabled relay
	// stays empty.
	m_pDoc->GetWorld()->SetKeyValue("targetname", "");
	CMapGameDataNode* pulse = AddRelay();
	pulse->SetKeyValue("prefab_relay_interface", "1");
	CUtlVector<CMapIORef> plugs;
	pulse->GetPlugs(&plugs, MAPIO_PROCEDURAL_INCOMING);
	EXPECT_EQ(plugs.Count(), 0);
}

TEST_F(GameDataNodePlugTest, OnlyAChangeOfAWatchedResourceRebuildsTheRelay)
{
	CMapGameDataNode* pulse = AddRelay();
	pulse->SetKeyValue("prefab_relay_interface", "1");
	EXPECT_TRUE(pulse->IsRegisteredResourceListener());
	// Changes the class behind the node's back. The node keeps its built records, which is why the
	// count below is still 1 until a watched change arrives.
	AddDeclaration(m_Assets.m_Classes["graphs/relay.zpulse"].get(), true, "Added", 2);

	m_Events.m_Lines.clear();
	// Each entry misses in one part only: the first has the right number but another asset, the
	// second the right asset but another number. Both parts must match.
	const GameDataNodeResourceChange_t unrelated[] = {{2, "graphs/other.zpulse"}, {1, "graphs/relay.zpulse"}};
	pulse->OnResourcesChanged(unrelated, 2);
	EXPECT_EQ(m_Events.Lines(), "");
	CUtlVector<CMapIORef> incoming;
	pulse->GetPlugs(&incoming, MAPIO_PROCEDURAL_INCOMING);
	EXPECT_EQ(incoming.Count(), 1);

	const GameDataNodeResourceChange_t watched[] = {{2, "graphs/relay.zpulse"}};
	pulse->OnResourcesChanged(watched, 1);
	EXPECT_EQ(m_Events.Lines(), "relay");
	incoming.RemoveAll();
	pulse->GetPlugs(&incoming, MAPIO_PROCEDURAL_INCOMING);
	// "Open" and the newly declared "Added".
	EXPECT_EQ(incoming.Count(), 2);

	m_Events.m_Lines.clear();
	pulse->OnZDataLookupChanged();
	EXPECT_EQ(m_Events.Lines(), "list io");
}
