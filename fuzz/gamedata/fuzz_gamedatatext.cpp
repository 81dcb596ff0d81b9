// Game-data text on arbitrary bytes. The input is also every file it may include ("a.fgd", "b.fgd", "self.fgd"),
// so includes of itself and of each other are reached; the inheritance pass runs over whatever loaded.
#include <gamedata/gamedata.h>
#include <gamedata/gamedatamemorysource.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 18))
		return 0;
	const char* text = reinterpret_cast<const char*>(data);
	CGameDataMemoryFileSource source;
	for (const char* name : {"self.fgd", "a.fgd", "b.fgd", "sub/a.fgd"})
		source.AddFile(name, text, int(size));
	source.AddFile("base.fgd", "@BaseClass = base_thing [ health(integer) : \"Health\" : 1 input Kill(void) ]\n");

	GameData gameData;
	CUtlVector<CUtlString> errors;
	gameData.SetFileSource(&source);
	gameData.SetErrorList(&errors);
	gameData.LoadFGDFile("base.fgd", nullptr, nullptr);
	gameData.LoadFGDFile("self.fgd", nullptr, nullptr);
	for (int pass = 0; pass < 2; ++pass)
		for (int i = 0; i < gameData.GetClassCount(); ++i)
			gameData.GetClass(i)->ResolveInheritance();
	for (int i = 0; i < gameData.GetClassCount(); ++i)
	{
		CGameDataClass* gameDataClass = gameData.GetClass(i);
		if (gameData.FindClass(gameDataClass->GetName()) == nullptr)
			__builtin_trap();
		for (int v = 0; v < gameDataClass->GetVariableCount(); ++v)
		{
			CUtlString text;
			gameDataClass->GetVariable(v)->GetDefaultValueString(text);
		}
	}
	gameData.SetErrorList(nullptr);
	return 0;
}
