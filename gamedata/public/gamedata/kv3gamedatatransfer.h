// Bringing KeyValues3 values into line with game-data classes: defaults imprinted, members converted to their
// variable types, undeclared members dropped, members at their defaults removed; and values as game-data text.
#pragma once

#include <plinth0/platform.h>

class GameData;
class CGameDataClass;
class CGameDataVariable;
class KeyValues3;
class CUtlString;

// The tool service's linked-class translation; absent unless a module provides it.
class IGameDataLinkedClassService
{
public:
	// Another class name for the given one, or null.
	virtual const char* TranslateLinkedClassName(const char* className) = 0;

protected:
	~IGameDataLinkedClassService() = default;
};
void SetGameDataLinkedClassService(IGameDataLinkedClassService* service);

// The variable's type at a nesting depth (0: the outer type, n: the n-th nested type); -1 past the end.
int32 GetGameDataVariableTypeAtDepth(const CGameDataVariable& variable, int depth);

void GameDataValueToText(const KeyValues3& value, const CGameDataVariable& variable, int depth, CUtlString& out);
void SetKV3FromGameDataText(KeyValues3& value, const GameData* gameData, const CGameDataVariable& variable, int depth,
	const char* text);
bool IsValueAtGameDataDefault(const GameData* gameData, const KeyValues3& value, const CGameDataVariable& variable,
	int depth);
bool IsValueZeroOrEmpty(const GameData* gameData, const KeyValues3& value, const CGameDataVariable& variable, int depth);

// The class a value really holds (its "_class" or polymorphic member), or gameDataClass itself.
CGameDataClass* ResolveGameDataClassForKV3(CGameDataClass* gameDataClass, const KeyValues3& table, bool* polymorphic);
void ImprintGameDataClassOnKV3(KeyValues3& table, CGameDataClass* gameDataClass);
void ApplyGameDataTypeToKV3(KeyValues3& value, const GameData* gameData, const CGameDataVariable& variable, int depth);
void ImprintGameDataDefaults(KeyValues3& table, const CGameDataClass* gameDataClass, bool skipEmptyDefaults);
// Every table naming a "_class" of the game data loses the members its class does not declare and is imprinted,
// deepest tables first.
void CleanKV3ByGameData(KeyValues3& root, const GameData* gameData);
void RemoveKeysInKV3AtGameDataDefault(KeyValues3& table, CGameDataClass* gameDataClass);
