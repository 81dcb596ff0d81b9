/*
 * Keeps two linked lists of caller-supplied records, one of binding classes and one of host
 * bindings, and answers lookups in them by name. Records are chained through their own m_pNext, so
 * linking allocates nothing and a record must stay alive for as long as it is linked. New records
 * go in at the head, so a search meets the latest one first. No lock is taken here; callers must
 * not change a list while another thread walks it.
 */
#include <pulse_runtime_lib/pulsebindings.h>

#include <plinth0/utlstringtoken.h>

#include <cstring>

namespace
{
// Returned by reference so that callers can both read and replace the head. The function-local
// static is usable during the static initialization of other files.
PulseBindingClass_t*& RegistryHead()
{
	static PulseBindingClass_t* s_pHead = nullptr;
	return s_pHead;
}
} // namespace

PulseBindingClass_t* GetPulseBindingRegistry()
{
	return RegistryHead();
}

void RegisterPulseBindingClass(PulseBindingClass_t* record)
{
	if (!record)
		return;
	// The record must not be linked already, because its old m_pNext is overwritten here.
	record->m_pNext = RegistryHead();
	RegistryHead() = record;
}

void UnregisterPulseBindingClass(PulseBindingClass_t* record)
{
	// Walks the address of each link rather than the records, so removing the head and removing a
	// middle record are the same assignment. A record that is not in the list leaves it unchanged.
	for (PulseBindingClass_t** link = &RegistryHead(); *link; link = &(*link)->m_pNext)
		if (*link == record)
		{
			*link = record->m_pNext;
			record->m_pNext = nullptr;
			return;
		}
}

const PulseBindingFunction_t* FindPulseBindingFunction(const char* qualifiedName)
{
	if (!qualifiedName || !*qualifiedName)
		return nullptr;
	for (const PulseBindingClass_t* record = RegistryHead(); record; record = record->m_pNext)
		for (int32 i = 0; i < record->m_nFunctionCount; ++i)
			if (std::strcmp(record->m_pFunctions[i].m_pszQualifiedName, qualifiedName) == 0)
				return &record->m_pFunctions[i];
	return nullptr;
}

const PulseBindingFunction_t* FindPulseBindingMethod(const char* className, const char* function)
{
	if (!className || !function)
		return nullptr;
	const size_t classLength = std::strlen(className);
	for (const PulseBindingClass_t* record = RegistryHead(); record; record = record->m_pNext)
	{
		// Several records may carry the same class name: a miss in one goes on to the next.
		if (std::strcmp(record->m_pszClassName, className) != 0)
			continue;
		for (int32 i = 0; i < record->m_nFunctionCount; ++i)
		{
			// For class "Foo" (length 3), "Foo::Bar" matches when characters 3 and 4 are colons
			// and the text from index 5 equals "Bar". The order of the tests keeps the reads
			// inside a shorter name.
			const char* name = record->m_pFunctions[i].m_pszQualifiedName;
			// "Class::Function": compare the part after the class name and the separator.
			if (std::strncmp(name, className, classLength) == 0 && name[classLength] == ':' &&
				name[classLength + 1] == ':' && std::strcmp(name + classLength + 2, function) == 0)
				return &record->m_pFunctions[i];
		}
	}
	return nullptr;
}

namespace
{
PulseHostBindingRegistration_t*& HostBindingHead()
{
	static PulseHostBindingRegistration_t* s_pHead = nullptr;
	return s_pHead;
}
} // namespace

PulseHostBindingRegistration_t* GetPulseHostBindingRegistrations()
{
	return HostBindingHead();
}

void LinkPulseHostBindingRegistration(PulseHostBindingRegistration_t* record)
{
	if (!record)
		return;
	record->m_pNext = HostBindingHead();
	HostBindingHead() = record;
}

const PulseHostBindingRegistration_t* FindPulseHostBindingRegistration(const char* cellClassName)
{
	if (!cellClassName)
		return nullptr;
	for (const PulseHostBindingRegistration_t* r = HostBindingHead(); r; r = r->m_pNext)
		if (r->m_pszCellClassName && std::strcmp(r->m_pszCellClassName, cellClassName) == 0)
			return r;
	return nullptr;
}

const PulseBindingClass_t* FindPulseBindingClass(const char* className)
{
	if (!className)
		return nullptr;
	for (const PulseBindingClass_t* r = GetPulseBindingRegistry(); r; r = r->m_pNext)
		if (r->m_pszClassName && std::strcmp(r->m_pszClassName, className) == 0)
			return r;
	return nullptr;
}

PulseBindingParam_t MakePulseBindingParam(const char* name, int32 type, const char* subType,
	const PulseBindingMetadata_t* metadata, uint16 metadataCount)
{
	PulseBindingParam_t param;
	param.m_nNameToken = MakeStringToken(name).GetHashCode();
	param.m_pszName = name;
	param.m_Type = CPulseValueFullType(type, subType);
	// The metadata array is held by pointer, so it must outlive the parameter.
	param.m_pMetadata = metadata;
	param.m_nMetadataCount = metadataCount;
	return param;
}
