// Resource names: the normalised relative path every asset reference uses, its 64-bit name hash and the type
// code packed from its extension.
#pragma once

#include <plinth0/bufferstring.h>
#include <plinth0/platform.h>

class CUtlString;

// Lower case, one '/' between components, dot segments resolved. False (name emptied, a warning logged) for a
// full path or a name without extension; an empty name is accepted as it is.
bool FixupResourceName(CBufferString& name);
bool FixupResourceNameTo(const char* text, CBufferString& out);
// As FixupResourceName, but checked against the type's extension: a missing extension is added, a different one
// is refused.
bool FixupResourceNameForType(uint64 typeCode, CBufferString& name);
// The result is moved into out even when the check fails (then empty).
bool FixupResourceNameForTypeTo(const char* text, uint64 typeCode, CUtlString& out);

// Up to 8 characters of the lower-cased extension (cut at its first '_') packed little-endian; 0 without an
// extension or for a longer one.
uint64 ResourceTypeCodeFromName(const char* name);
// The type code of an extension given without dot ("zmat").
uint64 ResourceTypeCodeFromExtension(const char* extension);
// The extension text a type code stands for (at most 8 characters and the terminator).
void ResourceTypeCodeToExtension(uint64 typeCode, char out[9]);
// 64-bit hash of a normalised name; 0 for an empty one.
uint64 ResourceNameHash(const char* name, int length);

class CResourceNameTyped
{
public:
	CResourceNameTyped() = default;
	CResourceNameTyped(const CResourceNameTyped& other) { *this = other; }
	CResourceNameTyped& operator=(const CResourceNameTyped& other);

	bool SetName(const char* text);
	// With a non-zero type code the name must carry that type's extension (or none, which adds it).
	bool SetNameChecked(const char* text, uint64 typeCode);
	// The type's extension replaces whatever extension the text has before the check.
	bool SetNameForcingExtension(const char* text, uint64 typeCode);
	void Clear();
	bool IsOfType(uint64 typeCode) const { return m_nType == typeCode; }

	const char* GetName() const { return m_Path.Get(); }
	bool IsEmpty() const { return m_Path.IsEmpty(); }
	uint64 GetNameHash() const { return m_nNameHash; }
	uint64 GetTypeCode() const { return m_nType; }

	CBufferStringN<200> m_Path;
	uint64 m_nNameHash = 0;
	uint64 m_nType = 0;

private:
	bool Finish(bool fixedUp);
};
