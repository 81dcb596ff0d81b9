// The process-wide list of class-description records and the lookups over it.
#include <pulse_gamedata/pulsegamedatadesc.h>

#include <gamedata/gamedata.h>

#include <cstring>

namespace
{
// Keeps class-description records in a singly linked list and runs a record's populate function on
// a game-data class. The head is a function-local static, so it is ready even for a link made
// during static initialization. FindOrAddPulseGameDataClass links the runtime's records first and
// only then searches.
PulseClassDescRegistration_t*& ClassDescHead()
{
	static PulseClassDescRegistration_t* s_pHead = nullptr;
	return s_pHead;
}
} // namespace

PulseClassDescRegistration_t* GetPulseClassDescRegistrations()
{
	return ClassDescHead();
}

void LinkPulseClassDescRegistration(PulseClassDescRegistration_t* record)
{
	// Each record may be linked once: the link lives in the record itself, so linking it again
	// would overwrite its place in the list.
	if (!record)
		return;
	record->m_pNext = ClassDescHead();
	ClassDescHead() = record;
}

const PulseClassDescRegistration_t* FindPulseClassDescRegistration(const char* className)
{
	if (!className)
		return nullptr;
	for (const PulseClassDescRegistration_t* r = ClassDescHead(); r; r = r->m_pNext)
		if (r->m_pszClassName && std::strcmp(r->m_pszClassName, className) == 0)
			return r;
	return nullptr;
}

CGameDataClass* FindOrAddPulseGameDataClass(GameData* gameData, const char* className)
{
	if (!gameData || !className || !*className)
		return nullptr;
	LinkPulseGameDataDescriptions();
	const PulseClassDescRegistration_t* record = FindPulseClassDescRegistration(className);
	const PulseClassPopulateFn_t populate = record ? record->m_pfnPopulate : nullptr;
	// A name without a record still gets its class, just with nothing filled in.
	return gameData->FindOrAddClass(className, [populate](CGameDataClass* c) {
		if (populate)
			populate(c);
	});
}
