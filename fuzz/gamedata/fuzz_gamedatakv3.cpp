// The KeyValues3 form of game data on arbitrary KeyValues3 text; what loads is brought into line with its own
// classes (imprint, clean, strip) as the particle conversion does.
#include <gamedata/gamedata.h>
#include <gamedata/kv3gamedatatransfer.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 18))
		return 0;
	KeyValues3 root;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&root, &error, reinterpret_cast<const char*>(data), int(size), "fuzz"))
		return 0;
	GameData gameData;
	CKV3TransferLoadContext context;
	context.PushValue(&root);
	gameData.LoadFromKV3(context);
	context.PopValue();

	// Stored bases may loop: the walks over them must end.
	for (int i = 0; i < gameData.GetClassCount(); ++i)
	{
		CGameDataClass* gameDataClass = gameData.GetClass(i);
		gameDataClass->IsA(gameData.GetClass(0)->GetName());
		gameDataClass->FindDeclaringClass("m_nothing");
	}

	KeyValues3* sample = root.IsTable() ? root.FindMemberNoHint("sample") : nullptr;
	if (!sample || gameData.GetClassCount() == 0)
		return 0;
	CGameDataClass* first = gameData.GetClass(0);
	ImprintGameDataClassOnKV3(*sample, first);
	CleanKV3ByGameData(*sample, &gameData);
	RemoveKeysInKV3AtGameDataDefault(*sample, first);
	return 0;
}
